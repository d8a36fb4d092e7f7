/*
 * Runs a level that can only end in failure, by the base's rule or by the clock, which starts from
 * the survival time of the levels. time_left_ follows the clock at each step and is what save
 * writes; load and create_level_controls both put it back into the clock, so controls made after a
 * load show the saved time.
 */
#include "game/levels/SurvivalLevel.h"

#include <cmath>

#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/Levels.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

SurvivalLevel::SurvivalLevel(Game* game, const LevelRecord& record)
    : Level(game, record),
      cell_skin_(record.flowers_set, record.skin_size_set, board_position(record),
                 board_dimensions(record)),
      generator_(record),
      filler_(record, generator_),
      clock_("root/levels/survival/time"),
      time_left_(game->levels().survival_time()),
      constant_(1.0f) {
  // A step before the controls exist counts down from the level's time, not
  // from an unset clock that has already run out.
  clock_.set_time(time_left_);
}

SurvivalLevel::~SurvivalLevel() = default;

void SurvivalLevel::init_board() { filler_.init(board()); }

bool SurvivalLevel::is_level_failed() { return Level::is_level_failed() || clock_.is_time_up(); }

void SurvivalLevel::on_update(float dt) {
  // Once the time is up, the clock and time_left_ stay as they are.
  if (clock_.is_time_up()) return;
  clock_.update(dt);
  time_left_ = clock_.time();
}

void SurvivalLevel::create_level_controls(fw::Control& parent) {
  clock_.set_time(time_left_);
  parent.add_control(&clock_);
  progress_.reset(new RemoveSpecCellsProgressControl("root/remove_spec_cell_progress"));
  parent.add_control(progress_.get());
}

void SurvivalLevel::release_level_controls() {
  // The bar may already be gone through on_finish; resetting an empty pointer does nothing.
  progress_.reset();
  clock_.remove_from_parent();
}

void SurvivalLevel::on_finish(fw::Control&, bool) {
  progress_.reset();
  clock_.stop();
  clock_.hide();
}

void SurvivalLevel::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  Level::save(stream);
  generator_.save(stream);
  stream.write_4(time_left_);
  // This class only carries the value through save and load, yet it belongs to the format: if it
  // is missing, load does not take over the time either.
  stream.write_4(constant_);
}

void SurvivalLevel::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  Level::load(stream);
  generator_.load(stream);
  float time_left = 0.0f;
  float constant = 0.0f;
  // Both values are read before either is stored, so a stream that ends early changes neither; the
  // generator has been loaded by then.
  if (!stream.read_4(time_left) || !stream.read_4(constant) || !stream.good()) return;
  // A damaged save must not leave a clock that never runs out, runs
  // backwards or holds more than a clock can.
  if (!std::isfinite(time_left) || time_left < 0.0f || time_left > max_clock_seconds) {
    io::io_error_channel().line() << "Saved survival time left " << time_left << " refused."
                                  << std::endl;
    stream.setstate(io::Stream::fail);
    return;
  }
  time_left_ = time_left;
  clock_.set_time(time_left_);
  constant_ = constant;
}

}  // namespace lumbrel
}  // namespace corva
