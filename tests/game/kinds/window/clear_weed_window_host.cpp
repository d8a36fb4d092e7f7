// A clear-weed level in an 800x600 application window over a generated skin.
// The board is filled from a fixed seed, then arranged so that turning one
// group of three places forward makes a line through two weeds on the top
// row; 17 more weeds lie far below, so the highlight never starts. The play
// is stepped once per update with a fixed step and every random draw goes
// through corva::rand, so the same input gives the same pictures whatever
// the speed of the machine. Prints:
//   target <x> <y>  the window point over the group the check turns
//   bar <r> of <t>  the weeds counted in the progress bar, before each of:
//   ready           the level is shown and at rest
//   rest            the level came to rest after a move (flights landed)
//   sound <path>    a game sound played
// A left click turns the group under the pointer forward, a right click the
// other way.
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
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/ChainSearch.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/controls/HighlightControls.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/StarExplosionControl.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/ClearLevels.h"
#include "game/levels/LevelRecord.h"
#include "game/session/Game.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"
#include "tests/game/board/CellSkinFixture.h"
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

void add(const std::string& manager, const std::string& set, const std::string& name, const std::string& value) {
  corva::properties::PropertyManager* m = corva::fw::PropertyManagerSelecter::instance()->manager(manager);
  corva::properties::Properties* s = m->properties(set);
  if (!s) s = m->create_properties(set);
  s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
}

// ---------------------------------------------------------------------------
// The level under test.

const int kWeeds = 19;

// The reference point, in window coordinates, of the selection triangle with
// two places on a row (a and the one right of it) and one below: where the
// pointer selects that group.
Point2<int> triangle_position(const CellSkin& skin, const CellIndex& a) {
  const auto origin = skin.origin();
  const auto size = skin.cell_size();
  const auto spacing = skin.cell_spacing();
  const auto p = skin.cell_position(a.x, a.y);
  return Point2<int>(origin.x + p.x + (2 * size.width - spacing.x) / 2,
                     origin.y + p.y + (2 * size.height - spacing.y) / 2);
}

ChainLines lines_through(const Board& board, const std::vector<CellIndex>& starts) {
  ChainSearch search(board);
  for (const CellIndex& at : starts) search.add_start(at);
  ChainLines lines;
  search.find(lines);
  return lines;
}

std::vector<CellIndex> every_place(const Board& board) {
  std::vector<CellIndex> all;
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) all.emplace_back(x, y);
  return all;
}

LevelRecord weed_record() {
  LevelRecord record;
  record.location = "meadow";
  record.index = 0;
  record.mode = "clear_weed";
  record.flowers_set = board_test::flowers_set;
  record.skin_size_set = board_test::size_set;
  record.flowers_count = 5;
  // 19 of the 64 places.
  record.percent = 0.3f;
  record.turns_to_ill = 1000000;
  record.dead_limit = 100;
  record.board.width = kBoardSize;
  record.board.height = kBoardSize;
  record.board.position_x = 200;
  record.board.position_y = 150;
  record.board.dimensions_width = 400;
  record.board.dimensions_height = 300;
  record.board.cells.assign(static_cast<std::size_t>(kBoardSize * kBoardSize), place_field);
  return record;
}

class LevelPlay {
 public:
  explicit LevelPlay(corva::fw::Control* parent)
      : record_(weed_record()), level_(new ClearWeedLevel(&game_, record_)) {
    level_->init();
    arrange();
    level_->create_controls(*parent);
    layer_.reset(new FlyFlowersEffectLayer(parent));
    level_->attach_effect_layer(layer_.get());
    level_->start_board_arrival();
  }
  ~LevelPlay() {
    level_->release_controls();
    level_.reset();
    layer_.reset();
  }
  void update(float dt) {
    level_->update(dt);
    level_->board_control()->mark_dirty();
  }
  // Nothing moves on the board, no weed is in the air and no burst plays.
  bool at_rest() const {
    const BoardManager& manager = *level_->board_manager();
    return !level_->board_arriving() && manager.is_stable() && cells_idle(manager) &&
           !manager.has_running_effects() && level_->gather_effect()->flights().empty() &&
           level_->gather_effect()->stars().empty() &&
           (!level_->arrival_bursts() || level_->arrival_bursts()->stars().empty()) &&
           level_->highlight()->spots().empty();
  }
  Point2<int> target() const { return triangle_position(*level_->cell_skin(), target_); }
  std::string bar() const {
    const RemoveSpecCellsProgressControl& bar = *level_->progress_control();
    return "bar " + std::to_string(bar.removed()) + " of " + std::to_string(bar.total());
  }

 private:
  // The top row's group at (x, 0), (x + 1, 0), (x, 1) turned forward brings
  // the flower at (x, 1) to (x, 0): with (x - 2, 0) and (x - 1, 0) of its
  // type and under weed, that makes the one line of the turn. The first x
  // and type for which the filled board stays without lines and the turn
  // makes that line alone are taken.
  void arrange() {
    Board& board = level_->board();
    if (level_->total() != kWeeds) fail("the fill covered " + std::to_string(level_->total()) + " places");
    for (const CellIndex& at : every_place(board)) board.cell(at).set_cover(cover_none);
    std::vector<CellType> types;
    level_->generator().cell_types(types);
    bool found = false;
    for (int x = 2; x + 1 < kBoardSize && !found; ++x)
      for (CellType type : types) {
        Board trial = board;
        for (int k : {x - 2, x - 1}) trial.cell(k, 0).set_type(type);
        trial.cell(x, 1).set_type(type);
        if (!lines_through(trial, every_place(trial)).empty()) continue;
        Board turned = trial;
        const std::vector<CellIndex> group = {CellIndex(x, 0), CellIndex(x + 1, 0), CellIndex(x, 1)};
        for (size_t i = 0; i < group.size(); ++i) turned.set_cell(group[(i + 1) % 3].x, group[(i + 1) % 3].y, trial.cell(group[i]));
        const ChainLines lines = lines_through(turned, group);
        const ChainLine wanted = {CellIndex(x - 2, 0), CellIndex(x - 1, 0), CellIndex(x, 0)};
        if (lines.size() != 1 || *lines.begin() != wanted) continue;
        board = trial;
        target_ = CellIndex(x, 0);
        found = true;
        break;
      }
    if (!found) fail("no group makes the line");
    board.cell(target_.x - 2, 0).set_cover(cover_weed);
    board.cell(target_.x - 1, 0).set_cover(cover_weed);
    // The others on the lower rows, away from what the turns change.
    int placed = 2;
    for (int y = kBoardSize - 1; y >= 3 && placed < kWeeds; --y)
      for (int x = 0; x < kBoardSize && placed < kWeeds; x += 2, ++placed) board.cell(x + y % 2, y).set_cover(cover_weed);
  }
  static void fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }

  LevelRecord record_;
  Game game_;
  std::unique_ptr<FlyFlowersEffectLayer> layer_;
  std::unique_ptr<ClearWeedLevel> level_;
  CellIndex target_;
};

// ---------------------------------------------------------------------------

using BoardApp = window_host::App;

// The screen: the backdrop and the board; it steps the play every update and
// reports what the check waits for.
class BoardScreen : public corva::fw::BasicScreen {
 public:
  explicit BoardScreen(BoardApp* app) : app_(app), back_(control()) {
    control()->set_dimensions(corva::math::Dimensions2<int>(kWidth, kHeight));
    corva::srand(kSeed);
    play_.reset(new LevelPlay(control()));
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
  std::unique_ptr<LevelPlay> play_;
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
    say(play_->bar());
    say("ready");
    if (app_->headless) presents_ = app_->headless->present_count();
  } else if (!rest) {
    moving_ = true;
  } else if (moving_) {
    moving_ = false;
    ++rests_;
    say(play_->bar());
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
    app.configure("ClearWeedWindowHost", options, systems);
    app.Init();
    if (!app.mInitialized) {
      code = 1;
    } else {
      auto loaders = std::make_shared<board_test::TestSkinLoaders>();
      board_test::add_cell_pictures(*loaders);
      window_host::add_salute(*loaders, &app, CORVA_TEST_FONT);
      window_host::add_dead_limit(*loaders);
      loaders->fonts["root/tooltips/tooltip/font"] = loaders->fonts["root/level_complete_text/font"];
      // The progress bar takes the goal panel's look: fill, placeholder,
      // place and icon size.
      loaders->images["root/gathered_flowers_control/fill"] =
          board_test::make_picture(30, 40, 0xFFE060C0u, board_test::flat_pixel);
      loaders->images["root/gathered_flowers_control/gag"] =
          board_test::make_picture(30, 40, 0xFF506050u, board_test::flat_pixel);
      add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control", "position", "680,120");
      add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control", "dimensions", "60,340");
      add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control", "flowers_dim", "30,30");
      add(corva::fw::lang_property_manager_id, "root/gathered_flowers_control/p0", "position", "10,10");
      // The dead-limit panel away from the window's corner: a pointer the
      // window system reports there before the first real move would hover
      // over it and bring up its hint.
      add(corva::fw::lang_property_manager_id, "root/dead_limit_control", "position", "40,480");
      // The flights' star trail, the stars and bursts, the highlight.
      loaders->images["root/gathered_flowers_control/star_path"] = board_test::row_path({0, 10}, 11);
      loaders->images["root/butterfly/gold"] = board_test::make_picture(8, 8, 0xFFFFD700u, board_test::flat_pixel);
      for (const char* prefix : {"root/main_menu/cursor_menu_star/t", "root/explosion/t", "root/gather_effect/t",
                                 "root/weed_highlight/t"})
        for (int i = 0; i < 4; ++i) {
          const std::string id = prefix + std::to_string(i);
          loaders->images[id] = board_test::make_picture(8, 8, 0xFFFFFF60u, board_test::flat_pixel);
          add(corva::fw::common_property_manager_id, id, "play_time", "0.3");
        }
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
