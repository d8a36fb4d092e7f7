#pragma once
// Readers of the lists held in attributes of the levels file.

#include "game/levels/LevelRecord.h"

#include <string>
#include <vector>

namespace corva {
namespace lumbrel {

// Largest board or puzzle map side, and the most values a list may hold.
constexpr int32_t max_board_side = 64;
constexpr std::size_t max_list_values = std::size_t(max_board_side) * max_board_side;

// "b", "s", "l", "x" -> "bomb", "sota", "lightning_bolt", "x2"; null otherwise.
const char* local_bonus_name(const std::string& token);

// Integers each followed by one separator character, blanks allowed before
// each; stops at the first integer or separator that cannot be read.
std::vector<int> parse_int_list(const std::string& text);

// Pieces between ";" with their blanks trimmed; no empty last piece.
std::vector<std::string> split_list(const std::string& text);

// The place flags and local bonuses of a board from its "cells" text; nothing
// unless the record's width and height are both above 0.
void parse_board_cells(BoardRecord& record, const std::string& text);

// atoi: leading blanks, one sign, digits; 0 without digits; clamped to 32 bits.
int parse_int(const std::string& text);

}  // namespace lumbrel
}  // namespace corva
