/*
 * Reads the pictures, sizes and offsets of one board from the global skin in the constructor,
 * using paths built from a flower set name and a size set name. After that the getters only hand
 * out what was stored, and cell_position() turns grid coordinates into pixels. The exception is
 * status_overlay(), which builds a tinted copy of a cell's picture when it is first needed and
 * keeps it per type and state. Lookups for an unknown picture give an empty pointer, so callers
 * have to test the result.
 */
#include "game/board/CellSkin.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <stdexcept>

#include "corva/fw/gui/Skin.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

namespace {

// The outer key is the cell type, the inner one the cell state.
typedef std::map<int, std::map<int, CellSkin::ImagePtr>> ImageTable;

namespace cell_skin_cpp {
fw::Skin& the_skin() { return fw::required_skin("The cell skin"); }
}  // namespace cell_skin_cpp

// Uses find() on both levels instead of operator[], so a failed lookup adds no empty entries to
// the table.
CellSkin::ImagePtr find(const ImageTable& table, int a, int b) {
  ImageTable::const_iterator outer = table.find(a);
  if (outer == table.end()) return CellSkin::ImagePtr();
  std::map<int, CellSkin::ImagePtr>::const_iterator inner = outer->second.find(b);
  return inner == outer->second.end() ? CellSkin::ImagePtr() : inner->second;
}

// Indexed by the cell state, so the order has to match the state values.
const char* const state_names[3] = {"normal", "ill", "dead"};
// Indexed by SelectionDir. The same suffixes name the outlines, their offsets and the bonus
// outlines.
const char* const selection_names[3] = {"/selection_up", "/selection_down", "/selection_7"};

}  // namespace

struct CellSkin::Impl {
  ImageTable cells;
  std::map<int, std::map<std::string, ImagePtr>> bonus_selections;
  // Filled by status_overlay(); an entry stays until the skin is destroyed.
  mutable ImageTable overlays;
  math::Vector2<int> origin;
  math::Vector2<int> board_size;
  math::Dimensions2<int> cell_size;
  math::Vector2<int> cell_spacing;
  ImagePtr selections[3];
  ImagePtr weed, web, ice, born_ice, butterfly;
  math::Vector2<int> selection_offsets[3];
};

// The global skin has to be available by now. Flower pictures come from one set and everything
// that depends on the cell size from the other, so the two can be combined freely.
CellSkin::CellSkin(const std::string& flowers_set, const std::string& skin_size_set,
                   const math::Point2<int>& board_position,
                   const math::Dimensions2<int>& board_dimensions)
    : impl_(new Impl) {
  fw::Skin& skin = cell_skin_cpp::the_skin();
  const std::string flowers = "root/cell_skin/" + flowers_set;
  const std::string sizes = "root/cell_skin/" + skin_size_set;

  impl_->origin = math::Vector2<int>(board_position.x, board_position.y);
  impl_->board_size = math::Vector2<int>(board_dimensions.width, board_dimensions.height);
  // Size and spacing are two properties of the same skin entry.
  impl_->cell_size = skin.dimensions(sizes + "/cell");
  impl_->cell_spacing = skin.offset(sizes + "/cell");

  // Types count from 0 here but from 1 in the skin: type 0 in state 1 is read from
  // "/cell_type_1/ill".
  for (int type = 0; type < cell_type_count; ++type)
    for (int state = 0; state < 3; ++state)
      impl_->cells[type][state] = skin.image(flowers + "/cell_type_" + std::to_string(type + 1) +
                                             "/" + state_names[state]);
  // Grass has one picture, shared by all flower sets and stored under the normal state.
  impl_->cells[cell_grass][state_normal] = skin.image("root/cell_skin/cell_type_grass");

  for (int dir = 0; dir < 3; ++dir) impl_->selections[dir] = skin.image(sizes + selection_names[dir]);
  impl_->weed = skin.image(sizes + "/weed");
  impl_->web = skin.image(sizes + "/web");
  impl_->ice = skin.image(sizes + "/ice");
  impl_->born_ice = skin.image(sizes + "/born_ice");
  impl_->butterfly = skin.image(sizes + "/butterfly");

  for (int dir = 0; dir < 3; ++dir)
    impl_->selection_offsets[dir] = skin.offset(sizes + selection_names[dir]);

  // These names are the keys that bonus_selection_image() accepts; a bonus outline is read from a
  // path such as "/cut/selection_up".
  const char* const bonuses[2] = {"cut", "whirl"};
  for (const char* bonus : bonuses)
    for (int dir = 0; dir < 3; ++dir)
      impl_->bonus_selections[dir][bonus] =
          skin.image(sizes + "/" + bonus + selection_names[dir]);
}

CellSkin::~CellSkin() = default;

math::Vector2<int> CellSkin::origin() const { return impl_->origin; }
math::Vector2<int> CellSkin::board_size() const { return impl_->board_size; }
math::Dimensions2<int> CellSkin::cell_size() const { return impl_->cell_size; }
math::Vector2<int> CellSkin::cell_spacing() const { return impl_->cell_spacing; }
int CellSkin::half_cell_width() const { return impl_->cell_size.width / 2; }

// Spacing is added to the size to get the step between cells. With cells of 40 by 40 and spacing
// (2, -8), place (3, 1) lies at 3 * 42 + 20 = 146 across and 1 * 32 = 32 down.
math::Vector2<int> CellSkin::cell_position(int x, int y) const {
  const math::Dimensions2<int>& size = impl_->cell_size;
  const math::Vector2<int>& spacing = impl_->cell_spacing;
  int px = x * (size.width + spacing.x);
  if (y % 2 != 0) px += size.width / 2;
  return math::Vector2<int>(px, y * (size.height + spacing.y));
}

CellSkin::ImagePtr CellSkin::image(int type, int state) const {
  return find(impl_->cells, type, state);
}

CellSkin::ImagePtr CellSkin::cell_image(const Cell& cell) const {
  return image(cell.type(), cell.state());
}

// An unknown direction gives an empty picture here, while selection_offset() throws for it.
CellSkin::ImagePtr CellSkin::selection_image(int dir) const {
  return dir >= 0 && dir < 3 ? impl_->selections[dir] : ImagePtr();
}

math::Vector2<int> CellSkin::selection_offset(int dir) const {
  if (dir < 0 || dir >= 3) throw std::runtime_error("Unknown selection dir");
  return impl_->selection_offsets[dir];
}

CellSkin::ImagePtr CellSkin::bonus_selection_image(int dir, const std::string& bonus) const {
  auto outer = impl_->bonus_selections.find(dir);
  if (outer == impl_->bonus_selections.end()) return ImagePtr();
  auto inner = outer->second.find(bonus);
  return inner == outer->second.end() ? ImagePtr() : inner->second;
}

CellSkin::ImagePtr CellSkin::weed_image() const { return impl_->weed; }
CellSkin::ImagePtr CellSkin::web_image() const { return impl_->web; }
CellSkin::ImagePtr CellSkin::ice_image() const { return impl_->ice; }
CellSkin::ImagePtr CellSkin::born_ice_image() const { return impl_->born_ice; }
CellSkin::ImagePtr CellSkin::butterfly_image() const { return impl_->butterfly; }

// Cells of the same type and state share one overlay, so the pixel work is done once for each
// pair. A missing picture is not remembered and is looked up again on the next call.
CellSkin::ImagePtr CellSkin::status_overlay(const Cell& cell) const {
  if (cell.state() == state_normal) return ImagePtr();
  ImagePtr made = find(impl_->overlays, cell.type(), cell.state());
  if (made) return made;
  ImagePtr picture = cell_image(cell);
  if (!picture) return ImagePtr();

  const int w = picture->GetWidth();
  const int h = picture->GetHeight();
  // The tint is applied to a separate image, so the skin's shared picture keeps its pixels.
  boost::shared_ptr<Pax::MemoryImage> overlay(new Pax::MemoryImage);
  overlay->Create(w, h);
  uint32_t* bits = overlay->GetBits();
  {
    // The picture's own pixels, whatever kind of image holds them.
    Pax::Image::Lock lock(picture.get(), Pax::Rect(0, 0, w, h), 1);
    if (lock.mFirstPixel)
      for (int y = 0; y < h; ++y) {
        // The pitch is counted in bytes and may differ from w * 4, hence the byte pointer and the
        // copy row by row.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(lock.mFirstPixel) + ptrdiff_t(y) * lock.mPitch);
        std::copy(row, row + w, bits + ptrdiff_t(y) * w);
      }
  }
  const size_t count = size_t(w) * size_t(h);
  const bool ill = cell.state() == state_ill;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = bits[i];
    // Tests the top bit of alpha: pixels below 128 become fully transparent, which gives the
    // silhouette a hard edge. For an ill cell an opaque pixel's alpha 0xFF becomes 0x55, and the
    // result is 0x55FF0000. A dead cell gets one flat value.
    if ((p & 0x80000000u) == 0)
      bits[i] = 0;
    else if (ill)
      bits[i] = ((p & 0xFF000000u) / 3u & 0xFF00FFFFu) | 0x00FF0000u;
    else
      bits[i] = 0x7F000000u;
  }
  // Has to follow the last pixel write, as it tells the image that its bits have changed.
  overlay->OnBitsChanged();
  impl_->overlays[cell.type()][cell.state()] = overlay;
  return overlay;
}

}  // namespace lumbrel
}  // namespace corva
