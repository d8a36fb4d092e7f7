// The shoot-flowers level: shots at the falling flowers fly to the goal
// panel while the type still lacks flowers, the flights are counted in the
// level's step, the finish stops the rain so the level can leave, the clock
// fails the level, and the saved block reads back (damaged ones fail).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/Skin.h"
#include "corva/io/Stream.h"
#include "framework/graphics/Graphics.h"
#include "game/board/CellView.h"
#include "game/controls/BoardControl.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FallCellForShootController.h"
#include "game/effects/GatherShootedFlowerController.h"
#include "game/levels/LevelFactory.h"
#include "game/levels/LevelSession.h"
#include "game/levels/ShootFlowersLevel.h"
#include "tests/game/board/RecordingImage.h"
#include "tests/game/effects/ParticleRecord.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/game/kinds/ClockBeforeControls.h"
#include "tests/game/gather/ReadLevelFailures.h"
#include "tests/support/AllocationWatch.h"

namespace shoot_flowers_test_cases {

using namespace corva::lumbrel;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

typedef ArriveCellForShootController::FallingFlower Flower;

const float time_limit = 30.0f;
const int target = 2;  // flowers wanted of each wanted type

const std::string gather_sound = "data/sounds/board/shoot_flowers/shot_and_gather";
const std::string not_gather_sound = "data/sounds/board/shoot_flowers/shot_not_gather";
const std::string empty_sound = "data/sounds/board/shoot_flowers/empty_shot";

// The session of a shown level: its shown-tutorial set and the warnings of
// its game screen.
struct Session : GameSession, WarningBalloon {
  Level* level() const override { return nullptr; }
  bool tutorial_shown(const std::string& key) const override { return shown.count(key) != 0; }
  void insert_tutorial_shown(const std::string& key) override { shown.insert(key); }
  WarningBalloon* game_screen() const override { return screen ? const_cast<Session*>(this) : nullptr; }
  void show_warning(const std::string& text) override { warnings.push_back(text); }
  bool has_warning() const override { return false; }

  bool screen = true;
  std::set<std::string> shown;
  std::vector<std::string> warnings;
};

// The types of the flowers announced as shot.
struct ShotLog : GameEventsListener {
  std::vector<CellType> shots;
  void on_shot(BoardManager&, const boost::shared_ptr<CellView>&, const boost::shared_ptr<Cell>& flower) override {
    shots.push_back(flower->type());
  }
};

struct Shoot : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    write_levels(gather_test::levels_xml(
        "<shoot_field>\n"
        "<level mode=\"shoot_flowers\" shoot=\"2\" count=\"2\" time=\"30\"/>\n"
        "<level mode=\"shoot_flowers\" shoot=\"0\" count=\"2\" time=\"30\"/>\n"
        "<level mode=\"shoot_flowers\" shoot=\"5\" count=\"2\" time=\"30\"/>\n"
        "<level mode=\"shoot_flowers\" shoot=\"9\" count=\"2\" time=\"30\"/>\n"
        "</shoot_field>\n"));
    // Five flowers a batch, a batch every half second, no rain before the
    // level shows.
    add(lang(), "root/levels/shoot_flowers/fall_settings", "arrive_at_once", "5");
    add(lang(), "root/levels/shoot_flowers/fall_settings", "arrive_delay", "0.5");
    add(lang(), "root/levels/shoot_flowers/fall_settings", "start_from", "0");
    // Flights without particles: only the flowers themselves are drawn.
    particle_test::Record none;
    none.lifetime = 0.01f;
    none.life_min = none.life_max = 0.01f;
    write_file(GatherShootedFlowerController::trail_path, none.bytes());
    write_file(GatherShootedFlowerController::burst_path, none.bytes());
    loaders->images[GatherShootedFlowerController::trail_image_id] =
        board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
    loaders->fonts["root/float_points/font"] = font;  // the points of a hit
    fw_skin()->set_text("root/tutorial/@shoot_flowers", L"Shoot the flowers");
  }
  void TearDown() override {
    if (shoot) shoot->release_controls();
    shoot.reset();
    gather_test::GatherScopes::TearDown();
  }

  static corva::fw::Skin* fw_skin() { return corva::fw::skin(); }

  ShootFlowersLevel& make(int index = 0) {
    shoot.reset();
    game.reset(new Game);
    Level* made = create_level(game.get(), "shoot_field", index);
    shoot.reset(dynamic_cast<ShootFlowersLevel*>(made));
    EXPECT_TRUE(shoot) << index;
    if (!shoot) delete made;
    return *shoot;
  }

  // Made and on screen, with the first batch of flowers falling.
  ShootFlowersLevel& play(int index = 0) {
    ShootFlowersLevel& level = make(index);
    level.init();
    level.create_controls(parent);
    level.start_board_arrival();
    for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(0.1f);
    EXPECT_FALSE(level.board_arriving());
    sounds.clear();
    return level;
  }

  ArriveCellForShootController& rain() { return *shoot->board_control()->shoot_controller(); }

  // The falling flowers still in the air.
  std::vector<Flower*> falling() {
    std::vector<Flower*> out;
    for (Flower& f : rain().flowers())
      if (!f.controller->is_done()) out.push_back(&f);
    return out;
  }

  // Turns the flower into one of the type with its picture's corner at the
  // point, then points at its middle and clicks.
  void shoot_flower(Flower& flower, CellType type, Point2<int> at) {
    flower.cell->set_type(type);
    flower.view->refresh_image();
    flower.view->set_scale(1.0f);
    flower.view->set_alpha(1.0f);
    flower.view->set_position(at.x, at.y);
    input.set_cursor(at.x + 20, at.y + 15);
    corva::fw::PositionEvent move(&input, Vector2<int>(0, 0));
    shoot->board_control()->process_event(move);
    corva::fw::SelectPressEvent press(&input);
    shoot->board_control()->process_event(press);
  }

  // The two wanted types, in ascending order.
  std::vector<CellType> wanted_types() {
    std::vector<CellType> out;
    for (const auto& entry : shoot->wanted()) out.push_back(entry.first);
    return out;
  }

  // A flower type the level does not want.
  CellType unwanted_type() {
    for (int t = 0; t < 8; ++t)
      if (!shoot->wanted().count(CellType(t))) return CellType(t);
    return CellType(7);
  }

  std::string block(Level* level) {
    return written([level](corva::io::OStream& s) { write_level(s, level); });
  }

  std::unique_ptr<ShootFlowersLevel> shoot;
  corva::fw::Input input;
};

TEST_F(Shoot, MadeFromItsModeWithoutRotationsOrDeadLimit) {
  EXPECT_FLOAT_EQ(time_limit, make().time_left());
  ShootFlowersLevel& level = play();
  EXPECT_TRUE(level.has_time_limit());
  // The clock ran for the frame in which the board arrived.
  EXPECT_FLOAT_EQ(time_limit - 0.1f, level.time_left());
  EXPECT_EQ(BoardControl::mode_shoot, level.board_control()->mode());
  EXPECT_FALSE(level.back_board_control());
  EXPECT_FALSE(level.dead_limit_control());
  EXPECT_FALSE(level.select_bonus_control());
  EXPECT_EQ(&parent, level.clock().parent());
  // The board stands in place at once.
  EXPECT_EQ(Point2<int>(gather_test::board_x, gather_test::board_y), level.board_control()->position());
  EXPECT_EQ(5u, falling().size());
}

// Wanted types are chosen among the generator's five types: "shoot" of them,
// or all when it asks for more; the chosen ones want "count" flowers, the
// others are complete from the start.
TEST_F(Shoot, WantedTypesAreARandomChoiceOfTheGeneratorsTypes) {
  struct Case {
    int index;
    std::size_t wanted;
  } const cases[] = {{0, 2}, {1, 0}, {2, 5}, {3, 5}};
  for (const Case& c : cases) {
    ShootFlowersLevel& level = make(c.index);
    level.init();
    std::vector<CellType> types;
    level.generator().cell_types(types);
    ASSERT_EQ(5u, types.size());
    // The same draws, made by hand: rand() % candidates, the drawn one leaving.
    corva::srand(11);
    std::vector<CellType> candidates = types;
    std::set<CellType> expected;
    while (expected.size() < std::size_t(level.record().shoot) && !candidates.empty()) {
      const std::size_t at = std::size_t(corva::rand()) % candidates.size();
      expected.insert(candidates[at]);
      candidates.erase(candidates.begin() + std::ptrdiff_t(at));
    }
    corva::srand(11);
    level.create_controls(parent);
    std::set<CellType> chosen;
    for (const auto& entry : level.wanted()) {
      chosen.insert(entry.first);
      EXPECT_EQ(0, entry.second);
    }
    EXPECT_EQ(c.wanted, chosen.size()) << c.index;
    EXPECT_EQ(expected, chosen) << c.index;
    const GatheredFlowersControl& panel = *level.gathered_flowers_control();
    for (int t = 0; t < 8; ++t)
      EXPECT_EQ(chosen.count(CellType(t)) == 0, panel.is_complete(t)) << c.index << " type " << t;
    EXPECT_EQ(c.wanted == 0, level.is_level_complete()) << c.index;
    level.release_controls();
  }
}

// Each shot in turn: a type lacking two flowers takes two shots in flight and
// refuses the third; another wanted type is judged by its slot alone; a type
// not wanted is never gathered; a miss plays its own sound.
TEST_F(Shoot, ShotsInFlightCountAgainstTheTarget) {
  ShootFlowersLevel& level = play();
  const std::vector<CellType> wanted = wanted_types();
  ASSERT_EQ(2u, wanted.size());
  const CellType a = wanted[0], b = wanted[1], other = unwanted_type();
  std::vector<Flower*> flowers = falling();
  ASSERT_EQ(5u, flowers.size());

  // A gathered hit scores 5 times the streak; any other breaks the streak.
  struct Shot {
    CellType type;
    bool gathered;
    int a_in_flight, b_in_flight;
    std::size_t flights;
    int points;
  } const shots[] = {
      {a, true, 1, 0, 1, 5},
      {a, true, 2, 0, 2, 15},
      {a, false, 2, 0, 2, 15},  // 0 gathered + 2 in flight: nothing lacks
      {b, true, 2, 1, 3, 20},
      {other, false, 2, 1, 3, 20},
  };
  const GatheredFlowersControl& panel = *level.gathered_flowers_control();
  ShotLog log;
  game->listeners().add(&log);
  std::vector<CellType> announced;
  int i = 0;
  for (const Shot& s : shots) {
    EXPECT_EQ(s.gathered, level.can_gather_shot(s.type)) << "shot " << i;
    sounds.clear();
    shoot_flower(*flowers[i], s.type, Point2<int>(100 + 100 * i, 300));
    ASSERT_EQ(1u, sounds.size()) << "shot " << i;
    EXPECT_EQ(s.gathered ? gather_sound : not_gather_sound, sounds[0]) << "shot " << i;
    EXPECT_TRUE(flowers[i]->controller->is_done()) << "shot " << i;
    const auto in_flight = [&](CellType t) {
      const auto found = level.shots_in_flight().find(t);
      return found == level.shots_in_flight().end() ? 0 : found->second;
    };
    EXPECT_EQ(s.a_in_flight, in_flight(a)) << "shot " << i;
    EXPECT_EQ(s.b_in_flight, in_flight(b)) << "shot " << i;
    EXPECT_EQ(0, in_flight(other)) << "shot " << i;
    EXPECT_EQ(s.flights, level.visualizer()->flights().size()) << "shot " << i;
    EXPECT_EQ(s.points, level.level_stat().points) << "shot " << i;
    EXPECT_EQ(s.points, game->game_stat().points()) << "shot " << i;
    // Nothing is counted until a flight arrives.
    EXPECT_EQ(0, panel.gathered(a)) << "shot " << i;
    // Every hit is announced, gathered or not.
    announced.push_back(s.type);
    EXPECT_EQ(announced, log.shots) << "shot " << i;
    ++i;
  }
  // A click on nothing.
  sounds.clear();
  input.set_cursor(5, 5);
  corva::fw::PositionEvent move(&input, Vector2<int>(0, 0));
  level.board_control()->process_event(move);
  corva::fw::SelectPressEvent press(&input);
  level.board_control()->process_event(press);
  EXPECT_EQ(std::vector<std::string>{empty_sound}, sounds);
  EXPECT_EQ(announced, log.shots);
  game->listeners().remove(&log);
}

// The flights are counted by the level's step, never by drawing: a level
// that is never drawn still completes, and each flight counts once.
TEST_F(Shoot, ArrivalsCountInTheStepWithoutDrawing) {
  ShootFlowersLevel& level = play();
  const std::vector<CellType> wanted = wanted_types();
  std::vector<Flower*> flowers = falling();
  const CellType types[] = {wanted[0], wanted[0], wanted[1], wanted[1]};
  for (int i = 0; i < 4; ++i) shoot_flower(*flowers[i], types[i], Point2<int>(100 + 100 * i, 300));
  ASSERT_FALSE(level.is_level_complete());
  int frames = 0;
  while (!level.is_level_complete() && frames < 100) {
    level.update(0.05f);
    ++frames;
  }
  EXPECT_TRUE(level.is_level_complete());
  EXPECT_LT(frames, 100);
  for (CellType t : wanted) EXPECT_EQ(target, level.wanted().at(t)) << t;
  EXPECT_TRUE(level.shots_in_flight().empty());
  // The finished flights are forgotten; nothing is counted twice.
  for (int i = 0; i < 40; ++i) level.update(0.05f);
  EXPECT_TRUE(level.visualizer()->flights().empty());
  for (CellType t : wanted) EXPECT_EQ(target, level.wanted().at(t)) << t;
}

// After the finish the goal panel is gone: a flight that arrives counts
// nothing, and the flights behind it are still drawn.
TEST_F(Shoot, AfterTheFinishArrivalsCountNothingAndOthersStillDraw) {
  ShootFlowersLevel& level = play();
  const CellType a = wanted_types()[0];
  std::vector<Flower*> flowers = falling();
  shoot_flower(*flowers[0], a, Point2<int>(300, 300));
  for (int i = 0; i < 3; ++i) level.update(0.05f);
  shoot_flower(*flowers[1], a, Point2<int>(300, 300));
  ASSERT_EQ(2u, level.visualizer()->flights().size());
  const boost::shared_ptr<GatherShootedFlowerController> first = level.visualizer()->flights().front();
  const boost::shared_ptr<GatherShootedFlowerController> second = level.visualizer()->flights().back();

  level.finish(parent, [] {}, false);
  EXPECT_FALSE(level.gathered_flowers_control());
  int frames = 0;
  while (!first->has_arrived() && frames < 100) {
    level.update(0.05f);
    ++frames;
  }
  ASSERT_TRUE(first->has_arrived());
  ASSERT_FALSE(second->has_arrived());
  EXPECT_EQ(0, level.wanted().at(a));

  // The second flower is drawn where its flight has taken it.
  board_test::RecordingImage image;
  Pax::Graphics g(&image);
  level.visualizer()->on_draw(&g);
  const Pax::Image* picture = second->view()->image().get();
  int drawn = 0;
  for (const board_test::Blit& blit : image.blits)
    if (blit.source == picture) ++drawn;
  EXPECT_EQ(1, drawn);

  while (!second->is_done() && frames < 200) {
    level.update(0.05f);
    ++frames;
  }
  EXPECT_TRUE(second->is_done());
  EXPECT_EQ(0, level.wanted().at(a));
}

// The finish stops the rain, so the flowers fade out for good, the finish
// callback runs and the level leaves.
TEST_F(Shoot, TheFinishStopsTheRainSoTheLevelLeaves) {
  ShootFlowersLevel& level = play();
  for (int i = 0; i < 5; ++i) level.update(0.1f);
  ASSERT_FALSE(falling().empty());
  bool finished = false, left = false;
  level.finish(parent, [&finished] { finished = true; }, true);
  EXPECT_TRUE(level.clock().is_stopped());
  EXPECT_FALSE(level.clock().is_visible());
  ASSERT_TRUE(level.finishing_effect());
  int frames = 0;
  while (!finished && frames < 100) {
    level.update(0.1f);
    ++frames;
  }
  EXPECT_TRUE(finished);
  // Every flower faded out within a second; no new one came.
  EXPECT_LE(frames, 11);
  EXPECT_FALSE(level.finishing_effect());
  for (const Flower* f : falling()) EXPECT_EQ(0.0f, f->view->alpha());
  const std::size_t flowers = rain().flowers().size();
  for (int i = 0; i < 10; ++i) level.update(0.1f);
  EXPECT_LE(rain().flowers().size(), flowers);

  level.leave([&left] { left = true; });
  EXPECT_TRUE(level.board_gone());
  for (int i = 0; i < 200 && !left; ++i) level.update(0.1f);
  EXPECT_TRUE(left);
}

// Made, or read back from a save, the level has its time before its
// controls exist.
TEST_F(Shoot, ClockHasItsTimeBeforeTheControls) {
  ShootFlowersLevel& level = make();  // makes the game too
  kinds_test::expect_clock_before_controls(level, time_limit, game.get());
}

// The clock alone fails the level.
TEST_F(Shoot, TheClockFailsTheLevel) {
  ShootFlowersLevel& level = play();
  const float start = level.time_left();
  ASSERT_FLOAT_EQ(time_limit - 0.1f, start);
  struct Step {
    float dt, left;
    bool failed;
  } const steps[] = {{start - 1.0f, 1.0f, false}, {0.75f, 0.25f, false}, {0.25f, 0.0f, true}, {1.0f, 0.0f, true}};
  for (const Step& s : steps) {
    level.on_update(s.dt);
    EXPECT_FLOAT_EQ(s.left, level.time_left()) << s.dt;
    EXPECT_FLOAT_EQ(s.left, level.clock().time()) << s.dt;
    EXPECT_EQ(s.failed, level.is_level_failed()) << s.dt;
  }
}

// The hint shows once per user, through the game screen.
TEST_F(Shoot, TheHintShowsOncePerUser) {
  Session session;
  ShootFlowersLevel& level = make();
  game->set_session(&session);
  session.screen = false;
  level.init();
  level.create_controls(parent);
  level.on_update(0.1f);
  EXPECT_TRUE(session.warnings.empty());
  EXPECT_TRUE(session.shown.empty());
  session.screen = true;
  level.on_update(0.1f);
  level.on_update(0.1f);
  EXPECT_EQ(std::vector<std::string>{"Shoot the flowers"}, session.warnings);
  EXPECT_EQ(std::set<std::string>{"shoot_flowers_mode"}, session.shown);
  game->set_session(nullptr);
}

// Two flowers in the air at the save: the block holds them as in flight, it
// reads back byte for byte, and the loaded level counts them as gathered
// when its controls are made.
TEST_F(Shoot, FlightsInTheAirAtASaveCountAsGathered) {
  ShootFlowersLevel& level = play();
  const CellType a = wanted_types()[0], b = wanted_types()[1];
  std::vector<Flower*> flowers = falling();
  shoot_flower(*flowers[0], a, Point2<int>(100, 300));
  shoot_flower(*flowers[1], a, Point2<int>(200, 300));
  level.on_update(time_limit - 0.1f - 12.5f);
  ASSERT_FLOAT_EQ(12.5f, level.time_left());
  const std::string bytes = block(&level);

  // The tail: wanted (a, 0), (b, 0); in flight (a, 2); 12.5 s; the generator.
  const std::string generator =
      written([&](corva::io::OStream& s) { level.generator().save(s); });
  const CellType low = std::min(a, b), high = std::max(a, b);
  const std::string tail = Bytes()
                               .u32(2).i32(low).i32(0).i32(high).i32(0)
                               .u32(1).i32(a).i32(2)
                               .u32(0x41480000u)
                               .data +
                           generator;
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(tail, bytes.substr(bytes.size() - tail.size()));

  Level* read = nullptr;
  read_back(bytes, [&](corva::io::IStream& s) { read = read_level(s, game.get()); });
  std::unique_ptr<ShootFlowersLevel> loaded(dynamic_cast<ShootFlowersLevel*>(read));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(bytes, block(loaded.get()));
  EXPECT_FLOAT_EQ(12.5f, loaded->time_left());
  EXPECT_EQ(2, loaded->shots_in_flight().at(a));

  corva::fw::Control other;
  loaded->create_controls(other);
  EXPECT_TRUE(loaded->shots_in_flight().empty());
  EXPECT_EQ(2, loaded->wanted().at(a));
  EXPECT_EQ(0, loaded->wanted().at(b));
  EXPECT_TRUE(loaded->gathered_flowers_control()->is_complete(a));
  EXPECT_FALSE(loaded->gathered_flowers_control()->is_complete(b));
  EXPECT_FALSE(loaded->can_gather_shot(a));
  EXPECT_TRUE(loaded->can_gather_shot(b));
  EXPECT_FLOAT_EQ(12.5f, loaded->clock().time());
  loaded->release_controls();
}

TEST_F(Shoot, DamagedBlocksFailTheLoad) {
  ShootFlowersLevel& level = play();
  const CellType a = wanted_types()[0];
  std::vector<Flower*> flowers = falling();
  shoot_flower(*flowers[0], a, Point2<int>(100, 300));
  const std::string bytes = block(&level);
  const std::size_t generator_size =
      written([&](corva::io::OStream& s) { level.generator().save(s); }).size();
  // wanted: u32 + 2 entries; in flight: u32 + 1 entry; time left.
  const std::size_t time_at = bytes.size() - generator_size - 4;
  const std::size_t flights_at = time_at - 4 - 8;
  const std::size_t wanted_at = flights_at - 4 - 16;
  auto word = [&](std::size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[offset + std::size_t(i)]);
    return v;
  };
  ASSERT_EQ(2u, word(wanted_at));
  ASSERT_EQ(1u, word(flights_at));
  ASSERT_EQ(uint32_t(a), word(flights_at + 4));
  shoot->release_controls();
  shoot.reset();

  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  auto replaced = [&](std::size_t at, const std::string& with) {
    std::string damaged = bytes;
    damaged.replace(at, 4, with);
    return damaged;
  };
  for (uint32_t huge : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    cases.push_back({"wanted count " + std::to_string(huge), replaced(wanted_at, Bytes().u32(huge).data)});
    cases.push_back({"flight count " + std::to_string(huge), replaced(flights_at, Bytes().u32(huge).data)});
  }
  for (int32_t type : {8, 9, 10, -1, std::numeric_limits<int32_t>::min()}) {
    cases.push_back({"wanted type " + std::to_string(type), replaced(wanted_at + 4, Bytes().i32(type).data)});
    cases.push_back({"flight type " + std::to_string(type), replaced(flights_at + 4, Bytes().i32(type).data)});
  }
  for (int32_t count : {-1, std::numeric_limits<int32_t>::min()}) {
    cases.push_back({"wanted count of a type " + std::to_string(count),
                     replaced(wanted_at + 8, Bytes().i32(count).data)});
    cases.push_back({"flights of a type " + std::to_string(count),
                     replaced(flights_at + 8, Bytes().i32(count).data)});
  }
  const std::pair<const char*, float> times[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN()},
      {"inf", std::numeric_limits<float>::infinity()},
      {"-inf", -std::numeric_limits<float>::infinity()},
      {"-1", -1.0f},
      {"-0.001", -0.001f},
      // Beyond the longest clock (100 hours): no clock shows it.
      {"1e30", 1.0e30f},
      {"360000.03", 360000.03f},
  };
  for (const auto& t : times)
    cases.push_back({std::string("time left ") + t.first,
                     replaced(time_at, written([&](corva::io::OStream& s) { s.write_4(t.second); }))});

  Game reader;
  reader.levels();  // read once, outside the watch
  gather_test::expect_read_level_fails(cases, reader);

  // The limits themselves load: no time left, and flights at the int32 limit
  // fill the slot without wrapping its count.
  struct Good {
    const char* what;
    std::string bytes;
  } const good[] = {
      {"time left 0", replaced(time_at, Bytes().u32(0).data)},
      {"flights at the limit", replaced(flights_at + 8, Bytes().i32(std::numeric_limits<int32_t>::max()).data)},
  };
  for (const Good& g : good) {
    Level* read = nullptr;
    read_back(g.bytes, [&](corva::io::IStream& s) { read = read_level(s, &reader); });
    std::unique_ptr<ShootFlowersLevel> loaded(dynamic_cast<ShootFlowersLevel*>(read));
    ASSERT_TRUE(loaded) << g.what;
    corva::fw::Control other;
    loaded->create_controls(other);
    EXPECT_EQ(g.bytes == good[0].bytes, loaded->is_level_failed()) << g.what;
    EXPECT_LE(loaded->gathered_flowers_control()->gathered(a), target) << g.what;
    loaded->release_controls();
  }
}

}  // namespace

}  // namespace shoot_flowers_test_cases
