#pragma once
// A test level shown on the generated cell skin, with the whirl's paths and
// star, the tutorial texts and pictures, and a session that records the
// tutorial screens asked of it.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellView.h"
#include "game/levels/LevelSession.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace tutorial_test {

using corva::math::Dimensions2;
using corva::math::Point2;
using namespace corva::lumbrel;

const float dt = 0.125f;  // exact in float
const int origin_x = 100, origin_y = 50;
const uint32_t star_colour = 0xFFFFE080u;
const uint32_t fader_colour = 0xFF102030u;
const int fader_w = 60, fader_h = 20;

// The centre of a place's picture in window coordinates: 40 x 30 cells
// spaced (2, -4), odd rows half a cell to the right.
inline Point2<int> cell_centre(int x, int y, int ox = origin_x, int oy = origin_y) {
  return Point2<int>(ox + x * 42 + (y % 2 ? 20 : 0) + 20, oy + y * 26 + 15);
}

// The test kind with its tutorial flags in view.
class TutorialLevel : public TestLevel {
 public:
  using TestLevel::TestLevel;
  bool first_screen_checked() const { return first_screen_checked_; }
  bool buyers_order_checked() const { return buyers_order_checked_; }
  bool buyers_comb_checked() const { return buyers_comb_checked_; }
  bool buyers_gold_checked() const { return buyers_gold_checked_; }
};

// One screen asked for.
struct Asked {
  std::string kind;  // "first", "bouquets" or "simple"
  boost::shared_ptr<Pax::MemoryImage> picture;
  std::string text;
  Point2<int> point;
  std::string key;
  bool flip_horizontal = false, flip_vertical = false;
};

// Records every screen asked for and answers none.
struct RecordingScreens : TutorialScreens {
  std::vector<Asked> asked;
  boost::shared_ptr<corva::fw::BasicScreen> simple(GameSession*,
                                                   const boost::shared_ptr<Pax::MemoryImage>& picture,
                                                   const std::string& text, const Point2<int>& point,
                                                   const std::string& key, bool flip_horizontal,
                                                   bool flip_vertical) override {
    Asked a;
    a.kind = "simple";
    a.picture = picture;
    a.text = text;
    a.point = point;
    a.key = key;
    a.flip_horizontal = flip_horizontal;
    a.flip_vertical = flip_vertical;
    asked.push_back(a);
    return boost::shared_ptr<corva::fw::BasicScreen>();
  }
  boost::shared_ptr<corva::fw::BasicScreen> first_screen(GameSession*) override {
    asked.push_back(Asked{"first"});
    return boost::shared_ptr<corva::fw::BasicScreen>();
  }
  boost::shared_ptr<corva::fw::BasicScreen> bouquets(GameSession*) override {
    asked.push_back(Asked{"bouquets"});
    return boost::shared_ptr<corva::fw::BasicScreen>();
  }
};

// The logged-in user's shown set and the recorder.
struct RecordingSession : GameSession {
  Level* shown_level = nullptr;
  std::set<std::string> shown;
  mutable RecordingScreens screens;
  Level* level() const override { return shown_level; }
  bool tutorial_shown(const std::string& key) const override { return shown.count(key) != 0; }
  void insert_tutorial_shown(const std::string& key) override { shown.insert(key); }
  TutorialScreens* tutorial_screens() const override { return &screens; }
};

struct LevelScene : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    add_level_pictures();
    // The whirl's star path runs 10 pixels right, its walk 50 pixels right.
    loaders->images["root/bonuses/whirl_path"] = board_test::row_path({0, 10}, 11);
    loaders->images["root/bonuses/whirl_walk_path"] = board_test::row_path({0, 50}, 51);
    loaders->images["root/bonuses/whirl_star"] =
        board_test::make_picture(8, 8, star_colour, board_test::flat_pixel);
    add(selecter->manager(corva::fw::common_property_manager_id), "root/bonuses/whirl_star",
        "play_time", "1");
    loaders->images["root/tutorial/dead_ctrl_fader"] =
        board_test::make_picture(fader_w, fader_h, fader_colour, board_test::flat_pixel);
    corva::fw::Skin::set_design_size(800, 600);
    make_skin(board_test::cell_skin_xml());
    corva::fw::Skin* s = corva::fw::skin();
    s->set_text("root/tutorial/@ill_flower", L"This flower is ill");
    s->set_text("root/tutorial/@butterfly", L"A butterfly");
    s->set_text("root/tutorial/@dead_flower", L"Only %left% more may die");
    s->set_text("root/tutorial/@bouquets_first_comb", L"Your first bouquet");
    make_cell_skin(origin_x, origin_y);
    parent.set_dimensions(Dimensions2<int>(800, 600));
    record = test_level_record(5, 5, origin_x, origin_y);
  }
  void TearDown() override {
    if (level) level->release_controls();
    level.reset();
    game.reset();
    skin.reset();
    level_controls_test::ControlsSkin::TearDown();
  }
  void make_cell_skin(int x, int y) {
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(x, y),
                            Dimensions2<int>(400, 300)));
  }
  // A level of the record, filled with grass.
  TutorialLevel& make() {
    if (level) level->release_controls();
    level.reset();
    game.reset(new Game);
    level.reset(new TutorialLevel(game.get(), record, skin.get()));
    level->init();
    session.shown_level = level.get();
    return *level;
  }
  void put(int x, int y, int type, CellState state = state_normal, int moves = 0) {
    Cell cell(static_cast<CellType>(type), state);
    cell.set_moves(moves);
    level->board().set_cell(x, y, cell);
  }
  // The controls made and the board arrived at the skin's origin.
  BoardManager& show() {
    level->create_controls(parent);
    level->start_board_arrival();
    for (int i = 0; i < 20 && level->board_arriving(); ++i) level->update(dt);
    return *level->board_manager();
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) level->update(dt);
  }
  std::vector<Asked>& asked() { return session.screens.asked; }

  corva::fw::Control parent;
  std::unique_ptr<CellSkin> skin;
  LevelRecord record;
  std::unique_ptr<Game> game;
  std::unique_ptr<TutorialLevel> level;
  RecordingSession session;
};

// The shade's alpha over a picture pixel of alpha a: 125 lowered to
// 125 x (255 - a) / 255, rounded half up (worked in exact integers).
inline uint32_t shaded_alpha(uint32_t a) { return (2 * 125 * (255 - a) + 255) / (2 * 255); }

}  // namespace tutorial_test
