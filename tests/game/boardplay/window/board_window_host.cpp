// A test level's board in an 800x600 application window over a generated
// cell skin. The play is stepped once per update with a fixed step and every
// random draw goes through corva::rand from a fixed seed, so the same input
// gives the same board whatever the speed of the machine. Prints:
//   target <x> <y>  the window point over the triangle the check clicks
//   ready           the board is shown and at rest
//   rest            the board came to rest after a move
//   sound <path>    a game sound played
// A left click rotates the triangle under the pointer forward, a right click
// the other way.
//   --dir D         the program folder of the run (settings, skin and property files)
//   --seconds S     ends after S seconds
//   --headless      runs on the headless window system and plays the check's
//                   script itself: pointer over the target, left click, wait
//                   for rest, right click, wait for rest; then ends
//   --save-rest P   (headless) writes the frame shown at ready to P0.png and
//                   after each rest to P1.png and P2.png

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "corva/Rand.h"
#include "corva/fw/app/App.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "game/board/BoardIniter.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/ChainSearch.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/effects/ControllerBoardAnimator.h"
#include "game/controls/BoardControl.h"
#include "game/levels/LevelRecord.h"
#include "game/session/Game.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/boardplay/window/WindowHost.h"
#include "tests/support/PngFiles.h"

namespace {

using corva::math::Point2;
using namespace corva::lumbrel;
using window_host::Backdrop;
using window_host::kHeight;
using window_host::kWidth;
using window_host::say;

const uint32_t kSeed = 20240613u;
// The step of every frame of play, in seconds.
const float kStep = 0.01f;
const int kBoardSize = 8;

// ---------------------------------------------------------------------------
// The board under test: what the host needs of a running level's board.
class BoardPlay {
 public:
  virtual ~BoardPlay() = default;
  // One frame of play: the level's controllers, its board manager and its
  // board control, stepped by dt seconds.
  virtual void update(float dt) = 0;
  // Nothing on the board moves, arrives or is removed, and no animation runs.
  virtual bool at_rest() const = 0;
  // The window point the check moves the pointer to: over the triangle that
  // the clicks turn.
  virtual Point2<int> target() const = 0;
};

// The triangles of three neighbouring places as the cell selection lays them
// out, row pair by row pair: kind 1 has two places on a row and one below
// between them, kind 0 one place and two below; the position is the
// triangle's reference point in window coordinates.
struct Triangle {
  int kind;
  CellIndex a, b, c;
  Point2<int> position;
  // The order a rotation turns its places in.
  std::vector<CellIndex> cells() const {
    return kind == 1 ? std::vector<CellIndex>{a, b, c} : std::vector<CellIndex>{a, c, b};
  }
};

std::vector<Triangle> triangles(const Board& board, const CellSkin& skin) {
  std::vector<Triangle> out;
  const auto origin = skin.origin();
  const auto size = skin.cell_size();
  const auto spacing = skin.cell_spacing();
  const int dx = (2 * size.width - spacing.x) / 2;
  for (int n = 0; n + 1 < board.height(); ++n) {
    for (int x = 0; x + 1 < board.width(); ++x) {
      const CellIndex a(x, n), b(x + 1, n), c(n % 2 == 0 ? x : x + 1, n + 1);
      const auto p = skin.cell_position(a.x, a.y);
      out.push_back({1, a, b, c,
                     Point2<int>(origin.x + p.x + dx, origin.y + p.y + (2 * size.height - spacing.y) / 2)});
    }
    for (int x = n % 2 == 0 ? 1 : 0; x < (n % 2 == 0 ? board.width() : board.width() - 1); ++x) {
      const CellIndex a(x, n), b(n % 2 == 0 ? x - 1 : x, n + 1), c(n % 2 == 0 ? x : x + 1, n + 1);
      const auto p = skin.cell_position(b.x, b.y);
      out.push_back({0, a, b, c, Point2<int>(origin.x + p.x + dx, origin.y + p.y)});
    }
  }
  return out;
}

int distance(const Point2<int>& p, const Point2<int>& q) {
  const double dx = p.x - q.x, dy = p.y - q.y;
  return int(std::sqrt(dx * dx + dy * dy));
}

// The first triangle whose forward turn makes a line, so that the check sees
// removals, falls and arrivals; the middle one when none does.
Point2<int> first_line_target(const Board& board, const std::vector<Triangle>& all) {
  for (const Triangle& t : all) {
    Board turned = board;
    const std::vector<CellIndex> cells = t.cells();
    for (size_t i = 0; i < cells.size(); ++i) {
      const CellIndex& to = cells[(i + 1) % cells.size()];
      turned.set_cell(to.x, to.y, board.cell(cells[i]));
    }
    ChainSearch search(turned);
    for (const CellIndex& at : cells) search.add_start(at);
    ChainLines lines;
    if (search.find(lines)) return t.position;
  }
  return all[all.size() / 2].position;
}

// The test level kind of the board tests, its board filled at random from
// five flower types, with its real controls: the board control and its
// selection, stepped by the level's own update.
class WindowLevel : public TestLevel {
 public:
  WindowLevel(Game* game, const LevelRecord& record, CellSkin* skin)
      : TestLevel(game, record, skin),
        random_(std::vector<CellType>{CellType(0), CellType(1), CellType(2), CellType(3), CellType(4)}) {}
  void init_board() override { SimpleBoardIniter(record(), random_).init(board()); }
  CellGenerator* cell_generator() override { return &random_; }

 private:
  SimpleCellGenerator random_;
};

class LevelPlay : public BoardPlay {
 public:
  explicit LevelPlay(corva::fw::Control* parent)
      : record_(test_level_record(kBoardSize, kBoardSize, 200, 150)),
        skin_(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(200, 150),
                           corva::math::Dimensions2<int>(400, 300))),
        level_(new WindowLevel(&game_, record_, skin_.get())) {
    level_->init();
    level_->create_controls(*parent);
    level_->start_board_arrival();
  }
  ~LevelPlay() override {
    level_->release_controls();
    level_.reset();
  }
  void update(float dt) override {
    level_->update(dt);
    level_->board_control()->mark_dirty();
  }
  bool at_rest() const override {
    const BoardManager& manager = *level_->board_manager();
    return !level_->board_arriving() && manager.is_stable() && cells_idle(manager) &&
           !manager.has_running_effects();
  }
  Point2<int> target() const override {
    return first_line_target(level_->board(), triangles(level_->board(), *skin_));
  }

 private:
  LevelRecord record_;
  Game game_;
  std::unique_ptr<CellSkin> skin_;
  std::unique_ptr<WindowLevel> level_;
};

// Builds the test level's board and its control under `parent`. Called once,
// right after corva::srand with the fixed seed, with the cell skin of the
// board tests (board_test::cell_skin_xml and its generated pictures) made.
std::unique_ptr<BoardPlay> make_board_play(corva::fw::Control* parent) {
  return std::unique_ptr<BoardPlay>(new LevelPlay(parent));
}

// ---------------------------------------------------------------------------

using BoardApp = window_host::App;

// The screen: the backdrop and the board; it steps the play every update and
// reports what the check waits for.
class BoardScreen : public corva::fw::BasicScreen {
 public:
  explicit BoardScreen(BoardApp* app) : app_(app), back_(control()) {
    control()->set_dimensions(corva::math::Dimensions2<int>(kWidth, kHeight));
    corva::srand(kSeed);
    play_ = make_board_play(control());
  }
  ~BoardScreen() override { play_.reset(); }

 protected:
  void on_calculate() override;

 private:
  // The headless script: saves the picture shown once a frame drawn after
  // the wait was presented, then sends the next input.
  void script();

  BoardApp* app_;
  Backdrop back_;
  std::unique_ptr<BoardPlay> play_;
  Point2<int> target_;
  bool ready_ = false, moving_ = false;
  int frames_ = 0, rests_ = 0;
  // Input waiting for its frame.
  struct Input {
    int frame;
    platform::Msg message;
  };
  std::vector<Input> inputs_;
  // The pictures saved so far, and the presents counted when the last wait ended.
  int saved_ = 0, presents_ = -1;
};

void BoardScreen::on_calculate() {
  BasicScreen::on_calculate();
  play_->update(kStep);
  ++frames_;
  const bool rest = play_->at_rest();
  if (!ready_) {
    if (!rest) return;
    ready_ = true;
    target_ = play_->target();
    say("target " + std::to_string(target_.x) + " " + std::to_string(target_.y));
    say("ready");
    if (app_->headless) presents_ = app_->headless->present_count();
  } else if (!rest) {
    moving_ = true;
  } else if (moving_) {
    moving_ = false;
    ++rests_;
    say("rest");
    if (app_->headless) presents_ = app_->headless->present_count();
  }
  if (app_->headless) script();
}

void BoardScreen::script() {
  for (auto it = inputs_.begin(); it != inputs_.end();) {
    if (it->frame > frames_) {
      ++it;
      continue;
    }
    app_->post(it->message, target_);
    it = inputs_.erase(it);
  }
  // Each wait ends at ready or at a rest; its picture is the frame presented
  // after it (the board no longer changes), then the next input goes.
  if (saved_ > rests_ || !inputs_.empty() || app_->headless->present_count() < presents_ + 2) return;
  app_->save_frame(saved_++);
  if (saved_ == 1) {
    inputs_.push_back({frames_, platform::Msg::mouse_move});
    inputs_.push_back({frames_ + 3, platform::Msg::left_down});
    inputs_.push_back({frames_ + 5, platform::Msg::left_up});
  } else if (saved_ == 2) {
    inputs_.push_back({frames_, platform::Msg::right_down});
    inputs_.push_back({frames_ + 2, platform::Msg::right_up});
  } else {
    app_->done = true;
  }
}


}  // namespace

int main(int argc, char** argv) {
  using corva::fw::Skin;
  window_host::Options options;
  if (const int bad = window_host::parse_options(argc, argv, "--save-rest", options)) return bad;
  const std::string& dir = options.dir;
  const bool headless = options.headless;
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return 2;
  // The skin of the board: sizes and offsets in a file, the pictures made in memory.
  window_host::write_text(dir + "skin.xml", board_test::cell_skin_xml());
  window_host::set_skin_files(dir, argv[0]);
  set_game_sound_player([](const std::string& path) { say("sound " + path); });

  window_host::WindowSystems systems;
  if (!systems.choose(headless)) return 1;
  int code = 0;
  {
    BoardApp app;
    app.configure("BoardWindowHost", options, systems);
    app.Init();
    if (!app.mInitialized) {
      code = 1;
    } else {
      auto loaders = std::make_shared<board_test::TestSkinLoaders>();
      board_test::add_cell_pictures(*loaders);
      window_host::add_salute(*loaders, &app, CORVA_TEST_FONT);
      window_host::add_dead_limit(*loaders);
      corva::fw::set_skin_loaders(loaders);
      Skin::create(nullptr);
      auto* screens = static_cast<corva::fw::ScreenSystem*>(app.screen_system());
      screens->push_screen(boost::make_shared<BoardScreen>(&app));
      app.Start();
      screens->clear();
      // The pictures go while the application is still there.
      Skin::destroy();
      corva::fw::set_skin_loaders(nullptr);
      loaders.reset();
      if (headless && (!app.done || app.failed)) code = 1;
    }
  }
  set_game_sound_player(GameSoundPlayer());
  platform::set_window_system(nullptr);
  return code;
}
