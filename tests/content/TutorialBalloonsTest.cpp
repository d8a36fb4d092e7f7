// The tutorials' balloons of the shipped game, each where the game places it
// while its tutorial runs: inside the window, its words standing out from
// the balloon, and clear of what its step names or points at, of the cells
// the step lights up and of every other balloon on show with it (the
// buyers' included), so the player sees what the balloon is about.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/BasicSpot.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/LocalBonusTutorial.h"
#include "game/controls/BoardControl.h"
#include "game/controls/DeadLimitControl.h"
#include "game/controls/GameStatControl.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/controls/TooltipWithDagger.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/GatherFlowersLevel.h"
#include "game/session/GameSession.h"
#include "game/tutorials/GameTutorialScreens.h"
#include "game/tutorials/TutorialBouquetsScreen.h"
#include "game/tutorials/TutorialFirstScreen.h"
#include "game/tutorials/TutorialSimpleScreen.h"
#include "platform/window/Headless.h"
#include "tests/content/BuyerBalloons.h"
#include "tests/framework/app/AppTestSupport.h"

namespace tutorial_balloons_content {

// Other tests of this program keep rectangles of their own.
using content_test::Rect;
using content_test::rect_of;

using namespace content_test;
using corva::lumbrel::BouquetsControl;
using corva::lumbrel::CellIndex;
using corva::math::Point2;

// Something a balloon must leave in sight.
typedef std::vector<std::pair<std::string, Rect>> InSight;

// The game's tutorial screens, keeping the shaded picture of the last
// one-balloon tutorial: what it is about shows through it.
struct Screens : corva::lumbrel::GameTutorialScreens {
  boost::shared_ptr<corva::fw::BasicScreen> simple(corva::lumbrel::GameSession* session,
                                                   const boost::shared_ptr<Pax::MemoryImage>& shade,
                                                   const std::string& text, const Point2<int>& point,
                                                   const std::string& key, bool flip_horizontal,
                                                   bool flip_vertical) override {
    picture = shade;
    return GameTutorialScreens::simple(session, shade, text, point, key, flip_horizontal, flip_vertical);
  }
  boost::shared_ptr<Pax::MemoryImage> picture;
};

// The user's shown-tutorial set and the running level.
struct Session : corva::lumbrel::GameSession {
  corva::lumbrel::Level* level() const override { return current; }
  bool tutorial_shown(const std::string& key) const override { return shown.count(key) != 0; }
  void insert_tutorial_shown(const std::string& key) override { shown.insert(key); }
  corva::lumbrel::TutorialScreens* tutorial_screens() const override { return &screens; }
  corva::lumbrel::Level* current = nullptr;
  std::set<std::string> shown;
  mutable Screens screens;
};

// The game screen under a tutorial.
struct PlainScreen : corva::fw::BasicScreen {
  PlainScreen() : BasicScreen(nullptr, "") {}
};

class WindowApp : public apptest::TestApp {
 public:
  WindowApp() {
    mWidth = 800;
    mHeight = 600;
    // The tutorials fade in and out in a single frame.
    mFrameTime = 500;
  }
};

struct ShippedTutorials : ShippedBuyers {
  void SetUp() override {
    ShippedBuyers::SetUp();
    platform::set_window_system(&ws);
    ws.set_time(5000);
    Pax::PaxAppBase::SetCommandLineText("content_test");
    app.reset(new WindowApp);
    system.reset(new corva::fw::ScreenSystem(app->mWidgetManager, nullptr));
  }
  void TearDown() override {
    stop();
    system.reset();
    app.reset();
    platform::set_window_system(nullptr);
    ShippedBuyers::TearDown();
  }

  // The level with its controls and its board come to rest, the game
  // screen on the stack.
  corva::lumbrel::Level& start(const std::string& location, int index, const std::string& mode = "adventure",
                               const std::vector<std::string>& bonuses = {}) {
    stop();
    game.reset(new corva::lumbrel::Game(mode));
    for (const std::string& bonus : bonuses) {
      game->bonuses().enable(bonus);
      if (corva::lumbrel::Bonus* prototype = game->bonuses().get(bonus))
        game->bonus_counts().add_count(*prototype, 1);
    }
    screen.set_dimensions(corva::math::Dimensions2<int>(800, 600));
    EXPECT_TRUE(game->start_level(location, index)) << location;
    corva::lumbrel::Level& level = *game->level();
    level.create_controls(screen);
    // The flights of bouquets and gold go through the layer, as on the game screen.
    fly_layer.reset(new corva::lumbrel::FlyFlowersEffectLayer(&screen));
    level.attach_effect_layer(fly_layer.get());
    level.start_board_arrival();
    for (int i = 0; i < 1000 && level.board_arriving(); ++i) level.update(0.01f);
    session.current = &level;
    system->push_screen(boost::make_shared<PlainScreen>());
    system->calculate();
    return level;
  }
  // The level's tutorials not yet met are all due again.
  void forget_tutorials() { session.shown.clear(); }
  // The one-balloon tutorial the level makes at this poll, its balloon
  // showing; null when the level makes none.
  corva::lumbrel::TutorialSimpleScreen* next_simple(corva::lumbrel::Level& level) {
    drop_tutorial();
    const boost::shared_ptr<corva::fw::BasicScreen> made = level.make_tutorial(&session);
    auto* simple = dynamic_cast<corva::lumbrel::TutorialSimpleScreen*>(made.get());
    if (!made) return nullptr;
    EXPECT_TRUE(simple);
    if (!simple) return nullptr;
    system->push_popup(made);
    EXPECT_TRUE(run_until([&] { return bool(simple->balloon()); }));
    return simple->balloon() ? simple : nullptr;
  }
  // Back to the game screen alone.
  void drop_tutorial() {
    system->clear();
    system->push_screen(boost::make_shared<PlainScreen>());
    system->calculate();
  }
  void stop() {
    if (system) system->clear();
    session.current = nullptr;
    if (game && game->level()) {
      game->level()->release_controls();
      game->drop_level();
    }
    game.reset();
    fly_layer.reset();
  }
  void frame() {
    game->update(0.01f);
    system->calculate();
  }
  // Frames until the test holds, at most 20 seconds of them.
  template <typename Test>
  bool run_until(Test test) {
    for (int i = 0; i < 2000 && !test(); ++i) frame();
    return test();
  }
  void left_click(const Point2<int>& p) {
    system->input().set_cursor(p.x, p.y);
    corva::fw::PositionEvent move(&system->input(), corva::math::Vector2<int>(0, 0));
    system->dispatch_event(move);
    corva::fw::SelectPressEvent press(&system->input());
    system->dispatch_event(press);
  }
  static Point2<int> middle(const Rect& r) { return Point2<int>((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  static Point2<int> content_middle(const corva::fw::Tooltip& balloon) { return middle(rect_of(*balloon.content())); }

  // Three places side by side in the row, the first ones from the left or
  // from the right; fewer when the row has no such run.
  static std::list<CellIndex> three_in_a_row(corva::lumbrel::Level& level, int y, bool from_left) {
    const corva::lumbrel::Board& board = level.board();
    std::list<CellIndex> run;
    for (int i = 0; i < board.width() && run.size() < 3; ++i) {
      const int x = from_left ? i : board.width() - 1 - i;
      if (board.cell(x, y).flags() == corva::lumbrel::place_none) {
        run.clear();
        continue;
      }
      if (from_left)
        run.push_back(CellIndex(x, y));
      else
        run.push_front(CellIndex(x, y));
    }
    return run;
  }
  // The board's places of the cells.
  static InSight cells_of(corva::lumbrel::Level& level, const std::vector<CellIndex>& cells) {
    InSight out;
    for (const auto& place : board_cells(level))
      for (const CellIndex& at : cells)
        if (place.first == cell_name(at.x, at.y)) out.push_back(place);
    EXPECT_EQ(cells.size(), out.size());
    return out;
  }
  // The balloons the buyers show now.
  static InSight buyers_balloons(corva::lumbrel::Level& level) {
    InSight out;
    if (BouquetsControl* buyers = level.bouquets_control().get())
      for (int place = 0; place < BouquetsControl::buyer_count; ++place)
        if (BouquetsControl::Buyer* buyer = buyers->buyer(place))
          if (buyer->balloon() && buyer->balloon()->is_visible())
            out.push_back({"balloon of buyer " + std::to_string(place + 1), rect_of(*buyer->balloon())});
    return out;
  }

  // Every balloon a buyer of the level can show at every place but the one
  // left out.
  InSight buyers_all_balloons(corva::lumbrel::Level& level, int left_out = -1) {
    InSight out;
    if (BouquetsControl* buyers = level.bouquets_control().get()) {
      const std::vector<Balloons> places = balloons_of(*game, level, *buyers);
      for (int place = 0; place < BouquetsControl::buyer_count; ++place)
        if (place != left_out)
          for (const auto& balloon : places[place])
            out.push_back({"place " + std::to_string(place + 1) + " " + balloon.first, balloon.second});
    }
    return out;
  }

  // The step's balloon lies inside the window, clear of all it must leave in
  // sight and of every place the shade lets show through (shaded lighter
  // than the rest), and its words stand out from the balloon's ground: the
  // words are checked once for each text.
  void check(const std::string& step, const corva::fw::Tooltip& balloon, const InSight& in_sight,
             const Pax::MemoryImage* shade) {
    SCOPED_TRACE(step);
    const Rect at = rect_of(balloon);
    EXPECT_TRUE(at.inside(Rect{0, 0, 800, 600})) << "balloon " << at;
    for (const auto& thing : in_sight)
      EXPECT_FALSE(at.overlaps(thing.second)) << "balloon " << at << " over " << thing.first << " " << thing.second;
    if (shade) {
      Pax::MemoryImage& bits = const_cast<Pax::MemoryImage&>(*shade);
      const uint32_t plain = bits.GetBits()[0] >> 24;
      int lit = 0, first_x = 0, first_y = 0;
      for (int y = std::max(at.top, 0); y < std::min(at.bottom, bits.GetHeight()); ++y)
        for (int x = std::max(at.left, 0); x < std::min(at.right, bits.GetWidth()); ++x)
          if ((bits.GetBits()[y * bits.GetWidth() + x] >> 24) < plain && !lit++) {
            first_x = x;
            first_y = y;
          }
      EXPECT_EQ(0, lit) << "balloon " << at << " over " << lit << " pixels the shade lets show, the first at "
                        << first_x << ", " << first_y;
    }
    if (worded.insert(step).second) check_words(balloon);
  }

  // The words' letters (the text drawn alone) against the balloon drawn
  // whole around them: the guidelines' contrast of 4.5 for text, on a ground
  // the window does not show through.
  void check_words(const corva::fw::Tooltip& balloon) {
    auto* content = dynamic_cast<corva::lumbrel::ImageWithTextControl*>(balloon.content());
    ASSERT_TRUE(content);
    corva::fw::BasicSpot& text = *content->text_spot();
    const int w = balloon.dimensions().width, h = balloon.dimensions().height;
    Pax::MemoryImage drawn, words;
    drawn.Create(w, h);
    drawn.Clear();
    {
      Pax::Graphics g(&drawn);
      const_cast<corva::fw::Tooltip&>(balloon).draw_at(&g, 0, 0);
    }
    const corva::math::Dimensions2<int> size = content->dimensions();
    words.Create(size.width, size.height);
    words.Clear();
    {
      Pax::Graphics g(&words);
      text.draw(&g);
    }
    const corva::math::Rect2<int>& box = text.rect();
    expect_words_stand_out(drawn, words, Rect{box.left, box.top, box.right, box.bottom}, content->position());
  }

  platform::HeadlessWindowSystem ws;
  std::unique_ptr<WindowApp> app;
  std::unique_ptr<corva::fw::ScreenSystem> system;
  std::unique_ptr<corva::lumbrel::Game> game;
  std::unique_ptr<corva::lumbrel::FlyFlowersEffectLayer> fly_layer;
  corva::fw::Control screen;
  Session session;
  std::set<std::string> worded;
};

// The first level's tutorial, step by step as the player goes through it:
// the two turns with the cells they turn and the outline lighting them, the
// chain they make, and the gathered-flowers panel with the counter above it.
TEST_F(ShippedTutorials, FirstTutorialBalloonsLeaveTheirCellsAndPanelInSight) {
  corva::lumbrel::Level& level = start("fairy_wood", 0);
  auto tutorial = boost::make_shared<corva::lumbrel::TutorialFirstScreen>(session);
  system->push_popup(tutorial);
  const std::vector<CellIndex> turn_1 = {CellIndex(4, 7), CellIndex(5, 7), CellIndex(5, 8)};
  const std::vector<CellIndex> chain = {CellIndex(3, 8), CellIndex(4, 8), CellIndex(5, 8)};
  const std::vector<CellIndex> turn_2 = {CellIndex(0, 6), CellIndex(1, 6), CellIndex(0, 7)};
  // The outline lighting a group, where the tutorial draws it.
  const boost::shared_ptr<Pax::Image> outline = corva::fw::skin()->image("root/cell_skin/simple/selection_down");
  ASSERT_TRUE(outline);
  auto lit = [&](int x, int y) {
    return std::make_pair(std::string("outline of the turn"),
                          Rect{x, y, x + outline->GetWidth(), y + outline->GetHeight()});
  };
  auto with = [&](InSight a, const InSight& b) {
    a.insert(a.end(), b.begin(), b.end());
    const InSight buyers = buyers_balloons(level);
    a.insert(a.end(), buyers.begin(), buyers.end());
    return a;
  };
  auto* gather = dynamic_cast<corva::lumbrel::GatherFlowersLevel*>(&level);
  ASSERT_TRUE(gather && gather->gathered_flowers_control());

  ASSERT_TRUE(run_until([&] { return tutorial->mode() == 2; }));
  ASSERT_TRUE(tutorial->balloon());
  check("first turn", *tutorial->balloon(), with(cells_of(level, turn_1), {lit(370, 365)}), &tutorial->shade());

  ASSERT_TRUE(level.board_control()->rotate(turn_1));
  ASSERT_TRUE(run_until([&] { return tutorial->mode() == 3; }));
  check("the chain", *tutorial->balloon(), with(cells_of(level, chain), {}), &tutorial->shade());

  left_click(content_middle(*tutorial->balloon()));
  ASSERT_TRUE(run_until([&] { return tutorial->mode() == 7; }));
  // The balloon says the flowers are counted here: the dead-limit counter
  // above the panel stays in sight too, so that no other count hides under it.
  ASSERT_TRUE(level.dead_limit_control());
  check("the gathered flowers", *tutorial->balloon(),
        with({{"gathered-flowers panel", rect_of(*gather->gathered_flowers_control())},
              {"dead-limit counter", rect_of(*level.dead_limit_control())}},
             {}),
        &tutorial->shade());

  left_click(content_middle(*tutorial->balloon()));
  ASSERT_TRUE(run_until([&] { return tutorial->mode() == 8; }));
  check("second turn", *tutorial->balloon(), with(cells_of(level, turn_2), {lit(145, 320)}), &tutorial->shade());
}

// The buyers' tutorial of the first glade level: the balloon on the orders
// leaves in sight the counter with its buyers, every balloon a buyer can
// show, the board's flowers and the points; the balloon on the bouquet a
// clicked buyer wants leaves in sight that buyer with its balloon, and every
// balloon the other buyers can show.
TEST_F(ShippedTutorials, BuyersTutorialBalloonsLeaveTheBuyersAndTheirBalloonsInSight) {
  for (int clicked = 0; clicked < BouquetsControl::buyer_count; ++clicked) {
    SCOPED_TRACE("buyer " + std::to_string(clicked + 1) + " clicked");
    forget_tutorials();
    corva::lumbrel::Level& level = start("polyana_06", 0);
    BouquetsControl* buyers = level.bouquets_control().get();
    ASSERT_TRUE(buyers);
    ASSERT_TRUE(level.game_stat_control());
    InSight in_sight = board_cells(level);
    in_sight.push_back({"buyers' counter", rect_of(*buyers)});
    in_sight.push_back({"points", rect_of(*level.game_stat_control())});
    const InSight all = buyers_all_balloons(level);
    in_sight.insert(in_sight.end(), all.begin(), all.end());
    const InSight others = buyers_all_balloons(level, clicked);

    auto tutorial = boost::make_shared<corva::lumbrel::TutorialBouquetsScreen>(session);
    system->push_popup(tutorial);
    ASSERT_TRUE(run_until([&] { return tutorial->mode() == 2; }));
    ASSERT_TRUE(tutorial->balloon());
    check("the orders", *tutorial->balloon(), in_sight, &tutorial->shade());

    BouquetsControl::Buyer* buyer = buyers->buyer(clicked);
    ASSERT_TRUE(buyer && buyer->is_present());
    left_click(middle(rect_of(*buyer)));
    ASSERT_TRUE(run_until([&] { return tutorial->mode() == 3; }));
    ASSERT_TRUE(buyer->balloon());
    InSight shown = others;
    shown.push_back({"the clicked buyer", rect_of(*buyer)});
    shown.push_back({"the clicked buyer's balloon", rect_of(*buyer->balloon())});
    check("the bouquet", *tutorial->balloon(), shown, &tutorial->shade());
  }
}

// The one-balloon tutorials a buyer brings on every level with buyers: the
// bouquet a buyer asks for, the gold a buyer pays and the first bouquet
// gathered (its flowers in each corner of the board and in its middle). Each
// balloon leaves in sight what its picture lets show through (the buyer with
// its balloon, the bouquet's flowers) and every balloon the other buyers can
// show.
TEST_F(ShippedTutorials, BuyersBalloonsOfOneBalloonTutorialsLeaveTheBuyersInSight) {
  const char* const picture = "root/buyers/buyer_0";
  struct Where {
    std::string mode, location;
    int index;
  };
  std::vector<Where> with_buyers;
  for_every_level_with_buyers([&](corva::lumbrel::Game& g, corva::lumbrel::Level& level, BouquetsControl&) {
    with_buyers.push_back({g.mode(), level.location_name(), level.index()});
  });
  ASSERT_FALSE(with_buyers.empty());
  for (const Where& where : with_buyers) {
    SCOPED_TRACE(where.mode + " " + where.location + " " + std::to_string(where.index));
    for (int place = 0; place < BouquetsControl::buyer_count; ++place)
      for (const char* key : {"bouquets_buers_comb", "bouquets_gold", "bouquets_first_comb"}) {
        SCOPED_TRACE(std::string(key) + " at place " + std::to_string(place + 1));
        forget_tutorials();
        for (const char* seen : {"first_screen", "bouquets_buers_order", "bouquets_buers_comb", "bouquets_gold"})
          if (std::string(key) != seen) session.shown.insert(seen);
        corva::lumbrel::Level& level = start(where.location, where.index, where.mode);
        BouquetsControl& buyers = *level.bouquets_control();
        const InSight others = buyers_all_balloons(level, place);
        std::vector<corva::lumbrel::CellType> types;
        level.cell_generator()->cell_types(types);
        const boost::shared_ptr<corva::lumbrel::Comb> comb =
            corva::lumbrel::CombGenerator(game->holder()).make_comb("small", types);
        ASSERT_TRUE(comb);
        for (int p = 0; p < BouquetsControl::buyer_count; ++p) {
          BouquetsControl::BuyerData record;
          record.picture = picture;
          if (p == place && std::string(key) == "bouquets_gold") {
            record.reward_kind = "points";
            record.reward_value = comb->price();
          } else if (p == place) {
            record.comb = comb;
          }
          buyers.buyer(p)->restore(record);
        }
        InSight shown = others;
        shown.push_back({"the buyer", rect_of(*buyers.buyer(place))});
        shown.push_back({"the buyer's balloon", rect_of(*buyers.buyer(place)->balloon())});
        if (std::string(key) != "bouquets_first_comb") {
          corva::lumbrel::TutorialSimpleScreen* tutorial = next_simple(level);
          ASSERT_TRUE(tutorial);
          check(key, *tutorial->balloon(), shown, session.screens.picture.get());
          continue;
        }
        // The bouquet's three flowers in a row at each corner and in the middle.
        const int h = level.board().height();
        for (const auto& row : {std::make_pair(0, true), std::make_pair(0, false), std::make_pair(h - 1, true),
                                std::make_pair(h - 1, false), std::make_pair(h / 2, true)}) {
          const std::list<CellIndex> cells = three_in_a_row(level, row.first, row.second);
          ASSERT_EQ(3u, cells.size());
          SCOPED_TRACE("bouquet from " + cell_name(cells.front().x, cells.front().y));
          level.on_comb_submitted(*level.board_manager(), comb, cells);
          corva::lumbrel::TutorialSimpleScreen* tutorial = next_simple(level);
          ASSERT_TRUE(tutorial);
          check(key, *tutorial->balloon(), shown, session.screens.picture.get());
        }
      }
  }
}

// The one-balloon tutorials of every level: the level kind's own (cobwebs,
// weeds, the fairy, the puzzle), then those a flower's event brings: a
// butterfly on each place of the board, each place's flower falling ill, and
// a flower wilting. Each balloon leaves in sight what its picture lets show
// through (the place, the panel) and every balloon a buyer can show.
TEST_F(ShippedTutorials, LevelKindAndFlowerBalloonsLeaveWhatTheyExplainInSight) {
  const std::set<std::string> kinds_with_tutorial = {"clear_web", "clear_weed", "fairy", "puzzle"};
  int kinds = 0, wilted = 0;
  for_every_level(shipped_levels_file, [&](const std::string& mode, const std::string& location, int index,
                                           const corva::lumbrel::LevelRecord& record) {
    if (record.mode == "find_pairs") return;
    forget_tutorials();
    session.shown = {"first_screen", "bouquets_buers_order"};
    corva::lumbrel::Level& level = start(location, index, mode);
    // The level kind's own tutorial first.
    const std::string& kind = record.mode;
    corva::lumbrel::TutorialSimpleScreen* own = next_simple(level);
    EXPECT_EQ(kinds_with_tutorial.count(kind) != 0, own != nullptr);
    if (own) {
      ++kinds;
      check(kind + " tutorial", *own->balloon(), buyers_all_balloons(level), session.screens.picture.get());
    }
    const InSight buyers = buyers_all_balloons(level);
    for (const auto& place : board_cells(level)) {
      SCOPED_TRACE(place.first);
      int x = 0, y = 0;
      ASSERT_EQ(2, std::sscanf(place.first.c_str(), "cell %d, %d", &x, &y));
      level.on_butterfly_arrived(*level.board_manager(), CellIndex(x, y));
      corva::lumbrel::TutorialSimpleScreen* tutorial = next_simple(level);
      ASSERT_TRUE(tutorial);
      check("butterfly", *tutorial->balloon(), buyers, session.screens.picture.get());
      for (int turn = 0; turn < 1000 && !level.ill_appeared(); ++turn)
        level.on_cell_rotated(*level.board_manager(), CellIndex(x, y));
      if (!level.ill_appeared()) continue;
      tutorial = next_simple(level);
      ASSERT_TRUE(tutorial);
      check("ill_flower", *tutorial->balloon(), buyers, session.screens.picture.get());
    }
    // A flower wilts where a dead limit counts them.
    if (!level.dead_limit_control()) return;
    session.shown.insert({"ill_flower", "butterfly"});
    const CellIndex wilting = three_in_a_row(level, 1, true).front();
    for (int turn = 0; turn < 1000 && !level.cell_died(); ++turn)
      level.on_cell_rotated(*level.board_manager(), wilting);
    ASSERT_TRUE(level.cell_died());
    corva::lumbrel::TutorialSimpleScreen* tutorial = next_simple(level);
    ASSERT_TRUE(tutorial);
    InSight shown = buyers;
    shown.push_back({"dead-limit counter", rect_of(*level.dead_limit_control())});
    check("dead_flower", *tutorial->balloon(), shown, session.screens.picture.get());
    ++wilted;
  });
  EXPECT_GE(kinds, 4);
  EXPECT_GE(wilted, 1);
}

// The balloons on a bonus button or on a flower's special look, one after
// the other as they come on every level with every bonus enabled: each
// leaves in sight the button or the place it explains and every balloon a
// buyer can show.
TEST_F(ShippedTutorials, BonusAndCoverBalloonsLeaveWhatTheyExplainInSight) {
  const std::vector<std::string> bonuses = {"cut", "heal_all", "whirl"};
  const std::map<std::string, std::string> buttons = {
      {"cut_bonus", "cut"}, {"heal_all_bonus", "heal_all"}, {"whirl_bonus", "whirl"}};
  const corva::math::Dimensions2<int> target = corva::fw::skin()->dimensions("root/select_bonus_control/b0/target");
  int shown = 0;
  for_every_level(shipped_levels_file, [&](const std::string& mode, const std::string& location, int index,
                                           const corva::lumbrel::LevelRecord& record) {
    if (record.mode == "find_pairs") return;
    forget_tutorials();
    corva::lumbrel::Level& level = start(location, index, mode, bonuses);
    const InSight buyers = buyers_all_balloons(level);
    const std::vector<std::pair<std::string, Rect>> cells = board_cells(level);
    for (int step = 0; step < 20; ++step) {
      const std::set<std::string> before = session.shown;
      corva::lumbrel::LocalBonusTutorial hints(&screen, &session);
      hints.check();
      if (!hints.balloon()) break;
      ++shown;
      std::string key;
      for (const std::string& k : session.shown)
        if (!before.count(k)) key = k;
      SCOPED_TRACE(key);
      // What the balloon explains: the bonus's button, or the first place
      // that shows the look.
      InSight named = buyers;
      const auto button = buttons.find(key);
      if (button != buttons.end()) {
        Point2<int> at(0, 0);
        ASSERT_TRUE(level.bonus_button_position(button->second, at));
        named.push_back({"the button", Rect{at.x - target.width / 2, at.y - target.height / 2,
                                            at.x + target.width / 2, at.y + target.height / 2}});
      } else {
        const corva::lumbrel::Board& board = level.board();
        bool found = false;
        for (int y = 0; y < board.height() && !found; ++y)
          for (int x = 0; x < board.width() && !found; ++x) {
            const corva::lumbrel::Cell& cell = board.cell(x, y);
            found = (key == "snow" && cell.cover() == corva::lumbrel::cover_ice) ||
                    (key == "born_ice" && cell.cover() == corva::lumbrel::cover_born_ice) ||
                    (!cell.local_bonus().empty() && key == "bonus_hint_" + cell.local_bonus());
            if (found)
              for (const auto& place : cells)
                if (place.first == cell_name(x, y)) named.push_back(place);
          }
        ASSERT_TRUE(found);
      }
      check(key, *hints.balloon()->tooltip(), named, nullptr);
      if (hints.balloon()->tooltip()->parent()) hints.balloon()->tooltip()->remove_from_parent();
    }
  });
  EXPECT_GE(shown, 4);
}

}  // namespace tutorial_balloons_content
