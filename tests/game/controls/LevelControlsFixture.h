#pragma once
// A generated skin for the game-control tests: flat pictures of known colours
// for the bonus panel, the goal progress and the clock, the test image font
// for every font, the property scopes in a private folder, and a headless
// application 800 by 600 for the cursor kinds and the panel's slide.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/fonts/ImageFont.h"
#include "game/board/GameSound.h"
#include "platform/window/Headless.h"
#include "tests/framework/app/AppTestSupport.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"

namespace level_controls_test {

const int bonus_w = 40, bonus_h = 40;
const uint32_t back_colour = 0xFF304870u;
const uint32_t red = 0xFFFF0000u;
const char* const bonus_names[3] = {"cut", "heal_all", "whirl"};
const uint32_t bonus_colours[3] = {0xFF40A0E0u, 0xFF60C060u, 0xFFE0A040u};
const uint32_t disabled_colours[3] = {0xFF707070u, 0xFF787878u, 0xFF808080u};

const int fill_w = 30, fill_h = 40;
const uint32_t fill_colour = 0xFFE060C0u;
const uint32_t gag_colour = 0xFF506050u;
const uint32_t icon_colour = 0xFFF0F040u;
const uint32_t clock_back_colour = 0xFFD0C0A0u;
// The dead-limit spider and the goal panel's pictures besides its fill.
const int spider_w = 50, spider_h = 40;
const uint32_t spider_colour = 0xFF604080u;
const uint32_t goal_back_colour = 0xFF405060u;
const uint32_t goal_fore_colour = 0xFF506070u;
const int open_frames = 3;
// The frames of the goal slot's opening animation, one colour each.
inline uint32_t open_colour(int frame) { return 0xFF20C0A0u + uint32_t(frame) * 0x00101010u; }

// Channels equal within a tolerance: a stretched picture is filtered.
inline ::testing::AssertionResult near_argb(uint32_t want, uint32_t got, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance)
      return ::testing::AssertionFailure() << std::hex << "want " << want << ", got " << got;
  }
  return ::testing::AssertionSuccess();
}

// The goal slot's opening animation: frames w x h side by side, one colour
// each.
inline boost::shared_ptr<Pax::MemoryImage> open_animation(int w, int h) {
  boost::shared_ptr<Pax::MemoryImage> frames(new Pax::MemoryImage);
  frames->Create(w * open_frames, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * open_frames; ++x) frames->GetBits()[y * w * open_frames + x] = open_colour(x / w);
  frames->OnBitsChanged();
  frames->mNumCols = open_frames;
  return frames;
}

// The pictures and fonts of a level's panels, made in memory (the goal
// slot's animation plays a frame per 0.1 s once its "play_time" is set).
inline void add_level_control_pictures(board_test::TestSkinLoaders& loaders, const boost::shared_ptr<Pax::Font>& font) {
  loaders.fonts["root/bonuses/select/font"] = font;
  loaders.fonts["root/tooltips/tooltip/font"] = font;
  loaders.fonts["root/fonts/clock"] = font;
  loaders.images["root/select_bonus_control/back"] =
      board_test::make_picture(100, 300, back_colour, board_test::flat_pixel);
  for (int i = 0; i < 3; ++i) {
    const std::string path = std::string("root/bonuses/select/") + bonus_names[i];
    loaders.images[path] =
        board_test::make_picture(bonus_w, bonus_h, bonus_colours[i], board_test::flat_pixel);
    loaders.images[path + "/disabled"] =
        board_test::make_picture(bonus_w, bonus_h, disabled_colours[i], board_test::flat_pixel);
  }
  loaders.images["root/gathered_flowers_control/fill"] =
      board_test::make_picture(fill_w, fill_h, fill_colour, board_test::flat_pixel);
  loaders.images["root/gathered_flowers_control/gag"] =
      board_test::make_picture(fill_w, fill_h, gag_colour, board_test::flat_pixel);
  loaders.images["root/dead_limit_control/spider"] =
      board_test::make_picture(spider_w, spider_h, spider_colour, board_test::flat_pixel);
  loaders.fonts["root/dead_limit_control/font"] = font;
  loaders.images["root/gathered_flowers_control/back"] =
      board_test::make_picture(fill_w, fill_h, goal_back_colour, board_test::flat_pixel);
  loaders.images["root/gathered_flowers_control/fore"] =
      board_test::make_picture(fill_w, fill_h, goal_fore_colour, board_test::flat_pixel);
  loaders.images["root/gathered_flowers_control/open_anim"] = open_animation(fill_w, fill_h);
  loaders.images["root/levels/test/clock_back"] =
      board_test::make_picture(80, 30, clock_back_colour, board_test::flat_pixel);
}

// What a whole level shows besides its panels: the finish salute, the
// paths of the buyers' combs, gold and stars, and the buyers' counter (no
// buyer pictures, so no buyer comes unless a test adds them).
inline void add_level_pictures(board_test::TestSkinLoaders& loaders, const boost::shared_ptr<Pax::Font>& font) {
  loaders.fonts["root/level_complete_text/font"] = font;
  for (const char* spark : {"particles/level_complete_salute/shoot", "particles/level_complete_salute"})
    loaders.images[spark] = board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
  loaders.images["root/buyers/comb_path"] = board_test::row_path({0, 100}, 101);
  loaders.images["root/buyers/gold_path"] = board_test::row_path({0, 50}, 51);
  loaders.images["root/gathered_flowers_control/star_path"] = board_test::row_path({0, 10}, 11);
  loaders.images["root/bouquets/roll"] = board_test::make_picture(200, 150, 0xFF806040u, board_test::flat_pixel);
  loaders.images["root/buyers/gold"] = board_test::make_picture(20, 20, 0xFFF0D000u, board_test::flat_pixel);
  loaders.fonts["root/buyers/font"] = font;
}

class GameApp : public apptest::TestApp {
 public:
  GameApp() {
    mWidth = 800;
    mHeight = 600;
  }
};

// The panel at (20, 100), 100 by 300, its buttons 80 pixels apart from
// (10, 10) inside it; each button's target covers its picture.
struct ControlsSkin : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    font.reset(new Pax::ImageFont(&host, fontstest::test_font_path()));
    add_level_control_pictures(*loaders, font);
    set_open_animation(fill_w, fill_h);
    add(lang(), "root/select_bonus_control", "position", "20,100");
    add(lang(), "root/select_bonus_control", "dimensions", "100,300");
    for (int i = 0; i < 3; ++i) {
      const std::string b = "root/select_bonus_control/b" + std::to_string(i);
      add(lang(), b, "position", "10," + std::to_string(10 + 80 * i));
      add(lang(), b + "/target", "position", "30," + std::to_string(110 + 80 * i));
      add(lang(), b + "/target", "dimensions", "40,40");
    }
    corva::lumbrel::set_game_sound_player(
        [this](const std::string& path) { sounds.push_back(path); });
  }
  // The goal slot's opening animation of frames w x h, a frame per 0.1 s.
  void set_open_animation(int w, int h) {
    loaders->images["root/gathered_flowers_control/open_anim"] = open_animation(w, h);
    add(selecter->manager(corva::fw::common_property_manager_id), "root/gathered_flowers_control/open_anim",
        "play_time", std::to_string(0.1 * open_frames));
  }
  void TearDown() override {
    corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
    app.reset();
    platform::set_window_system(nullptr);
    font.reset();
    board_test::CellSkinScopes::TearDown();
  }


  // What a level's own controls need besides: the salute's font and sparks,
  // the flight paths of the buyers and the gathered stars, and the buyers'
  // counter.
  void add_level_pictures() { level_controls_test::add_level_pictures(*loaders, font); }

  // The application whose cursor kind and width the controls use.
  GameApp& start_app() {
    platform::set_window_system(&ws);
    ws.set_time(5000);
    Pax::PaxAppBase::SetCommandLineText("gamecontrols_test");
    app.reset(new GameApp);
    return *app;
  }

  fontstest::TestHost host;
  boost::shared_ptr<Pax::Font> font;
  platform::HeadlessWindowSystem ws;
  std::unique_ptr<GameApp> app;
  std::vector<std::string> sounds;
};

}  // namespace level_controls_test
