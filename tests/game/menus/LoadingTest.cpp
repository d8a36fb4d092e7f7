// The start-up's loading screen: it fades in over 0.2 s of drawn frames,
// its strip shows the first frame before anything is loaded and the last
// once everything is, the main menu follows only the last item of "Common",
// a missing picture or font of its own stops its construction, and the
// logos give way to it.

#include "tests/game/menus/EffectsFixture.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <exception>
#include <string>
#include <vector>

#include "corva/fw/gui/LoadingScreen.h"
#include "game/screens/LoadingScreens.h"
#include "game/session/GameSession.h"

namespace loading_test_cases {

using effects_test::ColourScreen;
using effects_test::H;
using effects_test::W;

namespace {

const uint32_t background_colour = 0xFF4080C0u;
// The strip's four frames, 20 x 10 each, side by side.
const uint32_t strip_colours[4] = {0xFFF00000u, 0xFF00F000u, 0xFF0000F0u, 0xFFF0F000u};

bool shows(Pax::MemoryImage& image, uint32_t colour) {
  const uint32_t* bits = image.GetBits();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
    if (effects_test::near_rgb(colour, bits[i], 2)) return true;
  return false;
}

struct Loading : effects_test::Fixture {
  void SetUp() override {
    effects_test::Fixture::SetUp();
    if (HasFatalFailure()) return;
    loaders->images["root/loading/background"] =
        board_test::make_picture(W, H, background_colour, board_test::flat_pixel);
    boost::shared_ptr<Pax::MemoryImage> strip(new Pax::MemoryImage);
    strip->Create(80, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 80; ++x) strip->GetBits()[y * 80 + x] = strip_colours[x / 20];
    strip->mNumCols = 4;
    strip->OnBitsChanged();
    loaders->images["root/loading/progress"] = strip;
    loaders->fonts["root/loading/font"] = font;
    write_file(folder + "/en.xml", "<root><loading text=\"Loading\"/></root>");
    make_skin("<root><loading><progress position=\"300,520\"/><text position=\"400,470\"/></loading></root>");
    session.reset(new corva::lumbrel::GameSession(*app));
    corva::lumbrel::set_main_menu_opener([this](corva::lumbrel::GameSession& s) {
      opened.push_back(&s);
      system().push_screen(menu);
    });
  }
  void TearDown() override {
    corva::lumbrel::set_main_menu_opener(corva::lumbrel::MainMenuOpener());
    corva::lumbrel::release_loading_screen_holder();
    if (app && app->screen_system()) app->screen_system()->clear();
    session.reset();
    menu.reset();
    effects_test::Fixture::TearDown();
  }

  boost::weak_ptr<corva::fw::LoadingScreen> top_loading() {
    return boost::dynamic_pointer_cast<corva::fw::LoadingScreen>(system().top_screen());
  }

  std::unique_ptr<corva::lumbrel::GameSession> session;
  boost::shared_ptr<ColourScreen> menu = boost::make_shared<ColourScreen>(0xFF102030u, W, H);
  std::vector<corva::lumbrel::GameSession*> opened;
};

}  // namespace

// At 10 ms steps the fade gains 0.05 on every frame that follows a drawn one:
// the k-th drawn frame shows the background at alpha 0.05 * (k - 1) * 255 +
// 0.5 over black, and the 21st, after 20 drawn frames, the background
// itself. Frames that were not drawn do not count.
TEST_F(Loading, FadesInOverTwentyDrawnFrames) {
  app->set_step(0.01f);
  corva::lumbrel::push_loading_screen(session.get());
  int frames = 0, draws = 0;
  while (draws < 21 && frames < 100) {
    const bool draw = frames % 3 != 2;
    frame(draw);
    ++frames;
    if (!draw) continue;
    ++draws;
    SCOPED_TRACE(draws);
    if (draws < 21) {
      const int alpha = int(0.05 * (draws - 1) * 255 + 0.5);
      EXPECT_TRUE(effects_test::near_rgb(effects_test::mix(0xFF000000u, background_colour, alpha), pixel(5, 5), 2))
          << std::hex << pixel(5, 5) << std::dec << " alpha " << alpha;
    } else {
      // Drawn whole; the blit onto the canvas may take a step off a channel.
      EXPECT_TRUE(effects_test::near_rgb(background_colour, pixel(5, 5), 1)) << std::hex << pixel(5, 5);
    }
  }
  EXPECT_EQ(draws, 21);
  EXPECT_EQ(manifest.started, std::vector<std::string>{"Common"});
  EXPECT_EQ(loaders->groups, std::vector<std::string>{"Loading"});
  EXPECT_TRUE(opened.empty());
}

// The strip's frame is the loaded share of its one-second play: the first
// before anything is loaded, the last when everything is. The frame after
// the last item calls the opener once, pops the loading screen, which lets
// its holder go, and shows the menu.
TEST_F(Loading, LastItemOfCommonLeadsToTheMainMenu) {
  manifest.total = 4;
  manifest.allowed = 0;
  corva::lumbrel::push_loading_screen(session.get());
  for (int i = 0; i < 25; ++i) frame();
  ASSERT_TRUE(effects_test::near_rgb(background_colour, pixel(5, 5), 1));
  boost::weak_ptr<corva::fw::LoadingScreen> loading = top_loading();
  ASSERT_FALSE(loading.expired());
  EXPECT_TRUE(shows(canvas, strip_colours[0]));
  EXPECT_FALSE(shows(canvas, strip_colours[3]));

  manifest.allowed = 3;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(manifest.loaded, 3);
  EXPECT_TRUE(opened.empty());

  manifest.allowed = 4;
  frame();
  EXPECT_EQ(manifest.loaded, 4);
  EXPECT_TRUE(shows(canvas, strip_colours[3]));
  EXPECT_FALSE(shows(canvas, strip_colours[0]));
  EXPECT_TRUE(opened.empty());

  // The screen system applies the queued pop and push in the same step.
  frame();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], session.get());
  EXPECT_EQ(system().top_screen(), menu);
  EXPECT_EQ(system().stack().size(), 1u);
  EXPECT_TRUE(loading.expired());
  frame();
  EXPECT_EQ(opened.size(), 1u);
}

// The screen's own group, its background, its strip and its font must all
// be there: each missing one throws from the construction, and nothing is
// pushed.
TEST_F(Loading, MissingPartsOfItsOwnThrowFromTheConstruction) {
  struct Case {
    const char* missing;
    bool image, font, group;
  } cases[] = {
      {"root/loading/background", true, false, false},
      {"root/loading/progress", true, false, false},
      {"root/loading/font", false, true, false},
      {"Loading", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    auto images = loaders->images;
    auto fonts = loaders->fonts;
    if (c.image) loaders->images.erase(c.missing);
    if (c.font) loaders->fonts.erase(c.missing);
    if (c.group) loaders->failing.insert(c.missing);
    try {
      corva::lumbrel::push_loading_screen(session.get());
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.missing), std::string::npos) << e.what();
    }
    EXPECT_TRUE(system().no_pending_commands());
    loaders->images = images;
    loaders->fonts = fonts;
    loaders->failing.clear();
  }
}

// Without logos to show, the logo screen ends at once: it is popped and the
// loading screen takes its place and starts loading "Common".
TEST_F(Loading, LogosGiveWayToTheLoadingScreen) {
  corva::lumbrel::show_loading_screen(*session);
  for (int i = 0; i < 5 && top_loading().expired(); ++i) frame();
  ASSERT_FALSE(top_loading().expired());
  EXPECT_EQ(system().stack().size(), 1u);
  frame();
  EXPECT_EQ(manifest.started, std::vector<std::string>{"Common"});
  corva::lumbrel::release_logo_screen_holder();
}

}  // namespace loading_test_cases
