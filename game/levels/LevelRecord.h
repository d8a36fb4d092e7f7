#pragma once
// The records read from the levels file: board descriptions, puzzle maps, comb
// sets, locations and levels. Plain data; the board code reads them too.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

// A grid of place values, row-major, with the screen origin and area it is shown in.
struct MapRecord {
  int32_t width = 0;
  int32_t height = 0;
  int32_t position_x = 0;
  int32_t position_y = 0;
  int32_t dimensions_width = 0;
  int32_t dimensions_height = 0;
  std::vector<int> cells;
};

// A board description: the cells are place flags; some places carry a local bonus.
struct BoardRecord : MapRecord {
  std::map<CellIndex, std::string> local_bonuses;
};

// A puzzle picture: the cells are the numbers of its pieces.
struct PuzzleMapRecord : MapRecord {};

// Comb kind name to count.
using CombSet = std::map<std::string, int>;

struct LevelRecord {
  std::string location;
  std::string background;
  int32_t index = -1;
  BoardRecord board;
  PuzzleMapRecord puzzle;
  int32_t flowers_count = 0;
  std::string flowers_set;
  std::string skin_size_set;
  std::string mode;
  int32_t count = 0;
  float percent = 0.0f;
  float ill = 0.0f;
  float grass = 0.0f;
  int32_t turns_to_ill = 0;
  int32_t dec_turns = 0;
  int32_t dead_limit = 0;
  int32_t combs = 0;
  int32_t butterfly = 0;
  std::string fairy_type = "red";
  float time = 300.0f;
  int32_t shoot = 1;
  std::set<std::string> deny_local_bonus;
  int32_t board_dim_width = 4;
  int32_t board_dim_height = 4;
  bool large_selection = false;
  CombSet comb_set;
};

struct LocationRecord {
  std::string name;
  std::string map;
  std::vector<LevelRecord> levels;
  std::vector<std::string> disable;
  std::vector<std::string> enable;
  std::vector<std::string> enable_bonuses;
  std::vector<std::string> bonus_prize;
  int32_t money_prize = 0;
  std::string enable_mode;
  std::vector<std::string> enable_local_bonus;
  std::vector<std::string> on_all_complete;
};

}  // namespace lumbrel
}  // namespace corva
