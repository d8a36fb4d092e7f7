/*
 * Turns the levels XML into records that the game looks up by location name and index. The Levels
 * constructor first reads boards, puzzle maps and comb sets into temporary tables, because level
 * attributes refer to their entries by name and copy what they find. The attributes of the levels
 * root then form a default record, which is copied for each level and overridden by that level's
 * own attributes. Boards, puzzle maps, levels and the survival time are checked as they are read,
 * and a refusal leaves the constructor as an exception. Afterwards the lookup methods work on
 * locations_ alone.
 */
#include "game/levels/Levels.h"

#include <climits>
#include <stdexcept>

#include "corva/Strings.h"
#include "corva/fw/xml/Document.h"
#include "game/levels/LevelsParsing.h"

namespace corva {
namespace lumbrel {

namespace {

using NodePtr = boost::shared_ptr<fw::xml::Node>;

std::string narrow_value(const fw::xml::Attribute& a) { return corva::narrow(a.value()); }

// Replaces the pair only when the attribute holds exactly two values.
void read_pair(const fw::xml::Node& node, const char* name, int32_t& first, int32_t& second) {
  if (const fw::xml::Attribute* a = node.find_attribute(name)) {
    // The list goes into a local vector first, so neither output is touched until the number of
    // values is known.
    std::vector<int32_t> values;
    parse_int_list(narrow_value(*a), values);
    if (values.size() == 2) {
      first = values[0];
      second = values[1];
    }
  }
}

// A missing attribute gives an empty list, so a caller that assigns the result also clears what
// was there before.
std::vector<std::string> text_list(const fw::xml::Node& node, const char* name) {
  if (const fw::xml::Attribute* a = node.find_attribute(name)) return split_list(narrow_value(*a));
  return {};
}

}  // namespace

namespace {

// The records of boards and puzzle maps: each element fills (or first creates) the record
// of its name, with its size, its "cells", its screen position and dimensions.
template <class Record, class ReadCells>
void read_sized_records(const fw::xml::Node& parent, std::map<std::string, Record>& out,
                        ReadCells read_cells) {
  for (const NodePtr& child : parent.children()) {
    // A repeated element name gets the same record again. Its size restarts at 0, while its cells,
    // position and dimensions stay unless the new element has those attributes.
    Record& record = out[child->name()];
    record.width = 0;
    record.height = 0;
    if (const fw::xml::Attribute* a = child->find_attribute("width")) record.width = a->as_int();
    if (const fw::xml::Attribute* a = child->find_attribute("height")) record.height = a->as_int();
    // The cells must come after width and height: parse_board_cells stores nothing while either is
    // 0, and it needs the width to turn a list position into a column and row.
    if (const fw::xml::Attribute* a = child->find_attribute("cells"))
      read_cells(record, narrow_value(*a));
    read_pair(*child, "position", record.position_x, record.position_y);
    read_pair(*child, "dimensions", record.dimensions_width, record.dimensions_height);
  }
}

}  // namespace

void read_boards(const fw::xml::Node& boards, std::map<std::string, BoardRecord>& out) {
  read_sized_records(boards, out, parse_board_cells);
  // The check runs once all elements are in, so a name that occurs twice is judged by its final
  // state.
  for (const auto& entry : out) check_board_record(entry.first, entry.second);
}

void read_puzzle_maps(const fw::xml::Node& maps, std::map<std::string, PuzzleMapRecord>& out) {
  read_sized_records(maps, out, [](PuzzleMapRecord& record, const std::string& text) {
    parse_int_list(text, record.cells);
  });
  for (const auto& entry : out) check_puzzle_map_record(entry.first, entry.second);
}

void read_comb_sets(const fw::xml::Node& sets, std::map<std::string, CombSet>& out) {
  for (const NodePtr& child : sets.children()) {
    // Sets of the same name merge: a later element overwrites the keys it repeats and keeps the
    // others.
    CombSet& set = out[child->name()];
    for (const fw::xml::Attribute& a : child->attributes()) set[a.name()] = a.as_int();
  }
}

// The constructor uses this twice: on the levels root to fill the defaults, then on each level
// with a copy of those defaults. Whatever a level leaves out is therefore inherited.
void read_level_attributes(const fw::xml::Node& node, LevelRecord& record,
                           const std::map<std::string, BoardRecord>& boards,
                           const std::map<std::string, PuzzleMapRecord>& puzzle_maps,
                           const std::map<std::string, CombSet>& comb_sets) {
  const fw::xml::Attribute* a = nullptr;
  if ((a = node.find_attribute("board"))) {
    const auto found = boards.find(narrow_value(*a));
    // The board is copied into the record, since the tables are gone once the constructor ends. An
    // unknown name keeps the board the record already had, which may be the inherited one.
    if (found != boards.end()) record.board = found->second;
  }
  if ((a = node.find_attribute("puzzle_map"))) {
    const auto found = puzzle_maps.find(narrow_value(*a));
    if (found != puzzle_maps.end()) record.puzzle = found->second;
  }
  if ((a = node.find_attribute("background"))) record.background = narrow_value(*a);
  if ((a = node.find_attribute("flowers_count"))) record.flowers_count = a->as_int();
  if ((a = node.find_attribute("flowers_set"))) record.flowers_set = narrow_value(*a);
  if ((a = node.find_attribute("skin_size_set"))) record.skin_size_set = narrow_value(*a);
  if ((a = node.find_attribute("mode"))) record.mode = narrow_value(*a);
  if ((a = node.find_attribute("count"))) record.count = a->as_int();
  if ((a = node.find_attribute("percent"))) record.percent = a->as_float();
  if ((a = node.find_attribute("turns_to_ill"))) record.turns_to_ill = a->as_int();
  if ((a = node.find_attribute("dec_turns"))) record.dec_turns = a->as_int();
  if ((a = node.find_attribute("dead_limit"))) record.dead_limit = a->as_int();
  if ((a = node.find_attribute("combs"))) record.combs = a->as_int();
  if ((a = node.find_attribute("butterfly"))) record.butterfly = a->as_int();
  if ((a = node.find_attribute("ill"))) record.ill = a->as_float();
  if ((a = node.find_attribute("grass"))) record.grass = a->as_float();
  if ((a = node.find_attribute("fairy_type"))) record.fairy_type = narrow_value(*a);
  if ((a = node.find_attribute("shoot"))) record.shoot = a->as_int();
  if ((a = node.find_attribute("time"))) record.time = a->as_float();
  if ((a = node.find_attribute("deny_local_bonus"))) {
    // The list replaces the inherited set instead of adding to it, so an attribute with blank text
    // leaves nothing denied.
    record.deny_local_bonus.clear();
    for (const std::string& piece : split_list(narrow_value(*a)))
      record.deny_local_bonus.insert(piece);
  }
  read_pair(node, "board_dim", record.board_dim_width, record.board_dim_height);
  if ((a = node.find_attribute("large_selection"))) record.large_selection = a->as_bool();
  // This has to follow the reading of "combs", because a comb set that is found overrides that
  // number with the sum of its values: 5, 7 and 3 give 15. With an unknown set name the plain
  // "combs" value stands.
  if ((a = node.find_attribute("comb_set"))) {
    const auto found = comb_sets.find(narrow_value(*a));
    if (found != comb_sets.end()) {
      record.comb_set = found->second;
      // Summed in 64 bits and then held at the int limits: 2000000000 and 1000000000 give
      // 2147483647 instead of wrapping round.
      int64_t sum = 0;
      for (const auto& entry : found->second) sum += entry.second;
      record.combs = static_cast<int32_t>(sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : sum);
    }
  }
}

// Unlike the level reader, this one sets a field even when its attribute is missing, so nothing
// carries over from an earlier element of the same name. The levels already collected in the
// record are left alone.
void read_location_attributes(const fw::xml::Node& node, LocationRecord& record) {
  record.name = node.name();
  record.disable = text_list(node, "disable");
  record.enable = text_list(node, "enable");
  record.enable_bonuses = text_list(node, "enable_bonuses");
  record.bonus_prize = text_list(node, "bonus_prize");
  record.enable_local_bonus = text_list(node, "enable_local_bonus");
  record.on_all_complete = text_list(node, "on_all_complete");
  const fw::xml::Attribute* a = node.find_attribute("map");
  // Without a "map" attribute the location's own name serves as its map.
  record.map = a ? narrow_value(*a) : record.name;
  a = node.find_attribute("money_prize");
  record.money_prize = a ? a->as_int() : 0;
  a = node.find_attribute("enable_mode");
  record.enable_mode = a ? narrow_value(*a) : std::string();
}

Levels::Levels(const std::string& root_path, const std::string& file_name) : path_(root_path) {
  fw::xml::Document document;
  // On a failed load the path is already set and the survival times keep the initial values from
  // the class.
  if (!document.load(file_name)) return;
  // The levels are read only when the file has a boards element; the survival times further down
  // do not depend on it.
  if (const NodePtr boards_node = document.node("root/boards")) {
    std::map<std::string, BoardRecord> boards;
    std::map<std::string, PuzzleMapRecord> puzzle_maps;
    std::map<std::string, CombSet> comb_sets;
    read_boards(*boards_node, boards);
    if (const NodePtr maps = document.node("root/puzzle_maps"))
      read_puzzle_maps(*maps, puzzle_maps);
    if (const NodePtr sets = document.node("root/comb_sets")) read_comb_sets(*sets, comb_sets);
    if (const NodePtr root = document.node(root_path)) {
      LevelRecord defaults;
      read_level_attributes(*root, defaults, boards, puzzle_maps, comb_sets);
      for (const NodePtr& location_node : root->children()) {
        // The background is settled in three steps: the root's value, then the location's, then
        // the level's own, each replacing the one before.
        std::string background = defaults.background;
        if (const fw::xml::Attribute* a = location_node->find_attribute("background"))
          background = narrow_value(*a);
        // Two elements with the same name share one location, and the levels of the second are
        // appended to those of the first.
        LocationRecord& location = locations_[location_node->name()];
        read_location_attributes(*location_node, location);
        for (const NodePtr& level_node : location_node->children()) {
          LevelRecord record = defaults;
          record.location = location_node->name();
          // Taken before the push, so the index equals the zero-based place in the vector: after
          // three levels the next one gets 3.
          record.index = static_cast<int32_t>(location.levels.size());
          record.background = background;
          read_level_attributes(*level_node, record, boards, puzzle_maps, comb_sets);
          // Location, index and mode must be set by now, as the refusal message quotes them.
          check_level_record(record);
          location.levels.push_back(record);
        }
      }
    }
  }
  if (const NodePtr survival = document.node("root/survival_time")) {
    if (const fw::xml::Attribute* a = survival->find_attribute("time")) {
      survival_time_ = a->as_float();
      check_survival_time(survival_time_);
    }
    if (const fw::xml::Attribute* a = survival->find_attribute("enable_min"))
      survival_enable_time_ = static_cast<float>(a->as_int()) * 60.0f;
  }
}

LocationRecord& Levels::location(const std::string& name) {
  // Looked up with find, because operator[] would add an empty location for an unknown name.
  const auto found = locations_.find(name);
  if (found == locations_.end()) throw std::runtime_error("Location not exist");
  return found->second;
}

int Levels::level_count(const std::string& name) {
  return static_cast<int>(location(name).levels.size());
}

LevelRecord& Levels::level(const std::string& name, int index) {
  const auto found = locations_.find(name);
  // The cast turns a negative index into a huge one, -1 into 4294967295, so a single comparison
  // refuses both ends of the range.
  if (found == locations_.end() || static_cast<unsigned>(index) >= found->second.levels.size())
    throw std::runtime_error("Level not exist");
  return found->second.levels[static_cast<std::size_t>(index)];
}

}  // namespace lumbrel
}  // namespace corva
