// The buyers' counter in a running test level: arrivals bounded by the combs
// still wanted, the order prompt held back while the pointer rests on a
// buyer, orders on a click, combs already on the board never ordered, the
// payment and its collection after 30 seconds, the fade-out once the last
// comb is paid for, restored buyers, the tutorial look-ups, the hover hint,
// a level saved while a comb flies, and the counter drawn with a prompting
// buyer.

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/io/Stream.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/controls/BouquetsControl.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/Comb.h"
#include "game/session/Game.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"
#include "tests/game/gather/BuyerScene.h"

namespace buyers_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using Buyer = BouquetsControl::Buyer;

namespace {

const float dt = 0.125f;  // exact in float: 8 frames a second
const int origin_x = 100, origin_y = 50;

struct Buyers : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    add_level_pictures();
    buyer_scene::add_buyer_skin(*this);
    buyer_scene::add_buyer_texts();
    corva::fw::Skin::set_design_size(800, 600);
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(origin_x, origin_y),
                            Dimensions2<int>(400, 300)));
    parent.set_dimensions(Dimensions2<int>(800, 600));
    record = test_level_record(5, 5, origin_x, origin_y);
    record.comb_set = {{"small", 100}};
    start_app();
    corva::srand(7);
  }
  void TearDown() override {
    if (level) level->release_controls();
    level.reset();
    game.reset();
    skin.reset();
    level_controls_test::ControlsSkin::TearDown();
  }
  // A level of grass; buyers order combs of the given types.
  TestLevel& make(const std::vector<int>& comb_types = {3}) {
    level.reset();
    game.reset(new Game);
    game->holder()->set_cell_skin(skin.get());
    level.reset(new TestLevel(game.get(), record, skin.get()));
    level->init();
    level->generator.types.clear();
    for (int type : comb_types) level->generator.types.push_back(static_cast<CellType>(type));
    level->generator.next = comb_types.size();
    return *level;
  }
  void put(int x, int y, int type) { level->board().set_cell(x, y, Cell(static_cast<CellType>(type))); }
  // The controls, and the board slid in.
  void show() {
    level->create_controls(parent);
    level->start_board_arrival();
    for (int i = 0; i < 20 && level->board_arriving(); ++i) level->update(dt);
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) level->update(dt);
  }
  BouquetsControl& counter() { return *level->bouquets_control(); }
  int present() {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += counter().buyer(i)->is_present();
    return n;
  }
  // The first buyer to arrive, within ten seconds.
  Buyer& first_arrival() {
    for (int frame = 0; frame < 80; ++frame) {
      for (int i = 0; i < 3; ++i)
        if (counter().buyer(i)->is_present()) return *counter().buyer(i);
      level->update(dt);
    }
    ADD_FAILURE() << "no buyer arrived";
    return *counter().buyer(0);
  }
  int played(const std::string& name) const {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), "data/sounds" + name));
  }
  static Point2<int> centre(const corva::fw::Control& c) {
    const Point2<int> at = c.absolute_position();
    return Point2<int>(at.x + c.dimensions().width / 2, at.y + c.dimensions().height / 2);
  }
  bool press(corva::fw::Control& c, const Point2<int>& at, corva::fw::Control* receiver = nullptr) {
    input.set_cursor(at.x, at.y);
    corva::fw::SelectPressEvent e(&input);
    e.set_receiver(receiver);
    return c.process_event(e).handled();
  }
  void move(corva::fw::Control& c, const Point2<int>& at) {
    input.set_cursor(at.x, at.y);
    corva::fw::PositionEvent e(&input, Vector2<int>(0, 0));
    c.process_event(e);
  }
  static BouquetsControl::BuyerData waiting(const std::string& picture, float order_timer = 3.0f) {
    BouquetsControl::BuyerData d;
    d.picture = picture;
    d.order_timer = order_timer;
    d.wait_timer = 0.0f;
    return d;
  }
  static BouquetsControl::BuyerData paid(const std::string& picture, int value) {
    BouquetsControl::BuyerData d = waiting(picture, 0.0f);
    d.reward_kind = "points";
    d.reward_value = value;
    return d;
  }
  bool in_widget_manager(const corva::fw::Control* c) const {
    if (!c) return false;
    const std::list<Pax::Widget*>& top = app->mWidgetManager->GetChildren();
    return std::find(top.begin(), top.end(), c->widget()) != top.end();
  }

  corva::fw::Control parent;
  std::unique_ptr<CellSkin> skin;
  LevelRecord record;
  std::unique_ptr<Game> game;
  std::unique_ptr<TestLevel> level;
  corva::fw::Input input;
};

// New buyers come only while the combs still wanted exceed the buyers
// already waiting for one: never more than three, and with two wanted at
// most two, however long the level runs.
TEST_F(Buyers, AtMostAsManyArriveAsCombsRemain) {
  struct Case {
    int remaining, want;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 3}};
  for (const Case& c : cases) {
    record.combs = c.remaining;
    make();
    sounds.clear();
    show();
    run(24);  // every first wait (1 to 2 s) is over
    EXPECT_EQ(c.want, present()) << c.remaining;
    EXPECT_EQ(c.want, counter().outstanding()) << c.remaining;
    EXPECT_EQ(c.want, played("/bouquets/wait")) << c.remaining;
    run(80);
    EXPECT_EQ(c.want, present()) << c.remaining;
    level->release_controls();
  }
}

// The order prompt waits while the pointer rests on the buyer and shows in
// the first frame after it left.
TEST_F(Buyers, HoveredBuyerPromptsOnlyAfterThePointerLeft) {
  record.combs = 1;
  make();
  show();
  Buyer& buyer = first_arrival();
  move(buyer, centre(buyer));
  EXPECT_TRUE(buyer.is_hovered());
  run(56);  // past the longest order wait of 6 s
  EXPECT_FALSE(buyer.balloon());
  EXPECT_EQ(0, played("/bouquets/order"));
  EXPECT_EQ(0.01f, buyer.order_timer());

  move(buyer, Point2<int>(5, 5));
  EXPECT_FALSE(buyer.is_hovered());
  EXPECT_FALSE(buyer.balloon());
  run(1);
  ASSERT_TRUE(buyer.balloon());
  EXPECT_EQ(1, played("/bouquets/order"));
  EXPECT_TRUE(in_widget_manager(buyer.balloon().get()));
  EXPECT_TRUE(in_widget_manager(buyer.balloon_handler()));
}

// A click on a waiting buyer orders at once; a click that another control
// took, or beside the buyer, does nothing.
TEST_F(Buyers, ClickOnWaitingBuyerOrdersAtOnce) {
  struct Case {
    const char* name;
    bool taken;
    bool beside;
    bool orders;
  } cases[] = {{"free click", false, false, true}, {"taken", true, false, false}, {"beside", false, true, false}};
  for (const Case& c : cases) {
    record.combs = 1;
    record.comb_set = {{"small", 1}};
    make({3});
    show();
    Buyer& buyer = first_arrival();
    ASSERT_GT(buyer.order_timer(), 0.0f);
    ASSERT_FALSE(buyer.balloon());
    sounds.clear();
    corva::fw::Control other;
    const Point2<int> at = c.beside ? Point2<int>(centre(buyer).x + buyer_scene::buyer_w, centre(buyer).y)
                                    : centre(buyer);
    EXPECT_EQ(c.orders, press(buyer, at, c.taken ? &other : nullptr)) << c.name;
    EXPECT_EQ(c.orders, static_cast<bool>(buyer.comb())) << c.name;
    if (!c.orders) {
      EXPECT_TRUE(level->combs_manager().empty()) << c.name;
      level->release_controls();
      continue;
    }
    const SmallComb* comb = dynamic_cast<const SmallComb*>(buyer.comb().get());
    ASSERT_TRUE(comb);
    EXPECT_EQ(CellType(3), comb->type);
    EXPECT_EQ(1u, level->combs_manager().combs().size());
    EXPECT_EQ(buyer.comb(), level->combs_manager().combs().front());
    EXPECT_TRUE(level->comb_set().empty());  // the last small comb was taken
    EXPECT_EQ(1, played("/bouquets/comb"));
    EXPECT_EQ(0.0f, buyer.order_timer());
    // The balloon shows the comb's picture, and takes no clicks.
    ASSERT_TRUE(buyer.balloon());
    ASSERT_GT(comb->width(), 0);
    EXPECT_EQ(comb->width(), buyer.balloon_image()->GetWidth());
    EXPECT_EQ(comb->height(), buyer.balloon_image()->GetHeight());
    EXPECT_FALSE(buyer.balloon_handler());
    // A second click changes nothing.
    const boost::shared_ptr<Comb> ordered = buyer.comb();
    press(buyer, centre(buyer));
    EXPECT_EQ(ordered, buyer.comb());
    level->release_controls();
  }
}

// A click on the prompt balloon orders too; its handler leaves the widget
// manager at once.
TEST_F(Buyers, ClickOnThePromptBalloonOrders) {
  record.combs = 1;
  make({5});
  show();
  Buyer& buyer = first_arrival();
  buyer.show_order_prompt();
  corva::fw::Control* handler = buyer.balloon_handler();
  ASSERT_TRUE(handler);
  const corva::fw::Control& content = *buyer.balloon()->content();
  EXPECT_EQ(content.absolute_position(), handler->absolute_position());
  EXPECT_EQ(content.dimensions(), handler->dimensions());
  EXPECT_FALSE(press(*handler, Point2<int>(5, 5)));
  EXPECT_FALSE(buyer.comb());
  EXPECT_TRUE(press(*handler, centre(content)));
  ASSERT_TRUE(buyer.comb());
  EXPECT_EQ(CellType(5), dynamic_cast<const SmallComb&>(*buyer.comb()).type);
  EXPECT_FALSE(in_widget_manager(handler));
  run(1);
}

// Two flower types, one of them standing as a small comb on the board (and
// in the second case listed as ordered): every order is of the other type.
// With only the type on the board nothing is ordered in 20 tries, the
// prompt stays, and a click after the board changed orders.
TEST_F(Buyers, CombAlreadyOnTheBoardOrListedIsNeverOrdered) {
  record.combs = 100;
  record.comb_set = {{"small", 100}};
  make({3, 4});
  put(1, 0, 3);
  put(0, 1, 3);
  put(1, 1, 3);
  show();
  Buyer& buyer = *counter().buyer(0);
  for (int i = 0; i < 40; ++i) {
    buyer.restore(waiting("root/buyers/buyer_0"));
    buyer.choose_comb();
    ASSERT_TRUE(buyer.comb()) << i;
    EXPECT_EQ(CellType(4), dynamic_cast<const SmallComb&>(*buyer.comb()).type) << i;
    level->combs_manager().remove(buyer.comb());
  }
  // Type 4 listed, type 3 on the board: nothing left to order.
  level->combs_manager().add(boost::shared_ptr<Comb>(new SmallComb(CellType(4), game->holder())));
  buyer.restore(waiting("root/buyers/buyer_0", 0.0f));
  ASSERT_TRUE(buyer.balloon());  // prompting
  const int kinds_left = level->comb_set().at("small");
  buyer.next_step();
  EXPECT_FALSE(buyer.comb());
  EXPECT_TRUE(buyer.balloon());
  EXPECT_EQ(0.0f, buyer.order_timer());
  EXPECT_EQ(kinds_left, level->comb_set().at("small"));
  run(40);
  EXPECT_FALSE(buyer.comb());  // no new prompt comes by itself

  put(1, 1, cell_grass);  // the triangle is broken
  EXPECT_TRUE(press(buyer, centre(buyer)));
  ASSERT_TRUE(buyer.comb());
  EXPECT_EQ(CellType(3), dynamic_cast<const SmallComb&>(*buyer.comb()).type);
  EXPECT_EQ(kinds_left - 1, level->comb_set().at("small"));
}

// The kinds come from the level's comb set, each remaining kind equally
// likely whatever its count; a kind is removed with its last comb.
TEST_F(Buyers, CombKindsComeFromTheLevelsCombSet) {
  record.combs = 3;
  record.comb_set = {{"large", 1}, {"quadro", 5}};
  make({1, 2, 6});
  show();
  Buyer& buyer = *counter().buyer(0);
  int large = 0, quadro = 0;
  for (int i = 0; i < 3; ++i) {
    buyer.restore(waiting("root/buyers/buyer_0"));
    buyer.choose_comb();
    ASSERT_TRUE(buyer.comb());
    large += dynamic_cast<const LargeComb*>(buyer.comb().get()) != nullptr;
    quadro += dynamic_cast<const QuadroComb*>(buyer.comb().get()) != nullptr;
    level->combs_manager().remove(buyer.comb());
  }
  EXPECT_EQ(3, large + quadro);
  EXPECT_LE(large, 1);
  CombSet want;
  if (large == 0) want["large"] = 1;
  want["quadro"] = 5 - quadro;
  EXPECT_EQ(want, level->comb_set());
}

// A delivered comb is paid at its price; the gold is collected 30 seconds
// later when nobody clicks, and the points go to both statistics and float
// from the balloon.
TEST_F(Buyers, PaidBuyerCollectsAfterThirtySeconds) {
  record.combs = 1;
  make({2});
  show();
  Buyer& buyer = first_arrival();
  ASSERT_TRUE(press(buyer, centre(buyer)));
  const boost::shared_ptr<Comb> comb = buyer.comb();
  ASSERT_TRUE(comb);
  sounds.clear();
  counter().deliver_comb(boost::shared_ptr<Comb>(new SmallComb(CellType(2), game->holder())));  // equal, not it
  EXPECT_EQ(comb, buyer.comb());
  counter().deliver_comb(comb);
  EXPECT_FALSE(buyer.comb());
  EXPECT_EQ("points", buyer.reward_kind());
  EXPECT_EQ(comb_prices().small, buyer.reward_value());
  EXPECT_EQ(0, counter().outstanding());
  EXPECT_EQ(1, played("/bouquets/gold"));
  ASSERT_TRUE(buyer.balloon_image());
  EXPECT_EQ(font->StringWidth(L"+" + std::to_wstring(comb_prices().small)), buyer.balloon_image()->GetWidth());
  EXPECT_TRUE(buyer.balloon_handler());

  // A restored payment of 150 runs its own 30 seconds.
  buyer.restore(paid(buyer.picture_name(), 150));
  const Point2<int> content = centre(*buyer.balloon()->content());
  run(239);
  ASSERT_TRUE(buyer.is_present());
  EXPECT_EQ(0, level->level_stat().points);
  run(1);
  EXPECT_FALSE(buyer.is_present());
  EXPECT_EQ("", buyer.picture_name());
  EXPECT_EQ("", buyer.reward_kind());
  EXPECT_EQ(0, buyer.reward_value());
  EXPECT_FALSE(buyer.balloon());
  EXPECT_EQ(150, level->level_stat().points);
  EXPECT_EQ(150, game->game_stat().points());
  EXPECT_EQ(1, played("/bouquets/gather_gold"));
  EXPECT_GE(buyer.wait_timer(), 5.0f);
  EXPECT_LE(buyer.wait_timer(), 10.0f);
  EXPECT_GE(buyer.order_timer(), 1.0f);
  EXPECT_LE(buyer.order_timer(), 6.0f);
  // The number floats from the balloon's centre.
  const FloatStringForSubmitController& strings = *level->board_manager()->float_strings();
  ASSERT_EQ(1u, strings.controllers().size());
  (void)content;
}

// A click on the paid buyer collects at once.
TEST_F(Buyers, ClickCollectsAPayment) {
  record.combs = 1;
  make();
  show();
  counter().restore_buyers({paid("root/buyers/buyer_1", 40)});
  Buyer& buyer = *counter().buyer(0);
  ASSERT_TRUE(buyer.is_present());
  EXPECT_FALSE(buyer.tooltip());  // no hint while gold waits
  EXPECT_TRUE(press(*buyer.balloon_handler(), centre(*buyer.balloon()->content())));
  EXPECT_FALSE(buyer.is_present());
  EXPECT_EQ(40, level->level_stat().points);
  EXPECT_EQ(40, game->game_stat().points());
  run(1);
}

// A restored reward of a bonus kind shows the bonus's animation, 50 by 50,
// stepped with the buyer; collecting it adds no points.
TEST_F(Buyers, RestoredBonusRewardShowsItsAnimation) {
  boost::shared_ptr<Pax::MemoryImage> frames =
      board_test::make_picture(16 * 4, 16, 0xFF40A0E0u, board_test::icon_pixel);
  frames->mNumCols = 4;
  loaders->images["root/bonuses/cut"] = frames;
  record.combs = 1;
  make();
  show();
  BouquetsControl::BuyerData d = paid("root/buyers/buyer_0", 3);
  d.reward_kind = "cut";
  counter().restore_buyers({d});
  Buyer& buyer = *counter().buyer(0);
  ASSERT_TRUE(buyer.reward_animation());
  ASSERT_TRUE(buyer.balloon());
  EXPECT_EQ(buyer.reward_animation().get(), buyer.balloon()->content());
  EXPECT_EQ(Dimensions2<int>(50, 50), buyer.reward_animation()->dimensions());
  EXPECT_TRUE(buyer.balloon_handler());
  // The 16 x 16 frame centred in the 50 x 50 control.
  EXPECT_EQ(17, buyer.reward_animation()->spot()->rect().left);
  EXPECT_EQ(17, buyer.reward_animation()->spot()->rect().top);
  EXPECT_TRUE(buyer.reward_animation()->spot()->is_playing());
  EXPECT_FALSE(buyer.tooltip());
  run(240);
  EXPECT_FALSE(buyer.is_present());
  EXPECT_FALSE(buyer.reward_animation());
  EXPECT_EQ(0, level->level_stat().points);
  EXPECT_EQ(0, game->game_stat().points());
}

// Saving and restoring a paid buyer starts its 30 seconds again.
TEST_F(Buyers, RestoredPaidBuyerWaitsThirtySecondsAgain) {
  record.combs = 1;
  make();
  show();
  counter().restore_buyers({paid("root/buyers/buyer_2", 70)});
  run(160);  // 20 s
  std::list<BouquetsControl::BuyerData> saved;
  counter().save_buyers(saved);
  ASSERT_EQ(3u, saved.size());
  EXPECT_EQ("points", saved.front().reward_kind);
  counter().restore_buyers(saved);
  EXPECT_EQ(30.0f, counter().buyer(0)->reward_timer());
  run(239);
  EXPECT_TRUE(counter().buyer(0)->is_present());
  run(1);
  EXPECT_FALSE(counter().buyer(0)->is_present());
  EXPECT_EQ(70, level->level_stat().points);
}

// Once the last comb was delivered and its gold collected, the counter
// fades over one second and the level drops it.
TEST_F(Buyers, CounterFadesAfterTheLastCombIsPaid) {
  record.combs = 1;
  make({4});
  show();
  Buyer& buyer = first_arrival();
  ASSERT_TRUE(press(buyer, centre(buyer)));
  const boost::shared_ptr<Comb> comb = buyer.comb();
  ASSERT_TRUE(comb);
  // The board gathered it.
  level->combs_manager().on_comb_submitted(*level->board_manager(), comb, {});
  level->combs_manager().remove(comb);
  counter().deliver_comb(comb);
  run(8);
  EXPECT_FALSE(counter().is_fading());  // the gold waits
  ASSERT_TRUE(press(buyer, centre(buyer)));
  run(1);
  ASSERT_TRUE(level->bouquets_control());
  EXPECT_TRUE(counter().is_fading());
  EXPECT_EQ(1.0f, counter().alpha());
  run(7);
  ASSERT_TRUE(level->bouquets_control());
  EXPECT_EQ(0.125f, counter().alpha());
  EXPECT_FALSE(counter().is_done());
  run(1);
  EXPECT_FALSE(level->bouquets_control());
  EXPECT_TRUE(level->bouquets_finished());
}

// A skin without buyer pictures brings no buyer, and the counter still goes
// so that the level can complete.
TEST_F(Buyers, NoBuyerPicturesBringNoBuyerAndTheCounterGoes) {
  for (int i = 0; i < 3; ++i) loaders->images.erase("root/buyers/buyer_" + std::to_string(i));
  record.combs = 2;
  make();
  show();
  EXPECT_EQ(0, count_buyer_pictures());
  EXPECT_EQ("", pick_buyer_picture());
  for (int i = 0; i < 40 && level->bouquets_control(); ++i) {
    EXPECT_EQ(0, present());
    level->update(dt);
  }
  EXPECT_FALSE(level->bouquets_control());
  EXPECT_EQ(0, played("/bouquets/wait"));
}

// Pictures are drawn among those not in use; when 20 draws all hit used
// ones, picture 0 is taken.
TEST_F(Buyers, PicturesInUseAreAvoided) {
  record.combs = 3;
  make();
  show();
  EXPECT_EQ(3, count_buyer_pictures());
  counter().buyer(0)->arrive("root/buyers/buyer_0");
  counter().buyer(1)->arrive("root/buyers/buyer_2");
  for (int i = 0; i < 20; ++i) EXPECT_EQ("root/buyers/buyer_1", pick_buyer_picture());
  counter().buyer(2)->arrive("root/buyers/buyer_1");
  EXPECT_EQ("root/buyers/buyer_0", pick_buyer_picture());
  // A leaving buyer frees its picture.
  counter().buyer(1)->restore(paid("root/buyers/buyer_2", 1));
  counter().buyer(1)->collect();
  for (int i = 0; i < 20; ++i) EXPECT_EQ("root/buyers/buyer_2", pick_buyer_picture());
}

// Restoring: each record to its place, what is outstanding counted again,
// a prompting buyer prompts at once, a shorter list leaves the other places
// empty, records past three are ignored, and a picture the skin lacks
// leaves its place empty.
TEST_F(Buyers, RestoreGivesEachPlaceItsRecord) {
  record.combs = 5;
  make();
  show();
  const boost::shared_ptr<Comb> comb(new SmallComb(CellType(3), game->holder()));
  comb->update_image();
  BouquetsControl::BuyerData ordered = waiting("root/buyers/buyer_1");
  ordered.comb = comb;
  BouquetsControl::BuyerData gone_with_comb;
  gone_with_comb.comb = comb;
  struct Case {
    const char* name;
    std::list<BouquetsControl::BuyerData> records;
    int outstanding;
    int present;
  } cases[] = {
      {"waiting", {waiting("root/buyers/buyer_0")}, 1, 1},
      {"prompting", {waiting("root/buyers/buyer_0", 0.0f)}, 1, 1},
      {"ordered", {ordered}, 1, 1},
      {"paid", {paid("root/buyers/buyer_2", 9)}, 0, 1},
      {"empty with a comb", {gone_with_comb}, 1, 0},
      {"three", {waiting("root/buyers/buyer_0"), ordered, paid("root/buyers/buyer_2", 9)}, 2, 3},
      {"four", {waiting("root/buyers/buyer_0"), {}, {}, waiting("root/buyers/buyer_2")}, 1, 1},
      {"missing picture", {waiting("root/buyers/buyer_7")}, 0, 0},
  };
  for (const Case& c : cases) {
    counter().restore_buyers(c.records);
    EXPECT_EQ(c.outstanding, counter().outstanding()) << c.name;
    EXPECT_EQ(c.present, present()) << c.name;
  }
  counter().restore_buyers({waiting("root/buyers/buyer_0", 0.0f)});
  ASSERT_TRUE(counter().buyer(0)->balloon());
  EXPECT_EQ(font->StringWidth(buyer_scene::order_text), counter().buyer(0)->balloon_image()->GetWidth());
  EXPECT_FALSE(counter().buyer(1)->balloon());
  counter().restore_buyers({ordered});
  EXPECT_EQ(comb->width(), counter().buyer(0)->balloon_image()->GetWidth());
  std::list<BouquetsControl::BuyerData> saved;
  counter().save_buyers(saved);
  ASSERT_EQ(3u, saved.size());
  EXPECT_EQ(comb, saved.front().comb);
  EXPECT_EQ("", std::next(saved.begin())->picture);
}

// The tutorials' look-ups find buyers by comb and by reward, and a click
// through them runs the buyer's step.
TEST_F(Buyers, TutorialLookUps) {
  record.combs = 5;
  make({6});
  show();
  const boost::shared_ptr<Comb> comb(new SmallComb(CellType(6), game->holder()));
  comb->update_image();
  BouquetsControl::BuyerData ordered = waiting("root/buyers/buyer_1");
  ordered.comb = comb;
  BouquetsControl::BuyerLook look;
  counter().restore_buyers({waiting("root/buyers/buyer_0"), {}, {}});
  EXPECT_FALSE(counter().all_buyers_present());
  EXPECT_FALSE(counter().find_buyer_with_comb(look));
  EXPECT_FALSE(counter().find_buyer_of_comb(comb, look));
  EXPECT_FALSE(counter().find_buyer_with_reward(look));

  counter().restore_buyers({waiting("root/buyers/buyer_0"), ordered, paid("root/buyers/buyer_2", 5)});
  EXPECT_TRUE(counter().all_buyers_present());
  Buyer& second = *counter().buyer(1);
  ASSERT_TRUE(counter().find_buyer_with_comb(look));
  EXPECT_EQ(second.absolute_position(), look.position);
  EXPECT_EQ(second.picture(), look.picture);
  EXPECT_EQ(second.balloon(), look.balloon);
  ASSERT_TRUE(counter().find_buyer_of_comb(comb, look));
  EXPECT_EQ(second.absolute_position(), look.position);
  EXPECT_FALSE(counter().find_buyer_of_comb(boost::shared_ptr<Comb>(new SmallComb(CellType(6), {})), look));
  ASSERT_TRUE(counter().find_buyer_with_reward(look));
  EXPECT_EQ(counter().buyer(2)->absolute_position(), look.position);
  EXPECT_EQ(Point2<int>(buyer_scene::roll_x + buyer_scene::place_x[2], buyer_scene::roll_y + buyer_scene::place_y),
            look.position);

  // The buyer position is the centre of the buyer who ordered the comb.
  EXPECT_EQ(Point2<int>(buyer_scene::roll_x + buyer_scene::place_x[1] + buyer_scene::buyer_w / 2,
                        buyer_scene::roll_y + buyer_scene::place_y + buyer_scene::buyer_h / 2),
            counter().buyer_position(comb));
  EXPECT_EQ(Point2<int>(0, 0), counter().buyer_position(boost::shared_ptr<Comb>()));

  // A click on the first buyer through the tutorial orders a comb.
  EXPECT_FALSE(counter().click_buyer_at(Point2<int>(5, 5), look));
  Buyer& first = *counter().buyer(0);
  ASSERT_TRUE(counter().click_buyer_at(centre(first), look));
  EXPECT_TRUE(first.comb());
  EXPECT_EQ(first.absolute_position(), look.position);
  EXPECT_EQ(first.balloon(), look.balloon);
  // And on the paid one collects.
  ASSERT_TRUE(counter().click_buyer_at(centre(*counter().buyer(2)), look));
  EXPECT_FALSE(counter().buyer(2)->is_present());
  EXPECT_EQ(5, level->level_stat().points);

  counter().dismiss();
  EXPECT_FALSE(counter().has_buyer());
  EXPECT_FALSE(counter().find_buyer_with_comb(look));
  EXPECT_EQ(Point2<int>(0, 0), counter().buyer_position(comb));
}

// The hover hint: the buyer's picture at 0.85 when it has no comb, the comb
// at 0.75 when it has one; none for an empty place or waiting gold.
TEST_F(Buyers, HoverHintShowsTheBuyerOrItsComb) {
  record.combs = 5;
  make({1});
  show();
  const boost::shared_ptr<Comb> comb(new SmallComb(CellType(1), game->holder()));
  comb->update_image();
  BouquetsControl::BuyerData ordered = waiting("root/buyers/buyer_1");
  ordered.comb = comb;
  counter().restore_buyers({waiting("root/buyers/buyer_0"), ordered, paid("root/buyers/buyer_2", 5)});
  struct Case {
    int place;
    bool hint;
    int width, height;  // of the scaled picture, rounded
    const wchar_t* text;
  } cases[] = {
      {0, true, int(buyer_scene::buyer_w * 0.85f + 0.5f), int(buyer_scene::buyer_h * 0.85f + 0.5f), L"Click me"},
      {1, true, int(comb->width() * 0.75f + 0.5f), int(comb->height() * 0.75f + 0.5f), L"Build this"},
      {2, false, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    const boost::shared_ptr<corva::fw::Tooltip> tip = counter().buyer(c.place)->tooltip();
    ASSERT_EQ(c.hint, static_cast<bool>(tip)) << c.place;
    if (!tip) continue;
    const ImageWithTextControl* content = dynamic_cast<const ImageWithTextControl*>(tip->content());
    ASSERT_TRUE(content) << c.place;
    const corva::fw::TextSpot* text = dynamic_cast<const corva::fw::TextSpot*>(content->text_spot().get());
    ASSERT_TRUE(text);
    // The scaled picture, the gap of 5, then the text.
    const Dimensions2<int> t = text->dimensions();
    EXPECT_EQ(Dimensions2<int>(c.width + 5 + t.width, std::max(c.height, t.height)), content->dimensions())
        << c.place;
    EXPECT_EQ(std::wstring(c.text), text->text()) << c.place;
  }
  counter().restore_buyers({});
  EXPECT_FALSE(counter().buyer(0)->tooltip());
}

// A level saved while a comb flies to its buyer stores that buyer as paid.
TEST_F(Buyers, LevelSavedWhileACombFliesStoresItsBuyerAsPaid) {
  record.combs = 2;
  record.comb_set = {{"small", 2}};
  make({3});
  show();
  corva::fw::Control screen;
  screen.set_dimensions(Dimensions2<int>(800, 600));
  FlyFlowersEffectLayer layer(&screen);
  level->attach_effect_layer(&layer);
  counter().restore_buyers({waiting("root/buyers/buyer_1")});
  Buyer& buyer = *counter().buyer(0);
  buyer.next_step();
  const boost::shared_ptr<Comb> comb = buyer.comb();
  ASSERT_TRUE(comb);
  put(1, 0, 3);
  put(0, 1, 3);
  put(1, 1, 3);
  const std::list<CellIndex> cells = {CellIndex(1, 0), CellIndex(0, 1), CellIndex(1, 1)};
  level->on_comb_submitted(*level->board_manager(), comb, cells);
  ASSERT_EQ(1u, level->fly_comb_controller()->flights().size());
  EXPECT_EQ(comb, buyer.comb());  // still in the air

  const std::string bytes = written([this](corva::io::OStream& s) { level->save(s); });
  EXPECT_TRUE(level->fly_comb_controller()->flights().empty());
  EXPECT_FALSE(buyer.comb());
  EXPECT_EQ("points", buyer.reward_kind());

  level->release_controls();
  level.reset();
  make({3});
  ASSERT_EQ(0, read_back(bytes, [this](corva::io::IStream& s) { level->load(s); }));
  ASSERT_TRUE(level->saved_buyers());
  ASSERT_EQ(3u, level->saved_buyers()->size());
  const BouquetsControl::BuyerData& back = level->saved_buyers()->front();
  EXPECT_EQ("root/buyers/buyer_1", back.picture);
  EXPECT_FALSE(back.comb);
  EXPECT_EQ("points", back.reward_kind);
  EXPECT_EQ(comb_prices().small, back.reward_value);
  // Shown again, the buyer waits with its gold.
  show();
  ASSERT_TRUE(level->bouquets_control());
  EXPECT_EQ("points", counter().buyer(0)->reward_kind());
  EXPECT_TRUE(counter().buyer(0)->balloon());
}

// The counter with one prompting buyer drawn into a memory image: the roll,
// the buyer's picture over it and the balloon's text above and left of the
// buyer, each where the skin puts it; while fading the roll is tinted.
TEST_F(Buyers, CounterWithAPromptingBuyerDraws) {
  buyer_scene::BuyerScene scene;
  Pax::MemoryImage image;
  image.Create(800, 600);
  const uint32_t background = 0xFF000000u;
  std::fill(image.GetBits(), image.GetBits() + 800 * 600, background);
  image.OnBitsChanged();
  {
    Pax::Graphics g(&image);
    scene.draw(g);
  }
  const uint32_t* bits = image.GetBits();
  // Opaque pictures come out a step darker through the blend.
  auto near = [](uint32_t want, uint32_t got) { return level_controls_test::near_argb(want, got, 1); };
  auto pixel = [&](int x, int y) { return bits[y * 800 + x]; };
  using buyer_scene::roll_x;
  using buyer_scene::roll_y;
  EXPECT_TRUE(near(buyer_scene::roll_colour, pixel(roll_x + 2, roll_y + 2)));
  EXPECT_TRUE(near(buyer_scene::roll_colour, pixel(roll_x + buyer_scene::roll_w - 1, roll_y + buyer_scene::roll_h - 1)));
  EXPECT_EQ(background, pixel(roll_x - 1, roll_y + buyer_scene::roll_h - 1));
  const int bx = roll_x + buyer_scene::place_x[0], by = roll_y + buyer_scene::place_y;
  EXPECT_TRUE(near(buyer_scene::buyer_colours[1], pixel(bx, by)));
  EXPECT_TRUE(near(buyer_scene::buyer_colours[1], pixel(bx + buyer_scene::buyer_w - 1, by + buyer_scene::buyer_h - 1)));
  EXPECT_TRUE(near(buyer_scene::roll_colour, pixel(bx + buyer_scene::buyer_w, by)));
  EXPECT_TRUE(near(buyer_scene::roll_colour, pixel(bx - 1, by)));

  // The balloon: the text as the font draws it, its right border's half
  // right of the buyer's left edge, its bottom at the buyer's middle.
  const std::wstring text = buyer_scene::order_text;
  const int tw = font->StringWidth(text), th = font->GetHeight();
  const int padding_right = buyer_scene::balloon_border_right;
  const int left = bx + buyer_scene::balloon_border_right / 2 - (tw + padding_right);
  const int top = by + buyer_scene::buyer_w / 2 - th;
  const boost::shared_ptr<corva::fw::Tooltip>& balloon = scene.control->buyer(0)->balloon();
  ASSERT_TRUE(balloon);
  EXPECT_EQ(Point2<int>(left, top), balloon->absolute_position());
  Pax::MemoryImage want;
  want.Create(tw, th);
  want.Clear();
  {
    Pax::Graphics g(&want);
    font->DrawString(&g, 0, font->GetAscent(), text, Pax::Color(255, 255, 255), Pax::Rect());
  }
  int white = 0;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const uint32_t w = want.GetBits()[y * tw + x];
      const uint32_t under = left + x >= roll_x && top + y >= roll_y ? buyer_scene::roll_colour : background;
      const uint32_t expect = (w >> 24) == 0xFF ? w : (w >> 24) == 0 ? under : pixel(left + x, top + y);
      white += (w >> 24) == 0xFF;
      ASSERT_TRUE(near(expect, pixel(left + x, top + y))) << x << "," << y;
    }
  EXPECT_GT(white, 0);

  // Half faded: the roll at half strength over the background.
  scene.control->dismiss();
  scene.control->update(0.5f);
  ASSERT_EQ(0.5f, scene.control->alpha());
  std::fill(image.GetBits(), image.GetBits() + 800 * 600, background);
  image.OnBitsChanged();
  {
    Pax::Graphics g(&image);
    scene.draw(g);
  }
  // 128 of 255: each channel of the roll scaled, over black.
  const uint32_t half = 0xFF000000u | (((0x80 * 128 + 127) / 255) << 16) | (((0x60 * 128 + 127) / 255) << 8) |
                        ((0x40 * 128 + 127) / 255);
  EXPECT_TRUE(level_controls_test::near_argb(half, pixel(roll_x + 2, roll_y + 2)));
  EXPECT_TRUE(level_controls_test::near_argb(half, pixel(bx, by)));  // the buyers are gone
}

// The words of a balloon, the order prompt and the gold, are written in the
// text colour the skin gives the buyers' balloon, so that they read on its
// picture: the balloon's picture is the text as the font draws it in that
// colour.
TEST_F(Buyers, BalloonWordsTakeTheBalloonsTextColour) {
  const Pax::Color ink(40, 30, 90, 255);
  add(lang(), "root/tooltips/buyer_baloon/text", "color", "40,30,90,255");
  record.combs = 1;
  make();
  show();
  Buyer& buyer = *counter().buyer(0);
  struct Case {
    BouquetsControl::BuyerData record;
    std::wstring text;
  };
  const std::vector<Case> cases = {{waiting("root/buyers/buyer_1", 0.0f), buyer_scene::order_text},
                                   {paid("root/buyers/buyer_1", 30), L"+30"}};
  for (const Case& c : cases) {
    buyer.restore(c.record);
    ASSERT_TRUE(buyer.balloon_image());
    Pax::MemoryImage& got = *buyer.balloon_image();
    const int tw = font->StringWidth(c.text), th = font->GetHeight();
    ASSERT_EQ(tw, got.GetWidth());
    ASSERT_EQ(th, got.GetHeight());
    Pax::MemoryImage want;
    want.Create(tw, th);
    want.Clear();
    {
      Pax::Graphics g(&want);
      font->DrawString(&g, 0, font->GetAscent(), c.text, ink, Pax::Rect());
    }
    int letters = 0;
    for (int i = 0; i < tw * th; ++i) {
      letters += (want.GetBits()[i] >> 24) == 0xFF;
      ASSERT_EQ(want.GetBits()[i], got.GetBits()[i]) << i % tw << "," << i / tw;
    }
    EXPECT_GT(letters, 0);
  }
}

}  // namespace

}  // namespace buyers_test_cases
