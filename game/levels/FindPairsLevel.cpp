/*
 * Runs a card-matching level: the constructor lays out a grid and deals kinds in random pairs, and
 * a control built later lets the player work on the cards. That control, the rules in logic_ and
 * the drag objects share the cards in spots_, so their lifetimes and rebuilding are tied together.
 * Each update steps the control and then tries to show the hint. Loading replaces the cards and so
 * must renew the drag objects.
 */
#include "game/levels/FindPairsLevel.h"

#include <algorithm>
#include <vector>

#include "corva/Rand.h"
#include "corva/Strings.h"
#include "corva/fw/gui/Skin.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/controls/BoardControl.h"
#include "game/controls/FindPairsControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/levels/GameIds.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/LevelSession.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

// Limits a side to 0 up to max_side; a record's -2 becomes 0 and gives an empty grid.
int32_t grid_side(int32_t side) { return std::max<int32_t>(0, std::min(side, FindPairsBoard::max_side)); }

}  // namespace

FindPairsLevel::FindPairsLevel(Game* game, const LevelRecord& record)
    : Level(game, record),
      cell_skin_("sad", record.skin_size_set, board_position(record), board_dimensions(record)),
      generator_(record),
      logic_(&spots_),
      skin_("simple", record, record.index) {
  const math::Dimensions2<int> card = skin_.spot_size();
  const int32_t w = grid_side(record.board_dim_width);
  const int32_t h = grid_side(record.board_dim_height);
  spots_.resize(w, h);
  std::vector<FindPairsSpot*> undealt;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      undealt.push_back(spots_.at(x, y));
      // With cards of 60 x 80, the card at column 2, row 1 gets (320, 200).
      skin_.set_default_position(x, y, math::Point2<int>(200 + x * card.width, 120 + y * card.height));
    }
  make_drag_objects();
  // Pairs of one kind each, the kinds 0 to 7 and round again. The levels
  // file refuses odd card counts; a lone last card keeps kind 8.
  int32_t kind = 0;
  while (undealt.size() >= 2) {
    for (int k = 0; k < 2; ++k) {
      // The index is taken from the cards still undealt, and each pick is erased, so no card is
      // dealt twice. With 18 cards, the ninth pair gets kind 0 again.
      const std::size_t i = static_cast<std::size_t>(corva::rand()) % undealt.size();
      undealt[i]->kind = kind;
      undealt.erase(undealt.begin() + static_cast<std::ptrdiff_t>(i));
    }
    kind = (kind + 1) % 8;
  }
}

FindPairsLevel::~FindPairsLevel() {
  // The control was built with pointers to the drag objects, so it is let go before they are
  // cleared.
  control_.reset();
  drag_objects_.clear();
  progress_.reset();
}

void FindPairsLevel::make_drag_objects() {
  drag_objects_.clear();
  for (int32_t y = 0; y < spots_.height(); ++y)
    for (int32_t x = 0; x < spots_.width(); ++x) drag_objects_.add(x, y, &skin_, spots_.at(x, y));
}

bool FindPairsLevel::is_level_complete() { return logic_.all_found(); }

void FindPairsLevel::on_update(float dt) {
  if (control_) control_->update(dt);
  GameSession* session = game() ? game()->session() : nullptr;
  // Without a session or a game screen nothing is marked, so the hint is tried again at the next
  // update.
  if (!session || session->tutorial_shown(tutorial_find_pairs_mode)) return;
  WarningBalloon* screen = session->game_screen();
  if (!screen) return;
  // Marked before the balloon is shown, so later updates return above and do not show it again.
  session->insert_tutorial_shown(tutorial_find_pairs_mode);
  fw::Skin* skin = fw::skin();
  screen->show_warning(skin ? narrow(skin->text("root/tutorial/@find_pairs")) : std::string());
}

void FindPairsLevel::create_level_controls(fw::Control& parent) {
  board_control()->set_passive_mode();
  progress_.reset(new RemoveSpecCellsProgressControl("root/remove_spec_cell_progress"));
  parent.add_control(progress_.get());
  control_.reset(
      new FindPairsControl(this, &spots_, &logic_, &skin_, &drag_objects_, board_control().get()));
}

void FindPairsLevel::release_level_controls() {
  control_.reset();
  progress_.reset();
}

// Only the bar goes at the finish; the control stays and is still stepped by on_update until
// release_level_controls.
void FindPairsLevel::on_finish(fw::Control&, bool) { progress_.reset(); }

void FindPairsLevel::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  Level::save(stream);
  generator_.save(stream);
  spots_.write(stream);
  logic_.write(stream);
}

void FindPairsLevel::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  Level::load(stream);
  generator_.load(stream);
  spots_.read(stream);
  // Both sides must match: a saved 4 x 6 grid is refused for a 6 x 4 record although each has 24
  // cards.
  if (stream.good() &&
      (spots_.width() != record().board_dim_width || spots_.height() != record().board_dim_height)) {
    io::io_error_channel().line() << "Saved find-pairs cards " << spots_.width() << " x " << spots_.height()
                                  << " refused; the level has " << record().board_dim_width << " x "
                                  << record().board_dim_height << "." << std::endl;
    stream.setstate(io::Stream::fail);
  }
  // The rules are read only once the grid has been accepted, while the drag objects below are
  // rebuilt even after a failure, because reading spots_ may already have changed the cards.
  if (stream.good()) logic_.read(stream);
  // The cards are new ones: the editor finds them through new drag objects.
  make_drag_objects();
}

}  // namespace lumbrel
}  // namespace corva
