#pragma once
// Making a level of the kind its record's mode names, and the level's part of
// a saved game: the level block written last into the ".game" stream.

#include <string>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class Game;
class Level;

// A new level of the location's level (not initialised), or null for an index
// at or above the location's level count and for a mode that names no kind.
// The registry's texts ("Location not exist", "Level not exist") pass through.
Level* create_level(Game* game, const std::string& location, int index);

// Version 0, then the byte 1 with the location, the index and the level's own
// block, or the byte 0 alone for no level.
void write_level(io::OStream& stream, Level* level);

// A new level loaded from its block, or null when the block holds none.
// Throws std::runtime_error naming the location and index when the levels
// file no longer has that level, and when the block is damaged.
Level* read_level(io::IStream& stream, Game* game);

}  // namespace lumbrel
}  // namespace corva
