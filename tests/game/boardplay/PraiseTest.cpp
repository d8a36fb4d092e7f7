// Praise for gathered chains: the text per count, its colour and picture in
// the test image font, where it starts rising and the sound that goes with it.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <set>
#include <string>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/board/GameSound.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/MoveImageController2.h"
#include "game/effects/StringForSubmitImageStarter.h"
#include "tests/game/controls/ControlsFixture.h"

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

// The praised counts and their colours; 5 and 12 have no text.
struct Praise {
  int count;
  const wchar_t* text;
  const char* colour;  // as the skin writes it
  uint32_t argb;
};
const Praise praises[] = {
    {0, L"Zero", "10,20,30", 0xFF0A141Eu},       {3, L"Nice", "200,40,40", 0xFFC82828u},
    {4, L"Good!", "255,0,0", 0xFFFF0000u},       {6, L"Great", "0,255,0", 0xFF00FF00u},
    {7, L"Perfect", "0,0,255", 0xFF0000FFu},     {9, L"Excellent", "250,250,0", 0xFFFAFA00u},
    {11, L"Wonderful", "0,250,250", 0xFF00FAFAu},
};

// The test font's glyph pixels, as its generator makes them: a 6 x 8 frame at
// (1, 1) of the 8 x 12 cell with the code's bits in a 4 x 6 grid inside;
// the space is empty.
bool glyph_pixel(wchar_t c, int x, int y) {
  if (c == L' ') return false;
  if ((y == 1 || y == 8) && x >= 1 && x <= 6) return true;
  if ((x == 1 || x == 6) && y >= 1 && y <= 8) return true;
  if (x < 2 || x > 5 || y < 2 || y > 7) return false;
  const uint32_t bits = uint32_t(c) * 0x10101u;
  return (bits >> ((y - 2) * 4 + (x - 2))) & 1;
}

struct PraiseFixture : controls_test::Controls {
  void SetUp() override {
    controls_test::Controls::SetUp();
    std::string xml = skin_xml();
    xml.erase(xml.size() - std::string("</root>").size());
    xml += "<submit_string>";
    for (const Praise& p : praises)
      xml += "<l" + std::to_string(p.count) + " color=\"" + p.colour + "\"/>";
    xml += "</submit_string></root>";
    corva::fw::Skin* skin = make_skin(xml);
    for (const Praise& p : praises)
      skin->set_text("root/submit_string/@l" + std::to_string(p.count), p.text);
    set_game_sound_player([this](const std::string& path) { sounds.push_back(path); });

    board.resize(6, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) board.set_cell(x, y, Cell(static_cast<CellType>((x + y) % 5)));
    cell_skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(30, 40),
                                 Dimensions2<int>(300, 200)));
    manager.reset(new BoardManager(nullptr, board, cell_skin.get()));
  }
  void TearDown() override {
    set_game_sound_player(nullptr);
    manager.reset();
    cell_skin.reset();
    controls_test::Controls::TearDown();
  }

  Board board;
  std::unique_ptr<CellSkin> cell_skin;
  std::unique_ptr<BoardManager> manager;
  FloatStringForSubmitController strings;
  std::vector<std::string> sounds;
};

TEST(PraiseNames, FollowTheCountTable) {
  const struct {
    int count;
    const char* name;
  } cases[] = {{0, "more_good"},  {1, "more_good"},  {2, "more_good"}, {3, "more_good"},
               {4, "good"},       {5, "more_good"},  {6, "more_good"}, {7, "perfect"},
               {8, "perfect"},    {9, "excellent"},  {10, "excellent"}, {11, ""},
               {12, ""},          {100, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(StringForSubmitImageStarter::praise_name(c.count), c.name) << c.count;
}

// The picture is the text in the test font, glyph by glyph at 8 pixels, the
// baseline at the font's ascent (the glyph cells' tops at row 0), in the
// count's colour on transparency.
TEST_F(PraiseFixture, PictureIsTheCountsTextInItsColour) {
  StringForSubmitImageStarter starter(&font, &strings);
  for (const Praise& p : praises) {
    SCOPED_TRACE(p.count);
    const boost::shared_ptr<Pax::MemoryImage> image = starter.make_praise_image(p.count);
    ASSERT_TRUE(image);
    const std::wstring text = p.text;
    ASSERT_EQ(image->GetWidth(), 8 * int(text.size()));
    ASSERT_EQ(image->GetHeight(), 12);
    const uint32_t* bits = image->GetBits();
    EXPECT_TRUE(fontstest::write_png("boardplay-praise-" + std::to_string(p.count) + ".png", bits,
                                     image->GetWidth(), image->GetHeight()));
    int wrong = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < image->GetWidth(); ++x) {
        const uint32_t want = glyph_pixel(text[x / 8], x % 8, y) ? p.argb : 0u;
        if (!controls_test::near(want, bits[y * image->GetWidth() + x], 2)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_FALSE(starter.make_praise_image(5));
  EXPECT_FALSE(starter.make_praise_image(12));
}

// The praise rises from the centre of the cell at position count / 2 in
// row-then-column order (the later of the two central ones for an even
// count), offset by the board control's position, with the count's sound.
TEST_F(PraiseFixture, RisesFromTheMiddleCellWithItsSound) {
  corva::fw::Control board_control;
  board_control.set_position(Point2<int>(100, 50));
  struct Case {
    const char* name;
    bool with_control;
    std::set<CellIndex> cells;
    CellIndex middle;
    const char* sound;
  } cases[] = {
      {"four gathered cells", true, {{3, 1}, {1, 2}, {2, 2}, {0, 3}}, {2, 2}, "data/sounds/board/good"},
      {"a row of three", true, {{2, 4}, {0, 4}, {1, 4}}, {1, 4}, "data/sounds/board/more_good"},
      {"an even count takes the later central cell", true,
       {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, {0, 1}, "data/sounds/board/more_good"},
      {"seven", true, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {5, 4}}, {2, 5},
       "data/sounds/board/perfect"},
      {"nine", true,
       {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {0, 3}, {1, 3}, {2, 3}}, {4, 2},
       "data/sounds/board/excellent"},
      {"eleven have no praise name", true,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}},
       {5, 0}, "data/sounds/board/"},
      {"no board control", false, {{3, 1}, {1, 2}, {2, 2}, {0, 3}}, {2, 2}, "data/sounds/board/good"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatStringForSubmitController fresh;
    StringForSubmitImageStarter one(&font, &fresh);
    manager->attach_control(c.with_control ? &board_control : nullptr);
    sounds.clear();
    one.on_chain_submitted(*manager, c.cells);
    // The centre of the cell picture (40 x 30) at the place's position.
    const corva::math::Vector2<int> place = cell_skin->cell_position(c.middle.x, c.middle.y);
    const Point2<int> want(place.x + 20 + (c.with_control ? 100 : 0),
                           place.y + 15 + (c.with_control ? 50 : 0));
    ASSERT_EQ(fresh.controllers().size(), 1u);
    const boost::shared_ptr<MoveImageController2> move =
        boost::dynamic_pointer_cast<MoveImageController2>(fresh.controllers().front());
    ASSERT_TRUE(move);
    EXPECT_EQ(int(move->current().x), want.x);
    EXPECT_EQ(int(move->current().y), want.y);
    EXPECT_EQ(sounds, std::vector<std::string>{c.sound});
  }
}

// A count without a praise text shows and plays nothing; neither does an
// empty set of cells, though a text exists for 0.
TEST_F(PraiseFixture, NoTextOrNoCellsShowAndPlayNothing) {
  StringForSubmitImageStarter starter(&font, &strings);
  manager->attach_control(nullptr);
  const std::set<CellIndex> cases[] = {
      {},
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
  };
  for (const std::set<CellIndex>& cells : cases) {
    starter.on_chain_submitted(*manager, cells);
    EXPECT_TRUE(strings.is_idle()) << cells.size();
    EXPECT_TRUE(sounds.empty()) << cells.size();
  }
  // Only the chain slot reacts.
  GameEventsListener& listener = starter;
  listener.on_board_stable(*manager);
  listener.on_cell_removed(*manager, CellIndex(1, 1));
  EXPECT_TRUE(strings.is_idle());
  EXPECT_TRUE(sounds.empty());
}

// The praise font is the skin's "root/for_submit_strings/font".
TEST_F(PraiseFixture, FontComesFromTheSkin) {
  EXPECT_THROW(praise_font(), std::exception);
  loaders->fonts["root/for_submit_strings/font"] = font;
  EXPECT_EQ(praise_font(), font);
}

}  // namespace
