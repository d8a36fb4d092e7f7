#pragma once
// Readers of the lists held in attributes of the levels file.

#include <string>
#include <vector>

#include "corva/fw/IntList.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {

// Largest board or puzzle map side, and the most values a list may hold.
constexpr int32_t max_board_side = Board::max_side;
constexpr std::size_t max_list_values = std::size_t(max_board_side) * max_board_side;

// "b", "s", "l", "x" -> "bomb", "sota", "lightning_bolt", "x2"; null otherwise.
const char* local_bonus_name(const std::string& token);

// Pieces between ";" with their blanks trimmed; no empty last piece.
std::vector<std::string> split_list(const std::string& text);

// The place flags and local bonuses of a board from its "cells" text; nothing
// unless the record's width and height are both above 0.
void parse_board_cells(BoardRecord& record, const std::string& text);

// atoi: leading blanks, one sign, digits; 0 without digits; clamped to 32 bits.
int parse_int(const std::string& text);

// Refuse, with a message naming the board, a description whose sides leave
// 0..max_board_side or whose cells are not one value per place.
void check_board_record(const std::string& name, const BoardRecord& record);
// Refuse a puzzle map with sides out of range or more values than allowed.
void check_puzzle_map_record(const std::string& name, const PuzzleMapRecord& record);
// Refuse a level whose board could never rest: a kind that refills its board
// from the cell generator with no flower type to draw ("flowers_count" below
// 1), or with one type where its board holds three places in a straight line
// and no grass, or a fairy level with fewer than two types; a find-pairs
// level whose "board_dim" leaves 0..max_board_side; and a fairy or
// shoot-flowers level whose "time" is no clock's time.
void check_level_record(const LevelRecord& record);
// A clock's time: 0 to max_clock_seconds.
bool is_clock_time(float seconds);
// Refuse a survival time that is no clock's time.
void check_survival_time(float seconds);

}  // namespace lumbrel
}  // namespace corva
