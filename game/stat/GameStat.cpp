#include "game/stat/GameStat.h"

namespace corva {
namespace lumbrel {

GameStat::GameStat() = default;

GameStat::~GameStat() = default;

void GameStat::add_points(int32_t n) { points_ += n; }

}  // namespace lumbrel
}  // namespace corva
