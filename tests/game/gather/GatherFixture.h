#pragma once
// A work folder for whole gather-flowers levels: the generated cell skin and
// level-control pictures, the goal panel's pictures and slot places, the star
// bursts' timelines, and "xml/levels.xml" with the adventure locations
// "fairy_wood" (levels 0 and 1) and "polyana_06" (level 0, with buyers). The
// test runs inside the private folder, so the levels file is found where the
// game looks for it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/Skin.h"
#include "game/board/BoardManager.h"
#include "game/board/BornIceManager.h"
#include "game/board/ButterflyManager.h"
#include "game/levels/Comb.h"
#include "game/levels/GatherFlowersLevel.h"
#include "game/levels/LevelFactory.h"
#include "game/session/Game.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/controls/LevelControlsFixture.h"
#include "tests/support/TempFolder.h"

namespace gather_test {

using corva::lumbrel::Bytes;
using corva::lumbrel::read_back;
using corva::lumbrel::written;

// The goal panel: at (600, 80), eight slots 40 pixels apart downwards from
// (10, 10), flowers drawn 30 x 30.
const int panel_x = 600, panel_y = 80;
const int slot_x = 10, slot_y0 = 10, slot_step = 40;
const int flower_w = 30, flower_h = 30;
// The boards: 6 x 6 at (100, 50) and the full 12 x 12 at (60, 40).
const int board_x = 100, board_y = 50;
const char* const star_burst = "root/main_menu/cursor_menu_star/t";
const char* const finishing_burst = "root/explosion/t";

// "w;h" cells: every place flag 1, those listed get the flags given.
inline std::string board_cells(int width, int height, const std::vector<std::pair<int, int>>& special = {}) {
  std::vector<int> cells(static_cast<std::size_t>(width * height), 1);
  for (const auto& s : special) cells[static_cast<std::size_t>(s.first)] = s.second;
  std::string text;
  for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? ";" : "") + std::to_string(cells[i]);
  return text;
}

// The levels file. Every level gathers flowers of the "meadow" set with the
// "small" cell sizes; "fairy_wood" 1 asks 12 of 6 types on a board whose
// places 8 and 20 grow born ice; "polyana_06" 0 has buyers of the comb set
// "polyana" and butterflies on the 12 x 12 board.
inline std::string levels_xml(const std::string& extra_locations = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n<boards>\n") +
         "<six width=\"6\" height=\"6\" cells=\"" + board_cells(6, 6) + "\" position=\"100,50\" dimensions=\"300,200\"/>\n" +
         "<six_ice width=\"6\" height=\"6\" cells=\"" + board_cells(6, 6, {{8, 0x21}, {20, 0x21}}) +
         "\" position=\"100,50\" dimensions=\"300,200\"/>\n" +
         "<twelve width=\"12\" height=\"12\" cells=\"" + board_cells(12, 12, {{30, 0x21}, {77, 0x9}}) +
         "\" position=\"60,40\" dimensions=\"500,400\"/>\n" +
         "</boards>\n<comb_sets><polyana small=\"2\" quadro=\"1\" large=\"1\"/></comb_sets>\n" +
         "<comb_prob small=\"3\" quadro=\"2\" penta=\"1\" large=\"1\"/>\n" +
         "<comb_price small=\"10\" quadro=\"20\" penta=\"30\" large=\"40\"/>\n" +
         "<adventure mode=\"gather_flowers\" flowers_set=\"meadow\" skin_size_set=\"small\" flowers_count=\"5\" "
         "count=\"10\" board=\"six\" turns_to_ill=\"8\" dead_limit=\"5\">\n" +
         "<fairy_wood>\n<level/>\n<level count=\"12\" flowers_count=\"6\" dec_turns=\"3\" board=\"six_ice\"/>\n"
         "</fairy_wood>\n" +
         "<polyana_06>\n<level combs=\"4\" comb_set=\"polyana\" butterfly=\"2\" board=\"twelve\"/>\n</polyana_06>\n" +
         extra_locations + "</adventure>\n</root>\n";
}

// The skin file: the cell sizes, the goal panel and its eight slots.
inline std::string gather_skin_xml() {
  std::string xml = board_test::cell_skin_xml();
  std::string panel = "<gathered_flowers_control position=\"" + std::to_string(panel_x) + "," +
                      std::to_string(panel_y) + "\" dimensions=\"60,340\" flowers_dim=\"" +
                      std::to_string(flower_w) + "," + std::to_string(flower_h) + "\">";
  for (int i = 0; i < 8; ++i)
    panel += "<p" + std::to_string(i) + " position=\"" + std::to_string(slot_x) + "," +
             std::to_string(slot_y0 + slot_step * i) + "\"/>";
  panel += "</gathered_flowers_control>";
  xml.insert(xml.rfind("</root>"), panel);
  return xml;
}

struct GatherScopes : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    add_level_pictures();
    corva::fw::Skin::set_design_size(800, 600);
    loaders->images["root/gathered_flowers_control/back"] =
        board_test::make_picture(40, 40, 0xFF203040u, board_test::flat_pixel);
    loaders->images["root/gathered_flowers_control/fore"] =
        board_test::make_picture(40, 40, 0x80FFFFFFu, board_test::flat_pixel);
    corva::properties::PropertyManager* common =
        selecter->manager(corva::fw::common_property_manager_id);
    for (const char* prefix : {star_burst, finishing_burst, "root/gather_effect/t"})
      for (int i = 0; i < 4; ++i) {
        const std::string id = prefix + std::to_string(i);
        loaders->images[id] = board_test::make_picture(8, 8, 0xFFFFFF60u, board_test::flat_pixel);
        add(common, id, "play_time", "0.5");
      }
    make_skin(gather_skin_xml());

    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    run_folder = here;
    ASSERT_EQ(0, chdir(folder.c_str()));
    write_levels(levels_xml());
    parent.set_dimensions(corva::math::Dimensions2<int>(800, 600));
    corva::srand(7);
  }
  void TearDown() override {
    if (level) level->release_controls();
    level.reset();
    game.reset();
    if (!run_folder.empty()) {
      EXPECT_EQ(0, chdir(run_folder.c_str()));
    }
    level_controls_test::ControlsSkin::TearDown();
  }

  void write_levels(const std::string& xml) { write_file(folder + "/xml/levels.xml", xml); }

  // A new game (the registry read afresh) and its level of the location.
  corva::lumbrel::GatherFlowersLevel& make(const std::string& location, int index) {
    level.reset();
    game.reset(new corva::lumbrel::Game);
    corva::lumbrel::Level* made = corva::lumbrel::create_level(game.get(), location, index);
    level.reset(dynamic_cast<corva::lumbrel::GatherFlowersLevel*>(made));
    EXPECT_TRUE(level) << location << " " << index;
    if (!level) delete made;
    return *level;
  }

  // The controls made and the board in place.
  corva::lumbrel::BoardManager& show(float dt = 0.125f) {
    level->create_controls(parent);
    level->start_board_arrival();
    for (int i = 0; i < 40 && level->board_arriving(); ++i) level->update(dt);
    return *level->board_manager();
  }

  // "polyana_06" 0 on screen in the middle of play: counted statistics, a
  // dead cell, a cell with a local bonus and one with a bonus piece, two
  // born-ice sources (one counting below zero), butterflies, two listed
  // combs and two buyers who ordered them.
  void play_polyana() {
    using namespace corva::lumbrel;
    GatherFlowersLevel& level = make("polyana_06", 0);
    level.init();
    BoardManager& manager = show();
    LevelStat& stat = level.level_stat();
    stat.points = 1234;
    stat.points_2 = -5;
    stat.turns = 77;
    stat.max_avalanche = 6;
    stat.combs = 3;
    stat.butterflies = 2;
    // One cell dies through the rules: dead count 1.
    Cell ill(CellType(2), state_ill);
    ill.set_moves(100);
    level.board().set_cell(4, 4, ill);
    level.on_cell_rotated(manager, CellIndex(4, 4));
    level.board().cell(5, 6).set_local_bonus("bomb");
    level.board().cell(7, 6).set_local_bonus("cut");
    read_back(Bytes().u32(0).u32(2).u32(0).i32s({6, 2, -3, 4}).u32(0).i32s({11, 11, 5, 0}).data,
              [&](corva::io::IStream& s) { read_born_ice(s, level.born_ice_manager()); });
    read_back(Bytes().u32(0).i32s({1, 3, 9}).data,
              [&](corva::io::IStream& s) { read_butterflies(s, level.butterfly_manager()); });
    // Without a holder: the game, whose holder the combs name, is not part of
    // a level block.
    const boost::shared_ptr<Comb> first(new QuadroComb(CellType(1), CellType(3), {}));
    const boost::shared_ptr<Comb> second(new SmallComb(CellType(4), {}));
    level.combs_manager().add(first);
    level.combs_manager().add(second);
    // The pictures come after the board is in place, so no buyer arrives
    // by itself while it slides in.
    for (const char* id : {"root/buyers/buyer_0", "root/buyers/buyer_2"})
      loaders->images[id] = board_test::make_picture(30, 40, 0xFF806040u, board_test::flat_pixel);
    BouquetsControl::BuyerData buyer;
    buyer.picture = "root/buyers/buyer_2";
    buyer.comb = first;
    buyer.reward_kind = "points";
    buyer.reward_value = 40;
    buyer.order_timer = 1.5f;
    buyer.wait_timer = 0.25f;
    BouquetsControl::BuyerData other = buyer;
    other.picture = "root/buyers/buyer_0";
    other.comb = second;
    other.reward_kind = "";
    ASSERT_TRUE(level.bouquets_control());
    level.bouquets_control()->restore_buyers({buyer, BouquetsControl::BuyerData(), other});
  }

  std::string run_folder;
  corva::fw::Control parent;
  std::unique_ptr<corva::lumbrel::Game> game;
  std::unique_ptr<corva::lumbrel::GatherFlowersLevel> level;
};

}  // namespace gather_test
