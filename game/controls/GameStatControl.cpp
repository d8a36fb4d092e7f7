#include "game/controls/GameStatControl.h"

#include "game/levels/GameIds.h"

namespace corva {
namespace lumbrel {

GameStatControl::GameStatControl(const std::string& skin_path, GameStat* statistics)
    : fw::Control(skin_path, fw::lang_property_manager_id), statistics_(statistics) {}

GameStatControl::~GameStatControl() = default;

}  // namespace lumbrel
}  // namespace corva
