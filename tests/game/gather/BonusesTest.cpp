// The four bonus kinds: their saved blocks and factories, the bonus set, and
// what each does when used on a running level.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "corva/Factory.h"
#include "corva/io/Stream.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/effects/BuzzAllController.h"
#include "game/levels/BonusKinds.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/gather/BonusFixture.h"

namespace bonuses_test_cases {

using namespace corva::lumbrel;
using corva::math::Point2;
using namespace bonus_test;

namespace {

std::string hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i && i % 4 == 0) out += ' ';
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
    out += digits;
  }
  return out;
}

struct Kind {
  const char* class_name;
  const char* name;
  bool instant;
  const std::type_info& type;
};
const Kind kinds[] = {
    {"class corva::lumbrel::CutBonus", "cut", false, typeid(CutBonus)},
    {"class corva::lumbrel::WhirlBonus", "whirl", false, typeid(WhirlBonus)},
    {"class corva::lumbrel::HealAllBonus", "heal_all", true, typeid(HealAllBonus)},
    {"class corva::lumbrel::HealAllIllBonus", "heal_all_ill", true, typeid(HealAllIllBonus)},
};

// A new bonus from the factory registered under the class name.
boost::shared_ptr<Bonus> made(const std::string& class_name) {
  corva::AbstractFactory* factory = corva::find_factory(class_name);
  if (!factory) return boost::shared_ptr<Bonus>();
  void* object = factory->create();
  return boost::shared_ptr<Bonus>(dynamic_cast<Bonus*>(factory->to_object(object)));
}

// Each kind comes from its factory, writes version 0, the bonus's own
// version 0 and its name, reads that block back and clones to its own kind.
TEST(BonusKinds, FactoriesBlocksAndClones) {
  EXPECT_EQ("00000000 00000000 03000000 637574",
            hex(written([](corva::io::OStream& s) { CutBonus().save(s); })));
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const boost::shared_ptr<Bonus> bonus = made(k.class_name);
    ASSERT_TRUE(bonus);
    EXPECT_EQ(k.type, typeid(*bonus));
    EXPECT_EQ(k.name, bonus->name());
    EXPECT_EQ(k.instant, bonus->is_instant());
    const std::string block = Bytes().i32(0).i32(0).text(k.name).data;
    EXPECT_EQ(block, written([&](corva::io::OStream& s) { bonus->save(s); }));

    const boost::shared_ptr<Bonus> loaded = made(k.class_name);
    EXPECT_EQ(0, read_back(block, [&](corva::io::IStream& s) { loaded->load(s); }));
    EXPECT_EQ(k.name, loaded->name());

    const boost::shared_ptr<Bonus> copy = bonus->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(bonus, copy);
    EXPECT_EQ(k.type, typeid(*copy));
    EXPECT_EQ(k.name, copy->name());
  }
}

// The saved name replaces the kind's own when it is one of the four; any
// other name fails the stream and keeps the name, so no saved text reaches
// a sound or skin path.
TEST(BonusKinds, SavedNameMustBeABonusName) {
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {
      {"whirl", true},          {"heal_all_ill", true}, {"cut", true},
      {"bomb", false},          {"", false},            {"CUT", false},
      {"cut ", false},          {"../../../x", false},  {std::string("cut\0x", 5), false},
      {"heal_all/../cut", false},
  };
  for (const Case& c : cases) {
    CutBonus bonus;
    const std::string block = Bytes().i32(0).i32(0).text(c.name).data;
    const int state = read_back(block, [&](corva::io::IStream& s) { bonus.load(s); });
    EXPECT_EQ(c.accepted, state == 0) << c.name;
    EXPECT_EQ(c.accepted ? c.name : std::string("cut"), bonus.name()) << c.name;
  }
}

TEST(BonusSet, KnowsThreeBonusesAndEnablesAnyName) {
  Bonuses bonuses;
  EXPECT_TRUE(bonuses.has("cut"));
  EXPECT_TRUE(bonuses.has("whirl"));
  EXPECT_TRUE(bonuses.has("heal_all"));
  EXPECT_FALSE(bonuses.has("heal_all_ill"));
  EXPECT_FALSE(bonuses.get("heal_all_ill"));
  EXPECT_FALSE(bonuses.get("bomb"));
  ASSERT_TRUE(bonuses.get("cut"));
  EXPECT_EQ(typeid(CutBonus), typeid(*bonuses.get("cut")));
  EXPECT_EQ(typeid(WhirlBonus), typeid(*bonuses.get("whirl")));
  EXPECT_EQ(typeid(HealAllBonus), typeid(*bonuses.get("heal_all")));
  EXPECT_EQ("whirl", bonuses.get("whirl")->name());

  EXPECT_FALSE(bonuses.any_enabled());
  bonuses.enable("whirl");
  bonuses.enable("no_such_bonus");
  EXPECT_TRUE(bonuses.any_enabled());
  EXPECT_TRUE(bonuses.is_enabled("whirl"));
  EXPECT_TRUE(bonuses.is_enabled("no_such_bonus"));
  EXPECT_FALSE(bonuses.is_enabled("cut"));
}

// The set's block holds the enabled names in set order, and reads back,
// also with the marked count; any enabled name, known or not, reads back.
TEST(BonusSet, EnabledNamesRoundTrip) {
  Bonuses bonuses;
  bonuses.enable("whirl");
  bonuses.enable("cut");
  bonuses.enable("fairy_dust");
  const std::string block = Bytes().i32(0).u32(3).text("cut").text("fairy_dust").text("whirl").data;
  EXPECT_EQ(block, written([&](corva::io::OStream& s) { bonuses.save(s); }));
  const std::string marked = Bytes().i32(0).u32(0xFFFFFFFEu).u32(3).data + block.substr(8);
  for (const std::string& bytes : {block, marked}) {
    Bonuses loaded;
    loaded.enable("heal_all");
    EXPECT_EQ(0, read_back(bytes, [&](corva::io::IStream& s) { loaded.load(s); }));
    EXPECT_EQ(bonuses.enabled(), loaded.enabled());
  }
}

// Records every one-cell chain the game's listeners hear.
struct Chains : GameEventsListener {
  std::vector<std::set<CellIndex>> chains;
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>& chain) override {
    chains.push_back(chain);
  }
};

// A busy cell or a place outside the board: use answers false and nothing
// plays or changes. Every cell here is a fine target but one.
TEST_F(BonusLevel, UseRefusesBusyAndOutsideCells) {
  enum Bad { falling, removing, outside };
  for (Bad bad : {falling, removing, outside}) {
    if (bad == outside) record.board.cells[0] = 0;  // (0, 0) is no place
    make({"cut"});
    BoardManager& manager = show();
    Chains chains;
    game->listeners().add(&chains);
    CellIndex target(0, 0);
    if (bad == falling) {
      // The cell above an emptied place falls into it.
      ASSERT_TRUE(manager.remove_cells(2, 3, 2));
      level->update(dt);
      target = CellIndex(2, 2);
      ASSERT_TRUE(manager.views().view(target)->leaving());
    } else if (bad == removing) {
      ASSERT_TRUE(manager.remove_cells(3, 3, 0));
      target = CellIndex(3, 3);
    }
    sounds.clear();
    const Cell before = level->board().cell(1, 1);
    EXPECT_FALSE(bonus("cut").use(manager, {CellIndex(1, 1), target})) << bad;
    EXPECT_TRUE(sounds.empty()) << bad;
    EXPECT_TRUE(chains.chains.empty()) << bad;
    EXPECT_FALSE(manager.views().view(CellIndex(1, 1))->is_busy()) << bad;
    EXPECT_EQ(before.type(), level->board().cell(1, 1).type()) << bad;
    game->listeners().remove(&chains);
    record.board.cells[0] = place_field;
  }
}

// Cut announces a chain of one for each cell whose removal starts, in the
// order picked, then removes it; a cell whose removal is refused (an empty
// place, a cell picked twice) is neither announced nor removed.
TEST_F(BonusLevel, CutAnnouncesOnlyCellsWhoseRemovalStarts) {
  struct Case {
    std::vector<CellIndex> picked;
    std::vector<CellIndex> announced;
  } cases[] = {
      {{CellIndex(1, 1), CellIndex(3, 2), CellIndex(0, 4)}, {CellIndex(1, 1), CellIndex(3, 2), CellIndex(0, 4)}},
      {{CellIndex(4, 0), CellIndex(2, 2)}, {CellIndex(4, 0)}},  // (2, 2) is an empty place
      {{CellIndex(1, 3), CellIndex(1, 3)}, {CellIndex(1, 3)}},
  };
  for (const Case& c : cases) {
    make({"cut"});
    BoardManager& manager = show();
    Chains chains;
    game->listeners().add(&chains);
    level->board().cell(2, 2).set_type(cell_empty);
    manager.views().view(CellIndex(2, 2))->refresh_image();
    sounds.clear();
    EXPECT_TRUE(bonus("cut").use(manager, c.picked));
    EXPECT_EQ(std::vector<std::string>{"data/sounds/bonuses/cut"}, sounds);
    std::vector<CellIndex> announced;
    for (const std::set<CellIndex>& chain : chains.chains) {
      EXPECT_EQ(1u, chain.size());
      announced.push_back(*chain.begin());
    }
    EXPECT_EQ(c.announced, announced);
    EXPECT_EQ(static_cast<int>(c.announced.size()), manager.removals_pending());
    for (const CellIndex& at : c.announced) EXPECT_TRUE(manager.views().view(at)->removing());
    game->listeners().remove(&chains);
  }
}

// The whirl starts at the centre of the rectangle covering the picked
// cells' pictures (40 x 30 each, at the skin's places plus the origin).
TEST_F(BonusLevel, WhirlStartsAtTheCentreOfThePickedCells) {
  struct Case {
    std::vector<CellIndex> picked;
  } cases[] = {{{CellIndex(2, 2)}}, {{CellIndex(0, 0), CellIndex(4, 4)}}, {{CellIndex(1, 3), CellIndex(3, 1), CellIndex(2, 2)}}};
  for (const Case& c : cases) {
    make({"whirl"});
    BoardManager& manager = show();
    int left = 800, top = 600, right = 0, bottom = 0;
    for (const CellIndex& at : c.picked) {
      const corva::math::Vector2<int> p = skin->cell_position(at.x, at.y);
      left = std::min(left, origin_x + p.x);
      top = std::min(top, origin_y + p.y);
      right = std::max(right, origin_x + p.x + 40);
      bottom = std::max(bottom, origin_y + p.y + 30);
    }
    sounds.clear();
    EXPECT_TRUE(bonus("whirl").use(manager, c.picked));
    EXPECT_EQ(std::vector<std::string>{"data/sounds/bonuses/whirl"}, sounds);
    EXPECT_TRUE(level->whirl_effect().is_active());
    EXPECT_EQ(Point2<int>(left + (right - left) / 2, top + (bottom - top) / 2), level->whirl_effect().walk()->position(0));
    EXPECT_EQ(0, manager.removals_pending());
  }
}

// The heal bonuses buzz the whole board, row after row, and heal each cell
// as its buzz ends: every cell's moves go to 0, ill cells become normal, and
// a dead cell too under "heal_all" only, counted out of the dead.
TEST_F(BonusLevel, HealBonusesHealAsTheBuzzEnds) {
  struct Case {
    const char* bonus;
    CellState start;
    CellState healed;
    int dead_after;  // the level's count of dead cells after the buzz
  } cases[] = {
      {"heal_all", state_ill, state_normal, 0},    {"heal_all", state_dead, state_normal, 0},
      {"heal_all", state_normal, state_normal, 0}, {"heal_all_ill", state_ill, state_normal, 0},
      {"heal_all_ill", state_dead, state_dead, 1}, {"heal_all_ill", state_normal, state_normal, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bonus) + " " + std::to_string(c.start));
    make({"heal_all"});
    BoardManager& manager = show();
    if (c.start == state_dead) {
      // The cell dies by the rules, counted by the level.
      Cell dying(CellType(3), state_ill);
      dying.set_moves(100);
      level->board().set_cell(2, 2, dying);
      level->on_cell_rotated(manager, CellIndex(2, 2));
      ASSERT_EQ(state_dead, level->board().cell(2, 2).state());
      ASSERT_EQ(1, level->dead_count());
      level->board().cell(2, 2).set_moves(4);
    } else {
      Cell cell(CellType(3), c.start);
      cell.set_moves(4);
      level->board().set_cell(2, 2, cell);
    }

    HealAllIllBonus heal_ill;
    Bonus& used = std::string(c.bonus) == "heal_all" ? bonus("heal_all") : heal_ill;
    sounds.clear();
    const std::size_t before = level->controllers().size();
    EXPECT_TRUE(used.use(manager, {}));
    EXPECT_EQ(std::vector<std::string>{std::string("data/sounds/bonuses/") + c.bonus}, sounds);
    ASSERT_EQ(before + 1, level->controllers().size());
    EXPECT_TRUE(dynamic_cast<BuzzAllController*>(level->controllers().back().get()));
    EXPECT_TRUE(manager.views().view(CellIndex(2, 2))->is_busy());
    EXPECT_EQ(c.start, level->board().cell(2, 2).state());
    run(60);
    EXPECT_EQ(c.healed, level->board().cell(2, 2).state());
    EXPECT_EQ(c.healed == state_dead ? 4 : 0, level->board().cell(2, 2).moves());
    EXPECT_EQ(c.dead_after, level->dead_count());
    EXPECT_FALSE(manager.views().view(CellIndex(2, 2))->is_busy());
  }
}

// The buzz of "heal_all" also shakes empty places, but it heals cells only:
// a dead cell removed before the buzz ends was counted out of the dead when
// it left, and its emptied place is not counted out again. The level's dead
// count stays the number of dead cells on the board.
TEST_F(BonusLevel, HealAllCountsOutOnlyDeadCellsStillOnTheBoard) {
  make({"heal_all"});
  BoardManager& manager = show();
  const CellIndex at(2, 0), other(3, 3);
  for (const CellIndex& p : {at, other}) {
    Cell dying(CellType(3), state_ill);
    dying.set_moves(100);
    level->board().set_cell(p.x, p.y, dying);
    level->on_cell_rotated(manager, p);
  }
  ASSERT_EQ(2, level->dead_count());
  // No new cell comes to the top row, so the place stays empty.
  manager.set_arrival_limit(1);
  ASSERT_TRUE(manager.remove_cells(at.x, at.y, 2));
  run(4);
  ASSERT_EQ(cell_empty, level->board().cell(at).type());
  ASSERT_EQ(1, level->dead_count());

  EXPECT_TRUE(bonus("heal_all").use(manager, {}));
  EXPECT_TRUE(manager.views().view(at)->is_busy());
  run(60);
  EXPECT_EQ(state_normal, level->board().cell(other).state());
  EXPECT_EQ(cell_empty, level->board().cell(at).type());
  EXPECT_EQ(0, level->dead_count());
  int dead_on_board = 0;
  for (const Cell& cell : level->board().cells())
    dead_on_board += cell.type() != cell_empty && cell.state() == state_dead;
  EXPECT_EQ(dead_on_board, level->dead_count());
}

}  // namespace

}  // namespace bonuses_test_cases
