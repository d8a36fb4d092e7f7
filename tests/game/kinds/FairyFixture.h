#pragma once
// A work folder for fairy levels: the gather levels' skin and levels file,
// plus the fairy's pictures and layout and the location "fairy_glade" whose
// one level is a fairy level on a 6 x 8 board with the six bound places
// (2, 3), (5, 3), (5, 5), (4, 7), (3, 7) and (2, 5).

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corva/fw/gui/GuiConstants.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/controls/FairyControl.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/FairyLevel.h"
#include "game/levels/LevelFactory.h"
#include "tests/game/gather/GatherFixture.h"

namespace fairy_test {

using corva::math::Point2;
using namespace corva::lumbrel;

const float dt = 0.125f;  // exact in float
// The fairy control at (500, 300), 120 x 160, clear of the board; the stand animation at
// (10, 20), the flight at (5, 5); bond i (from 0) a 10 x 10 square at
// (10 i, 140).
const int fairy_x = 500, fairy_y = 300, fairy_w = 120, fairy_h = 160;
const int frame_w = 20, frame_h = 30;
const uint32_t stand_colour = 0xFF80C0FFu, fly_colour = 0xFFFFC080u;
inline uint32_t bond_colour(int i) { return 0xFF102040u + uint32_t(i) * 0x00100800u; }
const float fairy_time = 60.0f;
const float fly_time = 0.5f;

// The six bound places and their bonds, as the fairy's board has them.
const std::pair<CellIndex, int> bound_places[6] = {
    {CellIndex(2, 3), 0}, {CellIndex(5, 3), 1}, {CellIndex(5, 5), 2},
    {CellIndex(4, 7), 3}, {CellIndex(3, 7), 4}, {CellIndex(2, 5), 5},
};

// Bytes from hex text: groups of hex digits, blanks between them ignored.
inline std::string hex_bytes(const std::string& text) {
  std::string digits, out;
  for (char c : text)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// An animation of two frames side by side.
inline boost::shared_ptr<Pax::MemoryImage> two_frames(uint32_t colour) {
  boost::shared_ptr<Pax::MemoryImage> frames =
      board_test::make_picture(frame_w * 2, frame_h, colour, board_test::flat_pixel);
  frames->mNumCols = 2;
  return frames;
}

inline std::string fairy_levels_xml() {
  std::vector<std::pair<int, int>> bound;
  for (const auto& p : bound_places) bound.push_back({p.first.x + p.first.y * 6, 0x3});
  std::string xml = gather_test::levels_xml(
      "<fairy_glade>\n<level mode=\"fairy\" board=\"fairy\" time=\"60\" fairy_type=\"red\"/>\n"
      "</fairy_glade>\n");
  xml.insert(xml.find("</boards>"), "<fairy width=\"6\" height=\"8\" cells=\"" + gather_test::board_cells(6, 8, bound) +
                                        "\" position=\"100,50\" dimensions=\"300,250\"/>\n");
  return xml;
}

struct FairyScene : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    corva::properties::PropertyManager* common = selecter->manager(corva::fw::common_property_manager_id);
    loaders->images["root/fairy/stand/red"] = two_frames(stand_colour);
    loaders->images["root/fairy/fly/red"] = two_frames(fly_colour);
    add(common, "root/fairy/stand/red", "play_time", "0.4");
    add(common, "root/fairy/stand/red", "loop", "true");
    add(common, "root/fairy/fly/red", "play_time", std::to_string(fly_time));
    for (int i = 0; i < 6; ++i)
      loaders->images["root/fairy/bind_" + std::to_string(i + 1)] =
          board_test::make_picture(10, 10, bond_colour(i), board_test::flat_pixel);
    std::string skin = gather_test::gather_skin_xml();
    std::string fairy = "<fairy position=\"" + std::to_string(fairy_x) + "," + std::to_string(fairy_y) +
                        "\" dimensions=\"" + std::to_string(fairy_w) + "," + std::to_string(fairy_h) +
                        "\"><stand position=\"10,20\"/><fly position=\"5,5\"/>";
    for (int i = 0; i < 6; ++i)
      fairy += "<bind_" + std::to_string(i + 1) + " position=\"" + std::to_string(10 * i) + ",140\"/>";
    fairy += "</fairy>";
    skin.insert(skin.rfind("</root>"), fairy);
    make_skin(skin);
    add(lang(), "root/fairy", "position", std::to_string(fairy_x) + "," + std::to_string(fairy_y));
    add(lang(), "root/fairy", "dimensions", std::to_string(fairy_w) + "," + std::to_string(fairy_h));
    write_levels(fairy_levels_xml());
  }
  void TearDown() override {
    if (fairy) fairy->release_controls();
    fairy.reset();
    layer.reset();
    gather_test::GatherScopes::TearDown();
  }

  FairyLevel& make_fairy() {
    if (fairy) fairy->release_controls();
    fairy.reset();
    layer.reset();
    game.reset(new Game);
    Level* made = create_level(game.get(), "fairy_glade", 0);
    fairy.reset(dynamic_cast<FairyLevel*>(made));
    EXPECT_TRUE(fairy);
    if (!fairy) delete made;
    return *fairy;
  }

  // Made, filled, its effects attached and the board in place.
  FairyLevel& play() {
    FairyLevel& level = make_fairy();
    level.init();
    level.create_controls(parent);
    layer.reset(new FlyFlowersEffectLayer(&parent));
    level.attach_effect_layer(layer.get());
    level.start_board_arrival();
    for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(dt);
    return level;
  }

  // What the board manager does when a removal ends: the place empties,
  // the listeners hear of it, then the cover goes.
  void remove_at(const CellIndex& at) {
    BoardManager& manager = *fairy->board_manager();
    Cell& cell = manager.board().cell(at);
    cell.set_type(cell_empty);
    game->listeners().cell_removed(manager, at);
    cell.set_cover(cover_none);
  }

  std::string block(Level* level) {
    return written([level](corva::io::OStream& s) { write_level(s, level); });
  }

  std::unique_ptr<FlyFlowersEffectLayer> layer;
  std::unique_ptr<FairyLevel> fairy;
};

}  // namespace fairy_test
