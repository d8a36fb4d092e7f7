#pragma once
// The tutorial screens over a level of the test kind: the side panels'
// generated skin with the tutorial texts and pictures, a headless
// application 800 by 600 whose widget manager carries a screen system, a
// session that keeps the user's shown-tutorial set, and a level held by its
// game, as the game screen runs it.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/io/FStream.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/board/CellView.h"
#include "game/controls/BoardControl.h"
#include "game/levels/LevelSession.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/gather/PanelsSkin.h"

namespace tutorials_test {

using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using namespace corva::lumbrel;

const uint32_t highlight_colour = 0xFF30C0F0u;
const uint32_t gather_fader_colour = 0xFF20F020u;
const int gather_fader_w = 30, gather_fader_h = 40;
// The tutorial board: 7 x 10 places, the cell skin's origin at (200, 150).
const int board_w = 7, board_h = 10;
const int origin_x = 200, origin_y = 150;

// The user's shown-tutorial set, in the order of insertion.
struct Session : GameSession {
  Level* level() const override { return current; }
  bool tutorial_shown(const std::string& key) const override { return shown.count(key) != 0; }
  void insert_tutorial_shown(const std::string& key) override {
    shown.insert(key);
    inserted.push_back(key);
  }
  Level* current = nullptr;
  std::set<std::string> shown;
  std::vector<std::string> inserted;
};

// The game screen below a tutorial: a plain screen.
struct GameScreen : corva::fw::BasicScreen {
  GameScreen() : BasicScreen(nullptr, "") {}
};

// Grass on every place, so nothing makes a chain but the flowers put on it.
inline Board grass_board(int w, int h) {
  Board board;
  board.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) board.set_cell(x, y, Cell(CellType(cell_grass), state_normal));
  return board;
}

// The first tutorial's board: turning (4,7), (5,7), (5,8) brings the flower
// of (5,7) to (5,8), beside two of its kind on row 8; (0,6), (1,6), (0,7)
// hold three other flowers.
inline Board tutorial_board() {
  Board board = grass_board(board_w, board_h);
  const struct {
    int x, y, type;
  } flowers[] = {{3, 8, 1}, {4, 8, 1}, {5, 7, 1}, {4, 7, 2}, {5, 8, 3},
                 {0, 6, 4}, {1, 6, 5}, {0, 7, 6}};
  for (const auto& f : flowers) board.set_cell(f.x, f.y, Cell(CellType(f.type), state_normal));
  return board;
}

// Written through the board's own writer into an object-stream file.
inline void write_board_file(const std::string& path, const Board& board) {
  corva::io::OFStream out(path.c_str(), 18,
                          corva::io::Stream::bad | corva::io::Stream::fail | corva::io::Stream::skipped);
  board.write(out);
  ASSERT_TRUE(out.close()) << path;
}

struct TutorialScene : panels_test::PanelsSkin {
  void SetUp() override {
    panels_test::PanelsSkin::SetUp();
    level_controls_test::GameApp& a = start_app();
    (void)a;
    loaders->images["root/cell_skin/simple/selection_down"] =
        board_test::make_picture(20, 20, highlight_colour, board_test::flat_pixel);
    loaders->images["root/tutorial/gather_ctrl_fader"] =
        board_test::make_picture(gather_fader_w, gather_fader_h, gather_fader_colour, board_test::flat_pixel);
    corva::fw::Skin* s = corva::fw::skin();
    const struct {
      const char* path;
      const wchar_t* text;
    } texts[] = {
        {"root/tutorial/@rotate_1", L"Turn these"},
        {"root/tutorial/@show_chain", L"A chain"},
        {"root/tutorial/@show_gather_ctrl", L"Gathered"},
        {"root/tutorial/@rotate_2", L"Turn back"},
        {"root/tutorial/@bouquets_buers_order", L"Buyers order"},
        {"root/tutorial/@bouquets_buers_comb", L"The comb"},
    };
    for (const auto& t : texts) s->set_text(t.path, t.text);
    system.reset(new corva::fw::ScreenSystem(app->mWidgetManager, nullptr));
    game.reset(new Game);
    record = test_level_record(board_w, board_h, origin_x, origin_y);
    record.location = "fairy_wood";
    record.index = 0;
  }
  void TearDown() override {
    if (system) system->clear();
    system.reset();
    session.current = nullptr;
    if (level) level->release_controls();
    if (game) game->drop_level();
    level.reset();
    game.reset();
    panels_test::PanelsSkin::TearDown();
  }

  // The level of the record with its controls made and its board in place,
  // the game screen on the stack.
  TestLevel& make_level() {
    level = boost::make_shared<TestLevel>(game.get(), record, cell_skin.get());
    level->init();
    game->set_level(level);
    session.current = level.get();
    parent.set_dimensions(Dimensions2<int>(800, 600));
    level->disable_board_slide_in();
    level->create_controls(parent);
    level->start_board_arrival();
    for (int i = 0; i < 20 && level->board_arriving(); ++i) level->update(0.125f);
    system->push_screen(boost::make_shared<GameScreen>());
    system->calculate();
    return *level;
  }

  // The application's update step, which the tutorials read once.
  void set_step(float dt) { app->mFrameTime = static_cast<int>(dt * 1000.0f + 0.5f); }

  // One frame of the game screen and the screens above it.
  void frame(float dt) {
    game->update(dt);
    system->calculate();
  }

  BoardManager& manager() { return *level->board_manager(); }
  BoardControl& board_control() { return *level->board_control(); }

  // The pointer moves to the point, the buttons press there.
  void move_to(const Point2<int>& p) {
    system->input().set_cursor(p.x, p.y);
    corva::fw::PositionEvent e(&system->input(), Vector2<int>(0, 0));
    system->dispatch_event(e);
  }
  void left_click(const Point2<int>& p) {
    move_to(p);
    corva::fw::SelectPressEvent e(&system->input());
    system->dispatch_event(e);
  }
  void left_release(const Point2<int>& p) {
    move_to(p);
    corva::fw::SelectReleaseEvent e(&system->input());
    system->dispatch_event(e);
  }
  void right_click(const Point2<int>& p) {
    move_to(p);
    corva::fw::ContextPressEvent e(&system->input());
    system->dispatch_event(e);
  }
  // The middle of the box around the cells' pictures.
  Point2<int> centre_of(const std::vector<CellIndex>& cells) { return cells_centre(manager(), cells); }
  std::set<CellIndex> selected() {
    std::vector<CellIndex> cells;
    CellSelection* s = board_control().selection();
    if (s && s->has_current()) s->cells(cells);
    return std::set<CellIndex>(cells.begin(), cells.end());
  }
  // The middle of a shown balloon's content.
  static Point2<int> content_centre(const corva::fw::Tooltip& balloon) {
    const corva::fw::Control* c = balloon.content();
    const Point2<int> at = c->absolute_position();
    return Point2<int>(at.x + c->dimensions().width / 2, at.y + c->dimensions().height / 2);
  }

  std::unique_ptr<corva::fw::ScreenSystem> system;
  Session session;
  std::unique_ptr<Game> game;
  LevelRecord record;
  boost::shared_ptr<TestLevel> level;
  corva::fw::Control parent;
};

}  // namespace tutorials_test
