// The cell skin: board geometry, the pictures it loads, the selection
// offsets and the ill and dead overlays.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "tests/game/board/CellSkinFixture.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

// Changes to pictures or properties must come before make, because the skin reads them while it is
// being constructed.
struct CellSkinTest : board_test::CellSkinScopes {
  std::unique_ptr<CellSkin> make() {
    return std::unique_ptr<CellSkin>(new CellSkin(board_test::flowers_set, board_test::size_set,
                                                  Point2<int>(70, 90), Dimensions2<int>(400, 300)));
  }
};

TEST_F(CellSkinTest, PlacesCellsOnTheOffsetGrid) {
  std::unique_ptr<CellSkin> skin = make();
  EXPECT_EQ(Vector2<int>(70, 90), skin->origin());
  EXPECT_EQ(Vector2<int>(400, 300), skin->board_size());
  EXPECT_EQ(Dimensions2<int>(40, 30), skin->cell_size());
  EXPECT_EQ(Vector2<int>(2, -4), skin->cell_spacing());
  EXPECT_EQ(20, skin->half_cell_width());

  // x * 42, plus 20 on odd rows; y * 26.
  struct Case {
    // The steps are cell size plus spacing, 40 + 2 = 42 across and 30 - 4 = 26 down, so (5, 7)
    // gives 5 * 42 + 20 = 230 and 7 * 26 = 182. Positions are relative to the board: (0, 0) gives
    // 0, 0 although the origin is 70, 90.
    int x, y, px, py;
  } cases[] = {
      {0, 0, 0, 0}, {1, 0, 42, 0}, {0, 1, 20, 26}, {3, 1, 146, 26}, {3, 2, 126, 52}, {5, 7, 230, 182},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Vector2<int>(c.px, c.py), skin->cell_position(c.x, c.y)) << c.x << "," << c.y;
}

TEST_F(CellSkinTest, GivesThePictureOfEveryLoadedPair) {
  std::unique_ptr<CellSkin> skin = make();
  for (int type = 0; type < 8; ++type)
    for (int state = 0; state < 3; ++state) {
      // Pointers are compared, so the skin must hand out the very image the loader holds; an equal
      // copy would fail.
      const CellSkin::ImagePtr want = loaders->images[board_test::flower_id(type, state)];
      EXPECT_EQ(want, skin->image(type, state)) << type << "/" << state;
      EXPECT_EQ(want, skin->cell_image(Cell(CellType(type), CellState(state))));
    }
  EXPECT_EQ(loaders->images["root/cell_skin/cell_type_grass"], skin->image(cell_grass, state_normal));

  struct Missing {
    // A pair without a picture gives an empty pointer, not an exception. That includes a state one
    // past the three loaded ones and a negative type, so callers must test the result.
    int type, state;
  } missing[] = {{8, 0}, {9, 0}, {10, 1}, {10, 2}, {0, 3}, {-1, 0}};
  for (const Missing& m : missing) EXPECT_FALSE(skin->image(m.type, m.state)) << m.type << "/" << m.state;

  EXPECT_EQ(loaders->images[board_test::size_id("selection_up")], skin->selection_image(0));
  EXPECT_EQ(loaders->images[board_test::size_id("selection_down")], skin->selection_image(1));
  EXPECT_EQ(loaders->images[board_test::size_id("selection_7")], skin->selection_image(2));
  // Directions run from 0 to 2. Outside that range the picture lookup returns nothing, whereas
  // selection_offset throws.
  EXPECT_FALSE(skin->selection_image(3));
  EXPECT_FALSE(skin->selection_image(-1));

  // The bonus name is the folder within the size set: direction 1 with "cut" leads to
  // cut/selection_down.
  EXPECT_EQ(loaders->images[board_test::size_id("cut/selection_down")],
            skin->bonus_selection_image(1, "cut"));
  EXPECT_EQ(loaders->images[board_test::size_id("whirl/selection_7")],
            skin->bonus_selection_image(2, "whirl"));
  // A bonus that has no frames is treated like a bad direction: no picture and no error.
  EXPECT_FALSE(skin->bonus_selection_image(0, "heal_all"));
  EXPECT_FALSE(skin->bonus_selection_image(3, "cut"));

  EXPECT_EQ(loaders->images[board_test::size_id("weed")], skin->weed_image());
  EXPECT_EQ(loaders->images[board_test::size_id("web")], skin->web_image());
  EXPECT_EQ(loaders->images[board_test::size_id("ice")], skin->ice_image());
  EXPECT_EQ(loaders->images[board_test::size_id("born_ice")], skin->born_ice_image());
  EXPECT_EQ(loaders->images[board_test::size_id("butterfly")], skin->butterfly_image());
}

TEST_F(CellSkinTest, SelectionOffsetsAndUnknownDirections) {
  std::unique_ptr<CellSkin> skin = make();
  EXPECT_EQ(Vector2<int>(-3, -5), skin->selection_offset(0));
  EXPECT_EQ(Vector2<int>(-4, 6), skin->selection_offset(1));
  EXPECT_EQ(Vector2<int>(-42, -26), skin->selection_offset(2));
  // Tries the first value past the range, one below it and one far beyond it; each must throw with
  // the same text.
  for (int dir : {3, -1, 100}) {
    try {
      skin->selection_offset(dir);
      ADD_FAILURE() << "no throw for " << dir;
    } catch (const std::exception& e) {
      EXPECT_STREQ("Unknown selection dir", e.what());
    }
  }
}

TEST_F(CellSkinTest, OffsetsComeFromPropertiesFirst) {
  // Written before the skin is made; this value must win over the 2, -4 that the skin file gives
  // for the same offset.
  add(lang(), board_test::size_id("cell"), "offset", "3,5");
  std::unique_ptr<CellSkin> skin = make();
  EXPECT_EQ(Vector2<int>(3, 5), skin->cell_spacing());
  // The override must reach the geometry as well: the steps become 40 + 3 = 43 and 30 + 5 = 35,
  // which puts (3, 1) at 149, 35.
  EXPECT_EQ(Vector2<int>(3 * 43 + 20, 35), skin->cell_position(3, 1));
}

TEST_F(CellSkinTest, AMissingPictureStopsTheSkin) {
  // One absent picture is enough to make construction throw, and the message must carry its full
  // id.
  loaders->images.erase(board_test::size_id("born_ice"));
  try {
    make();
    ADD_FAILURE() << "made without its born-ice picture";
  } catch (const std::exception& e) {
    EXPECT_STREQ(("Image resource not found: " + board_test::size_id("born_ice")).c_str(), e.what());
  }
}

// The overlay of each kind of pixel: alpha 0x7F and below vanish; an ill
// cell keeps a third of the alpha (an unsigned division of the whole top
// byte) with red at 0xFF; a dead one is black at half alpha.
TEST_F(CellSkinTest, OverlaysOfIllAndDeadCellsPixelByPixel) {
  std::unique_ptr<CellSkin> skin = make();
  // A normal cell has no overlay, so an empty pointer is a regular answer here.
  EXPECT_FALSE(skin->status_overlay(Cell(CellType(2), state_normal)));

  struct Case {
    int x, y;           // a pixel of the picture
    // The ill values come from dividing the alpha in place as a 32-bit number: 0xFF000000 / 3 =
    // 0x55000000, but 0x80000000 / 3 = 0x2AAAAAAA, whose lower bytes remain in green and blue once
    // red is set to 0xFF. The dead value is the same for both source alphas.
    uint32_t ill, dead;  // its overlays
  } cases[] = {
      {10, 10, 0x55FF0000u, 0x7F000000u},  // opaque
      {10, 0, 0x2AFFAAAAu, 0x7F000000u},   // alpha 0x80
      {10, 29, 0x2AFFAAAAu, 0x7F000000u},  // alpha 0x80
      {10, 1, 0, 0},                       // alpha 0x7F
      {0, 0, 0, 0},                        // transparent corner
      {39, 29, 0, 0},
  };
  // The two types have different colours but share one table, so the overlay must depend on the
  // picture's alpha and not on its colour.
  for (int type : {0, 5}) {
    CellSkin::ImagePtr ill = skin->status_overlay(Cell(CellType(type), state_ill));
    CellSkin::ImagePtr dead = skin->status_overlay(Cell(CellType(type), state_dead));
    // Fatal, because the pointers are followed right below.
    ASSERT_TRUE(ill && dead);
    // The pixel index y * cell_w + x used below relies on the overlay having the picture's own
    // size.
    ASSERT_EQ(board_test::cell_w, ill->GetWidth());
    ASSERT_EQ(board_test::cell_h, ill->GetHeight());
    const uint32_t* ill_bits = static_cast<Pax::MemoryImage*>(ill.get())->GetBits();
    const uint32_t* dead_bits = static_cast<Pax::MemoryImage*>(dead.get())->GetBits();
    for (const Case& c : cases) {
      EXPECT_EQ(c.ill, ill_bits[c.y * board_test::cell_w + c.x]) << type << " at " << c.x << "," << c.y;
      EXPECT_EQ(c.dead, dead_bits[c.y * board_test::cell_w + c.x]) << type << " at " << c.x << "," << c.y;
    }
    // Made once, then cached per type and state; the picture is untouched.
    EXPECT_EQ(ill, skin->status_overlay(Cell(CellType(type), state_ill)));
    EXPECT_EQ(dead, skin->status_overlay(Cell(CellType(type), state_dead)));
    EXPECT_NE(ill, dead);
    const uint32_t* picture =
        static_cast<Pax::MemoryImage*>(skin->image(type, state_ill).get())->GetBits();
    // Pixel (10, 10) must keep its flat colour, which shows that the overlay was written to an
    // image of its own.
    EXPECT_EQ(board_test::cell_colour(type, state_ill), picture[10 * board_test::cell_w + 10]);
  }
  // Guards the type part of the cache key: with the state alone as key, type 5 would get the
  // overlay made for type 0.
  EXPECT_NE(skin->status_overlay(Cell(CellType(0), state_ill)),
            skin->status_overlay(Cell(CellType(5), state_ill)));
  // No picture, no overlay.
  EXPECT_FALSE(skin->status_overlay(Cell(cell_empty, state_ill)));
}

}  // namespace
