// The clear-web and clear-weed levels in play: covers counted at the fill,
// cleared by chains, deaths and emptied places, flying into the progress bar
// and counted only as they land; the clearing sounds of each kind; the
// highlight started once fewer than 15 are left; the finish, with covers
// cleared after it; the tooltip and the one-time tutorial.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/CellView.h"
#include "game/controls/BoardControl.h"
#include "game/controls/HighlightControls.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/StarExplosionControl.h"
#include "game/levels/GameIds.h"
#include "tests/game/gather/ReadLevelFailures.h"
#include "tests/game/gather/TutorialFixture.h"
#include "tests/game/kinds/ClearFixture.h"

namespace clear_levels_test_cases {

using namespace clear_test;

namespace {

struct ClearPlay : ClearScopes {
  RemoveSpecCellsProgressControl& bar() { return *clear->progress_control(); }
  // Where a cover of the place starts its flight and where it lands.
  Point2<int> flight_start(const CellIndex& at) const {
    const Point2<int> p = place_in_board(at.x, at.y);
    return Point2<int>(gather_test::board_x + p.x, gather_test::board_y + p.y);
  }
};

// Each mode makes its kind, whose filler covers half the board's places with
// its own cover; both counters start at the covers on the board.
TEST_F(ClearPlay, ModesMakeTheirKindsAndCountTheCoversOfTheFill) {
  struct Case {
    const char* location;
    int32_t cover;
    bool web;
  };
  for (const Case& c : {Case{"weed_field", cover_weed, false}, Case{"web_field", cover_web, true}}) {
    ClearCoverLevel& level = make_clear(c.location);
    EXPECT_EQ(c.web, dynamic_cast<ClearWebLevel*>(&level) != nullptr) << c.location;
    EXPECT_EQ(!c.web, dynamic_cast<ClearWeedLevel*>(&level) != nullptr) << c.location;
    EXPECT_EQ(c.cover, level.cover());
    EXPECT_EQ(-1, level.remaining());
    EXPECT_EQ(-1, level.total());
    level.init();
    // Half of the 36 places, rounded.
    EXPECT_EQ(18, covers_on_board()) << c.location;
    EXPECT_EQ(18, level.total()) << c.location;
    EXPECT_EQ(18, level.remaining()) << c.location;
    EXPECT_FALSE(level.is_level_complete());
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(level.board().cell(x, y).cover() != c.cover, level.is_plain_cell(CellIndex(x, y)));
  }
}

TEST(CoverCounts, EachCountsOnlyItsCover) {
  Board board;
  board.resize(4, 3);
  struct Place {
    int x, y;
    int32_t cover;
  };
  const Place places[] = {{0, 0, cover_weed}, {3, 0, cover_weed}, {2, 2, cover_weed}, {1, 1, cover_web},
                          {3, 2, cover_web},  {0, 2, cover_ice},  {1, 2, cover_born_ice}};
  for (const Place& p : places) board.cell(p.x, p.y).set_cover(p.cover);
  EXPECT_EQ(3, count_weed_cells(board));
  EXPECT_EQ(2, count_web_cells(board));
  EXPECT_EQ(0, count_weed_cells(Board()));
}

// The controls recount the board: covers gone before are shown as removed.
TEST_F(ClearPlay, ControlsRecountTheBoard) {
  start("weed_field", first_places(5));
  EXPECT_EQ(5, clear->remaining());
  EXPECT_EQ(18, clear->total());
  EXPECT_EQ(18, bar().total());
  EXPECT_EQ(13, bar().removed());
  EXPECT_EQ(parent.widget(), bar().parent() ? bar().parent()->widget() : nullptr);
  ASSERT_TRUE(clear->highlight());
  ASSERT_TRUE(clear->arrival_bursts());
  EXPECT_FALSE(clear->finishing_burst());
}

// A weed chain sounds once per weed; a web chain once, however many webs.
TEST_F(ClearPlay, ChainSoundsOfEachKind) {
  struct Case {
    const char* location;
    std::vector<CellIndex> covered;
    int weed, web;
  };
  const std::vector<CellIndex> two = {CellIndex(1, 1), CellIndex(3, 1)};
  const Case cases[] = {
      {"weed_field", two, 2, 0},
      {"web_field", two, 0, 1},
      {"weed_field", {}, 0, 0},
      {"web_field", {}, 0, 0},
  };
  for (const Case& c : cases) {
    BoardManager& manager = start(c.location, c.covered);
    clear->on_chain_submitted(manager, {CellIndex(1, 1), CellIndex(2, 1), CellIndex(3, 1)});
    EXPECT_EQ(c.weed, count(weed_sound)) << c.location << " " << c.covered.size();
    EXPECT_EQ(c.web, count(web_sound)) << c.location << " " << c.covered.size();
    EXPECT_EQ(c.covered.size(), clear->gather_effect()->flights().size());
    EXPECT_EQ(c.covered.size(), clear->cleared_places().size());
    EXPECT_EQ(0, covers_on_board());
  }
}

// A cover flies from its place to the bar's middle, at the bar's icon size.
TEST_F(ClearPlay, CoverFliesFromItsPlaceToTheBar) {
  for (const char* location : {"weed_field", "web_field"}) {
    BoardManager& manager = start(location, {CellIndex(2, 3)});
    bar().set_position(Point2<int>(640, 90));
    clear->on_chain_submitted(manager, {CellIndex(2, 3)});
    ASSERT_EQ(1u, clear->gather_effect()->flights().size());
    const GatherEffectController::Flight& flight = clear->gather_effect()->flights().front();
    EXPECT_EQ(flight_start(CellIndex(2, 3)), Point2<int>(flight.start_x, flight.start_y));
    const Point2<int> centre = bar().center();
    const Dimensions2<int> size = bar().icon_size();
    ASSERT_EQ(Dimensions2<int>(gather_test::flower_w, gather_test::flower_h), size);
    EXPECT_EQ(640 + centre.x - size.width / 2, flight.start_x + int(flight.delta_x));
    EXPECT_EQ(90 + centre.y - size.height / 2, flight.start_y + int(flight.delta_y));
    EXPECT_EQ(size.width, flight.end_width);
    EXPECT_EQ(size.height, flight.end_height);
    const CellSkin& skin = *clear->cell_skin();
    EXPECT_EQ(std::string(location) == "web_field" ? skin.web_image() : skin.weed_image(), flight.image);
  }
}

// Three covers cleared at once count one by one as they land; the level is
// complete with the last landing, not with the chain.
TEST_F(ClearPlay, RemainingDropsOnlyAsFlightsArrive) {
  for (const char* location : {"weed_field", "web_field"}) {
    const std::vector<CellIndex> chain = {CellIndex(5, 0), CellIndex(2, 3), CellIndex(0, 5)};
    BoardManager& manager = start(location, chain);
    ASSERT_EQ(3, clear->remaining());
    const int removed = bar().removed();
    clear->on_chain_submitted(manager, std::set<CellIndex>(chain.begin(), chain.end()));
    for (const CellIndex& at : chain) clear->on_cell_removed(manager, at);
    EXPECT_EQ(3u, clear->gather_effect()->flights().size());
    EXPECT_EQ(3, clear->remaining());
    EXPECT_FALSE(clear->is_level_complete());
    std::vector<std::size_t> in_air;
    for (int step = 0; step < 400 && !clear->gather_effect()->flights().empty(); ++step) {
      clear->update(0.01f);
      const int landed = 3 - int(clear->gather_effect()->flights().size());
      if (in_air.empty() || in_air.back() != clear->gather_effect()->flights().size())
        in_air.push_back(clear->gather_effect()->flights().size());
      ASSERT_EQ(3 - landed, clear->remaining()) << location << " step " << step;
      ASSERT_EQ(removed + landed, bar().removed()) << location << " step " << step;
      ASSERT_EQ(landed == 3, clear->is_level_complete()) << location << " step " << step;
      ASSERT_EQ(landed, count(arrive_sound)) << location << " step " << step;
    }
    // The flights differ in length, so they land one at a time.
    EXPECT_EQ((std::vector<std::size_t>{3, 2, 1, 0}), in_air) << location;
    EXPECT_TRUE(clear->is_level_complete());
  }
}

// 15 or more covers left start no highlight; the landing that leaves 14
// starts it with 3 seconds between waves, and later landings leave a running
// highlight alone.
TEST_F(ClearPlay, HighlightStartsAtTheLandingThatLeaves14) {
  struct Case {
    int covers;
    bool at_start;
    int landing_that_starts;  // 0: at the start
  };
  const Case cases[] = {{16, false, 2}, {15, false, 1}, {14, true, 0}, {3, true, 0}};
  for (const Case& c : cases) {
    BoardManager& manager = start("weed_field", first_places(c.covers));
    HighlightCellsControl& highlight = *clear->highlight();
    ASSERT_EQ(c.at_start, highlight.is_highlighting()) << c.covers;
    if (c.at_start) EXPECT_FLOAT_EQ(3.0f, highlight.period());
    for (int n = 1; n <= 3 && n <= c.covers; ++n) {
      clear->on_cell_removed(manager, first_places(n).back());
      const float countdown = highlight.countdown();
      land();
      const bool started_now = n == c.landing_that_starts;
      ASSERT_EQ(c.at_start || n >= c.landing_that_starts, highlight.is_highlighting()) << c.covers << " " << n;
      if (started_now) {
        EXPECT_FLOAT_EQ(3.0f, highlight.period());
        EXPECT_FLOAT_EQ(3.0f, highlight.countdown());
        EXPECT_EQ(14, clear->remaining());
      } else if (highlight.is_highlighting()) {
        EXPECT_FLOAT_EQ(countdown, highlight.countdown()) << c.covers << " " << n;
      }
      // The wait runs between landings.
      clear->on_update(0.5f);
    }
  }
}

// A dying covered cell loses its cover at once; emptied later, its place
// sends nothing more.
TEST_F(ClearPlay, DeadCellLosesItsCoverOnce) {
  BoardManager& manager = start("weed_field", {CellIndex(2, 2)});
  clear->on_cell_died(manager, CellIndex(2, 2));
  EXPECT_EQ(cover_none, clear->board().cell(2, 2).cover());
  EXPECT_EQ(1u, clear->gather_effect()->flights().size());
  EXPECT_EQ(1, count(weed_sound));
  clear->on_cell_removed(manager, CellIndex(2, 2));
  EXPECT_EQ(1u, clear->gather_effect()->flights().size());
  EXPECT_EQ(1, count(weed_sound));
  land();
  EXPECT_EQ(0, clear->remaining());
}

// Emptied outside a chain (a bonus, a local bonus), a covered place loses
// its cover; a place a chain cleared is skipped once, then counts again.
TEST_F(ClearPlay, EmptiedPlacesClearTheirCoverUnlessAChainDid) {
  BoardManager& manager = start("web_field", {CellIndex(0, 0), CellIndex(4, 4)});
  clear->on_cell_removed(manager, CellIndex(4, 4));
  EXPECT_EQ(1u, clear->gather_effect()->flights().size());
  EXPECT_TRUE(clear->cleared_places().empty());

  clear->on_chain_submitted(manager, {CellIndex(0, 0), CellIndex(1, 0), CellIndex(2, 0)});
  EXPECT_EQ(std::set<CellIndex>{CellIndex(0, 0)}, clear->cleared_places());
  EXPECT_EQ(2u, clear->gather_effect()->flights().size());
  // A new covered cell comes to the place before it is emptied again.
  clear->board().cell(0, 0).set_cover(cover_web);
  clear->on_cell_removed(manager, CellIndex(0, 0));
  EXPECT_TRUE(clear->cleared_places().empty());
  EXPECT_EQ(cover_web, clear->board().cell(0, 0).cover());
  EXPECT_EQ(2u, clear->gather_effect()->flights().size());
  clear->on_cell_removed(manager, CellIndex(0, 0));
  EXPECT_EQ(cover_none, clear->board().cell(0, 0).cover());
  EXPECT_EQ(3u, clear->gather_effect()->flights().size());
}

// After the finish dropped the bar, a cover cleared by a late death or
// removal still goes, but starts no flight and changes no counter; a flight
// still in the air lands without counting.
TEST_F(ClearPlay, CoverClearedAfterTheFinishChangesNoCounter) {
  for (bool failed : {true, false}) {
    BoardManager& manager = start("weed_field", {CellIndex(1, 1), CellIndex(2, 2), CellIndex(3, 3)});
    clear->on_cell_removed(manager, CellIndex(3, 3));
    clear->finish(parent, [] {}, failed);
    ASSERT_FALSE(clear->progress_control());
    const std::size_t flights = clear->gather_effect()->flights().size();
    EXPECT_EQ(failed ? 1u : 0u, flights);
    clear->on_cell_died(manager, CellIndex(1, 1));
    clear->on_cell_removed(manager, CellIndex(2, 2));
    EXPECT_EQ(cover_none, clear->board().cell(1, 1).cover()) << failed;
    EXPECT_EQ(cover_none, clear->board().cell(2, 2).cover()) << failed;
    EXPECT_EQ(flights, clear->gather_effect()->flights().size()) << failed;
    land();
    EXPECT_EQ(3, clear->remaining()) << failed;
    EXPECT_EQ(0, count(arrive_sound)) << failed;
    EXPECT_FALSE(clear->is_level_complete());
  }
}

// A won level bursts at the bar and sounds; the finish ends with the burst.
TEST_F(ClearPlay, WonFinishBurstsAtTheBarUntilDone) {
  BoardManager& manager = start("web_field", {CellIndex(1, 1)});
  clear->on_chain_submitted(manager, {CellIndex(1, 1)});
  land();
  ASSERT_TRUE(clear->is_level_complete());
  bool called = false;
  clear->finish(parent, [&] { called = true; }, false);
  EXPECT_EQ(1, count(complete_sound));
  EXPECT_FALSE(clear->progress_control());
  EXPECT_FALSE(clear->arrival_bursts());
  ASSERT_TRUE(clear->finishing_burst());
  EXPECT_EQ(100, clear->finishing_burst()->star_count());
  int frames = 0;
  while (!called && frames < 100) {
    clear->update(dt);
    ++frames;
  }
  EXPECT_TRUE(called);
  EXPECT_GT(frames, 1);
  EXPECT_FALSE(clear->finishing_burst());
  EXPECT_FALSE(clear->update_finish(dt));
}

TEST_F(ClearPlay, FailedFinishDropsTheBarQuietly) {
  start("weed_field", {CellIndex(1, 1)});
  clear->finish(parent, [] {}, true);
  EXPECT_FALSE(clear->progress_control());
  EXPECT_FALSE(clear->finishing_burst());
  EXPECT_EQ(0, count(complete_sound));
  EXPECT_FALSE(clear->update_finish(dt));
}

std::wstring tooltip_text(RemoveSpecCellsProgressControl& bar) {
  const boost::shared_ptr<corva::fw::Tooltip> tip = bar.tooltip();
  if (!tip) return L"(none)";
  auto* content = dynamic_cast<ImageWithTextControl*>(tip->content());
  if (!content) return L"(no content)";
  auto* text = dynamic_cast<corva::fw::TextSpot*>(content->text_spot().get());
  return text ? text->text() : L"(no text)";
}

// The bar's hint tells the covers left, rebuilt at every landing.
TEST_F(ClearPlay, TooltipTellsTheCoversLeft) {
  struct Case {
    const char* location;
    const wchar_t* before;
    const wchar_t* after;
  };
  for (const Case& c : {Case{"weed_field", L"2 weeds left", L"1 weeds left"},
                        Case{"web_field", L"2 webs left", L"1 webs left"}}) {
    BoardManager& manager = start(c.location, {CellIndex(1, 1), CellIndex(2, 2)});
    EXPECT_EQ(std::wstring(c.before), tooltip_text(bar()));
    clear->on_cell_died(manager, CellIndex(1, 1));
    EXPECT_EQ(std::wstring(c.before), tooltip_text(bar()));
    land();
    EXPECT_EQ(std::wstring(c.after), tooltip_text(bar()));
  }
}

// The web's hint icon is the web over black at alpha 150, the weed's the
// weed picture itself.
TEST_F(ClearPlay, TooltipIcons) {
  ClearCoverLevel& weed = make_clear("weed_field");
  EXPECT_EQ(weed.cell_skin()->weed_image(), weed.tooltip_icon());
  ClearCoverLevel& web = make_clear("web_field");
  const boost::shared_ptr<Pax::Image> icon = web.tooltip_icon();
  auto* memory = dynamic_cast<Pax::MemoryImage*>(icon.get());
  ASSERT_TRUE(memory);
  ASSERT_EQ(board_test::cell_w, memory->GetWidth());
  ASSERT_EQ(board_test::cell_h, memory->GetHeight());
  const uint32_t* bits = memory->GetBits();
  // (0, 0) has no web line; (3, 0) has one.
  EXPECT_EQ(0x96000000u, bits[0]);
  EXPECT_EQ(0x96000000u, bits[1 * board_test::cell_w + 1]);
  const uint32_t line = bits[3];
  EXPECT_GT((line >> 24) & 0xFF, 0x96u);
  EXPECT_GT((line >> 16) & 0xFF, 0x80u);
}

// ---------------------------------------------------------------------------
// The level block.

struct ClearBlock : ClearPlay {
  std::string block(Level* level) {
    return written([level](corva::io::OStream& s) { write_level(s, level); });
  }
  // Read back through read_level, as the given kind.
  std::unique_ptr<ClearCoverLevel> read(const std::string& bytes, Game& reader) {
    Level* read = nullptr;
    read_back(bytes, [&](corva::io::IStream& s) { read = read_level(s, &reader); });
    std::unique_ptr<ClearCoverLevel> level(dynamic_cast<ClearCoverLevel*>(read));
    if (!level) delete read;
    return level;
  }
};

int32_t word_at(const std::string& bytes, std::size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[offset + std::size_t(i)]);
  return int32_t(v);
}

std::string with_word(std::string bytes, std::size_t offset, uint32_t value) {
  bytes.replace(offset, 4, Bytes().u32(value).data);
  return bytes;
}

// Saved in play and read back, each kind writes the same bytes again, with
// remaining and total after the base block and before the generator.
TEST_F(ClearBlock, ReadBackWritesTheSameBytes) {
  for (const char* location : {"weed_field", "web_field"}) {
    BoardManager& manager = start(location, first_places(7));
    clear->on_chain_submitted(manager, {CellIndex(0, 0), CellIndex(1, 0)});
    land();
    ASSERT_EQ(5, clear->remaining());
    const std::string bytes = block(clear.get());
    const std::size_t generator_size =
        written([&](corva::io::OStream& s) { clear->generator().save(s); }).size();
    const std::size_t counts_at = bytes.size() - generator_size - 8;
    EXPECT_EQ(5, word_at(bytes, counts_at)) << location;
    EXPECT_EQ(18, word_at(bytes, counts_at + 4)) << location;

    Game reader;
    std::unique_ptr<ClearCoverLevel> loaded = read(bytes, reader);
    ASSERT_TRUE(loaded) << location;
    EXPECT_EQ(clear->cover(), loaded->cover());
    EXPECT_EQ(5, loaded->remaining());
    EXPECT_EQ(18, loaded->total());
    EXPECT_EQ(bytes, block(loaded.get())) << location;
  }
}

// Covers in the air when the game was saved count as removed once the loaded
// level makes its controls.
TEST_F(ClearBlock, CoversInTheAirCountAsRemovedAfterLoad) {
  BoardManager& manager = start("weed_field", first_places(3));
  clear->on_chain_submitted(manager, {CellIndex(0, 0), CellIndex(1, 0)});
  ASSERT_EQ(3, clear->remaining());
  const std::string bytes = block(clear.get());
  Game reader;
  std::unique_ptr<ClearCoverLevel> loaded = read(bytes, reader);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(3, loaded->remaining());
  corva::fw::Control other;
  loaded->create_controls(other);
  EXPECT_EQ(1, loaded->remaining());
  EXPECT_EQ(17, loaded->progress_control()->removed());
  EXPECT_EQ(18, loaded->progress_control()->total());
  loaded->release_controls();
}

// Cut anywhere, a count made huge, or counts that cannot hold for the board
// read: the load fails with a message and allocates nothing beyond the bytes.
TEST_F(ClearBlock, DamagedBlocksFailTheLoad) {
  for (const char* location : {"weed_field", "web_field"}) {
    start(location, first_places(4));
    const std::string bytes = block(clear.get());
    const std::size_t generator_size =
        written([&](corva::io::OStream& s) { clear->generator().save(s); }).size();
    const std::size_t counts_at = bytes.size() - generator_size - 8;
    const std::size_t generator_count = bytes.size() - generator_size + 4;
    // Version, present byte, location, index, kind version, base version,
    // then the board's version and its cell count.
    const std::size_t board_count = 4 + 1 + 4 + std::string(location).size() + 4 + 4 + 4 + 4;
    ASSERT_EQ(4, word_at(bytes, counts_at)) << location;
    ASSERT_EQ(18, word_at(bytes, counts_at + 4)) << location;
    ASSERT_EQ(36, word_at(bytes, board_count)) << location;
    ASSERT_EQ(int32_t(clear->generator().types().size()), word_at(bytes, generator_count)) << location;

    std::vector<std::pair<std::string, std::string>> cases;
    for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
    std::string marked = bytes;
    marked.replace(generator_count, 4, Bytes().u32(0xFFFFFFFEu).u32(0xFFFFFFF0u).data);
    std::string board_marked = bytes;
    board_marked.replace(board_count, 4, Bytes().u32(0xFFFFFFFEu).u32(0x7FFFFFFFu).data);
    const std::pair<const char*, std::string> damaged[] = {
        {"board count huge", with_word(bytes, board_count, 0xFFFFFFFFu)},
        {"board count marked huge", board_marked},
        {"generator count huge", with_word(bytes, generator_count, 0xFFFFFFFFu)},
        {"generator count marked huge", marked},
        {"remaining -1", with_word(bytes, counts_at, 0xFFFFFFFFu)},
        {"remaining most negative", with_word(bytes, counts_at, 0x80000000u)},
        {"total -1", with_word(bytes, counts_at + 4, 0xFFFFFFFFu)},
        // Four covers on the board.
        {"total 3", with_word(bytes, counts_at + 4, 3)},
        {"total 0", with_word(bytes, counts_at + 4, 0)},
    };
    for (const auto& d : damaged) cases.push_back({d.first, d.second});
    Game reader;
    reader.levels();  // read once, outside the watch
    gather_test::expect_read_level_fails(cases, reader);

    // The edges that hold: a total equal to the covers on the board, nothing left.
    for (const std::string& good : {with_word(bytes, counts_at + 4, 4), with_word(bytes, counts_at, 0)}) {
      std::unique_ptr<ClearCoverLevel> loaded = read(good, reader);
      ASSERT_TRUE(loaded) << location;
      EXPECT_EQ(good, block(loaded.get()));
    }
  }
}

// ---------------------------------------------------------------------------
// The one-time tutorial.

struct ClearTutorial : ClearPlay {
  tutorial_test::RecordingSession session;
  std::vector<tutorial_test::Asked>& asked() { return session.screens.asked; }
};

// Decided at the first poll at which the board stands at the skin's origin:
// a user who saw the key gets none then, and no later poll asks.
TEST_F(ClearTutorial, DecidedOnceWhenTheBoardIsInPlace) {
  struct Case {
    const char* location;
    const std::string& key;
    const char* text;
    bool seen;
  };
  const Case cases[] = {
      {"weed_field", tutorial_clear_weed, "Clear the weed", false},
      {"web_field", tutorial_clear_web, "Clear the web", false},
      {"weed_field", tutorial_clear_weed, "", true},
      {"web_field", tutorial_clear_web, "", true},
  };
  for (const Case& c : cases) {
    asked().clear();
    session.shown.clear();
    if (c.seen) session.shown.insert(c.key);
    ClearCoverLevel& level = make_clear(c.location);
    level.init();
    level.create_controls(parent);
    level.start_board_arrival();
    // Sliding in: no answer, nothing decided.
    EXPECT_FALSE(level.make_tutorial(&session));
    EXPECT_FALSE(level.tutorial_decided());
    EXPECT_TRUE(asked().empty());
    for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(dt);
    level.make_tutorial(&session);
    EXPECT_TRUE(level.tutorial_decided());
    ASSERT_EQ(c.seen ? 0u : 1u, asked().size()) << c.location << " " << c.seen;
    if (!c.seen) {
      const tutorial_test::Asked& a = asked().front();
      EXPECT_EQ("simple", a.kind);
      EXPECT_EQ(c.key, a.key);
      EXPECT_EQ(c.text, a.text);
      EXPECT_EQ(Point2<int>(30, 170), a.point);
      EXPECT_TRUE(a.flip_horizontal);
      EXPECT_TRUE(a.flip_vertical);
      ASSERT_TRUE(a.picture);
      EXPECT_EQ(800, a.picture->GetWidth());
      EXPECT_EQ(600, a.picture->GetHeight());
    }
    session.shown.clear();
    level.make_tutorial(&session);
    EXPECT_EQ(c.seen ? 0u : 1u, asked().size());
  }
}

// The shade is opened at the fader picture and, on a weed level, under every
// weed; on a web level under the whole board control.
TEST_F(ClearTutorial, WindowsShowWhatTheTutorialIsAbout) {
  const uint32_t shade = 125u << 24;
  struct Case {
    const char* location;
    bool plain_place_open;  // an uncovered place of the board shows through
  };
  for (const Case& c : {Case{"weed_field", false}, Case{"web_field", true}}) {
    asked().clear();
    start(c.location, {CellIndex(2, 2)});
    clear->make_tutorial(&session);
    ASSERT_EQ(1u, asked().size());
    Pax::MemoryImage& picture = *asked().front().picture;
    const uint32_t* bits = picture.GetBits();
    auto alpha_at = [&](const Point2<int>& p) { return bits[p.y * 800 + p.x] & 0xFF000000u; };
    // The fader at (0, 132) is opaque: a hole.
    EXPECT_EQ(0u, alpha_at(Point2<int>(5, 140))) << c.location;
    EXPECT_EQ(shade, alpha_at(Point2<int>(5, 100))) << c.location;
    // The middle of the covered place's flower (opaque), and of another.
    const Point2<int> covered = flight_start(CellIndex(2, 2));
    const Point2<int> plain = flight_start(CellIndex(4, 4));
    EXPECT_EQ(0u, alpha_at(Point2<int>(covered.x + 20, covered.y + 15))) << c.location;
    EXPECT_EQ(c.plain_place_open ? 0u : shade, alpha_at(Point2<int>(plain.x + 20, plain.y + 15))) << c.location;
    // Far from the board the shade stays.
    EXPECT_EQ(shade, alpha_at(Point2<int>(780, 580))) << c.location;
  }
}

}  // namespace

}  // namespace clear_levels_test_cases
