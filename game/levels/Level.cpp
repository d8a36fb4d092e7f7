#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

Level::Level() = default;
Level::~Level() = default;

}  // namespace lumbrel
}  // namespace corva
