// A find-pairs level in an 800x600 application window, cheats on, over
// generated pictures. Every frame steps the level by a fixed 0.01 s and every
// random draw comes from a fixed seed, so the same input gives the same play
// on any machine. Prints:
//   pair <x> <y> <x> <y> at <gx> <gy> <gx> <gy>  window points and grid
//                             places of two cards of one kind
//   mismatch ... (the same)   two cards of different kinds
//   drag <x> <y> <gx> <gy> <px> <py>  a window point on a card, its grid
//                             place and its position
//   ready                     the cards are shown
//   opened <gx> <gy> / closed <gx> <gy>  a card finished turning
//   points <n>                the level's points changed
//   turn back after <frames>  frames from the mismatch's second card opening
//                             to its first card closed again
//   moved <gx> <gy> <px> <py> a card's layout position changed
//   done                      the script's last step is over (headless)
//   --dir D        the run folder (settings, skin, levels file, layout files)
//   --seconds S    ends after S seconds
//   --headless     on the headless window system, playing the script itself:
//                  the pair, the mismatch, then Alt held and a card dragged
//                  20 pixels right; saves the frame at ready to P0.png and
//                  after the drag to P1.png (--save P)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "corva/Rand.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/app/App.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "game/board/FindPairs.h"
#include "game/board/FindPairsSkin.h"
#include "game/board/GameSound.h"
#include "game/controls/FindPairsControl.h"
#include "game/levels/FindPairsLevel.h"
#include "game/levels/LevelFactory.h"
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
using window_host::write_text;

const uint32_t kSeed = 20241215u;
const float kStep = 0.01f;
const int card_w = 40, card_h = 50;

std::string levels_xml() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n<boards>\n"
         "<screen width=\"1\" height=\"1\" cells=\"1\" position=\"0,0\" dimensions=\"800,600\"/>\n"
         "</boards>\n<adventure mode=\"find_pairs\" flowers_set=\"meadow\" skin_size_set=\"small\" "
         "flowers_count=\"5\" board=\"screen\">\n<pairs_field>\n<level board_dim=\"4,4\"/>\n</pairs_field>\n"
         "</adventure>\n</root>\n";
}

using PairsApp = window_host::App;

class PairsScreen : public corva::fw::BasicScreen {
 public:
  explicit PairsScreen(PairsApp* app);
  ~PairsScreen() override {
    if (level_) level_->release_controls();
    level_.reset();
  }

 protected:
  void on_calculate() override;

 private:
  Point2<int> centre(int gx, int gy) const {
    const Point2<int>& p = level_->find_pairs_skin().position(gx, gy);
    return Point2<int>(p.x + card_w / 2, p.y + card_h / 2);
  }
  void script();

  PairsApp* app_;
  Backdrop back_;
  corva::fw::Control area_;
  Game game_;
  std::unique_ptr<FindPairsLevel> level_;
  std::vector<int> states_;
  std::vector<bool> turning_;
  std::map<std::pair<int, int>, Point2<int>> positions_;
  int points_ = 0;
  int frames_ = 0;
  bool ready_ = false;
  std::pair<int, int> pair_a_, pair_b_, miss_a_, miss_b_, drag_;
  int miss_opened_at_ = -1;
  // The headless script.
  int step_ = 0;
  int wait_until_ = 0;
  int presents_ = -1;
  struct Input {
    int frame;
    platform::Msg message;
    Point2<int> at;
    uint32_t key;
  };
  std::vector<Input> inputs_;
};

PairsScreen::PairsScreen(PairsApp* app) : app_(app), back_(control()) {
  control()->set_dimensions(corva::math::Dimensions2<int>(kWidth, kHeight));
  control()->add_control(&area_);
  area_.set_dimensions(corva::math::Dimensions2<int>(kWidth, kHeight));
  corva::srand(kSeed);
  level_.reset(dynamic_cast<FindPairsLevel*>(create_level(&game_, "pairs_field", 0)));
  level_->init();
  level_->create_controls(area_);
  level_->start_board_arrival();
  const FindPairsBoard& spots = level_->spots();
  std::map<int, std::vector<std::pair<int, int>>> kinds;
  for (int y = 0; y < spots.height(); ++y)
    for (int x = 0; x < spots.width(); ++x) {
      kinds[spots.at(x, y)->kind].push_back({x, y});
      states_.push_back(0);
      turning_.push_back(false);
      positions_[{x, y}] = level_->find_pairs_skin().position(x, y);
    }
  pair_a_ = kinds[0][0];
  pair_b_ = kinds[0][1];
  miss_a_ = kinds[1][0];
  miss_b_ = kinds[2][0];
  drag_ = kinds[3][0];
  const Point2<int> a = centre(pair_a_.first, pair_a_.second), b = centre(pair_b_.first, pair_b_.second);
  say("pair " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(b.x) + " " +
      std::to_string(b.y) + " at " + std::to_string(pair_a_.first) + " " + std::to_string(pair_a_.second) + " " +
      std::to_string(pair_b_.first) + " " + std::to_string(pair_b_.second));
  const Point2<int> c = centre(miss_a_.first, miss_a_.second), d = centre(miss_b_.first, miss_b_.second);
  say("mismatch " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(d.x) + " " +
      std::to_string(d.y) + " at " + std::to_string(miss_a_.first) + " " + std::to_string(miss_a_.second) + " " +
      std::to_string(miss_b_.first) + " " + std::to_string(miss_b_.second));
  const Point2<int> e = centre(drag_.first, drag_.second);
  const Point2<int>& p = level_->find_pairs_skin().position(drag_.first, drag_.second);
  say("drag " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(drag_.first) + " " +
      std::to_string(drag_.second) + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

void PairsScreen::on_calculate() {
  BasicScreen::on_calculate();
  level_->update(kStep);
  ++frames_;
  if (!ready_ && !level_->board_arriving()) {
    ready_ = true;
    say("ready");
    if (app_->headless) presents_ = app_->headless->present_count();
  }
  const FindPairsBoard& spots = level_->spots();
  const FindPairsControl* control = level_->find_pairs_control().get();
  for (int y = 0; y < spots.height(); ++y)
    for (int x = 0; x < spots.width(); ++x) {
      const size_t i = size_t(x + y * spots.width());
      const int state = spots.at(x, y)->state;
      const bool turning = control && control->is_turning(x, y);
      turning_[i] = turning;
      if (state != states_[i]) {
        states_[i] = state;
        say(std::string(state ? "opened " : "closed ") + std::to_string(x) + " " + std::to_string(y));
        if (state == 1 && std::make_pair(x, y) == miss_b_) miss_opened_at_ = frames_;
        // The turning pictures have no play time here: a card turns back in
        // the frame its delay ends.
        if (state == 0 && miss_opened_at_ >= 0 && std::make_pair(x, y) == miss_a_) {
          say("turn back after " + std::to_string(frames_ - miss_opened_at_));
          miss_opened_at_ = -1;
        }
      }
      const Point2<int>& p = level_->find_pairs_skin().position(x, y);
      if (p != positions_[{x, y}]) {
        positions_[{x, y}] = p;
        say("moved " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(p.x) + " " +
            std::to_string(p.y));
      }
    }
  if (level_->level_stat().points != points_) {
    points_ = level_->level_stat().points;
    say("points " + std::to_string(points_));
  }
  if (app_->headless && ready_) script();
}

// The same input the window check gives, each step when the play reached
// what the check waits for.
void PairsScreen::script() {
  for (auto it = inputs_.begin(); it != inputs_.end();) {
    if (it->frame > frames_) {
      ++it;
      continue;
    }
    app_->post(it->message, it->at, it->key);
    it = inputs_.erase(it);
  }
  if (!inputs_.empty() || frames_ < wait_until_) return;
  auto state = [&](const std::pair<int, int>& at) { return states_[size_t(at.first + at.second * 4)]; };
  auto click = [&](const std::pair<int, int>& at) {
    const Point2<int> p = centre(at.first, at.second);
    inputs_.push_back({frames_, platform::Msg::mouse_move, p, 0});
    inputs_.push_back({frames_ + 3, platform::Msg::left_down, p, 0});
    inputs_.push_back({frames_ + 5, platform::Msg::left_up, p, 0});
  };
  switch (step_) {
    case 0:
      if (app_->headless->present_count() < presents_ + 2) return;
      app_->save_frame(0);
      click(pair_a_);
      ++step_;
      break;
    case 1:
      if (state(pair_a_) != 1) return;
      click(pair_b_);
      ++step_;
      break;
    case 2:
      if (points_ != 100) return;
      click(miss_a_);
      ++step_;
      break;
    case 3:
      if (state(miss_a_) != 1) return;
      click(miss_b_);
      ++step_;
      break;
    case 4:
      if (state(miss_b_) != 1) return;
      ++step_;
      break;
    case 5: {
      if (state(miss_a_) != 0 || state(miss_b_) != 0) return;
      const Point2<int> p = centre(drag_.first, drag_.second);
      const Point2<int> q(p.x + 20, p.y);
      inputs_.push_back({frames_, platform::Msg::sys_key_down, p, platform::key::alt});
      inputs_.push_back({frames_ + 3, platform::Msg::mouse_move, p, 0});
      inputs_.push_back({frames_ + 6, platform::Msg::left_down, p, 0});
      inputs_.push_back({frames_ + 9, platform::Msg::mouse_move, q, 0});
      inputs_.push_back({frames_ + 12, platform::Msg::left_up, q, 0});
      inputs_.push_back({frames_ + 15, platform::Msg::key_up, q, platform::key::alt});
      wait_until_ = frames_ + 30;
      ++step_;
      break;
    }
    case 6:
      presents_ = app_->headless->present_count();
      ++step_;
      break;
    case 7:
      if (app_->headless->present_count() < presents_ + 2) return;
      app_->save_frame(1);
      say("done");
      app_->done = true;
      ++step_;
      break;
    default:
      break;
  }
}

std::shared_ptr<board_test::TestSkinLoaders> make_loaders(Pax::PaxAppBase* app) {
  auto loaders = std::make_shared<board_test::TestSkinLoaders>();
  board_test::add_cell_pictures(*loaders);
  for (int type = 0; type < 8; ++type)
    for (int state = 0; state < 3; ++state) {
      std::string sad = board_test::flower_id(type, state);
      sad.replace(sad.find(board_test::flowers_set), std::string(board_test::flowers_set).size(), "sad");
      loaders->images[sad] = loaders->images[board_test::flower_id(type, state)];
    }
  using board_test::make_picture;
  using board_test::flat_pixel;
  window_host::add_salute(*loaders, app, CORVA_TEST_FONT);
  loaders->images["root/gathered_flowers_control/fill"] = make_picture(30, 40, 0xFFE060C0u, flat_pixel);
  loaders->images["root/gathered_flowers_control/gag"] = make_picture(30, 40, 0xFF506050u, flat_pixel);
  const std::string prefix = "root/find_pairs_skin/simple";
  loaders->images[prefix + "/closed"] = make_picture(card_w, card_h, 0xFF2040A0u, flat_pixel);
  for (int kind = 0; kind < 8; ++kind) {
    loaders->images[prefix + "/opened/n" + std::to_string(kind)] =
        make_picture(card_w, card_h, 0xFF20C000u + uint32_t(kind) * 0x180018u, flat_pixel);
    boost::shared_ptr<Pax::MemoryImage> frames(new Pax::MemoryImage);
    frames->Create(card_w * 2, card_h);
    for (int y = 0; y < card_h; ++y)
      for (int x = 0; x < card_w * 2; ++x)
        frames->GetBits()[y * card_w * 2 + x] = x < card_w ? 0xFF304080u : 0xFF70A0C0u;
    frames->OnBitsChanged();
    frames->mNumCols = 2;
    loaders->images[prefix + "/rotate/n" + std::to_string(kind)] = frames;
  }
  boost::shared_ptr<Pax::MemoryImage> decor(new Pax::MemoryImage);
  decor->Create(50, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 50; ++x)
      decor->GetBits()[y * 50 + x] = (x < 10 || x >= 40 || y < 10 || y >= 50) ? 0xFFF0E060u : 0;
  decor->OnBitsChanged();
  loaders->images["root/find_pairs/pair_decor"] = decor;
  return loaders;
}

}  // namespace

int main(int argc, char** argv) {
  using corva::fw::Skin;
  window_host::Options options;
  if (const int bad = window_host::parse_options(argc, argv, "--save", options)) return bad;
  const std::string& dir = options.dir;
  const bool headless = options.headless;
  if (std::system(("mkdir -p '" + dir + "xml'").c_str()) != 0) return 2;
  // The levels file and the layout files are found from the run folder.
  if (chdir(dir.c_str()) != 0) return 2;
  write_text(dir + "skin.xml", board_test::cell_skin_xml());
  write_text(dir + "xml/levels.xml", levels_xml());
  window_host::set_skin_files(dir, argv[0]);
  set_game_sound_player([](const std::string&) {});

  window_host::WindowSystems systems;
  if (!systems.choose(headless)) return 1;
  int code = 0;
  {
    PairsApp app;
    app.configure("PairsWindowHost", options, systems);
    app.Init();
    if (!app.mInitialized) {
      code = 1;
    } else {
      // The levels file and the layout files are found from the run folder
      // (the application may have moved elsewhere while it started).
      if (chdir(dir.c_str()) != 0) return 2;
      // The layout editor is on.
      corva::fw::ConfigStore::application().set_bool("debug/@cheats_enable", true);
      corva::fw::ConfigStore::application().sync_values();
      auto loaders = make_loaders(&app);
      corva::fw::set_skin_loaders(loaders);
      Skin::create(nullptr);
      auto* screens = static_cast<corva::fw::ScreenSystem*>(app.screen_system());
      screens->push_screen(boost::make_shared<PairsScreen>(&app));
      app.Start();
      // The level goes with its screen: the edited layout is written now.
      screens->clear();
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
