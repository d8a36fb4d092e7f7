/*
 * Counts the flowers that leave the board in chains towards a target for each wanted type. A
 * submitted chain only marks its cells in pending_; the removal of a marked cell starts a flight
 * to the goal panel, and the landing of that flight adds to both the panel and wanted_. The panel
 * decides which types are complete, so without it nothing is collected and the level does not
 * count as won. A save keeps wanted_ and not the panel, which is built from that map, so a load
 * has to come before create_level_controls.
 */
#include "game/levels/GatherFlowersLevel.h"

#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/board/GameSound.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/controls/StarExplosionControl.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/LevelLayout.h"

namespace corva {
namespace lumbrel {

namespace {

// Matches the types 0 to 7 with which make_gathered_flowers_control fills up the panel.
bool is_flower_type(int32_t type) { return type >= 0 && type < 8; }

}  // namespace

GatheredFlowersControl* make_gathered_flowers_control(int target, const WantedFlowers& wanted,
                                                      CellSkin& skin) {
  GatheredFlowersControl* control = new GatheredFlowersControl("root/gathered_flowers_control", &skin);
  control->set_max(target);
  // A count can pass the target, because flowers already in flight are still added after the slot
  // is full. With a target of 20 and counts of 21 for type 0 and 5 for type 3, type 0 is set
  // complete, type 3 gets 5, and the loop below adds 1, 2, 4, 5, 6 and 7 as complete.
  for (const WantedFlowers::value_type& entry : wanted) {
    control->add_flower(entry.first);
    if (entry.second < target)
      control->add_gathered(entry.first, entry.second);
    else
      control->set_complete(entry.first);
  }
  for (int type = 0; type < 8; ++type) {
    if (wanted.count(CellType(type))) continue;
    control->add_flower(type);
    control->set_complete(type);
  }
  return control;
}

GatherFlowersLevel::GatherFlowersLevel(Game* game, const LevelRecord& record)
    : Level(game, record),
      cell_skin_(record.flowers_set, record.skin_size_set, board_position(record),
                 board_dimensions(record)),
      generator_(record),
      filler_(record, generator_),
      target_(record.count) {}

GatherFlowersLevel::~GatherFlowersLevel() = default;

void GatherFlowersLevel::on_chain_submitted(BoardManager&, const std::set<CellIndex>& cells) {
  if (!gathered_) return;
  for (const CellIndex& at : cells) {
    if (!board().contains(at)) continue;
    const CellType type = board().cell(at).type();
    // The type is fixed here, at submission, and on_cell_removed works from this note rather than
    // from the board.
    if (!gathered_->is_complete(type)) pending_[at] = type;
  }
}

void GatherFlowersLevel::on_cell_removed(BoardManager& manager, const CellIndex& at) {
  Level::on_cell_removed(manager, at);
  const auto found = pending_.find(at);
  if (found == pending_.end()) return;
  const CellType type = found->second;
  // Erased before the checks below, so is_cell_collecting turns false for this place even when no
  // flight starts. The type is tested again because earlier flowers of the same chain may have
  // completed it since it was noted.
  pending_.erase(found);
  if (!gathered_ || gathered_->is_complete(type)) return;
  play_game_sound("/board/gather_flowers");
  const math::Vector2<int> origin = cell_skin_.origin();
  const math::Vector2<int> place = cell_skin_.cell_position(at.x, at.y);
  const math::Point2<int> start(origin.x + place.x, origin.y + place.y);
  math::Point2<int> centre(0, 0);
  gathered_->slot_center(type, centre);
  const math::Dimensions2<int>& size = gathered_->flowers_dim();
  const math::Point2<int> corner = gathered_->absolute_position();
  // The flight ends with the picture centred on the slot. A slot centre of (30, 20) in a panel at
  // (100, 400) with flowers of 24 by 24 gives (118, 408).
  const math::Point2<int> target(centre.x + corner.x - size.width / 2,
                                 centre.y + corner.y - size.height / 2);
  if (!gather_effect_) return;
  // Nothing is counted yet: the callback does that on landing. It holds a plain pointer to this
  // level, so it must not run once the level is gone.
  gather_effect_->launch(cell_skin_.image(type, state_normal), start, target, size,
                         [this, type]() { on_flower_arrived(type); });
}

void GatherFlowersLevel::on_flower_arrived(CellType type) {
  if (!gathered_) return;
  play_game_sound("/board/gather_flowers_detonate");
  // Kept relative to the panel, because on_finish starts the finishing burst from the slot that
  // was reached last.
  gathered_->slot_center(type, last_slot_center_);
  if (arrival_bursts_)
    arrival_bursts_->explode(plus(gathered_->position(), last_slot_center_), 10, 100.0f, 0.1f, 400.0f);
  gathered_->add_gathered(type, 1);
  ++wanted_[type];
}

bool GatherFlowersLevel::is_plain_cell(const CellIndex& at) {
  if (!gathered_) return true;
  if (!board().contains(at)) return true;
  return gathered_->is_complete(board().cell(at).type());
}

void GatherFlowersLevel::attach_effect_layer(FlyFlowersEffectLayer* layer) {
  Level::attach_effect_layer(layer);
  gather_effect_.reset(new GatherEffectController(layer));
  controllers().push_back(gather_effect_);
  layer->add_visualizer(gather_effect_.get());
}

bool GatherFlowersLevel::is_cell_collecting(BoardManager&, const CellIndex& at) {
  return pending_.count(at) != 0;
}

void GatherFlowersLevel::init_board() { filler_.init(board()); }

bool GatherFlowersLevel::is_level_complete() { return gathered_ && gathered_->is_all_complete(); }

void GatherFlowersLevel::on_update(float dt) {
  if (arrival_bursts_) arrival_bursts_->update(dt);
  if (gathered_) gathered_->update(dt);
}

void GatherFlowersLevel::create_level_controls(fw::Control& parent) {
  // Only a level without stored counts asks the generator for its types; counts that were loaded
  // are kept.
  if (wanted_.empty()) {
    std::vector<CellType> types;
    generator_.cell_types(types);
    for (CellType type : types) wanted_[type] = 0;
  }
  gathered_.reset(make_gathered_flowers_control(target_, wanted_, cell_skin_));
  parent.add_control(gathered_.get());
  arrival_bursts_.reset(new StarExplosionControl(&parent, "root/main_menu/cursor_menu_star/t", 4));
}

void GatherFlowersLevel::release_level_controls() {
  gathered_.reset();
  arrival_bursts_.reset();
  finishing_burst_.reset();
}

void GatherFlowersLevel::on_finish(fw::Control& parent, bool failed) {
  if (!failed) {
    // Read before the panel is dropped below. Once gathered_ is empty, is_level_complete answers
    // false and late arrivals are ignored.
    const math::Point2<int> corner = gathered_ ? gathered_->position() : math::Point2<int>(0, 0);
    start_finishing_burst(parent, gather_effect_.get(), arrival_bursts_, finishing_burst_,
                          plus(corner, last_slot_center_));
  }
  gathered_.reset();
}

bool GatherFlowersLevel::update_finish(float dt) { return step_finishing_effect(finishing_burst_, dt); }

void GatherFlowersLevel::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  Level::save(stream);
  io::write_count(stream, wanted_.size());
  for (const WantedFlowers::value_type& entry : wanted_) {
    if (stream.failed()) break;
    stream.write_4(static_cast<int32_t>(entry.first));
    stream.write_4(entry.second);
  }
  generator_.save(stream);
}

void GatherFlowersLevel::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  Level::load(stream);
  wanted_.clear();
  uint32_t count = 0;
  if (io::read_count(stream, count))
    for (uint32_t i = 0; i < count; ++i) {
      int32_t type = 0;
      int32_t gathered = 0;
      if (!stream.read_4(type) || !stream.read_4(gathered) || !stream.good()) break;
      // The goal panel shows a slot per type: only flowers have one.
      if (!is_flower_type(type)) {
        io::io_error_channel().line() << "Saved wanted flower type " << type << " refused." << std::endl;
        stream.setstate(io::Stream::fail);
        break;
      }
      wanted_[CellType(type)] = gathered;
    }
  generator_.load(stream);
}

}  // namespace lumbrel
}  // namespace corva
