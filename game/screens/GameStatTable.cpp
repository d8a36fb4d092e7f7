/*
 * Formats a play time and fills two controls owned by the caller, a header string and a statistics
 * table, with fonts, places and texts from the skin. Layout values arrive through the property
 * holder, whose updaters keep plain pointers to those controls, so a control must outlive any
 * update the holder can still deliver. Both builders throw when there is no skin; the time format
 * needs none.
 */
#include "game/screens/GameStatTable.h"

#include <stdexcept>

#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringSpot.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "game/stat/GameStat.h"

namespace corva {
namespace lumbrel {

namespace {

using math::Point2;
using properties::make_property_value_updater;

namespace game_stat_table_cpp {
fw::Skin& main_skin() {
  fw::Skin* skin = fw::skin();
  if (!skin) throw std::runtime_error("The end screens need the skin");
  return *skin;
}
}  // namespace game_stat_table_cpp

std::string two_digits(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Widens char by char without decoding, so it is right for ASCII only. The table passes it nothing
// but digits, signs and colons.
std::wstring widen_ascii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

const Pax::Color white(255, 255, 255);

}  // namespace

// Takes off whole hours, then whole minutes, and each cast drops the fraction. 7384.9 gives h 2
// and leaves 184.9, then m 3 and leaves 4.9, then s 4, so the text is "02:03:04".
std::string format_play_time(float seconds) {
  float t = seconds;
  const int h = static_cast<int>(t / 3600);
  t -= static_cast<float>(h * 3600);
  const int m = static_cast<int>(t / 60);
  t -= static_cast<float>(m * 60);
  const int s = static_cast<int>(t);
  const std::string ms = two_digits(m) + ":" + two_digits(s);
  return h > 0 ? two_digits(h) + ":" + ms : ms;
}

void make_header(fw::StringSpot& header, fw::FwPropertyHolder& holder, const std::string& path,
                 const std::string& text_path, const std::string& position_property) {
  fw::Skin& skin = game_stat_table_cpp::main_skin();
  const Point2<int> at = skin.position(path);
  header.set_position(at);
  header.set_centered();
  header.set_font(skin.font("root/fonts/headers"));
  header.set_color(white);
  header.set_text(skin.text(text_path));
  // Measured last, because the size of the text depends on the font and the string set above.
  header.set_dimensions(header.text_dimensions());
  fw::StringSpot* spot = &header;
  holder.get_position(position_property, at,
                      make_property_value_updater<Point2<int>>(
                          [spot](const Point2<int>& p) { spot->set_position(p); }));
}

void make_game_stat_table(fw::StringTableSpot& table, fw::FwPropertyHolder& holder,
                          const std::string& screen_path, const GameStat& stat) {
  fw::Skin& skin = game_stat_table_cpp::main_skin();
  const std::string path = screen_path + "/table";
  const Point2<int> at = skin.position(path);
  table.set_position(at);
  table.set_font(skin.font(path + "/font"));
  table.set_color(white);
  // The six rows must agree with the rows array and the loop at the end; a new statistic changes
  // all three.
  table.resize(6, 2);
  table.set_cell_alignment(fw::StringTableSpot::all, 1, 2);
  fw::StringTableSpot* spot = &table;
  holder.get_int("row_height", 10, make_property_value_updater<int>([spot](int h) {
                   spot->set_row_height(fw::StringTableSpot::all, h);
                 }));
  holder.get_int("col_0_width", 10,
                 make_property_value_updater<int>([spot](int w) { spot->set_column_width(0, w); }));
  holder.get_int("col_1_width", 10,
                 make_property_value_updater<int>([spot](int w) { spot->set_column_width(1, w); }));
  holder.get_position("table_pos", at,
                      make_property_value_updater<Point2<int>>(
                          [spot](const Point2<int>& p) { spot->set_position(p); }));

  // The numbers become strings here, so the table is a snapshot and does not follow later changes
  // of stat.
  const struct {
    const char* label;
    std::string value;
  } rows[6] = {
      {"root/level_stat/@points", std::to_string(stat.level_points())},
      {"root/level_stat/@turns", std::to_string(stat.turns())},
      {"root/level_stat/@max_avalanche", std::to_string(stat.max_avalanche())},
      {"root/level_stat/@combs", std::to_string(stat.combs())},
      {"root/level_stat/@butterflyes", std::to_string(stat.butterflies())},
      {"root/level_stat/@time_text", format_play_time(stat.time())},
  };
  for (unsigned row = 0; row < 6; ++row) {
    table.set_cell_text(row, 0, skin.text(rows[row].label));
    table.set_cell_text(row, 1, widen_ascii(rows[row].value));
  }
}

}  // namespace lumbrel
}  // namespace corva
