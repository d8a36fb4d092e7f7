// Comb pictures: the cells of each kind drawn in their board arrangement from
// the generated cell skin, stretched by the comb scale, and the scale read
// from the skin with its missing or unusable values counting as 1.

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "corva/RefPtrIo.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/CellSkin.h"
#include "game/levels/Comb.h"
#include "game/levels/CombsManager.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/controls/ControlsFixture.h"

namespace comb_picture_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

CellType t(int type) { return static_cast<CellType>(type); }

// The generated skin places a cell (x, y) at (42 x, 26 y), odd rows 20 pixels
// (half a 40-pixel cell) further right.
struct Place {
  int x, y, type;
};
struct Kind {
  const char* name;
  boost::shared_ptr<Comb> comb;
  std::vector<Place> cells;  // in drawing order
  bool shifted;              // drawn half a cell to the left
  int full_width, full_height;
};

// Kinds with the types 1, 2 and 3 (red-green-blue-ish in the skin).
std::vector<Kind> kinds() {
  return {
      {"small", boost::shared_ptr<Comb>(new SmallComb(t(1), {})),
       {{1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, true, 82, 56},
      {"quadro", boost::shared_ptr<Comb>(new QuadroComb(t(1), t(2), {})),
       {{1, 0, 1}, {0, 1, 2}, {1, 1, 2}, {1, 2, 1}}, true, 82, 82},
      {"penta", boost::shared_ptr<Comb>(new PentaComb(t(1), t(2), {})),
       {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}, {0, 2, 1}, {1, 2, 1}}, false, 82, 82},
      {"large", boost::shared_ptr<Comb>(new LargeComb(t(1), t(2), t(3), {})),
       {{1, 0, 1}, {2, 0, 2}, {2, 1, 1}, {2, 2, 2}, {1, 2, 1}, {0, 1, 2}, {1, 1, 3}}, true, 124, 82},
  };
}

// The pixel of the topmost cell covering (px, py) in the full-size picture,
// or 0 when none covers it; `opaque` tells whether that pixel is opaque.
uint32_t model_pixel(const Kind& kind, int px, int py, bool& opaque) {
  uint32_t pixel = 0;
  opaque = true;  // transparent everywhere nothing covers
  for (const Place& c : kind.cells) {
    const int left = 42 * c.x + (c.y % 2 ? 20 : 0) - (kind.shifted ? 20 : 0), top = 26 * c.y;
    const int x = px - left, y = py - top;
    if (x < 0 || y < 0 || x >= board_test::cell_w || y >= board_test::cell_h) continue;
    const uint32_t p = board_test::cell_pixel(board_test::cell_colour(c.type, 0), x, y);
    if (p >> 24 == 0) continue;
    pixel = p;
    opaque = p >> 24 == 0xFF;
  }
  return pixel;
}

struct CombPicture : controls_test::Controls {
  void SetUp() override {
    controls_test::Controls::SetUp();
    cell_skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(0, 0),
                                 Dimensions2<int>(400, 300)));
  }
  void TearDown() override {
    cell_skin.reset();
    controls_test::Controls::TearDown();
  }
  std::unique_ptr<CellSkin> cell_skin;
};

// At scale 1 every pixel under an opaque cell pixel, or under none, is the
// board arrangement's, later cells over earlier ones where rows overlap.
TEST_F(CombPicture, DrawsTheCellsInTheirBoardArrangement) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_FALSE(kind.comb->image());
    EXPECT_EQ(kind.comb->width(), 0);
    kind.comb->render_image(*cell_skin, 1.0f);
    ASSERT_TRUE(kind.comb->image());
    ASSERT_EQ(kind.comb->width(), kind.full_width);
    ASSERT_EQ(kind.comb->height(), kind.full_height);
    const uint32_t* bits = kind.comb->image()->GetBits();
    EXPECT_TRUE(fontstest::write_png(std::string("boardplay-comb-") + kind.name + ".png", bits,
                                     kind.full_width, kind.full_height));
    int wrong = 0, checked = 0;
    for (int y = 0; y < kind.full_height; ++y)
      for (int x = 0; x < kind.full_width; ++x) {
        bool opaque = false;
        const uint32_t want = model_pixel(kind, x, y, opaque);
        if (!opaque) continue;
        ++checked;
        const uint32_t got = bits[y * kind.full_width + x];
        if (want == 0 ? got >> 24 != 0 : !controls_test::near(want, got, 2)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, kind.full_width * kind.full_height / 2);
  }
}

// The comb draws its picture at the context's origin, whatever it is given.
TEST_F(CombPicture, DrawPutsThePictureAtTheOrigin) {
  SmallComb comb(t(4), {});
  comb.render_image(*cell_skin, 1.0f);
  Pax::MemoryImage target;
  target.Create(120, 80);
  target.Clear();
  Pax::Graphics g(&target);
  comb.draw(30, 20, &g);
  // The apex cell's inside at (22 + 5, 0 + 5), nothing at (0, 0).
  // Stretching and drawing may each leave a channel a step or two darker.
  EXPECT_TRUE(controls_test::near(board_test::cell_colour(4, 0), target.GetBits()[5 * 120 + 27], 4))
      << std::hex << target.GetBits()[5 * 120 + 27];
  EXPECT_EQ(target.GetBits()[0] >> 24, 0u);
  EXPECT_EQ(target.GetBits()[60 * 120 + 100] >> 24, 0u);
}

// Sides are (int)(s x side + 0.5); the centre of every cell keeps its colour.
// A scale that is not positive counts as 1.
TEST_F(CombPicture, ScalesTheFullPicture) {
  const struct {
    float scale;
    float used;
  } scales[] = {{0.5f, 0.5f}, {1.5f, 1.5f}, {0.0f, 1.0f}, {-2.0f, 1.0f}};
  for (const auto& s : scales)
    for (const Kind& kind : kinds()) {
      SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(s.scale));
      kind.comb->render_image(*cell_skin, s.scale);
      const int w = int(s.used * kind.full_width + 0.5f), h = int(s.used * kind.full_height + 0.5f);
      ASSERT_EQ(kind.comb->width(), w);
      ASSERT_EQ(kind.comb->height(), h);
      const uint32_t* bits = kind.comb->image()->GetBits();
      for (const Place& c : kind.cells) {
        // The centre of the cell's picture, below the band that the next
        // row's cells cover.
        const int cx = 42 * c.x + (c.y % 2 ? 20 : 0) - (kind.shifted ? 20 : 0) + 20;
        const int cy = 26 * c.y + 12;
        const int x = int(cx * s.used), y = int(cy * s.used);
        EXPECT_TRUE(controls_test::near(board_test::cell_colour(c.type, 0), bits[y * w + x], 3))
            << c.x << "," << c.y << " got " << std::hex << bits[y * w + x];
      }
    }
}

// "root/combs"/"scale" of the skin: missing, 0 or negative counts as 1, so
// no picture has 0 pixels.
struct ScaleCase {
  const char* name;
  const char* xml;  // the combs element, or none
  float scale;
  int small_width;  // of the small comb's 82 pixels
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }
struct CombScaleRead : CombPicture, ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CombScaleRead, MissingOrNotPositiveCountsAsOne) {
  const ScaleCase& c = GetParam();
  std::string xml = skin_xml();
  xml.erase(xml.size() - std::string("</root>").size());
  make_skin(xml + c.xml + "</root>");
  EXPECT_EQ(read_comb_scale(), c.scale);
  SmallComb comb(t(2), {});
  comb.render_image(*cell_skin, read_comb_scale());
  EXPECT_EQ(comb.width(), c.small_width);
  EXPECT_GT(comb.height(), 0);
}

const ScaleCase scale_cases[] = {
    {"half", "<combs scale=\"0.5\"/>", 0.5f, 41},  // 41.5 truncated
    {"double", "<combs scale=\"2\"/>", 2.0f, 164},
    {"zero", "<combs scale=\"0\"/>", 1.0f, 82},
    {"negative", "<combs scale=\"-0.5\"/>", 1.0f, 82},
    {"no_value", "<combs/>", 1.0f, 82},
    {"no_element", "", 1.0f, 82},
};
INSTANTIATE_TEST_SUITE_P(Skins, CombScaleRead, ::testing::ValuesIn(scale_cases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

TEST(CombScaleSides, NeverZeroPixelsForAPositiveSide) {
  EXPECT_EQ(scaled_comb_side(usable_comb_scale(0.001f, true), 82), 1);
  EXPECT_EQ(scaled_comb_side(usable_comb_scale(std::numeric_limits<float>::infinity(), true), 82), 82);
  EXPECT_EQ(scaled_comb_side(usable_comb_scale(std::numeric_limits<float>::quiet_NaN(), true), 82), 82);
}

// The scale is read once and kept for the rest of the run.
TEST_F(CombPicture, CombScaleIsReadOnce) {
  const float first = comb_scale();
  EXPECT_GT(first, 0.0f);
  std::string xml = skin_xml();
  xml.erase(xml.size() - std::string("</root>").size());
  make_skin(xml + "<combs scale=\"" + std::to_string(first * 3) + "\"/></root>");
  EXPECT_EQ(comb_scale(), first);
}

// `update_image` draws from the cell skin of the holder's running level at
// the comb scale; without a live holder or a running level it keeps what it
// had. A type the skin has no picture of keeps the picture too.
TEST_F(CombPicture, UpdateImageUsesTheRunningLevelsSkin) {
  boost::shared_ptr<GameHolder> holder(new GameHolder);
  LargeComb comb(t(1), t(2), t(3), holder);
  comb.update_image();  // no level runs
  EXPECT_FALSE(comb.image());

  holder->set_cell_skin(cell_skin.get());
  comb.update_image();
  ASSERT_TRUE(comb.image());
  LargeComb reference(t(1), t(2), t(3), {});
  reference.render_image(*cell_skin, comb_scale());
  ASSERT_EQ(comb.width(), reference.width());
  ASSERT_EQ(comb.height(), reference.height());
  EXPECT_EQ(std::vector<uint32_t>(comb.image()->GetBits(), comb.image()->GetBits() + comb.width() * comb.height()),
            std::vector<uint32_t>(reference.image()->GetBits(),
                                  reference.image()->GetBits() + reference.width() * reference.height()));

  const boost::shared_ptr<Pax::MemoryImage> before = comb.image();
  holder.reset();  // the game is gone
  comb.update_image();
  EXPECT_EQ(comb.image(), before);

  SmallComb empty_type(cell_empty, {});
  empty_type.render_image(*cell_skin, 1.0f);
  EXPECT_FALSE(empty_type.image());
}

// Combs loaded from a saved game have no picture until the manager renders
// them all, after the game's holder (stored first) is bound to its level.
TEST_F(CombPicture, ManagerRendersLoadedCombs) {
  GameEventsListenerList events;
  boost::shared_ptr<GameHolder> holder(new GameHolder);
  CombsManager saved(events, 5);
  saved.add(boost::shared_ptr<Comb>(new QuadroComb(t(1), t(2), holder)));
  saved.add(boost::shared_ptr<Comb>(new SmallComb(t(3), holder)));
  const std::string bytes = written([&](corva::io::OStream& s) {
    corva::io::write_shared(s, holder);
    saved.save(s);
  });

  CombsManager loaded(events, 0);
  boost::shared_ptr<GameHolder> read_holder;
  EXPECT_EQ(read_back(bytes,
                      [&](corva::io::IStream& s) {
                        corva::io::read_shared(s, read_holder);
                        ASSERT_TRUE(read_holder);
                        read_holder->set_cell_skin(cell_skin.get());
                        loaded.load(s);
                        ASSERT_EQ(loaded.combs().size(), 2u);
                        for (const boost::shared_ptr<Comb>& comb : loaded.combs()) {
                          EXPECT_FALSE(comb->image());
                          EXPECT_EQ(comb->holder().lock(), read_holder);
                        }
                        loaded.update_images();
                      }),
            0);
  const int full_sizes[2][2] = {{82, 82}, {82, 56}};
  int i = 0;
  for (const boost::shared_ptr<Comb>& comb : loaded.combs()) {
    ASSERT_TRUE(comb->image()) << i;
    EXPECT_EQ(comb->width(), int(comb_scale() * full_sizes[i][0] + 0.5f)) << i;
    EXPECT_EQ(comb->height(), int(comb_scale() * full_sizes[i][1] + 0.5f)) << i;
    ++i;
  }
}

}  // namespace

}  // namespace comb_picture_test_cases
