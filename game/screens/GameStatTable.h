#pragma once
// What the end screens share: a play time written as [hh:]mm:ss, a centred
// header string, and the six-row table of a game's statistics.

#include <string>

namespace corva {
namespace fw {
class FwPropertyHolder;
class StringSpot;
class StringTableSpot;
}  // namespace fw
namespace lumbrel {

class GameStat;

// Whole seconds as "mm:ss", or "hh:mm:ss" from one hour on; each number has
// at least two digits. 75.5 gives "01:15", 3725 gives "01:02:05".
std::string format_play_time(float seconds);

// A white header in the font "root/fonts/headers" with the skin text of
// text_path, centred on the skin position of path; the holder's position
// property of that name moves it.
void make_header(fw::StringSpot& header, fw::FwPropertyHolder& holder, const std::string& path,
                 const std::string& text_path, const std::string& position_property);

// The table at screen_path + "/table": labels on the left, the statistics
// right-aligned on the right: level points, turns, largest avalanche, combs,
// butterflies and the play time.
void make_game_stat_table(fw::StringTableSpot& table, fw::FwPropertyHolder& holder,
                          const std::string& screen_path, const GameStat& stat);

}  // namespace lumbrel
}  // namespace corva
