// The high-score popup: which line a result highlights, the extra line of a
// result that did not stay in its table, right-aligned points, the
// in-progress badges made before the first draw, and the three ways out.
// Last, the popup over the main menu in two 800 x 600 pictures, each part
// first checked against colours worked out here, then the whole against the
// checked-in picture.
//
// After a deliberate change of a picture: run the test, look at the copy in
// the test's run folder and, when it is right, copy it over the checked-in
// one (or run with CORVA_WRITE_GOLDEN=1, which writes it in place and fails
// once).

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <string>
#include <vector>

#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/ScreenImage.h"
#include "corva/fw/gui/Tooltip.h"
#include "game/screens/HighScoresScreen.h"
#include "game/state/HighScores.h"
#include "tests/game/menus/MenuScreensFixture.h"
#include "tests/support/GoldenPicture.h"

namespace high_scores_screen_test_cases {

using namespace menus_test;
using corva::lumbrel::HighScoreEntry;
using corva::lumbrel::HighScoresScreen;
using corva::lumbrel::high_score_table;

namespace {

struct Scores : MenuScreens {
  void SetUp() override {
    MenuScreens::SetUp();
    // Fresh tables of a fresh user-data folder start empty (no defaults file).
    for (const char* mode : {"adventure", "survival"}) ASSERT_EQ(high_score_table(mode).size(), 0) << mode;
  }
  static void fill(const char* mode, const std::vector<HighScoreEntry>& entries) {
    for (const HighScoreEntry& e : entries) high_score_table(mode).insert(e);
    ASSERT_EQ(high_score_table(mode).size(), int(entries.size()));
  }
  // The picture of a popup, 600 x 400 (its background is loaded when its
  // control is activated).
  static std::vector<uint32_t> picture_of(HighScoresScreen& screen) {
    if (!screen.control()->is_activated()) screen.control()->activate();
    const boost::shared_ptr<Pax::MemoryImage> image = corva::fw::create_screen_image(&screen);
    EXPECT_EQ(image->GetWidth(), scores_w);
    EXPECT_EQ(image->GetHeight(), scores_h);
    return std::vector<uint32_t>(image->GetBits(), image->GetBits() + scores_w * scores_h);
  }
  // Pixels of a colour in line i of the left (dx 0) or right table.
  static int in_line(const std::vector<uint32_t>& bits, int dx, int i, uint32_t colour) {
    const int x = first_x + dx, y = first_y + i * line_step;
    return count_colour(bits.data(), scores_w, x, y, x + points_dx, y + glyph_h, colour);
  }
  static int in_out_line(const std::vector<uint32_t>& bits, int dx, uint32_t colour) {
    return count_colour(bits.data(), scores_w, out_x + dx, out_y, out_x + dx + points_dx, out_y + glyph_h, colour);
  }
};

// Adventure: 900, 800, 700; survival: 1000, 900, 800, 600 (the result), 500.
void fill_both() {
  Scores::fill("adventure", {{"Ann", 900, false}, {"Bob", 800, false}, {"Cid", 700, false}});
  Scores::fill("survival", {{"Dee", 1000, false},
                            {"Eve", 900, false},
                            {"Fay", 800, false},
                            {"Tester", 600, false},
                            {"Gus", 500, false}});
}

TEST_F(Scores, ResultLinesAndHighlights) {
  fill_both();
  struct Case {
    const char* mode;
    int place, points;
    int left_line, right_line;  // highlighted, or -1
    int out_dx;                 // the table under which the extra line stands, or -1
  } cases[] = {
      {"", -1, -1, -1, -1, -1},                   // opened from the menu
      {"survival", 3, 600, -1, 3, -1},            // the 4th right-hand line
      {"adventure", -1, 120, -1, -1, 0},          // under the left table only
      {"survival", -1, 50, -1, -1, right_dx},     // under the right one
      {"adventure", 0, 950, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.place) + " " + std::to_string(c.points));
    HighScoresScreen screen(*app, c.mode, c.place, c.points);
    const std::vector<uint32_t> bits = picture_of(screen);
    int selected_in_lines = 0;
    for (int side = 0; side < 2; ++side) {
      const int dx = side == 0 ? 0 : right_dx;
      const int lines = side == 0 ? 3 : 5;
      const int highlighted = side == 0 ? c.left_line : c.right_line;
      for (int i = 0; i < lines; ++i) {
        SCOPED_TRACE("side " + std::to_string(side) + " line " + std::to_string(i));
        const int selected = in_line(bits, dx, i, selected_colour);
        const int ordinary = in_line(bits, dx, i, line_colour);
        if (i == highlighted) {
          EXPECT_GT(selected, 0);
          EXPECT_EQ(ordinary, 0);
        } else {
          EXPECT_EQ(selected, 0);
          EXPECT_GT(ordinary, 0);
        }
        selected_in_lines += selected;
      }
    }
    int selected_out = 0;
    for (int dx : {0, right_dx}) {
      const int n = in_out_line(bits, dx, selected_colour);
      if (dx == c.out_dx) {
        EXPECT_GT(n, 0) << dx;
      } else {
        EXPECT_EQ(n, 0) << dx;
      }
      selected_out += n;
    }
    // Nothing else anywhere is drawn in the highlight colour.
    EXPECT_EQ(count_colour(bits.data(), scores_w, 0, 0, scores_w, scores_h, selected_colour),
              selected_in_lines + selected_out);

    if (c.out_dx >= 0) {
      // "You" from the line's x; the points end on x + 200: "120" or "50"
      // in the 8-pixel cells before it.
      const int x = out_x + c.out_dx;
      const Box name = ink(bits.data(), scores_w, x, out_y, x + 100, out_y + glyph_h, scores_back);
      ASSERT_FALSE(name.empty());
      EXPECT_GE(name.left, x);
      EXPECT_LT(name.right, x + 3 * glyph_w);
      const int digits = int(std::to_string(c.points).size());
      const Box number =
          ink(bits.data(), scores_w, x + 100, out_y, x + points_dx + 20, out_y + glyph_h, scores_back);
      ASSERT_FALSE(number.empty());
      EXPECT_GE(number.left, x + points_dx - digits * glyph_w);
      EXPECT_LT(number.right, x + points_dx);
      EXPECT_GE(number.top, out_y);
      EXPECT_LT(number.bottom, out_y + glyph_h);
    }
  }
}

// Numbers of different widths all end in the cell left of x + 200.
TEST_F(Scores, PointsAreRightAligned) {
  fill("adventure", {{"Ann", 12345, false}, {"Bob", 900, false}, {"Cid", 7, false}});
  HighScoresScreen screen(*app, "", -1, -1);
  const std::vector<uint32_t> bits = picture_of(screen);
  const int digits[] = {5, 3, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int y = first_y + i * line_step;
    const Box number = ink(bits.data(), scores_w, first_x + 100, y, first_x + points_dx + 20, y + glyph_h,
                           scores_back);
    ASSERT_FALSE(number.empty());
    EXPECT_GT(number.right, first_x + points_dx - glyph_w);
    EXPECT_LT(number.right, first_x + points_dx);
    EXPECT_GE(number.left, first_x + points_dx - digits[i] * glyph_w);
    EXPECT_LT(number.left, first_x + points_dx - (digits[i] - 1) * glyph_w);
  }
}

// Records, at every draw, the controls under the popup before and after it.
class WatchedScores : public HighScoresScreen {
 public:
  using HighScoresScreen::HighScoresScreen;
  void on_draw(Pax::Graphics* g) override {
    const size_t before = control()->widget()->GetChildren().size();
    badges_at_draw.push_back(children_of<corva::fw::StaticImage>(control()).size());
    HighScoresScreen::on_draw(g);
    EXPECT_EQ(control()->widget()->GetChildren().size(), before) << "a control joined while drawing";
  }
  std::vector<size_t> badges_at_draw;
};

// Entries in progress have their badges before the popup is first drawn,
// 7 pixels left of the names and centred on the line, with the tooltip; no
// control joins the popup while it is drawn.
TEST_F(Scores, BadgesStandFromTheFirstFrame) {
  fill("adventure", {{"Ann", 900, false}, {"Tester", 500, true}});
  fill("survival", {{"Bob", 300, true}});
  boost::shared_ptr<corva::fw::BasicScreen> below = boost::make_shared<corva::fw::BasicScreen>();
  system().push_screen(below);
  frame();
  boost::shared_ptr<WatchedScores> popup = boost::make_shared<WatchedScores>(*app, "", -1, -1);
  system().push_popup(popup);
  frame();
  draw();
  settle();
  draw();
  ASSERT_FALSE(popup->badges_at_draw.empty());
  for (size_t n : popup->badges_at_draw) EXPECT_EQ(n, 2u);

  // (60 - 16 - 7, 100 - (16 - 12) / 2) and (360 - 23, 80 - 2).
  struct Place {
    int x, y;
  } places[] = {{first_x - badge_size - 7, first_y + line_step - 2},
                {first_x + right_dx - badge_size - 7, first_y - 2}};
  const std::vector<corva::fw::StaticImage*> badges = children_of<corva::fw::StaticImage>(popup->control());
  ASSERT_EQ(badges.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(badges[i]->position().x, places[i].x);
    EXPECT_EQ(badges[i]->position().y, places[i].y);
    const boost::shared_ptr<corva::fw::TextTooltip> tip =
        boost::dynamic_pointer_cast<corva::fw::TextTooltip>(badges[i]->tooltip());
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text(), L"Game in progress");
  }
  const std::vector<uint32_t> bits = picture_of(*popup);
  for (const Place& p : places) {
    const Box b = ink(bits.data(), scores_w, p.x - 4, p.y - 4, p.x + badge_size + 4, p.y + badge_size + 4,
                      scores_back);
    EXPECT_EQ(b.left, p.x);
    EXPECT_EQ(b.top, p.y);
    EXPECT_EQ(b.right, p.x + badge_size - 1);
    EXPECT_EQ(b.bottom, p.y + badge_size - 1);
    EXPECT_EQ(count_colour(bits.data(), scores_w, p.x, p.y, p.x + badge_size, p.y + badge_size, badge_colour),
              badge_size * badge_size);
  }
}

// OK, Escape and Enter all close the popup.
TEST_F(Scores, OkEscapeAndEnterClose) {
  for (const char* way : {"ok", "escape", "enter"}) {
    SCOPED_TRACE(way);
    system().clear();
    boost::shared_ptr<corva::fw::BasicScreen> below = boost::make_shared<corva::fw::BasicScreen>();
    system().push_screen(below);
    boost::shared_ptr<HighScoresScreen> popup = boost::make_shared<HighScoresScreen>(*app, "", -1, -1);
    system().push_popup(popup);
    settle();
    ASSERT_EQ(system().top_screen(), popup);
    const std::string w = way;
    // The popup is centred: its ok button (250, 350) 100 x 30 lies at (350, 450).
    if (w == "ok") click((kW - scores_w) / 2 + 300, (kH - scores_h) / 2 + 365);
    else if (w == "escape") popup->on_escape();
    else popup->on_enter();
    frame();
    frame();
    EXPECT_EQ(system().top_screen(), below);
    EXPECT_EQ(system().stack().size(), 1u);
  }
}

// A channel under the modal popup's cover of black at alpha 128.
uint32_t darkened(uint32_t colour) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFF;
    out |= ((c * 127 + 127) / 255) << shift;
  }
  return out;
}

// The popup over the menu of a logged-in user, after its arrival: the menu
// darkened around it, the popup centred, its headers, the badge of the
// user's game in progress and the result's line.
TEST_F(Scores, GoldenOverTheMenu) {
  fill("adventure", {{"Ann", 900, false}, {"Tester", 500, true}, {"Cid", 200, false}});
  fill("survival", {{"Dee", 1000, false}, {"Eve", 900, false}, {"Fay", 800, false}, {"Tester", 600, false}});
  log_in("Tester");
  show_main_menu(*session);
  frame();
  finish_fade();
  struct Case {
    const char* golden;
    const char* mode;
    int place, points;
  } cases[] = {
      {"menus-highscores-place-golden.png", "survival", 3, 600},
      {"menus-highscores-out-golden.png", "adventure", -1, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    boost::shared_ptr<HighScoresScreen> popup = boost::make_shared<HighScoresScreen>(*app, c.mode, c.place, c.points);
    system().push_popup(popup);
    settle();
    ASSERT_EQ(system().top_screen(), popup);
    // The first frame after the arrival puts the cover under the popup.
    draw();
    const std::vector<uint32_t> bits = draw();
    ASSERT_TRUE(fontstest::write_png(c.golden, bits.data(), kW, kH));
    const int px = (kW - scores_w) / 2, py = (kH - scores_h) / 2;
    // The menu's background and title, darkened; the popup's background.
    EXPECT_TRUE(near(darkened(menu_back), bits[5 * kW + 5], 2));
    EXPECT_TRUE(near(darkened(title_colour), bits[70 * kW + 260], 2));
    EXPECT_TRUE(near(darkened(publisher_colour), bits[560 * kW + 730], 2));
    EXPECT_TRUE(near(scores_back, bits[(py + 5) * kW + px + 5], 2));
    EXPECT_TRUE(near(scores_back, bits[(py + scores_h - 1) * kW + px + scores_w - 1], 2));
    EXPECT_TRUE(near(darkened(menu_back), bits[(py - 1) * kW + px - 1], 2));
    // The headers in white, centred on x 150 and 450 of the popup, at y 30.
    for (int centre : {150, 450}) {
      const Box h = ink(bits.data(), kW, px + centre - 100, py + 20, px + centre + 100, py + 50, scores_back);
      ASSERT_FALSE(h.empty());
      EXPECT_GE(h.top, py + 30);
      EXPECT_LT(h.bottom, py + 30 + glyph_h);
      EXPECT_LE(std::abs((h.left + h.right + 1) / 2 - (px + centre)), glyph_w);
      EXPECT_GT(count_colour(bits.data(), kW, h.left, h.top, h.right + 1, h.bottom + 1, white), 0);
    }
    // The badge of Tester's adventure in progress, line 1 of the left table.
    const int bx = px + first_x - badge_size - 7, by = py + first_y + line_step - 2;
    EXPECT_EQ(count_colour(bits.data(), kW, bx, by, bx + badge_size, by + badge_size, badge_colour),
              badge_size * badge_size);
    EXPECT_EQ(count_colour(bits.data(), kW, px, py, px + scores_w, py + scores_h, badge_colour),
              badge_size * badge_size);
    // The result: line 3 of the right table, or the extra line under the left one.
    const int lx = px + first_x + (c.place >= 0 ? right_dx : 0);
    const int ly = py + (c.place >= 0 ? first_y + c.place * line_step : out_y);
    const int selected = count_colour(bits.data(), kW, lx, ly, lx + points_dx, ly + glyph_h, selected_colour);
    EXPECT_GT(selected, 0);
    EXPECT_EQ(count_colour(bits.data(), kW, 0, 0, kW, kH, selected_colour), selected);
    EXPECT_EQ(count_colour(bits.data(), kW, lx, ly, lx + points_dx, ly + glyph_h, line_colour), 0);

    const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/menus/" + c.golden;
    EXPECT_TRUE(golden_picture::matches(bits.data(), kW, kH, golden_path, c.golden));
    system().pop_current_screen();
    frame();
  }
}

}  // namespace

}  // namespace high_scores_screen_test_cases
