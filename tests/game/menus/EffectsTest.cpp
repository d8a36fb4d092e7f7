// The push effects of the game's screens: a popup's arrival runs on the
// application's step and ends after 0.3 s of it, drawn or not; it starts
// outside its centred place on the chosen side and darkens the screen as it
// comes; the cross-fade of a full screen moves on every step, drawn or not,
// from a picture of the screen it covers; the zoom into the map shows the
// rectangles of the map the formulas give and fades the level in after
// three quarters of its zoom.

#include "tests/game/menus/EffectsFixture.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "game/screens/PushEffects.h"

namespace effects_test_cases {

using corva::lumbrel::AdventureStartLevelPushScreenEffect;
using corva::lumbrel::ArriveOutsidePushScreenEffect;
using corva::lumbrel::NonModalFaderPushScreenEffect;
using corva::math::Point2;
using effects_test::ColourScreen;
using effects_test::Fixture;
using effects_test::H;
using effects_test::W;

namespace {

const char* const arrive_sound = "data/sounds/screen/modal_screen_arrive";

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
};

// The box of the pixels of about that colour (the software blits may take a
// step off a channel).
Box find(Pax::MemoryImage& image, uint32_t colour) {
  Box b;
  const uint32_t* bits = image.GetBits();
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (effects_test::near_rgb(colour, bits[y * image.GetWidth() + x], 2)) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// Records the scaled and plain blits drawn onto it.
class SpyImage : public Pax::MemoryImage {
 public:
  struct Scaled {
    Pax::Rect dest, src;
  };
  void BltScaled(Pax::Image* source, const Pax::Rect& dest, const Pax::Rect& src, const Pax::Rect& clip,
                 const Pax::Color& color, int mode, bool fast) override {
    scaled.push_back({dest, src});
    MemoryImage::BltScaled(source, dest, src, clip, color, mode, fast);
  }
  void Blt(Pax::Image* source, int x, int y, const Pax::Rect& src, const Pax::Color& color, int mode) override {
    blit_alphas.push_back(color.mAlpha);
    MemoryImage::Blt(source, x, y, src, color, mode);
  }
  std::vector<Scaled> scaled;
  std::vector<int> blit_alphas;
};

std::string text(const Pax::Rect& r) {
  return std::to_string(r.mX) + "," + std::to_string(r.mY) + " " + std::to_string(r.mWidth) + "x" +
         std::to_string(r.mHeight);
}

}  // namespace

// The arrival's 0.3 s are counted in application steps ("app/@dt"), on
// frames that are never drawn: 0.125 s steps end it in the 3rd frame
// (0.375 >= 0.3), 0.01 s steps in the 31st (30 float steps sum to just below
// 0.3). The arrival sound plays once.
TEST_F(Fixture, ArrivalEndsAfterItsDurationOfApplicationSteps) {
  auto base = boost::make_shared<ColourScreen>(0xFF204060u, W, H);
  system().push_screen(base);
  frame(false);
  struct Case {
    float dt;
    int frames;
  } cases[] = {{0.125f, 3}, {0.01f, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    app->set_step(c.dt);
    sounds.clear();
    auto popup = boost::make_shared<ColourScreen>(0xFFC08040u, 200, 100, [this](corva::fw::BasicScreen* s) {
      return new ArriveOutsidePushScreenEffect(s, *app, 0);
    });
    system().push_popup(popup);
    int frames = 0;
    do {
      frame(false);
      ++frames;
    } while (popup->effect_attached() && frames < 100);
    EXPECT_EQ(frames, c.frames);
    EXPECT_TRUE(popup->control()->is_visible());
    EXPECT_EQ(sounds, std::vector<std::string>{arrive_sound});
    system().pop_current_screen();
    frame(false);
  }
}

// A 200 x 100 popup ends centred at (300, 250). Before the first step it
// lies at its start: left of the screen, at x = its width, above the screen
// or at y = its height; direction 5 does not move. After one 0.125 s step
// (t = 0.125 / 0.3) it is at (1 - t) * start + t * end, truncated, and the
// screen is under black of alpha t * 0.5 * 255 + 0.5, truncated (53).
TEST_F(Fixture, ArrivalStartsOnItsSideAndDarkensTheScreen) {
  const uint32_t grey = 0xFF808080u, colour = 0xFFC08040u;
  const int pad = 300;
  struct Case {
    int direction;
    Point2<int> start;
  } cases[] = {{0, {-200, 250}}, {1, {200, 250}}, {2, {300, -100}}, {3, {300, 100}}, {5, {300, 250}}};
  const Point2<int> end(300, 250);
  app->set_step(0.125f);
  Pax::MemoryImage big;
  big.Create(W + 2 * pad, H + 2 * pad);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    sounds.clear();
    ColourScreen popup(colour, 200, 100);
    popup.set_popup(true);
    ArriveOutsidePushScreenEffect effect(&popup, *app, c.direction);
    effect.on_start();
    EXPECT_TRUE(popup.control()->is_modal());
    EXPECT_EQ(sounds, std::vector<std::string>{arrive_sound});
    for (int step = 0; step < 2; ++step) {
      SCOPED_TRACE(step);
      if (step == 1) {
        ASSERT_TRUE(effect.in_progress());
      }
      const double t = step * 0.125 / 0.3;
      const Point2<int> want(int((1 - t) * c.start.x + t * end.x), int((1 - t) * c.start.y + t * end.y));
      const int alpha = int(t * 0.5 * 255 + 0.5);
      std::fill(big.GetBits(), big.GetBits() + big.GetWidth() * big.GetHeight(), grey);
      big.OnBitsChanged();
      Pax::Graphics g(&big);
      g.Translate(pad, pad);
      effect.on_draw(&g);
      const Box b = find(big, colour);
      ASSERT_FALSE(b.empty());
      EXPECT_EQ(b.left - pad, want.x);
      EXPECT_EQ(b.top - pad, want.y);
      EXPECT_EQ(b.right - b.left + 1, 200);
      EXPECT_EQ(b.bottom - b.top + 1, 100);
      // A corner of the screen the popup does not cover, and a pixel outside
      // the screen, which the darkening leaves alone.
      const int cx = want.x > 400 ? pad + 5 : pad + W - 5;
      const uint32_t dark = big.GetBits()[(pad + H - 5) * big.GetWidth() + cx];
      EXPECT_TRUE(effects_test::near_rgb(effects_test::mix(grey, 0xFF000000u, alpha), dark, 2))
          << std::hex << dark << std::dec << " alpha " << alpha;
      EXPECT_EQ(big.GetBits()[5 * big.GetWidth() + 5], grey);
    }
  }
}

// Direction 4 takes its side from the game's generator: the first number
// after a seed, modulo 4, worked out here with the generator's own step.
TEST_F(Fixture, ArrivalFromARandomSideUsesTheGameGenerator) {
  const Point2<int> starts[4] = {{-200, 250}, {200, 250}, {300, -100}, {300, 100}};
  const uint32_t colour = 0xFFC08040u;
  std::set<int> seen;
  Pax::MemoryImage big;
  big.Create(W + 600, H + 600);
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const uint32_t x = seed * 214013u + 2531011u;
    const int side = int((x >> 16) & 0x7FFF) % 4;
    seen.insert(side);
    ColourScreen popup(colour, 200, 100);
    ArriveOutsidePushScreenEffect effect(&popup, *app, 4);
    corva::srand(seed);
    effect.on_start();
    big.Clear();
    Pax::Graphics g(&big);
    g.Translate(300, 300);
    effect.on_draw(&g);
    const Box b = find(big, colour);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.left - 300, starts[side].x);
    EXPECT_EQ(b.top - 300, starts[side].y);
  }
  EXPECT_EQ(seen.size(), 4u);
}

// A 1 s cross-fade at 0.25 s frames moves on every frame, drawn or not
// (which frames are drawn depends on the machine), the frame it starts in
// included: the 4th frame brings it to 1 and the 5th ends it, whichever
// frames were drawn. The k-th frame, drawn, shows the new screen at alpha
// 0.25 * k * 255 + 0.5, truncated, over a picture of the screen it covers.
TEST_F(Fixture, CrossFadeMovesOnEveryFrameDrawnOrNot) {
  const uint32_t old_colour = 0xFF2040C0u, new_colour = 0xFFE0A020u;
  app->set_step(0.25f);
  auto base = boost::make_shared<ColourScreen>(old_colour, W, H);
  system().push_screen(base);
  frame();
  frame();
  ASSERT_EQ(pixel(400, 300), old_colour);
  auto next = boost::make_shared<ColourScreen>(new_colour, W, H, [this](corva::fw::BasicScreen* s) {
    return new NonModalFaderPushScreenEffect(s, *app, 1.0f);
  });
  system().push_screen(next);
  const bool drawn[] = {true, false, true, false, false, true, false};
  int frames = 0, draws = 0;
  do {
    const bool draw = frames < int(sizeof drawn) && drawn[frames];
    frame(draw);
    ++frames;
    if (draw && next->effect_attached()) {
      ++draws;
      SCOPED_TRACE(frames);
      const int alpha = int(std::min(1.0, 0.25 * frames) * 255 + 0.5);
      EXPECT_TRUE(effects_test::near_rgb(effects_test::mix(old_colour, new_colour, alpha), pixel(400, 300), 3))
          << std::hex << pixel(400, 300) << std::dec << " alpha " << alpha;
    }
  } while (next->effect_attached() && frames < 40);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(frames, 5);
  EXPECT_TRUE(next->control()->is_visible());
  frame();
  EXPECT_TRUE(effects_test::near_rgb(new_colour, pixel(400, 300), 1));
}

// The zoom draws the map's rectangle over the whole screen. At the start it
// is the screen-sized view at the view origin (+ 0.5, truncated); at full
// zoom, with the scale 2.5, the 800 / 2.5 x 600 / 2.5 = 320 x 240 window
// centred on the target, the screen centre included (not the view's). A
// target near the map's edge keeps the window inside the map.
TEST_F(Fixture, ZoomShowsTheMapRectanglesOfItsFormulas) {
  boost::shared_ptr<Pax::MemoryImage> map(new Pax::MemoryImage);
  map->Create(1600, 1200);
  map->Clear();
  ColourScreen level(0xFF30C030u, W, H);
  struct Case {
    const char* name;
    Point2<int> target;
    Point2<float> view;
    Pax::Rect start, full;
  } cases[] = {
      {"screen centre, view at the origin", {400, 300}, {0, 0}, {0, 0, 800, 600}, {240, 180, 320, 240}},
      {"screen centre, view elsewhere", {400, 300}, {300, 200}, {300, 200, 800, 600}, {240, 180, 320, 240}},
      {"a location", {900, 700}, {500.4f, 350.6f}, {500, 351, 800, 600}, {740, 580, 320, 240}},
      {"a location by the corner", {1550, 1150}, {800, 600}, {800, 600, 800, 600}, {1280, 960, 320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdventureStartLevelPushScreenEffect effect(&level, *app);
    EXPECT_FALSE(effect.map_image());
    effect.set_map_image(map);
    EXPECT_EQ(effect.map_image(), map);
    effect.set_scale(2.5f);
    effect.set_target(c.target);
    effect.set_view_origin(c.view);
    effect.on_start();
    SpyImage spy;
    spy.Create(W, H);
    Pax::Graphics g(&spy);
    effect.on_draw(&g);
    ASSERT_EQ(spy.scaled.size(), 1u);
    EXPECT_EQ(text(spy.scaled[0].dest), text(Pax::Rect(0, 0, W, H)));
    EXPECT_EQ(text(spy.scaled[0].src), text(c.start));
    EXPECT_TRUE(spy.blit_alphas.empty());
    // 0.75 s is the whole zoom and, from its last quarter on, the whole fade.
    effect.on_calculate(0.75f);
    effect.on_draw(&g);
    ASSERT_EQ(spy.scaled.size(), 2u);
    EXPECT_EQ(text(spy.scaled[1].src), text(c.full));
    EXPECT_EQ(spy.blit_alphas, std::vector<int>{255});
    EXPECT_FALSE(effect.in_progress());
  }
}

// Zoom speed 4/3 a second: 0.25 s frames give zoom 1/3 (magnification 1.5:
// 800 / 1.5 + 0.5 -> 533, 600 / 1.5 + 0.5 -> 400), 2/3 (2: 400 x 300) and 1
// (2.5: 320 x 240). Every step moves it, drawn or not. The level fades in
// from the step that reaches zoom 0.75, at the same speed: alphas 85, 170,
// 255, and the effect ends.
TEST_F(Fixture, ZoomMovesOnEveryStepAndFadesInAtItsEnd) {
  boost::shared_ptr<Pax::MemoryImage> map(new Pax::MemoryImage);
  map->Create(1600, 1200);
  map->Clear();
  ColourScreen level(0xFF30C030u, W, H);
  AdventureStartLevelPushScreenEffect effect(&level, *app);
  effect.set_map_image(map);
  effect.set_scale(2.5f);
  effect.set_target(Point2<int>(800, 600));
  effect.set_view_origin(Point2<float>(400, 300));
  effect.on_start();
  SpyImage spy;
  spy.Create(W, H);
  Pax::Graphics g(&spy);
  auto draw = [&] {
    spy.scaled.clear();
    spy.blit_alphas.clear();
    effect.on_draw(&g);
    ASSERT_EQ(spy.scaled.size(), 1u);
  };
  draw();
  effect.on_calculate(0.25f);
  draw();
  EXPECT_EQ(text(spy.scaled[0].src), text(Pax::Rect(spy.scaled[0].src.mX, spy.scaled[0].src.mY, 533, 400)));
  EXPECT_TRUE(spy.blit_alphas.empty());
  effect.on_calculate(0.25f);  // not drawn: moves all the same
  effect.on_calculate(0.25f);
  draw();
  EXPECT_EQ(text(spy.scaled[0].src), text(Pax::Rect(640, 480, 320, 240)));
  EXPECT_EQ(spy.blit_alphas, std::vector<int>{85});
  EXPECT_TRUE(effect.in_progress());
  // Again from the start, every step drawn.
  effect.on_start();
  draw();
  effect.on_calculate(0.25f);
  effect.on_calculate(0.25f);
  draw();
  EXPECT_EQ(text(spy.scaled[0].src), text(Pax::Rect(spy.scaled[0].src.mX, spy.scaled[0].src.mY, 400, 300)));
  EXPECT_TRUE(spy.blit_alphas.empty());
  EXPECT_TRUE(effect.in_progress());
  struct Fade {
    int alpha;
    bool in_progress;
  } fades[] = {{85, true}, {170, true}, {255, false}};
  for (const Fade& f : fades) {
    SCOPED_TRACE(f.alpha);
    effect.on_calculate(0.25f);
    draw();
    EXPECT_EQ(text(spy.scaled[0].src), text(Pax::Rect(640, 480, 320, 240)));
    EXPECT_EQ(spy.blit_alphas, std::vector<int>{f.alpha});
    EXPECT_EQ(effect.in_progress(), f.in_progress);
  }
}

}  // namespace effects_test_cases
