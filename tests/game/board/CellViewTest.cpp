// Cell views: the drawing call of each row of the table (recorded call by
// call), the cover and the icon beside the picture, and the local-bonus icon
// that follows the cell's bonus.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "framework/graphics/Graphics.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/board/RecordingImage.h"

using namespace corva::lumbrel;
using board_test::Blit;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

// The skin is built after the base fixture is set up and released before it is torn down, so it
// does not outlive the scopes it was made in. Keep that order when adding members that depend on
// the base.
struct CellViewTest : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(0, 0),
                            Dimensions2<int>(400, 300)));
  }
  void TearDown() override {
    skin.reset();
    board_test::CellSkinScopes::TearDown();
  }
  // Returns the raw pointer behind the loader's entry. The tests compare it by identity with the
  // source of a recorded blit, so a copy of the same picture would not match.
  Pax::Image* picture(const std::string& id) { return loaders->images[id].get(); }
  // Keeps the recorded order and filters by source pointer. Tests that draw an icon use it to look
  // at one picture without depending on the number of calls made for the others.
  std::vector<Blit> blits_of(const std::vector<Blit>& all, Pax::Image* source) {
    std::vector<Blit> found;
    for (const Blit& b : all)
      if (b.source == source) found.push_back(b);
    return found;
  }
  std::unique_ptr<CellSkin> skin;
};

// A default rectangle stands for "not used" in the table: no destination for unscaled calls, and
// no clip for the whole-pixel blits.
const Pax::Rect no_rect;
const Pax::Rect design(0, 0, 800, 600);
const Pax::Color white(255, 255, 255, 255);
const Pax::Color half(255, 255, 255, 128);  // alpha (int)(0.5 * 255 + 0.5)

// One row of the table for a 40 x 30 picture at (100, 60) or (100.25, 60.5),
// drawn through a context moved by (30, 20) and clipped to (10, 5, 700, 500)
// in its own coordinates, (40, 25, 700, 500) on the image. Whole-pixel
// positions of the float rows round half up: (100, 61).
struct Row {
  const char* name;
  bool float_position;
  float alpha, scale;
  // The source stays null in the table because one row is checked against two pictures;
  // expect_blit gets the real one as an argument.
  Blit want;
};

const Pax::Rect context_clip(40, 25, 700, 500);
const Pax::Rect whole(0, 0, 40, 30);

// The eight rows cover the two position modes, opaque and half alpha, and scale 1 and not 1. The
// stretched rows round differently by alpha. At scale 1.5 the opaque row uses whole numbers, (30 -
// 45) / 2 = -7, so y is 61 - 7 + 20 = 74. The half-alpha row computes 73.5 in floats and truncates
// to 73. In the whole-pixel rows the same difference gives 87 and 88.
const Row rows[] = {
    // The context's sub-pixel draw at the translated float position.
    {"float a1 s1", true, 1.0f, 1.0f, {"float", nullptr, whole, 130.25f, 80.5f, no_rect, white, context_clip}},
    // Stretched about the centre: (100 + (40 - 60) / 2, 61 + (30 - 45) / 2) = (90, 54), moved.
    {"float a1 s1.5", true, 1.0f, 1.5f, {"scaled", nullptr, whole, 0, 0, Pax::Rect(120, 74, 60, 45), white, context_clip}},
    // Straight to the image with the colour, clipped to the design area.
    {"float a.5 s1", true, 0.5f, 1.0f, {"float", nullptr, whole, 130.25f, 80.5f, no_rect, half, design}},
    // ((40 - 60) * 0.5 + 130.25 + 0.5, (30 - 45) * 0.5 + 80.5 + 0.5) = (120.75, 73.5).
    {"float a.5 s1.5", true, 0.5f, 1.5f, {"scaled", nullptr, whole, 0, 0, Pax::Rect(120, 73, 60, 45), half, design}},
    // The context's whole-pixel draw: a copy with no colour and no clip of its own.
    {"int a1 s1", false, 1.0f, 1.0f, {"blt", nullptr, whole, 130, 80, no_rect, white, no_rect}},
    // (100 + (40 - 20) / 2, 60 + (30 - 15) / 2) = (110, 67), moved.
    {"int a1 s.5", false, 1.0f, 0.5f, {"scaled", nullptr, whole, 0, 0, Pax::Rect(140, 87, 20, 15), white, context_clip}},
    // The whole-pixel coloured blit: alpha 128, no clip.
    {"int a.5 s1", false, 0.5f, 1.0f, {"blt", nullptr, whole, 130, 80, no_rect, half, no_rect}},
    // (20 * 0.5 + 130 + 0.5, 15 * 0.5 + 80 + 0.5) = (140.5, 88).
    {"int a.5 s.5", false, 0.5f, 0.5f, {"scaled", nullptr, whole, 0, 0, Pax::Rect(140, 88, 20, 15), half, design}},
};

// A scaled call is placed by its destination rectangle, the other kinds by x and y, so just the
// pair that means something for the kind is compared. The text in `what` names the row and the
// layer in a failure.
void expect_blit(const Blit& want, Pax::Image* source, const Blit& got, const std::string& what) {
  EXPECT_EQ(want.kind, got.kind) << what;
  EXPECT_EQ(source, got.source) << what;
  EXPECT_EQ(want.source_rect, got.source_rect) << what;
  if (want.kind == "scaled") {
    EXPECT_EQ(want.dest, got.dest) << what;
  } else {
    EXPECT_FLOAT_EQ(want.x, got.x) << what;
    EXPECT_FLOAT_EQ(want.y, got.y) << what;
  }
  EXPECT_EQ(want.colour, got.colour) << what;
  EXPECT_EQ(want.clip, got.clip) << what;
}

// Picture and cover share one expected blit, which holds because the same 40 x 30 source rectangle
// and the same placement apply to both. The picture must be recorded first and the cover second,
// since the cover lies on top.
TEST_F(CellViewTest, EachRowOfTheDrawTableMakesItsCallForPictureAndCover) {
  for (const Row& row : rows) {
    // A new cell and view for each row keep the position mode, alpha and scale of one row from
    // leaking into the next.
    Cell cell(CellType(3), state_normal);
    cell.set_cover(cover_web);
    CellView view(&cell, skin.get());
    // The setter chooses the drawing mode as well as the place: set_position_f leads to the
    // sub-pixel rows, set_position to the whole-pixel ones.
    if (row.float_position)
      view.set_position_f(100.25f, 60.5f);
    else
      view.set_position(100, 60);
    view.set_alpha(row.alpha);
    view.set_scale(row.scale);

    board_test::RecordingImage dest;
    {
      Pax::Graphics g(&dest);
      // The move comes before the clip, so the clip's corner (10, 5) is taken in moved coordinates
      // and lands at (40, 25) on the image.
      g.Translate(30, 20);
      g.ClipRect(10, 5, 700, 500);
      view.draw(g);
    }
    // An assertion that stops the test is needed here, because the next checks index the first two
    // blits.
    ASSERT_EQ(2u, dest.blits.size()) << row.name;
    expect_blit(row.want, picture(board_test::flower_id(3, 0)), dest.blits[0],
                std::string(row.name) + " picture");
    expect_blit(row.want, picture(board_test::size_id("web")), dest.blits[1],
                std::string(row.name) + " cover");
  }
}

// 0.3 * 255 is 76.5, and adding a half before truncation gives 77; truncation alone would give 76.
TEST_F(CellViewTest, AlphaThreeTenthsGivesColourAlpha77) {
  Cell cell(CellType(0), state_normal);
  CellView view(&cell, skin.get());
  view.set_position(5, 5);
  view.set_alpha(0.3f);
  board_test::RecordingImage dest;
  {
    Pax::Graphics g(&dest);
    view.draw(g);
  }
  ASSERT_EQ(1u, dest.blits.size());
  EXPECT_EQ(Pax::Color(255, 255, 255, 77), dest.blits[0].colour);
}

// The values 6 and -1 lie outside the named covers. Such a cell must still draw its flower, with
// nothing on top.
TEST_F(CellViewTest, CoversDrawTheirOwnPictureAndUnknownCoversNone) {
  struct Case {
    int32_t cover;
    const char* id;  // empty: no cover drawn
  } cases[] = {{cover_none, ""}, {cover_weed, "weed"}, {cover_web, "web"}, {cover_ice, "ice"},
               {cover_born_ice, "born_ice"}, {cover_butterfly, "butterfly"}, {6, ""}, {-1, ""}};
  for (const Case& c : cases) {
    Cell cell(CellType(1), state_ill);
    cell.set_cover(c.cover);
    CellView view(&cell, skin.get());
    board_test::RecordingImage dest;
    {
      Pax::Graphics g(&dest);
      view.draw(g);
    }
    // An empty id has the terminating zero as its first character, which marks the cases without a
    // cover.
    const bool has_cover = *c.id != 0;
    ASSERT_EQ(has_cover ? 2u : 1u, dest.blits.size()) << c.cover;
    // The ill state selects picture 1 of flower 1, whatever the cover is.
    EXPECT_EQ(picture(board_test::flower_id(1, 1)), dest.blits[0].source);
    if (has_cover) EXPECT_EQ(picture(board_test::size_id(c.id)), dest.blits[1].source) << c.cover;
  }
}

// Nothing at all when there is no picture, no opacity or no size; the icon
// is not even made.
TEST_F(CellViewTest, InvisibleViewsDrawNothing) {
  // The cells carry a cover and a bonus on purpose: if the view skipped just the flower, one of
  // these would still leave a blit or an icon behind. Negative alpha has to count as zero instead
  // of being turned into a colour.
  struct Case {
    const char* name;
    CellType type;
    float alpha, scale;
  } cases[] = {{"empty place", cell_empty, 1, 1}, {"alpha 0", CellType(2), 0, 1},
               {"scale 0", CellType(2), 1, 0}, {"alpha below 0", CellType(2), -0.5f, 1}};
  for (const Case& c : cases) {
    Cell cell(c.type);
    cell.set_cover(cover_ice);
    cell.set_local_bonus("bomb");
    CellView view(&cell, skin.get());
    view.set_alpha(c.alpha);
    view.set_scale(c.scale);
    board_test::RecordingImage dest;
    {
      Pax::Graphics g(&dest);
      view.draw(g);
    }
    EXPECT_TRUE(dest.blits.empty()) << c.name;
    // The icon is made during a draw, so its absence shows that the draw ended before reaching
    // that step.
    EXPECT_FALSE(view.bonus_icon()) << c.name;
  }
}

// The view keeps the picture it took when it was built. Changing the cell's state alone does not
// alter it; the caller has to call refresh_image afterwards. A dead flower uses picture 2, and an
// empty place leaves the image null.
TEST_F(CellViewTest, RefreshTakesThePictureOfTheCurrentRecord) {
  Cell cell(CellType(4), state_normal);
  CellView view(&cell, skin.get());
  EXPECT_EQ(picture(board_test::flower_id(4, 0)), view.image().get());
  cell.set_state(state_dead);
  EXPECT_EQ(picture(board_test::flower_id(4, 0)), view.image().get());
  view.refresh_image();
  EXPECT_EQ(picture(board_test::flower_id(4, 2)), view.image().get());
  cell.set_type(cell_empty);
  view.refresh_image();
  EXPECT_FALSE(view.image());

  // A view may be built without a skin; it then holds no picture here.
  CellView bare(&cell, nullptr);
  EXPECT_FALSE(bare.image());
}

TEST_F(CellViewTest, TheIconFollowsTheLocalBonus) {
  Cell cell(CellType(2), state_normal);
  CellView view(&cell, skin.get());
  view.set_position(100, 60);
  // calculate reports false while there is no icon to advance, and true once there is one.
  EXPECT_FALSE(view.calculate(0.1f));

  board_test::RecordingImage dest;
  Pax::Graphics g(&dest);
  cell.set_local_bonus("bomb");
  view.draw(g);
  // Holding this pointer keeps the first icon alive, so a later icon cannot reuse its address and
  // the comparison further down is meaningful.
  const CellView::IconPtr bomb = view.bonus_icon();
  ASSERT_TRUE(bomb);
  EXPECT_EQ("bomb", view.bonus_name());
  EXPECT_TRUE(bomb->is_playing());
  EXPECT_EQ(picture("root/bonuses/bomb"), bomb->image().get());
  EXPECT_FALSE(blits_of(dest.blits, picture("root/bonuses/bomb")).empty());

  // The same bonus keeps its icon and its clock.
  EXPECT_TRUE(view.calculate(0.25f));
  view.draw(g);
  EXPECT_EQ(bomb, view.bonus_icon());
  // The clock still shows the 0.25 from calculate after another draw, so drawing neither restarts
  // nor advances it.
  EXPECT_FLOAT_EQ(0.25f, bomb->time());

  // A different name replaces the icon at the next draw; an empty name, set below, removes it.
  cell.set_local_bonus("x2");
  view.draw(g);
  ASSERT_TRUE(view.bonus_icon());
  EXPECT_NE(bomb, view.bonus_icon());
  EXPECT_EQ("x2", view.bonus_name());
  EXPECT_EQ(picture("root/bonuses/x2"), view.bonus_icon()->image().get());

  cell.set_local_bonus("");
  view.draw(g);
  EXPECT_FALSE(view.bonus_icon());
  EXPECT_EQ("", view.bonus_name());
  EXPECT_FALSE(view.calculate(0.1f));
}

TEST_F(CellViewTest, TakingTheIconLeavesNone) {
  Cell cell(CellType(2), state_normal);
  cell.set_local_bonus("bomb");
  CellView view(&cell, skin.get());
  view.update_bonus_icon();
  const CellView::IconPtr icon = view.bonus_icon();
  ASSERT_TRUE(icon);
  // Taking hands the icon over and clears the view's icon and bonus name together, while the
  // cell's own bonus stays as it was.
  EXPECT_EQ(icon, view.take_bonus_icon());
  EXPECT_FALSE(view.bonus_icon());
  EXPECT_EQ("", view.bonus_name());
  // The cell still carries the bonus: the next update makes a new icon.
  view.update_bonus_icon();
  ASSERT_TRUE(view.bonus_icon());
  EXPECT_NE(icon, view.bonus_icon());
}

// The icon sits at the view's position plus "icon_offset"; editing the
// offset moves the icon without making it again.
TEST_F(CellViewTest, TheIconOffsetPlacesAndMovesTheIcon) {
  // The offset is in place before the icon is made, so the first placement already includes it:
  // 100 + 5 and 60 - 3 give (105, 57).
  add(lang(), "root/bonuses/bomb", "icon_offset", "5,-3");
  Cell cell(CellType(2), state_normal);
  cell.set_local_bonus("bomb");
  CellView view(&cell, skin.get());
  view.set_position(100, 60);
  view.update_bonus_icon();
  const CellView::IconPtr icon = view.bonus_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(Vector2<int>(5, -3), view.icon_offset());
  EXPECT_EQ(Point2<int>(105, 57), Point2<int>(icon->rect().left, icon->rect().top));
  // The advanced clock serves as a marker: an icon made again would not still read 0.125 at the
  // later check.
  view.calculate(0.125f);

  // The edit reaches the icon at once, with no update or draw in between: 100 + 7 and 60 + 2 give
  // (107, 62).
  lang()->properties("root/bonuses/bomb")->property("icon_offset")->set_value("7,2");
  EXPECT_EQ(Vector2<int>(7, 2), view.icon_offset());
  EXPECT_EQ(Point2<int>(107, 62), Point2<int>(icon->rect().left, icon->rect().top));
  EXPECT_EQ(icon, view.bonus_icon());
  EXPECT_EQ("bomb", view.bonus_name());

  board_test::RecordingImage dest;
  {
    Pax::Graphics g(&dest);
    view.draw(g);
  }
  EXPECT_EQ(icon, view.bonus_icon());
  EXPECT_FLOAT_EQ(0.125f, icon->time());
  // In float mode the icon follows the sub-pixel position.
  view.set_position_f(50.5f, 20.25f);
  {
    Pax::Graphics g(&dest);
    view.draw(g);
  }
  // The edited offset is added to the float position without rounding: 50.5 + 7 and 20.25 + 2.
  EXPECT_FLOAT_EQ(57.5f, icon->position_f().x);
  EXPECT_FLOAT_EQ(22.25f, icon->position_f().y);
}

// A moving view still draws its flower and cover once each. Either flag alone is enough to hide
// the icon.
TEST_F(CellViewTest, ArrivingAndRemovingViewsHideOnlyTheIcon) {
  struct Case {
    const char* name;
    bool arriving, removing, icon_drawn;
  } cases[] = {{"idle", false, false, true}, {"arriving", true, false, false},
               {"removing", false, true, false}, {"both", true, true, false}};
  for (const Case& c : cases) {
    Cell cell(CellType(6), state_normal);
    cell.set_cover(cover_weed);
    cell.set_local_bonus("bomb");
    CellView view(&cell, skin.get());
    view.set_arriving(c.arriving);
    view.set_removing(c.removing);
    board_test::RecordingImage dest;
    {
      Pax::Graphics g(&dest);
      view.draw(g);
    }
    EXPECT_EQ(1u, blits_of(dest.blits, picture(board_test::flower_id(6, 0))).size()) << c.name;
    EXPECT_EQ(1u, blits_of(dest.blits, picture(board_test::size_id("weed"))).size()) << c.name;
    EXPECT_EQ(c.icon_drawn, !blits_of(dest.blits, picture("root/bonuses/bomb")).empty()) << c.name;
    // Hiding affects the drawing and not the icon's existence, so the icon is made even in the
    // hidden cases.
    EXPECT_TRUE(view.bonus_icon()) << c.name;
  }
}

}  // namespace
