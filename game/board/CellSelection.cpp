/*
 * Turns a pointer position into a group of cells on a grid whose odd rows are shifted by half a
 * cell. The triangles are listed once at construction, and select_at() then looks for the nearest
 * triangle, or the nearest place in the large mode, and stores its index in current. The outline
 * pictures and their position are derived from current and the bonus name, so rebuild_images() has
 * to follow a change of either before draw() is called. cells() turns the index back into places
 * in rotation order. The free functions at the end work on plain lists of cells and need no
 * selection object.
 */
#include "game/board/CellSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "framework/graphics/Graphics.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/effects/BuzzToSelController.h"
#include "game/effects/EffectsBoard.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

namespace {

// The pointer stays with the previous triangle this close to it when the
// nearest one holds a missing place.
const int keep_distance = 80;

// Whole pixels, rounded down.
int distance(const math::Point2<int>& a, const math::Point2<int>& b) {
  // Widened to double before subtracting, so neither the difference nor the squares can overflow
  // an int.
  const double dx = double(a.x) - double(b.x);
  const double dy = double(a.y) - double(b.y);
  return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

// Skin geometry; a manager without a skin has all of it at zero.
math::Vector2<int> origin_of(const CellSkin* skin) {
  return skin ? skin->origin() : math::Vector2<int>(0, 0);
}
math::Vector2<int> position_of(const CellSkin* skin, const CellIndex& at) {
  return skin ? skin->cell_position(at.x, at.y) : math::Vector2<int>(0, 0);
}

// The buzz controller's way back to the manager's views and control.
class SelectionEffectsBoard : public EffectsBoard {
 public:
  // Keeps only a pointer, so the manager has to outlive this adapter.
  explicit SelectionEffectsBoard(BoardManager& manager) : manager_(&manager) {}
  CellViewGrid& cell_views() override { return manager_->views(); }
  fw::Control* board_control() override { return manager_->board_control(); }

 private:
  BoardManager* manager_;
};

// Sweeps the whole board instead of the last triangle, so no record of the marked cells is needed.
void clear_selected(Board& board) {
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x) board.cell(x, y).set_selected(false);
}

}  // namespace

struct CellSelection::Impl {
  // The skin is read from the manager once, here, and the buzz controller is created with the
  // adapter that leads back to the same manager.
  explicit Impl(BoardManager& m)
      : manager(&m), skin(m.cell_skin()), effects_board(m), buzz(new BuzzToSelController(effects_board)) {}
  ~Impl() {
    // The level's list may outlive the selection: a finished controller is
    // dropped without another step, so it never reaches this board again.
    buzz->finish();
  }

  void build_entries();
  bool has_current() const;
  void rebuild_images();
  bool select_large(const math::Point2<int>& p);
  bool select_triangle(const math::Point2<int>& p);

  BoardManager* manager;
  // May be null: the geometry is then all zero and rebuild_images() leaves both pictures empty.
  const CellSkin* skin;
  // Has to stay above buzz: members are initialised in the order of declaration, and the
  // controller's constructor is given this object.
  SelectionEffectsBoard effects_board;
  boost::shared_ptr<BuzzToSelController> buzz;
  std::vector<SelectionEntry> entries;
  // An index into entries, or x + y * width in the large mode; -1 when nothing is selected.
  int current = -1;
  bool enabled = true;
  // Relative to the board's origin, unlike SelectionEntry::position, which includes it.
  math::Point2<int> image_position{0, 0};
  ImagePtr selection_image;
  ImagePtr bonus_image;
  std::string bonus_name;
  bool large = false;
};

// Walks each pair of neighbouring rows and adds w - 1 triangles of each kind, 2 * (w - 1) * (h -
// 1) in all; a 3 by 2 board gives 4. Triangles over missing places are listed too, because
// select_triangle() tests the places when it picks one.
void CellSelection::Impl::build_entries() {
  const Board& board = manager->board();
  const int32_t w = board.width(), h = board.height();
  const math::Vector2<int> origin = origin_of(skin);
  int cw = 0, ch = 0, sx = 0, sy = 0;
  if (skin) {
    cw = skin->cell_size().width;
    ch = skin->cell_size().height;
    sx = skin->cell_spacing().x;
    sy = skin->cell_spacing().y;
  }
  const int half_w = (2 * cw - sx) / 2;
  const int half_h = (2 * ch - sy) / 2;
  for (int32_t n = 0; n + 1 < h; ++n) {
    const bool even = n % 2 == 0;
    for (int32_t x = 0; x + 1 < w; ++x) {
      SelectionEntry e;
      e.kind = 1;
      e.a = CellIndex(x, n);
      e.b = CellIndex(x + 1, n);
      // The place below and between a and b has the same x under an even row, since the odd row
      // below is shifted right. Under an odd row it is x + 1.
      e.c = even ? CellIndex(x, n + 1) : CellIndex(x + 1, n + 1);
      const math::Vector2<int> at = position_of(skin, e.a);
      e.position = math::Point2<int>(origin.x + at.x + half_w, origin.y + at.y + half_h);
      entries.push_back(e);
    }
    // The range leaves out the x whose lower neighbour would fall off the board: an even row has
    // no lower left place at x = 0, an odd row no lower right one at x = w - 1.
    const int32_t first = even ? 1 : 0, last = even ? w - 1 : w - 2;
    for (int32_t x = first; x <= last; ++x) {
      SelectionEntry e;
      e.kind = 0;
      e.a = CellIndex(x, n);
      if (even) {
        e.b = CellIndex(x - 1, n + 1);
        e.c = CellIndex(x, n + 1);
      } else {
        e.b = CellIndex(x, n + 1);
        e.c = CellIndex(x + 1, n + 1);
      }
      // Measured from b, the lower left place, so the reference point lies at the top of the lower
      // row.
      const math::Vector2<int> at = position_of(skin, e.b);
      e.position = math::Point2<int>(origin.x + at.x + half_w, origin.y + at.y);
      entries.push_back(e);
    }
  }
}

// The upper bound depends on the mode, because the same number indexes places in one and triangles
// in the other. The product is taken in 64 bits so that it cannot overflow.
bool CellSelection::Impl::has_current() const {
  if (current < 0) return false;
  if (large) {
    const Board& board = manager->board();
    return int64_t(current) < int64_t(board.width()) * board.height();
  }
  return std::size_t(current) < entries.size();
}

void CellSelection::Impl::rebuild_images() {
  // Emptied first, so that the early return below leaves draw() with nothing to show.
  selection_image.reset();
  bonus_image.reset();
  if (!skin || !has_current()) return;
  int dir;
  if (large) {
    dir = selection_seven;
    const int32_t w = manager->board().width();
    const CellView& view = *manager->views().view(current % w, current / w);
    const math::Dimensions2<int> size = skin->cell_size();
    const math::Vector2<int> offset = skin->selection_offset(dir);
    image_position = math::Point2<int>(view.position_x() + size.width / 2 + offset.x,
                                       view.position_y() + size.height / 2 + offset.y);
  } else {
    const SelectionEntry& e = entries[std::size_t(current)];
    // The kind serves directly as the outline's direction: 0 is selection_up and 1 is
    // selection_down.
    dir = e.kind;
    const math::Vector2<int> origin = skin->origin();
    const math::Vector2<int> offset = skin->selection_offset(dir);
    // The entry's point includes the origin, which is taken off here because the outline is placed
    // relative to the board.
    image_position = math::Point2<int>(e.position.x - origin.x + offset.x,
                                       e.position.y - origin.y + offset.y);
  }
  selection_image = skin->selection_image(dir);
  if (!bonus_name.empty()) bonus_image = skin->bonus_selection_image(dir, bonus_name);
}

// Measures the distance to each cell's centre. On a tie the earlier place in row order wins, as
// only a strictly smaller distance replaces the best.
bool CellSelection::Impl::select_large(const math::Point2<int>& p) {
  const Board& board = manager->board();
  const int32_t w = board.width(), h = board.height();
  if (w <= 0 || h <= 0) return false;
  const math::Vector2<int> origin = origin_of(skin);
  const int cw = skin ? skin->cell_size().width : 0;
  const int ch = skin ? skin->cell_size().height : 0;
  int best = -1, best_distance = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const math::Vector2<int> at = position_of(skin, CellIndex(x, y));
      const int d = distance(
          math::Point2<int>(origin.x + at.x + cw / 2, origin.y + at.y + ch / 2), p);
      if (best < 0 || d < best_distance) {
        // Flat index in row order: place (2, 3) on a board 8 wide is 2 + 3 * 8 = 26, and % w and /
        // w give back 2 and 3.
        best = int(x + y * w);
        best_distance = d;
      }
    }
  if (best == current) return false;
  current = best;
  std::vector<CellIndex> ring;
  // The ring serves only as a test here. A place without six usable neighbours leaves nothing
  // selected, and cells() builds the ring again when it is asked.
  if (!ring_cells(board, best % w, best / w, ring)) current = -1;
  rebuild_images();
  return true;
}

// Finds the nearest reference point, sends the cells of the triangle being left to the buzz
// controller, then accepts or refuses the new triangle depending on whether all three of its
// places exist.
bool CellSelection::Impl::select_triangle(const math::Point2<int>& p) {
  // A board of fewer than two rows or columns has no triangle to select.
  if (entries.empty()) return false;
  int best = 0;
  int best_distance = distance(p, entries[0].position);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const int d = distance(p, entries[i].position);
    if (d < best_distance) {
      best = int(i);
      best_distance = d;
    }
  }
  // Pointer moves within one triangle end here, before any mark, buzz or picture is touched.
  if (best == current) return false;

  Board& board = manager->board();
  clear_selected(board);
  // Checked through has_current(), since the index is about to be used on entries.
  const int old = has_current() ? current : -1;
  if (old >= 0) {
    const SelectionEntry& was = entries[std::size_t(old)];
    const math::Vector2<int> origin = origin_of(skin);
    // The buzz target is the new triangle's reference point with the origin taken off, so it is
    // relative to the board.
    const math::Point2<int> target(entries[std::size_t(best)].position.x - origin.x,
                                   entries[std::size_t(best)].position.y - origin.y);
    for (const CellIndex& at : {was.a, was.b, was.c})
      buzz->add(*manager->views().view(at), target);
  }
  current = best;
  const SelectionEntry& now = entries[std::size_t(best)];
  const CellIndex places[3] = {now.a, now.b, now.c};
  bool missing = false;
  for (const CellIndex& at : places)
    if (board.cell(at).flags() == place_none) missing = true;
  if (missing) {
    // The limit is exclusive and works on whole pixels: 79.9 rounds down to 79 and keeps the
    // previous triangle, 80 does not. The current index was already overwritten above, so it is
    // put back.
    if (old >= 0 && distance(p, entries[std::size_t(old)].position) < keep_distance) {
      current = old;
      return false;
    }
    clear_selected(board);
    current = -1;
  } else {
    for (const CellIndex& at : places) board.cell(at).set_selected(true);
  }
  // Has to come after current has its final value, which may be -1; the pictures are then emptied.
  rebuild_images();
  return true;
}

CellSelection::CellSelection(BoardManager& manager) : impl_(new Impl(manager)) {
  // The level's list shares ownership of the controller; without a level it belongs to this
  // selection alone.
  if (Level* level = manager.level()) level->controllers().push_back(impl_->buzz);
  impl_->build_entries();
}

CellSelection::~CellSelection() = default;

void CellSelection::set_large(bool large) { impl_->large = large; }
bool CellSelection::large() const { return impl_->large; }

bool CellSelection::select_at(const math::Point2<int>& p) {
  if (!impl_->enabled) return true;
  // The mode is looked up on each call, so set_large() takes effect with the next pointer
  // position.
  return impl_->large ? impl_->select_large(p) : impl_->select_triangle(p);
}

bool CellSelection::cells(std::vector<CellIndex>& out) const {
  if (!impl_->has_current()) return false;
  if (impl_->large) {
    const Board& board = impl_->manager->board();
    const int32_t w = board.width();
    // Worked out from the board as it is now, not from a list stored when the place was selected.
    ring_cells(board, impl_->current % w, impl_->current / w, out);
  } else {
    entry_cells(impl_->entries[std::size_t(impl_->current)], out);
  }
  return true;
}

bool CellSelection::has_current() const { return impl_->has_current(); }

void CellSelection::clear() {
  clear_selected(impl_->manager->board());
  impl_->current = -1;
  // With current at -1 this only drops the two pictures.
  impl_->rebuild_images();
}

void CellSelection::disable() {
  impl_->enabled = false;
  clear();
}

// The selection dropped by disable() does not come back by itself; the next select_at() has to
// find one.
void CellSelection::enable() { impl_->enabled = true; }
bool CellSelection::enabled() const { return impl_->enabled; }

void CellSelection::set_bonus_name(const std::string& name) {
  impl_->bonus_name = name;
  // Needed at once, because the bonus picture is chosen by name and the pointer may not move
  // again. A name the skin does not know gives an empty picture, and only the normal outline is
  // drawn.
  impl_->rebuild_images();
}

const std::string& CellSelection::bonus_name() const { return impl_->bonus_name; }

void CellSelection::draw(Pax::Graphics* g) const {
  if (!g || !impl_->selection_image) return;
  const math::Point2<int>& at = impl_->image_position;
  g->DrawImage(impl_->selection_image.get(), at.x, at.y);
  if (impl_->bonus_image) g->DrawImage(impl_->bonus_image.get(), at.x, at.y);
}

BoardManager& CellSelection::manager() const { return *impl_->manager; }
const std::vector<SelectionEntry>& CellSelection::entries() const { return impl_->entries; }
int CellSelection::current() const { return impl_->current; }
const math::Point2<int>& CellSelection::image_position() const { return impl_->image_position; }
const CellSelection::ImagePtr& CellSelection::selection_image() const {
  return impl_->selection_image;
}
const CellSelection::ImagePtr& CellSelection::bonus_image() const { return impl_->bonus_image; }
const boost::shared_ptr<BuzzToSelController>& CellSelection::buzz() const { return impl_->buzz; }

// Clockwise order differs by shape. For kind 1, a and b are the upper left and right places and c
// is below, so a, b, c. For kind 0, a is on top, b lower left and c lower right, so c comes before
// b.
void entry_cells(const SelectionEntry& entry, std::vector<CellIndex>& out) {
  if (entry.kind == 1)
    out = {entry.a, entry.b, entry.c};
  else if (entry.kind == 0)
    out = {entry.a, entry.c, entry.b};
  else
    throw std::runtime_error("Unknown Selection Type");
}

bool ring_cells(const Board& board, int x, int y, std::vector<CellIndex>& out) {
  out.clear();
  CellIndex ring[6];
  // An even row sits half a cell to the left of its neighbours, so its upper and lower neighbours
  // are at x - 1 and x; for an odd row they are at x and x + 1. For (2, 2) the ring is (1, 1), (2,
  // 1), (3, 2), (2, 3), (1, 3), (1, 2).
  if (y % 2 == 0) {
    ring[0] = CellIndex(x - 1, y - 1);
    ring[1] = CellIndex(x, y - 1);
    ring[2] = CellIndex(x + 1, y);
    ring[3] = CellIndex(x, y + 1);
    ring[4] = CellIndex(x - 1, y + 1);
    ring[5] = CellIndex(x - 1, y);
  } else {
    ring[0] = CellIndex(x, y - 1);
    ring[1] = CellIndex(x + 1, y - 1);
    ring[2] = CellIndex(x + 1, y);
    ring[3] = CellIndex(x + 1, y + 1);
    ring[4] = CellIndex(x, y + 1);
    ring[5] = CellIndex(x - 1, y);
  }
  // The bounds test comes first, so cell() is asked only for places on the board. The centre place
  // itself is not tested.
  for (const CellIndex& at : ring)
    if (!board.contains(at) || board.cell(at).flags() == place_none) return false;
  out.assign(ring, ring + 6);
  return true;
}

bool can_rotate_cells(BoardManager& manager, const std::vector<CellIndex>& cells) {
  BoardLevel* level = manager.board_level();
  if (!level) return false;
  const CellOperationRules& rules = level->cell_operation_rules();
  for (const CellIndex& at : cells)
    if (!rules.can_select(manager.views(), at)) return false;
  // An empty list also gets here and counts as rotatable.
  return true;
}

math::Point2<int> cells_centre(BoardManager& manager, const std::vector<CellIndex>& cells) {
  const CellSkin* skin = manager.cell_skin();
  const math::Vector2<int> origin = origin_of(skin);
  const int cw = skin ? skin->cell_size().width : 0;
  const int ch = skin ? skin->cell_size().height : 0;
  // Start values turned inside out, so that the first cell on an 800 by 600 screen replaces them.
  // An empty list leaves them as they are and gives (400, 300). Cells 40 wide at x = 100 and 140
  // give left 100, right 180 and centre 140.
  int left = 800, top = 600, right = 0, bottom = 0;
  for (const CellIndex& at : cells) {
    const math::Vector2<int> p = position_of(skin, at);
    left = std::min(left, origin.x + p.x);
    top = std::min(top, origin.y + p.y);
    right = std::max(right, origin.x + p.x + cw);
    bottom = std::max(bottom, origin.y + p.y + ch);
  }
  return math::Point2<int>(left + (right - left) / 2, top + (bottom - top) / 2);
}

}  // namespace lumbrel
}  // namespace corva
