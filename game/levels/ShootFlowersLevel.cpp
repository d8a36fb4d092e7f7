/*
 * Runs a timed level in which a shot flower flies to the goal panel and counts only when it lands.
 * on_shot starts a flight if can_gather_shot allows it, shots_in_flight_ reserves its place, and
 * on_update lets the visualizer report landings to on_flight_arrived, which adds the flower to the
 * panel and to wanted_. The panel exists from create_level_controls to on_finish; without it no
 * shot is taken, no landing counts and the level cannot be won. time_left_ mirrors the clock, so
 * the clock can be set again when the controls are made.
 */
#include "game/levels/ShootFlowersLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "corva/Rand.h"
#include "corva/Strings.h"
#include "corva/fw/gui/Skin.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/board/Cell.h"
#include "game/controls/BoardControl.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/controls/ShootFlowersFader.h"
#include "game/effects/GatherShootedFlowerController.h"
#include "game/levels/GameIds.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/LevelSession.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

// Saved types must pass this range, 0 to 7, before they are cast to CellType and used as map keys.
bool is_flower_type(int32_t type) { return type >= 0 && type < 8; }

// Counts from a save may be large: the sum stops at the int32 limit.
int32_t saturated_sum(int32_t a, int32_t b) {
  // Added in 64 bits because int32 overflow is undefined: 2147483647 + 1 becomes 2147483648 here
  // and is returned as 2147483647.
  const int64_t sum = int64_t(a) + int64_t(b);
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(sum);
}

// The number of entries goes first because read_type_map relies on it to know where the map ends.
void write_type_map(io::OStream& stream, const std::map<CellType, int32_t>& map) {
  io::write_count(stream, map.size());
  for (const auto& entry : map) {
    if (stream.failed()) break;
    stream.write_4(static_cast<int32_t>(entry.first));
    stream.write_4(entry.second);
  }
}

// Flower types with counts of 0 or more; anything else fails the stream.
// Entries of 0 are dropped when zero_is_none is set.
void read_type_map(io::IStream& stream, std::map<CellType, int32_t>& map, const char* what,
                   bool zero_is_none) {
  map.clear();
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t type = 0;
    int32_t n = 0;
    // A short stream ends the read with the earlier entries still in the map, so a caller has to
    // judge by the stream's state, not by the map.
    if (!stream.read_4(type) || !stream.read_4(n) || !stream.good()) return;
    if (!is_flower_type(type) || n < 0) {
      io::io_error_channel().line() << "Saved " << what << " entry (" << type << ", " << n
                                    << ") refused." << std::endl;
      stream.setstate(io::Stream::fail);
      return;
    }
    // A repeated type replaces the earlier count instead of adding to it: (3, 5) followed by (3,
    // 2) leaves 2, and with zero_is_none a later (3, 0) removes the entry.
    if (n == 0 && zero_is_none)
      map.erase(CellType(type));
    else
      map[CellType(type)] = n;
  }
}

}  // namespace

ShootFlowersLevel::ShootedCellsVisualizer::ShootedCellsVisualizer(fw::Control* parent,
                                                                  ShootFlowersLevel* level)
    : fw::Control(parent, "", fw::lang_property_manager_id), level_(level) {
  set_position(math::Point2<int>(0, 0));
  if (parent) set_dimensions(parent->dimensions());
}

ShootFlowersLevel::ShootedCellsVisualizer::~ShootedCellsVisualizer() = default;

void ShootFlowersLevel::ShootedCellsVisualizer::add_flight(
    const boost::shared_ptr<GatherShootedFlowerController>& flight) {
  flights_.push_back(flight);
}

void ShootFlowersLevel::ShootedCellsVisualizer::count_arrivals() {
  for (Flights::iterator it = flights_.begin(); it != flights_.end();) {
    const GatherShootedFlowerController* flight = it->get();
    // The insert succeeds only the first time, so a flight that has landed but is not yet done
    // counts once, however many steps it stays in the list.
    if (flight->has_arrived() && arrived_.insert(flight).second)
      level_->on_flight_arrived(flight->cell()->type());
    if (flight->is_done()) {
      // The raw pointer has to go together with the flight: a later flight allocated at the same
      // address would otherwise look already counted.
      arrived_.erase(flight);
      it = flights_.erase(it);
    } else {
      ++it;
    }
  }
}

void ShootFlowersLevel::ShootedCellsVisualizer::on_draw(Pax::Graphics* g) {
  if (!g) return;
  for (const boost::shared_ptr<GatherShootedFlowerController>& flight : flights_)
    if (!flight->is_done()) flight->draw(g);
}

ShootFlowersLevel::ShootFlowersLevel(Game* game, const LevelRecord& record)
    : Level(game, record),
      cell_skin_(record.flowers_set, record.skin_size_set, board_position(record),
                 board_dimensions(record)),
      generator_(record),
      clock_("root/levels/shoot_flowers/time"),
      time_left_(record.time) {
  // A step before the controls exist counts down from the level's time, not
  // from an unset clock that has already run out.
  clock_.set_time(time_left_);
  disable_board_slide_in();
  disable_board_slide_out();
}

ShootFlowersLevel::~ShootFlowersLevel() {
  // The flights redraw the visualizer: they go first.
  controllers().clear();
  finishing_effect_.reset();
  visualizer_.reset();
  gathered_.reset();
}

bool ShootFlowersLevel::can_gather_shot(int type) const {
  if (!gathered_) return false;
  const auto found = shots_in_flight_.find(CellType(type));
  if (found == shots_in_flight_.end()) return !gathered_->is_complete(type);
  // Flowers in the air hold places in the slot. With a target of 10, 7 gathered and 2 flying, 9 <
  // 10 lets one more go; with 3 flying the next shot is refused. The 64-bit sum keeps large counts
  // from overflowing.
  return int64_t(gathered_->gathered(type)) + found->second < int64_t(gathered_->max_count());
}

void ShootFlowersLevel::on_shot(BoardManager&, const boost::shared_ptr<CellView>& view,
                                const boost::shared_ptr<Cell>& flower) {
  if (!view || !flower || !visualizer_) return;
  const CellType type = flower->type();
  if (!can_gather_shot(type)) return;
  math::Point2<int> centre(0, 0);
  if (!gathered_->slot_center(type, centre)) return;
  // Reserved only after the last check that can refuse the shot: a count raised without a flight
  // would never be lowered and would go on blocking the type.
  ++shots_in_flight_[type];
  const math::Point2<int> corner = gathered_->position();
  const boost::shared_ptr<GatherShootedFlowerController> flight(new GatherShootedFlowerController(
      view, flower, visualizer_.get(), math::Point2<int>(corner.x + centre.x, corner.y + centre.y),
      gathered_->flowers_dim()));
  // The flight has to be in both lists, since it is the visualizer that draws it and notices its
  // arrival.
  controllers().push_back(flight);
  visualizer_->add_flight(flight);
}

// The flight is no longer in the air; it counts only while the goal panel is
// there, that is before the finish.
void ShootFlowersLevel::on_flight_arrived(CellType type) {
  const auto found = shots_in_flight_.find(type);
  // The entry goes with its last flight, so a type missing from the map means that nothing of it
  // is flying.
  if (found != shots_in_flight_.end() && --found->second <= 0) shots_in_flight_.erase(found);
  if (!gathered_) return;
  gathered_->add_gathered(type, 1);
  // The tally is kept beside the panel because save writes wanted_ and the next panel is built
  // from it.
  wanted_[type] = saturated_sum(wanted_[type], 1);
}

bool ShootFlowersLevel::is_level_complete() { return gathered_ && gathered_->is_all_complete(); }

bool ShootFlowersLevel::is_level_failed() { return clock_.time() <= 0.0f; }

void ShootFlowersLevel::on_update(float dt) {
  // Counted here rather than when drawn, so a level that is not drawn still
  // completes.
  if (visualizer_) visualizer_->count_arrivals();
  clock_.update(dt);
  time_left_ = clock_.time();
  if (gathered_) gathered_->update(dt);

  GameSession* session = game()->session();
  // Until there is a session with a game screen, the hint is simply tried again at the next step.
  // Work needed at every step belongs above this return, as nothing below it runs once the hint
  // was shown.
  if (!session || !session->game_screen() || session->tutorial_shown(tutorial_shoot_flowers_mode))
    return;
  session->insert_tutorial_shown(tutorial_shoot_flowers_mode);
  fw::Skin* skin = fw::skin();
  session->game_screen()->show_warning(skin ? narrow(skin->text("root/tutorial/@shoot_flowers"))
                                            : std::string());
}

void ShootFlowersLevel::create_level_controls(fw::Control& parent) {
  if (board_control()) board_control()->set_shoot_mode([this](int type) { return can_gather_shot(type); });

  // A loaded level already has its wanted types; drawing again would throw away the saved goal and
  // its counts.
  if (wanted_.empty()) {
    std::vector<CellType> candidates;
    generator_.cell_types(candidates);
    const int32_t shoot = record().shoot;
    // A drawn type leaves the candidates, so it cannot be picked twice. If shoot is 5 and there
    // are 3 candidates, the loop ends with 3 types; a shoot of 0 or less draws none.
    while (int64_t(wanted_.size()) < shoot && !candidates.empty()) {
      const std::size_t at = std::size_t(corva::rand()) % candidates.size();
      wanted_[candidates[at]] = 0;
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }

  gathered_.reset(make_gathered_flowers_control(record().count, wanted_, cell_skin_));
  parent.add_control(gathered_.get());

  // Flowers that were flying when the level was saved have arrived.
  for (const auto& entry : shots_in_flight_) {
    const int type = entry.first;
    // No more than the slot still lacks, so the slot's count cannot wrap.
    if (!gathered_->is_complete(type)) {
      // With a target of 20, 18 gathered and 5 saved in flight, 2 are lacking and only 2 are added
      // to the panel. The lower bound of 0 keeps a slot already past its target from being
      // reduced.
      const int64_t lacking = int64_t(gathered_->max_count()) - gathered_->gathered(type);
      gathered_->add_gathered(type, int(std::min<int64_t>(entry.second, std::max<int64_t>(lacking, 0))));
    }
    wanted_[entry.first] = saturated_sum(wanted_[entry.first], entry.second);
  }
  // Without this the same shots would be credited again when the controls are next made, and would
  // hold places that no flight gives back.
  shots_in_flight_.clear();

  visualizer_.reset(new ShootedCellsVisualizer(&parent, this));

  clock_.set_time(time_left_);
  parent.add_control(&clock_);
}

void ShootFlowersLevel::release_level_controls() {
  // The clock is a member of the level, so it is detached and kept for the next
  // create_level_controls, while the other controls are dropped.
  clock_.remove_from_parent();
  visualizer_.reset();
  gathered_.reset();
  finishing_effect_.reset();
}

void ShootFlowersLevel::on_finish(fw::Control& parent, bool) {
  clock_.stop();
  clock_.hide();
  // The fader stops the rain's arrivals, so the fade comes to an end.
  finishing_effect_.reset(new ShootFlowersFader(
      &parent, board_control() ? board_control()->shoot_controller()
                               : boost::shared_ptr<ArriveCellForShootController>()));
  // From here on is_level_complete is false and can_gather_shot refuses every type; a flight that
  // still lands only gives back its reserved place.
  gathered_.reset();
}

bool ShootFlowersLevel::update_finish(float dt) { return step_finishing_effect(finishing_effect_, dt); }

// load reads in exactly this order, so a change here needs the same change there. The leading 0 is
// a version that load reads but does not act on.
void ShootFlowersLevel::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  Level::save(stream);
  write_type_map(stream, wanted_);
  write_type_map(stream, shots_in_flight_);
  stream.write_4(time_left_);
  generator_.save(stream);
}

void ShootFlowersLevel::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  Level::load(stream);
  // Zeros are kept for wanted types, because a type with nothing gathered yet is still part of the
  // goal. For flights a zero means the same as no entry and is dropped.
  read_type_map(stream, wanted_, "wanted flower", false);
  read_type_map(stream, shots_in_flight_, "shot in flight", true);
  // Read into a local so that a failed or refused value leaves time_left_ and the clock as they
  // were; both maps have already been replaced by then.
  float time_left = 0.0f;
  if (!stream.read_4(time_left) || !stream.good()) return;
  // A damaged save must not leave a clock that never runs out, runs
  // backwards or holds more than a clock can.
  if (!std::isfinite(time_left) || time_left < 0.0f || time_left > max_clock_seconds) {
    io::io_error_channel().line() << "Saved shoot-flowers time left " << time_left << " refused."
                                  << std::endl;
    stream.setstate(io::Stream::fail);
    return;
  }
  time_left_ = time_left;
  clock_.set_time(time_left_);
  generator_.load(stream);
}

}  // namespace lumbrel
}  // namespace corva
