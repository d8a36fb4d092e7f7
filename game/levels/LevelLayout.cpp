/*
 * Answers the window size from the running application, and swaps a won level's running effects
 * for one burst of stars that the caller holds.
 */
#include "game/levels/LevelLayout.h"

#include "framework/app/PaxAppBase.h"
#include "game/board/GameSound.h"
#include "game/controls/StarExplosionControl.h"
#include "game/effects/FlyControllers.h"

namespace corva {
namespace lumbrel {

math::Dimensions2<int> application_size() {
  const Pax::PaxAppBase* app = Pax::GetApp();
  return app ? math::Dimensions2<int>(app->GetAppWidth(), app->GetAppHeight())
             : math::Dimensions2<int>(800, 600);
}

void start_finishing_burst(fw::Control& parent, GatherEffectController* flights,
                           boost::shared_ptr<StarExplosionControl>& arrival_bursts,
                           boost::shared_ptr<StarExplosionControl>& finishing_burst, const math::Point2<int>& at) {
  play_game_sound("/board/gather_flowers_level_complete");
  if (flights) flights->stop_all();
  // Both holders are references to the caller's own, so this drops the caller's arrival bursts,
  // and the line below replaces any finishing burst it still held.
  arrival_bursts.reset();
  finishing_burst.reset(new StarExplosionControl(&parent, "root/explosion/t", 4));
  finishing_burst->explode(at, 100, 300.0f, 0.0f, 800.0f);
}

}  // namespace lumbrel
}  // namespace corva
