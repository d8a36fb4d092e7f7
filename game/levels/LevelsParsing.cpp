/*
 * Turns attribute text into numbers, lists and board cells, and decides whether the finished
 * records can be played. The parsing half does not report bad text: parse_int falls back to 0 or
 * clamps, and parse_board_cells stores one cell per piece however many there are. The checking
 * half then compares the results with the limits and raises an error that names the board, map or
 * level at fault. A record must therefore be filled completely before its check is called.
 */
#include "game/levels/LevelsParsing.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "corva/Throw.h"
#include "game/board/ChainSearch.h"
#include "game/controls/TimeControl.h"

namespace corva {
namespace lumbrel {

namespace {

// The cast matters where char is signed: a byte above 127 would be negative there and count as
// blank, which would eat into non-ASCII text. Tabs, line breaks and other control codes count as
// blanks.
bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

namespace levels_parsing_cpp {
// Works on the half-open range from begin to end. A range of blanks alone gives an empty string,
// because begin runs up to end and the second loop then stops at once.
std::string trimmed(const std::string& text, std::size_t begin, std::size_t end) {
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
}  // namespace levels_parsing_cpp

}  // namespace

// The match is exact, including case. Null tells parse_board_cells to read the token as a number
// instead.
const char* local_bonus_name(const std::string& token) {
  if (token == "b") return "bomb";
  if (token == "s") return "sota";
  if (token == "l") return "lightning_bolt";
  if (token == "x") return "x2";
  return nullptr;
}

// Reading stops at the first character that is not a digit: " -12abc" gives -12 and "abc" gives 0.
int parse_int(const std::string& text) {
  std::size_t p = 0;
  while (p < text.size() && blank(text[p])) ++p;
  bool negative = false;
  // Only one sign is consumed, so "+-5" stops at the minus and gives 0.
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int64_t value = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    value = value * 10 + (text[p] - '0');
    // The cap is one above INT_MAX, so that the smallest int, -2147483648, can still be reached.
    // It also keeps a long run of digits from overflowing the 64-bit value.
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    ++p;
  }
  if (negative) value = -value;
  // A positive number may still sit at the cap: "3000000000" is held at 2147483648 above and
  // becomes 2147483647 here.
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

// Empty pieces in the middle are kept, since the position in the list has a meaning for board
// cells: "a; b;;c" gives "a", "b", "" and "c".
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size() && blank(text[pos])) ++pos;
  while (pos < text.size()) {
    const std::size_t semi = text.find(';', pos);
    if (semi == std::string::npos) {
      out.push_back(levels_parsing_cpp::trimmed(text, pos, text.size()));
      break;
    }
    out.push_back(levels_parsing_cpp::trimmed(text, pos, semi));
    // The blanks after a separator are skipped before the loop tests for more text, so "5; " gives
    // one piece and no empty second one.
    pos = semi + 1;
    while (pos < text.size() && blank(text[pos])) ++pos;
  }
  return out;
}

void parse_board_cells(BoardRecord& record, const std::string& text) {
  record.cells.clear();
  record.local_bonuses.clear();
  // This also guards the remainder and division by the width below against zero.
  if (record.width <= 0 || record.height <= 0) return;
  const std::vector<std::string> tokens = split_list(text);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (const char* bonus = local_bonus_name(tokens[i])) {
      // A bonus token stands for an ordinary field place as well, so the cell list still gets one
      // value per token and the later ones do not shift.
      record.cells.push_back(place_field);
      // The list runs row by row: with width 8, token 19 lies in column 3 of row 2, as 19 = 2 * 8
      // + 3.
      record.local_bonuses[CellIndex(static_cast<int32_t>(i % std::size_t(record.width)),
                                     static_cast<int32_t>(i / std::size_t(record.width)))] = bonus;
    } else {
      record.cells.push_back(parse_int(tokens[i]));
    }
  }
}

namespace {

// A side of 0 is allowed; it is what an element without that attribute gets.
bool side_ok(int32_t side) { return side >= 0 && side <= max_board_side; }

namespace levels_parsing_cpp {
std::string level_name(const LevelRecord& record) {
  return "level " + std::to_string(record.index) + " of location \"" + record.location + "\"";
}
}  // namespace levels_parsing_cpp

// Takes only the second half of the sentence; level, location and mode are put in front. The index
// shown is zero-based, as in the record.
[[noreturn]] void refuse_level(const LevelRecord& record, const std::string& what) {
  corva::throw_runtime_error(
      CORVA_LOCATION("corva::lumbrel::check_level_record"),
      "Levels file: " + levels_parsing_cpp::level_name(record) + " (" + record.mode + ") " + what);
}

// A number of seconds as the file might spell it.
std::string seconds_text(float seconds) {
  std::ostringstream text;
  // The classic locale keeps a dot as decimal separator and adds no digit grouping, whatever the
  // program's global locale is.
  text.imbue(std::locale::classic());
  text << seconds;
  return text.str();
}

std::string clock_range() {
  return "; a clock holds 0 to " + seconds_text(max_clock_seconds) + " seconds";
}

// Whether the board description holds three places of the field in a straight line.
bool has_line_of_three(const BoardRecord& description) {
  // A level without a usable board has no line. The size test also keeps cells[k] in range below.
  if (description.width <= 0 || description.height <= 0 ||
      description.cells.size() != std::size_t(description.width) * description.height)
    return false;
  // Builds a trial board as one flower type would fill it: each place of the field gets type 0 and
  // the rest get cell_grass. ChainSearch, started from every place, then tells whether a chain
  // exists.
  Board board;
  board.resize(description.width, description.height);
  ChainSearch search(board);
  // Advances with x inside y, the same row order in which parse_board_cells stored the cells.
  std::size_t k = 0;
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x, ++k) {
      board.cell(x, y).set_type(CellType(description.cells[k] != place_none ? 0 : cell_grass));
      search.add_start(CellIndex(x, y));
    }
  ChainLines lines;
  return search.find(lines);
}

}  // namespace

// The sides are tested first, which bounds the product computed after them.
void check_board_record(const std::string& name, const BoardRecord& record) {
  if (!side_ok(record.width) || !side_ok(record.height))
    corva::throw_runtime_error(CORVA_LOCATION("corva::lumbrel::check_board_record"),
                               "Levels file: board \"" + name + "\" has the size " +
                                   std::to_string(record.width) + " x " +
                                   std::to_string(record.height) + "; each side must be 0 to " +
                                   std::to_string(max_board_side));
  // A board with a side of 0 has no places and must have no cells. Otherwise the count must match
  // exactly: 3 x 2 needs 6, and 5 or 7 are refused.
  const std::size_t places = (record.width > 0 && record.height > 0)
                                 ? std::size_t(record.width) * std::size_t(record.height)
                                 : 0;
  if (record.cells.size() != places)
    corva::throw_runtime_error(CORVA_LOCATION("corva::lumbrel::check_board_record"),
                               "Levels file: board \"" + name + "\" has " +
                                   std::to_string(record.cells.size()) + " cells for " +
                                   std::to_string(record.width) + " x " +
                                   std::to_string(record.height) + " places");
}

void check_puzzle_map_record(const std::string& name, const PuzzleMapRecord& record) {
  if (!side_ok(record.width) || !side_ok(record.height) || record.cells.size() > max_list_values)
    corva::throw_runtime_error(CORVA_LOCATION("corva::lumbrel::check_puzzle_map_record"),
                               "Levels file: puzzle map \"" + name + "\" is too large (" +
                                   std::to_string(record.width) + " x " +
                                   std::to_string(record.height) + ", " +
                                   std::to_string(record.cells.size()) + " values)");
}

bool is_clock_time(float seconds) {
  // isfinite turns away NaN and infinity; both ends of the range are valid times.
  return std::isfinite(seconds) && seconds >= 0.0f && seconds <= max_clock_seconds;
}

void check_survival_time(float seconds) {
  if (!is_clock_time(seconds))
    corva::throw_runtime_error(CORVA_LOCATION("corva::lumbrel::check_survival_time"),
                               "Levels file: the survival time is " + seconds_text(seconds) +
                                   clock_range());
}

// Each test applies to the modes it names, so a record with any other mode passes. The first test
// that fails decides the message.
void check_level_record(const LevelRecord& record) {
  const std::string& mode = record.mode;
  // The timed kinds start their clock at the record's time.
  if ((mode == "fairy" || mode == "shoot_flowers") && !is_clock_time(record.time))
    refuse_level(record, "has the time " + seconds_text(record.time) + clock_range());
  const bool refills = mode == "gather_flowers" || mode == "clear_web" || mode == "clear_weed" ||
                       mode == "survival" || mode == "fairy";
  // Counts below 1 are refused here, so the later test for a line of three deals with a count of
  // exactly 1.
  if (refills && record.flowers_count < 1)
    refuse_level(record, "has flowers_count " + std::to_string(record.flowers_count) +
                             "; its board would refill with empty cells for ever");
  // Fairy levels need two types whatever their board looks like, so this comes before the board is
  // examined.
  if (mode == "fairy" && record.flowers_count < 2)
    refuse_level(record,
                 "needs flowers_count of at least 2, has " + std::to_string(record.flowers_count));
  // Every new cell has the one kind, so a line of three places gathers again and again.
  if (refills && record.flowers_count < 2 && record.grass == 0.0f &&
      has_line_of_three(record.board))
    refuse_level(record, "has flowers_count 1; every refill of its board would make chains "
                         "again for ever");
  // The range test must precede the product below, which is then at most max_board_side squared.
  // For example 5 x 4 makes 20 cards and passes, while 5 x 3 makes 15 and is refused.
  if (mode == "find_pairs" &&
      (!side_ok(record.board_dim_width) || !side_ok(record.board_dim_height)))
    refuse_level(record, "has the board_dim " + std::to_string(record.board_dim_width) + " x " +
                             std::to_string(record.board_dim_height) + "; each side must be 0 to " +
                             std::to_string(max_board_side));
  // The cards are dealt in pairs.
  if (mode == "find_pairs" && (record.board_dim_width * record.board_dim_height) % 2 != 0)
    refuse_level(record, "has the board_dim " + std::to_string(record.board_dim_width) + " x " +
                             std::to_string(record.board_dim_height) +
                             ", an odd number of cards; the cards are dealt in pairs");
}

}  // namespace lumbrel
}  // namespace corva
