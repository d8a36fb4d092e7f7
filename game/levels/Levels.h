#pragma once
// The registry of one game mode's locations and level records, read once from
// the levels file.

#include <map>
#include <string>

#include "game/levels/LevelRecord.h"

namespace corva {
namespace fw {
namespace xml {
class Node;
}
}  // namespace fw

namespace lumbrel {

// Readers of the parts of the levels file. Each board or puzzle map element
// fills (or first creates) the record of its name; a broken board or an
// oversized puzzle map is refused with std::runtime_error.
void read_boards(const fw::xml::Node& boards, std::map<std::string, BoardRecord>& out);
void read_puzzle_maps(const fw::xml::Node& maps, std::map<std::string, PuzzleMapRecord>& out);
void read_comb_sets(const fw::xml::Node& sets, std::map<std::string, CombSet>& out);
// Only the attributes the element has change the record.
void read_level_attributes(const fw::xml::Node& node, LevelRecord& record,
                           const std::map<std::string, BoardRecord>& boards,
                           const std::map<std::string, PuzzleMapRecord>& puzzle_maps,
                           const std::map<std::string, CombSet>& comb_sets);
void read_location_attributes(const fw::xml::Node& node, LocationRecord& record);

class Levels {
 public:
  // Reads the levels file for the levels root ("root/adventure" or
  // "root/survival"). A file that cannot be loaded gives an empty registry;
  // a file with a broken board or a level that could never rest is refused
  // with std::runtime_error.
  Levels(const std::string& root_path, const std::string& file_name);

  // Throws std::runtime_error "Location not exist" for an unknown location.
  LocationRecord& location(const std::string& name);
  int level_count(const std::string& name);
  // Throws std::runtime_error "Level not exist" for an unknown location or
  // index.
  LevelRecord& level(const std::string& name, int index);

  float survival_time() const { return survival_time_; }
  float survival_enable_time() const { return survival_enable_time_; }
  const std::string& path() const { return path_; }
  const std::map<std::string, LocationRecord>& locations() const { return locations_; }

 private:
  std::map<std::string, LocationRecord> locations_;
  std::string path_;
  float survival_time_ = 60.0f;
  float survival_enable_time_ = 3000.0f;
};

}  // namespace lumbrel
}  // namespace corva
