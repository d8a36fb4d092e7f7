#pragma once
// A work folder for whole find-pairs levels: the gather-flowers folder with
// the "sad" flower set, the cards' pictures (closed, open and turning per
// kind, the pair decor) and locations of find-pairs levels on a board that
// covers the whole 800 x 600 screen, so the cards' control lies at (0, 0).
//
// Cards are 40 x 50. The decor is 50 x 60, a ring 10 pixels wide round a
// transparent middle, drawn 5 pixels up and left of the card: its ring
// overlaps the card's outer 5 pixels. A turning animation has two frames of
// 40 x 50 over 0.2 s.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "framework/d3d/D3dImages.h"
#include "game/board/FindPairs.h"
#include "game/board/FindPairsSkin.h"
#include "game/controls/FindPairsControl.h"
#include "game/levels/FindPairsLevel.h"
#include "game/levels/LevelFactory.h"
#include "game/levels/LevelSession.h"
#include "tests/game/gather/GatherFixture.h"

namespace pairs_test {

const int card_w = 40, card_h = 50;
const int grid_x = 200, grid_y = 120;
const int decor_w = 50, decor_h = 60, decor_ring = 10, decor_dx = -5, decor_dy = -5;
const uint32_t closed_colour = 0xFF2040A0u;
const uint32_t decor_colour = 0xFFF0E060u;
const float turn_time = 0.2f;

inline uint32_t opened_colour(int kind) {
  return 0xFF000000u | uint32_t(20 + kind * 30) << 16 | 0xC000u | uint32_t(200 - kind * 20);
}
// The turning animation's frames: frame 0 nearer the closed side.
inline uint32_t turn_colour(int kind, int frame) {
  return 0xFF000000u | uint32_t(0x30 + frame * 0x40) << 16 | uint32_t(0x10 + kind * 0x10) << 8 | 0x80u;
}
inline bool in_decor_ring(int x, int y) {
  return x < decor_ring || x >= decor_w - decor_ring || y < decor_ring || y >= decor_h - decor_ring;
}

// The levels: "pairs_field" 0 is 4 x 4, 1 is 4 x 6 (on their screen-wide
// board); "odd_field" 0 asks 3 x 3.
inline std::string pairs_locations() {
  return "<pairs_field>\n<level mode=\"find_pairs\" board=\"screen\" board_dim=\"4,4\"/>\n"
         "<level mode=\"find_pairs\" board=\"screen\" board_dim=\"4,6\"/>\n</pairs_field>\n";
}

inline std::string with_screen_board(std::string xml) {
  xml.insert(xml.find("</boards>"),
             "<screen width=\"1\" height=\"1\" cells=\"1\" position=\"0,0\" dimensions=\"800,600\"/>\n");
  return xml;
}

// Turns cheats on or off for what follows.
inline void set_cheats(bool on) {
  corva::fw::ConfigStore& app = corva::fw::ConfigStore::application();
  app.set_bool("debug/@cheats_enable", on);
  app.sync_values();
}

// The session as a recorder: the shown-tutorial set and the warnings.
struct Session : corva::lumbrel::GameSession, corva::lumbrel::WarningBalloon {
  corva::lumbrel::Level* level() const override { return nullptr; }
  bool tutorial_shown(const std::string& key) const override { return shown.count(key) != 0; }
  void insert_tutorial_shown(const std::string& key) override { shown.insert(key); }
  corva::lumbrel::WarningBalloon* game_screen() const override {
    return has_screen ? const_cast<Session*>(this) : nullptr;
  }
  void show_warning(const std::string& text) override { warnings.push_back(text); }
  bool has_warning() const override { return !warnings.empty(); }

  bool has_screen = true;
  std::set<std::string> shown;
  std::vector<std::string> warnings;
};

struct PairsScopes : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    Pax::RegisterSoftwareTriangles();
    // The "sad" flowers look like the meadow ones.
    for (int type = 0; type < 8; ++type)
      for (int state = 0; state < 3; ++state) {
        std::string sad = board_test::flower_id(type, state);
        sad.replace(sad.find(board_test::flowers_set), std::string(board_test::flowers_set).size(), "sad");
        loaders->images[sad] = loaders->images[board_test::flower_id(type, state)];
      }
    const std::string prefix = "root/find_pairs_skin/simple";
    loaders->images[prefix + "/closed"] =
        board_test::make_picture(card_w, card_h, closed_colour, board_test::flat_pixel);
    corva::properties::PropertyManager* common = selecter->manager(corva::fw::common_property_manager_id);
    for (int kind = 0; kind < 8; ++kind) {
      loaders->images[prefix + "/opened/n" + std::to_string(kind)] =
          board_test::make_picture(card_w, card_h, opened_colour(kind), board_test::flat_pixel);
      boost::shared_ptr<Pax::MemoryImage> frames(new Pax::MemoryImage);
      frames->Create(card_w * 2, card_h);
      for (int y = 0; y < card_h; ++y)
        for (int x = 0; x < card_w * 2; ++x) frames->GetBits()[y * card_w * 2 + x] = turn_colour(kind, x / card_w);
      frames->OnBitsChanged();
      frames->mNumCols = 2;
      const std::string rotate = prefix + "/rotate/n" + std::to_string(kind);
      loaders->images[rotate] = frames;
      add(common, rotate, "play_time", "0.2");
    }
    boost::shared_ptr<Pax::MemoryImage> decor(new Pax::MemoryImage);
    decor->Create(decor_w, decor_h);
    for (int y = 0; y < decor_h; ++y)
      for (int x = 0; x < decor_w; ++x) decor->GetBits()[y * decor_w + x] = in_decor_ring(x, y) ? decor_colour : 0;
    decor->OnBitsChanged();
    loaders->images["root/find_pairs/pair_decor"] = decor;
    add(lang(), "root/find_pairs", "decor_offset", std::to_string(decor_dx) + "," + std::to_string(decor_dy));
    loaders->fonts["root/float_points/font"] = font;
    corva::fw::skin()->set_text("root/tutorial/@find_pairs", L"Find the pairs");
    write_levels(with_screen_board(gather_test::levels_xml(pairs_locations())));
    set_cheats(false);
  }
  void TearDown() override {
    if (pairs) pairs->release_controls();
    pairs.reset();
    set_cheats(false);
    gather_test::GatherScopes::TearDown();
  }

  // A new game and its find-pairs level.
  corva::lumbrel::FindPairsLevel& make_pairs(int index = 0, const std::string& location = "pairs_field") {
    if (pairs) pairs->release_controls();
    pairs.reset();
    game.reset(new corva::lumbrel::Game);
    corva::lumbrel::Level* made = corva::lumbrel::create_level(game.get(), location, index);
    pairs.reset(dynamic_cast<corva::lumbrel::FindPairsLevel*>(made));
    EXPECT_TRUE(pairs) << location << " " << index;
    if (!pairs) delete made;
    return *pairs;
  }

  // Made, on screen and slid in: the cards' control at (0, 0).
  corva::lumbrel::FindPairsLevel& play(int index = 0) {
    corva::lumbrel::FindPairsLevel& level = make_pairs(index);
    level.init();
    level.create_controls(parent);
    level.start_board_arrival();
    for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(0.125f);
    EXPECT_FALSE(level.board_arriving());
    return level;
  }

  corva::lumbrel::FindPairsControl& control() { return *pairs->find_pairs_control(); }

  // Window events on the cards' control.
  void move_to(int x, int y) {
    const corva::math::Point2<int> was = pointer;
    pointer = corva::math::Point2<int>(x, y);
    input.set_cursor(x, y);
    // The move as the window layer would give it; far jumps are clamped.
    auto step = [](int64_t d) { return int(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, d))); };
    corva::fw::PositionEvent e(&input, corva::math::Vector2<int>(step(int64_t(x) - was.x), step(int64_t(y) - was.y)));
    control().process_event(e);
  }
  void press_at(int x, int y) {
    move_to(x, y);
    corva::fw::SelectPressEvent e(&input);
    control().process_event(e);
  }
  void release() {
    corva::fw::SelectReleaseEvent e(&input);
    control().process_event(e);
  }
  void click_at(int x, int y) {
    press_at(x, y);
    release();
  }
  void alt(bool down) {
    if (down) {
      corva::fw::KeyPressEvent e(&input, corva::lumbrel::FindPairsControl::edit_key);
      control().process_event(e);
    } else {
      corva::fw::KeyReleaseEvent e(&input, corva::lumbrel::FindPairsControl::edit_key);
      control().process_event(e);
    }
  }
  // The top-left corner of a card in the plain grid.
  static corva::math::Point2<int> card_at(int x, int y) {
    return corva::math::Point2<int>(grid_x + x * card_w, grid_y + y * card_h);
  }
  void click_card(int x, int y) { click_at(card_at(x, y).x + 10, card_at(x, y).y + 10); }

  corva::fw::Input input;
  corva::math::Point2<int> pointer;
  std::unique_ptr<corva::lumbrel::FindPairsLevel> pairs;
};

}  // namespace pairs_test
