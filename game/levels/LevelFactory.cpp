/*
 * Makes a level object of the kind its record's mode names, and carries it through a saved game.
 * Writing stores the location and index followed by the level's own block; reading finds the
 * record again from those two, makes a fresh level through the same creation path as a new game,
 * and lets it load the rest. Both sides must keep the same field order, since nothing in the
 * stream names the fields.
 */
#include "game/levels/LevelFactory.h"

#include <memory>
#include <stdexcept>

#include "corva/io/Stream.h"
#include "game/levels/ClearLevels.h"
#include "game/levels/FairyLevel.h"
#include "game/levels/FindPairsLevel.h"
#include "game/levels/GatherFlowersLevel.h"
#include "game/levels/Level.h"
#include "game/levels/Levels.h"
#include "game/levels/PuzzleLevel.h"
#include "game/levels/ShootFlowersLevel.h"
#include "game/levels/SurvivalLevel.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

std::string level_name(const std::string& location, int32_t index) {
  return "level " + std::to_string(index) + " of location \"" + location + "\"";
}

// The kinds in the order their modes are tried; a mode whose kind is not
// made yet gives no level.
Level* make_kind(Game* game, const LevelRecord& record) {
  const std::string& mode = record.mode;
  if (mode == "gather_flowers") return new GatherFlowersLevel(game, record);
  if (mode == "clear_weed") return new ClearWeedLevel(game, record);
  if (mode == "clear_web") return new ClearWebLevel(game, record);
  if (mode == "fairy") return new FairyLevel(game, record);
  if (mode == "puzzle") return new PuzzleLevel(game, record);
  if (mode == "shoot_flowers") return new ShootFlowersLevel(game, record);
  if (mode == "find_pairs") return new FindPairsLevel(game, record);
  if (mode == "survival") return new SurvivalLevel(game, record);
  return nullptr;
}

}  // namespace

Level* create_level(Game* game, const std::string& location, int index) {
  Levels& levels = game->levels();
  if (index >= levels.level_count(location)) return nullptr;
  return make_kind(game, levels.level(location, index));
}

void write_level(io::OStream& stream, Level* level) {
  stream.write_4(static_cast<uint32_t>(0));
  stream.write_1(level != nullptr);
  if (!level) return;
  io::write_string(stream, level->location_name());
  stream.write_4(static_cast<int32_t>(level->index()));
  level->save(stream);
}

Level* read_level(io::IStream& stream, Game* game) {
  uint32_t version = 0;
  uint8_t present = 0;
  stream.read_4(version);
  stream.read_1(present);
  // Tested before present is used: it starts at 0, so a block cut short here could otherwise pass
  // for one that holds no level.
  if (!stream.good()) throw std::runtime_error("The saved level block is cut short");
  if (present == 0) return nullptr;
  std::string location;
  int32_t index = -1;
  io::read_string(stream, location);
  stream.read_4(index);
  if (!stream.good()) throw std::runtime_error("The saved level block is cut short");
  // A levels file changed since the save may lack the level: the load fails
  // rather than going on without one.
  Levels& levels = game->levels();
  // Looked up before create_level, which answers null for too high an index; the error below would
  // then blame the kind instead. With 5 levels in the location, index 4 passes and 5 is refused.
  const auto found = levels.locations().find(location);
  if (found == levels.locations().end() || index < 0 ||
      static_cast<std::size_t>(index) >= found->second.levels.size())
    throw std::runtime_error("The levels file has no " + level_name(location, index) +
                             " of the saved game");
  // Held by a unique_ptr until the end, so a throw while loading deletes the half-filled level;
  // release then hands ownership to the caller.
  std::unique_ptr<Level> level(create_level(game, location, index));
  if (!level)
    throw std::runtime_error("The saved " + level_name(location, index) + " is of no known kind");
  level->load(stream);
  if (!stream.good())
    throw std::runtime_error("The saved " + level_name(location, index) + " is damaged");
  return level.release();
}

}  // namespace lumbrel
}  // namespace corva
