/*
 * Finds flower patterns on a staggered board, renders their pictures, and creates random combs
 * with weights and prices from the levels file. One table-driven scan serves the four kinds, which
 * supply only their pattern tables and types. Pictures take a separate path: update_image reaches
 * the running level's skin through the weak holder, and render_image lays out and scales the cells
 * given by picture_layout. CombGenerator picks a creator by weight or by name, and the creator
 * draws the types. Prices and the picture scale are read on first use and then kept, so the skin
 * has to be loaded before the first scale request.
 */
#include "game/levels/Comb.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "corva/Factory.h"
#include "corva/Log.h"
#include "corva/Rand.h"
#include "corva/RefPtrIo.h"
#include "corva/TypeName.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/xml/Document.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"


namespace corva {
namespace lumbrel {

namespace {

// Saved combs are recreated by these stored names, which come from the CORVA_TYPE_NAME entries in
// the header. Changing a name there breaks the match with records already written.
Factory<SmallComb> small_comb_factory(type_name<SmallComb>());
Factory<QuadroComb> quadro_comb_factory(type_name<QuadroComb>());
Factory<PentaComb> penta_comb_factory(type_name<PentaComb>());
Factory<LargeComb> large_comb_factory(type_name<LargeComb>());
// Registered beside the combs, which are what read holders back.
Factory<GameHolder> game_holder_factory(type_name<GameHolder>());

LogChannel comb_log("Combs", 4, 0);

// One cell of a pattern: its offset from the scanned place and the index of
// the comb type it wants.
struct PatternCell {
  int dx;
  int dy;
  int slot;
};

// Points into a constant table and owns nothing. The count is written by hand, so it must change
// together with the table's length.
struct Pattern {
  const PatternCell* cells;
  int count;
};

// A place counts only when it has a view that is not busy and its cell is not dead, so cells in
// the middle of some action never become part of a placement.
bool matches(const CellViewGrid& grid, int x, int y, CellType wanted) {
  if (x < 0 || y < 0 || x >= grid.width() || y >= grid.height()) return false;
  const boost::shared_ptr<CellView>& view = grid.view(x, y);
  if (!view || view->is_busy()) return false;
  const Cell& cell = view->cell();
  return cell.state() != state_dead && cell.type() == wanted;
}

// Rejects a placement by its coordinates alone, before a cell is read. For example,
// small_down_even reaches dx -1, so it is never tried at x = 0.
bool fits(const CellViewGrid& grid, int x, int y, const Pattern& pattern) {
  for (int i = 0; i < pattern.count; ++i) {
    const int cx = x + pattern.cells[i].dx;
    const int cy = y + pattern.cells[i].dy;
    if (cx < 0 || cy < 0 || cx >= grid.width() || cy >= grid.height()) return false;
  }
  return true;
}

// Scans rows from the top and places left to right; within a place the
// patterns of the row's parity are tried in order. A pattern is tried only
// where all its cells lie on the board.
void scan(const CellViewGrid& grid, const Pattern* even, const Pattern* odd, int patterns,
          const CellType* types, std::list<std::list<CellIndex>>& out) {
  out.clear();
  for (int y = 0; y < grid.height(); ++y) {
    // Odd rows sit half a cell to the right. The lower neighbours of (x, y) are therefore x - 1
    // and x on an even row, but x and x + 1 on an odd one, which is why each pattern needs a table
    // per parity.
    const Pattern* row = (y % 2) ? odd : even;
    for (int x = 0; x < grid.width(); ++x) {
      for (int p = 0; p < patterns; ++p) {
        const Pattern& pattern = row[p];
        if (!fits(grid, x, y, pattern)) continue;
        bool all = true;
        for (int i = 0; i < pattern.count && all; ++i)
          all = matches(grid, x + pattern.cells[i].dx, y + pattern.cells[i].dy, types[pattern.cells[i].slot]);
        if (!all) continue;
        // Cells are not marked as used, so placements may overlap and one cell can appear in
        // several of them. The small up pattern found at (1, 0) yields (1, 0), (0, 1), (1, 1), in
        // table order.
        std::list<CellIndex> placement;
        for (int i = 0; i < pattern.count; ++i)
          placement.emplace_back(x + pattern.cells[i].dx, y + pattern.cells[i].dy);
        out.push_back(std::move(placement));
      }
    }
  }
}

// The first cell has offset (0, 0) only in the up tables and small_down_odd; small_down_even is
// anchored on its upper right cell and starts at dx -1. All slots are 0 because a small comb has
// one type.
const PatternCell small_up_even[] = {{0, 0, 0}, {-1, 1, 0}, {0, 1, 0}};
const PatternCell small_down_even[] = {{-1, 0, 0}, {0, 0, 0}, {-1, 1, 0}};
const PatternCell small_up_odd[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const PatternCell small_down_odd[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
const Pattern small_even[] = {{small_up_even, 3}, {small_down_even, 3}};
const Pattern small_odd[] = {{small_up_odd, 3}, {small_down_odd, 3}};

// Slot 0 is the top and bottom cell, slot 1 the pair between them. Rows y and y + 2 have the same
// parity, so the bottom cell returns to dx 0 in both tables.
const PatternCell quadro_even_cells[] = {{0, 0, 0}, {-1, 1, 1}, {0, 1, 1}, {0, 2, 0}};
const PatternCell quadro_odd_cells[] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {0, 2, 0}};
const Pattern quadro_even[] = {{quadro_even_cells, 4}};
const Pattern quadro_odd[] = {{quadro_odd_cells, 4}};

const PatternCell penta_even_cells[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 2, 0}, {1, 2, 0}};
const PatternCell penta_odd_cells[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 2, 0}, {1, 2, 0}};
const Pattern penta_even[] = {{penta_even_cells, 5}};
const Pattern penta_odd[] = {{penta_odd_cells, 5}};

// The ring runs clockwise from the upper left with slots 0 and 1 alternating, and the centre comes
// last with slot 2. The slots index the comb's types_, so they must stay below its length.
const PatternCell large_even_cells[] = {{0, 0, 0},  {1, 0, 1},  {1, 1, 0}, {1, 2, 1},
                                        {0, 2, 0},  {-1, 1, 1}, {0, 1, 2}};
const PatternCell large_odd_cells[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {1, 2, 1},
                                       {0, 2, 0}, {0, 1, 1}, {1, 1, 2}};
const Pattern large_even[] = {{large_even_cells, 7}};
const Pattern large_odd[] = {{large_odd_cells, 7}};

// The cell skin of the running level of the holder's game; null without a
// live holder or a running level.
const CellSkin* running_cell_skin(const boost::shared_ptr<GameHolder>& holder) {
  return holder ? holder->cell_skin() : nullptr;
}

// Comparing the dynamic types is essential: a penta comb derives from the quadro comb and returns
// the same two-element list, so the lists alone would make the two kinds equal.
bool same_types(const Comb& a, const Comb& b) {
  return typeid(a) == typeid(b) && a.types() == b.types();
}

// The list must not be empty, since its size is the divisor; the creators return null before
// getting here in that case.
CellType draw_type(const std::vector<CellType>& types) {
  return types[static_cast<std::size_t>(corva::rand()) % types.size()];
}

// Draws again while the type equals one of `avoid`, at most 20 draws in all.
CellType draw_other(const std::vector<CellType>& types, CellType a, CellType b) {
  CellType type = draw_type(types);
  for (int draws = 1; draws < 20 && (type == a || type == b); ++draws) type = draw_type(types);
  return type;
}

}  // namespace

Comb::~Comb() = default;

// The field order must mirror load_block exactly. The picture is not written, so a loaded comb has
// to be rendered again. An expired holder is passed on as a null pointer.
void Comb::save_block(io::OStream& stream, const CellType* types, int count) const {
  stream.write_4(static_cast<std::int32_t>(0));
  for (int i = 0; i < count; ++i) stream.write_4(static_cast<std::int32_t>(types[i]));
  io::write_shared(stream, holder_.lock());
}

void Comb::load_block(io::IStream& stream, CellType* types, int count) {
  std::int32_t version = 0;
  stream.read_4(version);
  for (int i = 0; i < count; ++i) {
    std::int32_t type = types[i];
    stream.read_4(type);
    types[i] = static_cast<CellType>(type);
  }
  // The strong pointer lasts only until the end of this method. The comb keeps a weak one, so
  // something else must own the holder for it to stay reachable after loading.
  boost::shared_ptr<GameHolder> holder;
  io::read_shared(stream, holder);
  holder_ = holder;
}

void SmallComb::find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const {
  scan(grid, small_even, small_odd, 2, &type, out);
}
void QuadroComb::find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const {
  scan(grid, quadro_even, quadro_odd, 1, types_, out);
}
void PentaComb::find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const {
  scan(grid, penta_even, penta_odd, 1, types_, out);
}
void LargeComb::find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const {
  scan(grid, large_even, large_odd, 1, types_, out);
}

void Comb::update_image() {
  const CellSkin* skin = running_cell_skin(holder_.lock());
  if (!skin) {
    comb_log.line() << "A comb picture needs a running level; the picture is kept" << std::endl;
    return;
  }
  render_image(*skin, comb_scale());
}

// Works in two passes: the cells are drawn at full size into a temporary picture, which is then
// stretched once. Scaling the assembled picture avoids rounding the cells' positions separately,
// which could open gaps between them.
void Comb::render_image(const CellSkin& skin, float scale) {
  const PictureLayout layout = picture_layout();
  // All pictures are fetched before anything is drawn, so a missing one leaves image_ untouched.
  // The array holds 7 entries, the size of the largest layout.
  boost::shared_ptr<Pax::Image> pictures[7];
  for (int i = 0; i < layout.count; ++i) {
    pictures[i] = skin.image(layout.cells[i].type, state_normal);
    if (!pictures[i]) {
      comb_log.line() << "The cell skin has no picture of type " << layout.cells[i].type
                      << "; the comb picture is kept" << std::endl;
      return;
    }
  }
  // In a shifted layout the leftmost cell is (0, 1), which already sits half a cell to the right;
  // taking that half off makes the picture start at its left edge. The penta comb has a cell at
  // (0, 0) and needs no shift.
  const int shift = layout.shifted ? skin.half_cell_width() : 0;
  const auto place = [&](int i) {
    math::Vector2<int> p = skin.cell_position(layout.cells[i].x, layout.cells[i].y);
    p.x -= shift;
    return p;
  };
  // Only the outermost cells decide the size. If cells are 40 wide with a half of 20, the small
  // comb's right cell (1, 1) lies at 60, is placed at 40, and gives a width of 80.
  const int full_width = place(layout.right_cell).x + pictures[layout.right_cell]->GetWidth();
  const int full_height = place(layout.bottom_cell).y + pictures[layout.bottom_cell]->GetHeight();
  if (full_width < 1 || full_height < 1) {
    comb_log.line() << "A comb picture of " << full_width << " x " << full_height
                    << " pixels is not made" << std::endl;
    return;
  }

  Pax::MemoryImage full;
  full.Create(full_width, full_height);
  full.Clear();
  {
    Pax::Graphics g(&full);
    for (int i = 0; i < layout.count; ++i) {
      const math::Vector2<int> p = place(i);
      g.DrawImage(pictures[i].get(), p.x, p.y);
    }
  }

  // The scale is checked here as well because this method is public and may be called with a value
  // that did not come from comb_scale.
  const float s = usable_comb_scale(scale, true);
  const int width = scaled_comb_side(s, full_width);
  const int height = scaled_comb_side(s, full_height);
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(width, height);
  image->Clear();
  {
    Pax::Graphics g(image.get());
    g.DrawImage(&full, 0, 0, width, height);
  }
  // Replaced only once the new picture is complete. Anyone still sharing the old picture keeps it
  // unchanged.
  image_ = image;
}

void Comb::draw(int, int, Pax::Graphics* g) const {
  if (image_ && g) g->DrawImage(image_.get(), 0, 0);
}

int Comb::width() const { return image_ ? image_->GetWidth() : 0; }
int Comb::height() const { return image_ ? image_->GetHeight() : 0; }

// The patterns on rows 0 to 2, row 1 odd; the small comb apex up.
Comb::PictureLayout SmallComb::picture_layout() const {
  return PictureLayout{{{1, 0, type}, {0, 1, type}, {1, 1, type}}, 3, 2, 2, true};
}

Comb::PictureLayout QuadroComb::picture_layout() const {
  const CellType first = types_[0], second = types_[1];
  return PictureLayout{{{1, 0, first}, {0, 1, second}, {1, 1, second}, {1, 2, first}}, 4, 2, 3, true};
}

// The type array, and with it saving and loading, is inherited from the quadro comb; only the
// geometry differs. Cell 1 is at the right edge and cell 4 at the bottom.
Comb::PictureLayout PentaComb::picture_layout() const {
  const CellType first = types_[0], second = types_[1];
  return PictureLayout{{{0, 0, first}, {1, 0, first}, {0, 1, second}, {0, 2, first}, {1, 2, first}},
                       5, 1, 4, false};
}

Comb::PictureLayout LargeComb::picture_layout() const {
  const CellType first = types_[0], second = types_[1], third = types_[2];
  return PictureLayout{{{1, 0, first},
                        {2, 0, second},
                        {2, 1, first},
                        {2, 2, second},
                        {1, 2, first},
                        {0, 1, second},
                        {1, 1, third}},
                       7, 2, 3, true};
}

bool SmallComb::equals(const Comb& other) const { return same_types(*this, other); }
bool QuadroComb::equals(const Comb& other) const { return same_types(*this, other); }
bool PentaComb::equals(const Comb& other) const { return same_types(*this, other); }
bool LargeComb::equals(const Comb& other) const { return same_types(*this, other); }

// Prices are looked up at each call and are not part of a saved comb, so a loaded comb costs what
// the current levels file says.
int SmallComb::price() const { return comb_prices().small; }
int QuadroComb::price() const { return comb_prices().quadro; }
int PentaComb::price() const { return comb_prices().penta; }
int LargeComb::price() const { return comb_prices().large; }

Comb* make_small_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder) {
  if (types.empty()) return nullptr;
  return new SmallComb(draw_type(types), holder);
}

// Passing the first type twice leaves just one type to avoid. The caller owns the returned comb.
Comb* make_quadro_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder) {
  if (types.empty()) return nullptr;
  const CellType first = draw_type(types);
  const CellType second = draw_other(types, first, first);
  return new QuadroComb(first, second, holder);
}

Comb* make_penta_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder) {
  if (types.empty()) return nullptr;
  const CellType first = draw_type(types);
  const CellType second = draw_other(types, first, first);
  return new PentaComb(first, second, holder);
}

Comb* make_large_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder) {
  if (types.empty()) return nullptr;
  const CellType first = draw_type(types);
  CellType second = draw_type(types);
  const float r = static_cast<float>(corva::rand()) / static_cast<float>(rand_max);
  // Three times in four the outer ring gets a single type. The second draw can also match by
  // chance: with four equally likely types the total is 0.75 + 0.25 / 4, about 81 percent.
  if (r < 0.75f) second = first;
  const CellType third = draw_other(types, first, second);
  return new LargeComb(first, second, third, holder);
}

const char* default_levels_file() { return "xml/levels.xml"; }

CombGenerator::CombGenerator(const boost::weak_ptr<GameHolder>& holder)
    : CombGenerator(holder, default_levels_file()) {}

CombGenerator::CombGenerator(const boost::weak_ptr<GameHolder>& holder, const std::string& levels_file)
    : holder_(holder) {
  fw::xml::Document document;
  if (!document.load(levels_file)) return;
  const boost::shared_ptr<fw::xml::Node> node = document.node("root/comb_prob");
  if (!node) return;
  // The two arrays are parallel, so a name and its creator must share an index. A kind without an
  // attribute gets no entry and is never drawn at random, though make_comb can still create it.
  static const char* const names[] = {"small", "quadro", "penta", "large"};
  static const Creator creators[] = {&make_small_comb, &make_quadro_comb, &make_penta_comb, &make_large_comb};
  for (int i = 0; i < 4; ++i) {
    if (const fw::xml::Attribute* a = node->find_attribute(names[i])) {
      Entry entry;
      entry.weight = a->as_float();
      entry.creator = creators[i];
      entries_.push_back(entry);
      total_ += entry.weight;
    }
  }
}

boost::shared_ptr<Comb> CombGenerator::make_comb(const std::string& kind, const std::vector<CellType>& types) const {
  Comb* comb = nullptr;
  if (kind == "small")
    comb = make_small_comb(types, holder_);
  else if (kind == "quadro")
    comb = make_quadro_comb(types, holder_);
  else if (kind == "penta")
    comb = make_penta_comb(types, holder_);
  else if (kind == "large")
    comb = make_large_comb(types, holder_);
  // An unknown kind and an empty type list both arrive here as null and give an empty pointer, so
  // callers must test the result.
  return boost::shared_ptr<Comb>(comb);
}

// Weights form consecutive half-open intervals and need not add up to 1. With weights 50, 30, 15
// and 5, r = 0.6 gives v = 60, which falls in [50, 80) and selects the second entry. A zero weight
// is an empty interval and is never chosen. Without entries, or with v equal to the total, the
// result is empty.
boost::shared_ptr<Comb> CombGenerator::random_comb(const std::vector<CellType>& types) const {
  const float r = static_cast<float>(corva::rand()) / static_cast<float>(rand_max);
  const float v = total_ * r;
  float sum = 0;
  for (const Entry& entry : entries_) {
    const float next = sum + entry.weight;
    if (sum <= v && v < next) return boost::shared_ptr<Comb>(entry.creator(types, holder_));
    sum = next;
  }
  return boost::shared_ptr<Comb>();
}

CombPrices read_comb_prices(const std::string& levels_file) {
  CombPrices prices;
  fw::xml::Document document;
  if (!document.load(levels_file)) return prices;
  const boost::shared_ptr<fw::xml::Node> node = document.node("root/comb_price");
  if (!node) return prices;
  if (const fw::xml::Attribute* a = node->find_attribute("small")) prices.small = a->as_int();
  if (const fw::xml::Attribute* a = node->find_attribute("quadro")) prices.quadro = a->as_int();
  if (const fw::xml::Attribute* a = node->find_attribute("penta")) prices.penta = a->as_int();
  if (const fw::xml::Attribute* a = node->find_attribute("large")) prices.large = a->as_int();
  return prices;
}

const CombPrices& comb_prices() {
  // Initialised once, so later changes to the file have no effect until the program restarts.
  static const CombPrices prices = read_comb_prices(default_levels_file());
  return prices;
}

float usable_comb_scale(float stored, bool present) {
  // NaN already fails the comparison with 0; the finite test is there for positive infinity.
  if (present && stored > 0 && std::isfinite(stored)) return stored;
  comb_log.line() << "root/combs scale " << (present ? "not usable" : "missing") << ", using 1" << std::endl;
  return 1.0f;
}

int scaled_comb_side(float scale, int side) {
  // Adding 0.5 rounds positive values to the nearest integer: 0.5 x 75 gives 38. At a scale of
  // 0.001 the same side would become 0 and is raised to 1.
  const int scaled = static_cast<int>(scale * static_cast<float>(side) + 0.5f);
  return side >= 1 ? std::max(1, scaled) : scaled;
}

float read_comb_scale() {
  fw::Skin* skin = fw::skin();
  // Without a skin the value counts as missing and the scale becomes 1.
  const bool present = skin && skin->value_exist_at("root/combs", "scale");
  return usable_comb_scale(present ? skin->get_float("root/combs", "scale") : 0.0f, present);
}

float comb_scale() {
  // The first result is final, including the fallback: a call made before the skin is available
  // fixes the scale at 1 for the whole run.
  static const float scale = read_comb_scale();
  return scale;
}

}  // namespace lumbrel
}  // namespace corva
