// The small game controls: the picture with a text, the game's scroll bar
// under its list box, the pulsing press-any-key text and the puzzle sample
// that flies onto the board.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/controls/ListBoxControl.h"
#include "game/controls/PressAnyKeyToContinueControl.h"
#include "game/controls/PuzzleSampleControl.h"
#include "game/controls/ScrollBarControl.h"
#include "tests/corva/fw/gui/screens/GuiTestSupport.h"
#include "tests/game/controls/ControlsFixture.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using controls_test::Box;
using controls_test::find_colour;

namespace {

struct SmallControls : controls_test::Controls {};

// The shorter of picture and text is centred on the taller; the text starts
// the gap after the scaled picture.
TEST_F(SmallControls, ImageWithTextCentresTheShorterPart) {
  const int th = font->GetHeight();  // one line of text
  ASSERT_LT(8, th);
  struct Case {
    const char* name;
    int w, h;
    float scale;
    int gap;
    bool keep_reference;
    int sw, sh;  // the scaled picture
  } cases[] = {
      {"taller picture", 20, 40, 1.0f, 5, false, 20, 40},
      {"lower picture", 20, 6, 1.0f, 5, true, 20, 6},
      {"as high as the text", 12, th, 1.0f, 0, false, 12, th},
      {"scaled up to be taller", 10, 10, 2.5f, 3, true, 25, 25},
      {"scaled down to be lower", 30, 15, 0.5f, 4, false, 15, 8},  // 7.5 + 0.5 is 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::shared_ptr<Pax::MemoryImage> image =
        board_test::make_picture(c.w, c.h, 0xFFFF0000u, board_test::flat_pixel);
    boost::shared_ptr<corva::fw::TextSpot> text(new corva::fw::TextSpot);
    text->set_font(font);
    text->set_dimensions(Dimensions2<int>(300, 100));
    text->set_text(L"Cut");
    std::unique_ptr<ImageWithTextControl> control(
        c.keep_reference ? new ImageWithTextControl(image, c.scale, text, c.gap)
                         : new ImageWithTextControl(image.get(), c.scale, text, c.gap));
    // The text was laid out to its one line.
    ASSERT_EQ(Dimensions2<int>(3 * 8, th), text->dimensions());
    const int tw = 3 * 8;
    const bool picture_taller = c.sh > th;
    EXPECT_EQ(Point2<int>(0, picture_taller ? 0 : (th - c.sh) / 2),
              Point2<int>(control->image_spot().rect().left, control->image_spot().rect().top));
    EXPECT_EQ(Dimensions2<int>(c.w, c.h), control->image_spot().dimensions());
    EXPECT_EQ(c.scale, control->image_spot().scale());
    EXPECT_EQ(Point2<int>(c.sw + c.gap, picture_taller ? (c.sh - th) / 2 : 0),
              Point2<int>(text->rect().left, text->rect().top));
    EXPECT_EQ(Dimensions2<int>(c.sw + c.gap + tw, std::max(c.sh, th)), control->dimensions());
  }
}

// A list 200 x 100 with lines of 10 (a page of 9) and a bar 16 x 100: the
// game's bar takes 30 for the up button and 22 below, a track of 48.
struct ScrollBars : controls_test::Controls {
  void SetUp() override {
    controls_test::Controls::SetUp();
    for (const char* list : {"root/list/font", "root/thumb_list/font"})
      loaders->fonts[list] = boost::make_shared<widget_test::BoxFont>(8, 8, 10);
  }
  void TearDown() override {
    box.reset();
    controls_test::Controls::TearDown();
  }
  ListBoxControl& make(const std::string& path, int lines) {
    box.reset(new ListBoxControl(&screen.wm, path));
    for (int i = 0; i < lines; ++i) box->add_line(L"line " + std::to_wstring(i));
    return *box;
  }
  widget_test::ManagerFixture screen;
  std::unique_ptr<ListBoxControl> box;
};

TEST_F(ScrollBars, ThumbLiesOverTheGamesTrack) {
  // Thumbs: 20 from the skin, or the framework's 48 x 9 / 20 + 0.5 = 22.
  // Position 30 + (48 - thumb) x value / (20 - 9) + 0.5, truncated.
  struct Case {
    const char* path;
    double value;
    int thumb, position;
  } cases[] = {
      {"root/thumb_list", 0, 20, 30},  {"root/thumb_list", 5, 20, 43},
      {"root/thumb_list", 11, 20, 58}, {"root/list", 0, 22, 30},
      {"root/list", 5, 22, 42},        {"root/list", 11, 22, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " value " + std::to_string(c.value));
    ListBoxControl& list = make(c.path, 20);
    ScrollBarControl* bar = dynamic_cast<ScrollBarControl*>(list.scroll_bar());
    ASSERT_TRUE(bar) << "the list box makes the game's bar";
    ASSERT_EQ(9.0, bar->mPageSize);
    ASSERT_EQ(20.0, bar->mMaxValue);
    EXPECT_EQ(30, bar->up_button()->mHeight);
    EXPECT_EQ(100 - 30 - 22, bar->GetTrackSize());
    EXPECT_EQ(c.thumb, bar->GetThumbSize());
    bar->SetValue(c.value);
    EXPECT_EQ(c.value, bar->mValue);
    EXPECT_EQ(c.position, bar->GetThumbPosition());
  }
}

// Nothing to scroll: the thumb rests under the up button, also when the
// maximum equals the page (no division by the empty room).
TEST_F(ScrollBars, ThumbRestsUnderTheUpButtonWhenNothingScrolls) {
  ListBoxControl& list = make("root/list", 3);
  EXPECT_EQ(nullptr, list.scroll_bar()) << "the lines fit";
  for (double maximum : {9.0, 4.0, 0.0}) {
    SCOPED_TRACE(maximum);
    ScrollBarControl bar("root/list/scrollbar");
    bar.set_list(&list);
    bar.SetMaxValue(maximum);
    bar.SetPageSize(9);
    EXPECT_EQ(30, bar.GetThumbPosition());
    bar.set_list(nullptr);
  }
}

// Steps of 0.25 s: each channel is start + ((end - start) x phase + 0.5)
// truncated toward zero, from white toward black in one second (the
// truncation leaves 1 at the far end) and back in the next.
TEST_F(SmallControls, PressAnyKeyPulsesFromWhiteTowardBlackInASecond) {
  corva::fw::Control parent;
  parent.set_dimensions(Dimensions2<int>(800, 600));
  PressAnyKeyToContinueControl control(&parent);
  EXPECT_EQ(Point2<int>(0, 0), control.position());
  EXPECT_EQ(Dimensions2<int>(800, 600), control.dimensions());
  EXPECT_EQ(L"Press any key", control.text().text());
  struct Step {
    float phase, dp;
    int channel;
  } steps[] = {
      {0.25f, 1, 192}, {0.5f, 1, 128}, {0.75f, 1, 65}, {1.0f, -1, 1},
      {0.75f, -1, 65}, {0.5f, -1, 128}, {0.25f, -1, 192}, {0.0f, 1, 255}, {0.25f, 1, 192},
  };
  for (const Step& s : steps) {
    control.update(0.25f);
    SCOPED_TRACE(s.phase);
    EXPECT_EQ(s.phase, control.phase());
    EXPECT_EQ(s.dp, control.dp());
    EXPECT_EQ(Pax::Color(s.channel, s.channel, s.channel, 255), control.text().color());
  }
  EXPECT_FALSE(control.is_pressed());
}

// The colours and the speed are properties of the text's path.
TEST_F(SmallControls, PressAnyKeyTakesItsColoursAndSpeedFromTheProperties) {
  const std::string path = "root/game/press_any_key_to_continue";
  add(lang(), path, "start_color", "0,0,0,0");
  add(lang(), path, "end_color", "200,100,50,255");
  add(lang(), path, "dp", "2");
  corva::fw::Control parent;
  PressAnyKeyToContinueControl control(&parent);
  control.update(0.25f);  // phase 0.5
  EXPECT_EQ(0.5f, control.phase());
  EXPECT_EQ(Pax::Color(100, 50, 25, 128), control.text().color());
}

TEST_F(SmallControls, PressAnyKeyFontFromAKnownIdOnly) {
  const std::string path = "root/game/press_any_key_to_continue";
  corva::fw::Control parent;
  PressAnyKeyToContinueControl control(&parent);
  EXPECT_FALSE(control.text().font());
  auto dimensions = [&] { return lang()->properties(path)->property("dimensions")->value(); };
  EXPECT_EQ(Dimensions2<int>(800, 600), control.text().dimensions());
  const std::string before = dimensions();

  control.set_font("root/fonts/none");
  EXPECT_FALSE(control.text().font());
  EXPECT_EQ(Dimensions2<int>(800, 600), control.text().dimensions());
  EXPECT_EQ(before, dimensions());

  // A known font lays the centred line out; the holder takes its size.
  control.set_font(controls_test::font_id);
  EXPECT_EQ(font, control.text().font());
  const Dimensions2<int> laid_out = control.text().dimensions();
  EXPECT_EQ(font->GetHeight(), laid_out.height);
  EXPECT_LT(laid_out.width, 800);
  EXPECT_EQ(corva::fw::to_string(laid_out), dimensions());

  control.set_font("root/fonts/none");
  EXPECT_EQ(font, control.text().font());
  EXPECT_EQ(laid_out, control.text().dimensions());
}

// The first key or left press counts, whichever control handled it first;
// the control never reports it handled.
TEST_F(SmallControls, PressAnyKeyTakesTheFirstKeyOrLeftPressWhoeverHandledIt) {
  struct Case {
    const char* name;
    std::function<void(corva::fw::PaxInputProcessor&)> input;
    bool pressed;
  } cases[] = {
      {"a key", [](corva::fw::PaxInputProcessor& p) { p.KeyDown(32); }, true},
      {"a left press", [](corva::fw::PaxInputProcessor& p) { p.MouseDown(10, 10, 1); }, true},
      {"a right press", [](corva::fw::PaxInputProcessor& p) { p.MouseDown(10, 10, -1); }, false},
      {"a key release", [](corva::fw::PaxInputProcessor& p) { p.KeyUp(32); }, false},
      {"a move", [](corva::fw::PaxInputProcessor& p) { p.MouseMove(10, 10); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::SystemFixture system;
    gui_test::Trace trace;
    corva::fw::Control parent;
    parent.set_dimensions(Dimensions2<int>(800, 600));
    PressAnyKeyToContinueControl control(&parent);
    // Added later, so asked first: it handles everything.
    gui_test::RecordingControl taker(&parent, "taker", trace);
    taker.set_dimensions(Dimensions2<int>(800, 600));
    taker.handles = true;
    corva::fw::Control* receiver = nullptr;
    taker.on_event = [&](const corva::fw::events::Event& e) { receiver = e.receiver(); };
    system.manager.AddWidget(parent.widget());
    c.input(system.processor());
    EXPECT_EQ(c.pressed, control.is_pressed());
    EXPECT_EQ(nullptr, receiver) << "the taker was asked first";
    system.manager.RemoveWidget(parent.widget());
  }
}

// A 3 x 2 sample shown at (500, 20) in 20 x 15, half the cell size: the
// flowers 1, 3 and 5; 9, 10 and 0 are empty places.
struct PuzzleSample : controls_test::Controls {
  void SetUp() override {
    controls_test::Controls::SetUp();
    add(lang(), "root/puzzle_sample_control", "position", "500,20");
    add(lang(), "root/puzzle_sample_control", "dimensions", "20,15");
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(40, 30),
                            Dimensions2<int>(720, 540)));
    picture.Create(800, 600);
  }
  void TearDown() override {
    skin.reset();
    controls_test::Controls::TearDown();
  }
  void draw(corva::fw::Control& c) {
    picture.Clear();
    Pax::Graphics g(&picture);
    c.draw_at(&g, c.position().x, c.position().y);
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * 800 + x]; }
  // Where a cell's sample lies in the window.
  Point2<int> sample_place(int x, int y) {
    const Vector2<int> p = skin->cell_position(x, y);
    return Point2<int>(500 + (p.x + 1) / 2, 20 + (p.y + 1) / 2);  // half, rounded half up
  }
  Point2<int> board_place(int x, int y) {
    const Vector2<int> p = skin->cell_position(x, y);
    return Point2<int>(40 + p.x, 30 + p.y);
  }
  // Every place of the sample shows its flower, or nothing.
  void expect_sample_shown();
  const std::vector<int> sample{1, 9, 3, 10, 0, 5};
  std::unique_ptr<CellSkin> skin;
  Pax::MemoryImage picture;
};

struct SampleCell {
  int x, y, value;
};
const SampleCell sample_cells[] = {{0, 0, 1}, {1, 0, 9}, {2, 0, 3}, {0, 1, 10}, {1, 1, 0}, {2, 1, 5}};

bool is_flower(int value) { return value >= 1 && value <= 8; }

void PuzzleSample::expect_sample_shown() {
  for (const SampleCell& c : sample_cells) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const Point2<int> p = sample_place(c.x, c.y);
    // The middle of the half-size picture (20 x 15) is the flower's own colour.
    const uint32_t want = is_flower(c.value) ? board_test::cell_colour(c.value - 1, 0) : 0u;
    EXPECT_TRUE(controls_test::near(want, at(p.x + 10, p.y + 7), 2))
        << std::hex << want << " " << at(p.x + 10, p.y + 7);
  }
}

TEST_F(PuzzleSample, ShowsOnlyTheFlowersOfTheSample) {
  PuzzleSampleControl control("root/puzzle_sample_control", 3, 2, sample, skin.get());
  EXPECT_EQ(0.5f, control.scale_x());
  EXPECT_EQ(0.5f, control.scale_y());
  draw(control);
  expect_sample_shown();
}

// The widget tree's draw pass clips a control to its rectangle; the sample
// reaches far past its control, which is one place large, and shows whole.
TEST_F(PuzzleSample, ShowsWholeThroughTheWidgetTree) {
  PuzzleSampleControl control("root/puzzle_sample_control", 3, 2, sample, skin.get());
  picture.Clear();
  Pax::Graphics g(&picture);
  g.Translate(500, 20);
  Pax::ModalFlags flags;
  flags.mOverFlags = flags.mUnderFlags = Pax::WidgetFlags::DEFAULT;
  control.widget()->DrawAll(&flags, &g);
  expect_sample_shown();
}

TEST_F(PuzzleSample, PiecesFlyToTheirBoardPlacesInOneSecond) {
  PuzzleSampleControl control("root/puzzle_sample_control", 3, 2, sample, skin.get());
  EXPECT_FALSE(control.update(0.5f)) << "no flight yet";
  control.start_fly();
  EXPECT_TRUE(control.is_flying());
  EXPECT_EQ(Point2<int>(0, 0), control.position());
  EXPECT_EQ(Dimensions2<int>(800, 600), control.dimensions());
  ASSERT_EQ(3u, control.pieces().size());
  auto piece = control.pieces().begin();
  for (const SampleCell& c : sample_cells) {
    if (!is_flower(c.value)) continue;
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(sample_place(c.x, c.y), Point2<int>(piece->from_x, piece->from_y));
    EXPECT_EQ(board_place(c.x, c.y), Point2<int>(piece->to_x, piece->to_y));
    EXPECT_EQ(skin->image(c.value - 1, state_normal), piece->image);
    ++piece;
  }
  // Before the first step the sample still shows where it was.
  draw(control);
  const Point2<int> first = sample_place(0, 0);
  EXPECT_TRUE(controls_test::near(board_test::cell_colour(0, 0), at(first.x + 10, first.y + 7), 2));

  EXPECT_TRUE(control.update(0.5f));
  EXPECT_EQ(0.5f, control.progress());
  EXPECT_FALSE(control.update(0.5f));
  EXPECT_EQ(1.0f, control.progress());
  EXPECT_FALSE(control.is_flying());
  EXPECT_FALSE(control.update(0.5f));

  // Full size on the board: the opaque rows 2 to 28 of each 40 x 30 picture.
  draw(control);
  for (const SampleCell& c : sample_cells) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const Point2<int> p = board_place(c.x, c.y);
    if (!is_flower(c.value)) {
      EXPECT_EQ(0u, at(p.x + 20, p.y + 15));
      continue;
    }
    const Box b = find_colour(picture.GetBits(), 800, p.x - 10, p.y - 10, p.x + 50, p.y + 40,
                              board_test::cell_colour(c.value - 1, 0), 2);
    EXPECT_EQ(p.x, b.left);
    EXPECT_EQ(p.y + 2, b.top);
    EXPECT_EQ(p.x + 39, b.right);
    EXPECT_EQ(p.y + 28, b.bottom);
  }
}

}  // namespace
