// The bonus names new cells carry: the entries of "root/bonuses", the
// weighted draw among the allowed ones, the "probability" properties, and
// what the game allows.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "game/board/LocalBonusGenerator.h"
#include "tests/game/gather/ManagersFixture.h"

namespace local_bonus_test_cases {

using namespace corva::lumbrel;
using managers_test::CommaLocale;
using managers_test::state_before;

namespace {

struct LocalBonuses : managers_test::Managers {
  // A game of the mode over a levels file whose "root/bonuses" has the
  // attributes.
  Game& make_game(const std::string& attributes, const std::string& mode = "adventure") {
    manager.reset();
    game.reset();
    write_levels("<bonuses " + attributes + "/>");
    game.reset(new Game(mode));
    return *game;
  }
  // The weights the property scope kept from an earlier game: they would
  // override the file's.
  void forget_weights() {
    for (const char* name : {"none", "bomb", "sota", "lightning_bolt", "x2", "cut", "whirl"})
      lang()->remove_properties(std::string("root/bonuses/") + name);
  }
  // Counts of each name over n draws.
  std::map<std::string, int> draws(int n) {
    std::map<std::string, int> counts;
    for (int i = 0; i < n; ++i) ++counts[game->local_bonus_generator().random_bonus()];
    return counts;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : game->local_bonus_generator().entries()) out.push_back(e->name);
    return out;
  }
};

// One entry per attribute in name order, "none" as the empty name; a name
// that is neither a local bonus nor a bonus is left out, so every name a new
// cell gets can be saved with the board and read back.
TEST_F(LocalBonuses, EntriesInNameOrderWithoutUnknownNames) {
  make_game("x2=\"2\" none=\"9\" bomb=\"1\" rocket=\"5\" whirl=\"0.5\" lightning_bolt=\"3\" gold=\"1\"");
  EXPECT_EQ((std::vector<std::string>{"bomb", "lightning_bolt", "", "whirl", "x2"}), names());
  std::vector<float> weights;
  for (const auto& e : game->local_bonus_generator().entries()) weights.push_back(e->probability);
  EXPECT_EQ((std::vector<float>{1.0f, 3.0f, 9.0f, 0.5f, 2.0f}), weights);

  write_levels("<other/>");
  Game without(std::string("survival"));
  EXPECT_TRUE(without.local_bonus_generator().entries().empty());
  EXPECT_EQ("", without.local_bonus_generator().random_bonus());
}

// Entries bomb 1, none 1, x2 2 (total 4) in survival: x = rand() / 32767 x 4
// in float; the first entry with s <= x < s + weight is chosen, and x equal
// to the total chooses nothing.
TEST_F(LocalBonuses, DrawWalksTheRunningSum) {
  make_game("x2=\"2\" none=\"1\" bomb=\"1\"", "survival");
  struct Case {
    int draw;
    const char* name;
  } cases[] = {{0, "bomb"},    {8191, "bomb"}, {8192, ""},     {16383, ""},
               {16384, "x2"}, {32766, "x2"}, {32767, ""}};
  for (const Case& c : cases) {
    corva::set_rand_state(state_before(c.draw));
    EXPECT_EQ(c.name, game->local_bonus_generator().random_bonus()) << c.draw;
  }
}

// None 9 and bomb 1 give about one bomb in ten; the weights are read with a
// decimal point also under a decimal-comma locale.
TEST_F(LocalBonuses, NoneNineBombOneGivesATenthBombs) {
  struct Case {
    const char* attributes;
    bool comma_locale;
  } cases[] = {{"none=\"9\" bomb=\"1\"", false},
               {"none=\"0.9\" bomb=\"0.1\"", false},
               {"none=\"0.9\" bomb=\"0.1\"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attributes) + (c.comma_locale ? " de_DE" : ""));
    std::unique_ptr<CommaLocale> locale;
    if (c.comma_locale) locale.reset(new CommaLocale);
    forget_weights();
    make_game(c.attributes, "survival");
    corva::set_rand_state(12345u);
    const std::map<std::string, int> counts = draws(10000);
    const int bombs = counts.count("bomb") ? counts.at("bomb") : 0;
    EXPECT_GE(bombs, 900);
    EXPECT_LE(bombs, 1100);
    EXPECT_EQ(10000, bombs + (counts.count("") ? counts.at("") : 0));
  }
}

// Only allowed names are drawn: a bonus needs to be enabled in the game's
// bonus set; a local bonus is allowed in survival, and in an adventure only
// with a running level, unlocked and not denied by the level.
TEST_F(LocalBonuses, DeniedOrDisabledNamesAreNeverDrawn) {
  struct Case {
    const char* what;
    const char* mode;
    bool level;
    std::vector<std::string> unlocked, denied;
    std::vector<std::string> drawn;  // the names that must come up
  } cases[] = {
      {"adventure without a level", "adventure", false, {"bomb", "x2"}, {}, {""}},
      {"unlocked", "adventure", true, {"bomb", "x2"}, {}, {"", "bomb", "x2"}},
      {"bomb denied", "adventure", true, {"bomb", "x2"}, {"bomb"}, {"", "x2"}},
      {"nothing unlocked", "adventure", true, {}, {}, {""}},
      {"survival", "survival", false, {}, {}, {"", "bomb", "x2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An ordinary bonus is allowed in survival unless the bonus set knows it.
    make_game(std::string("none=\"1\" bomb=\"1\" x2=\"1\"") +
                  (c.level ? " cut=\"1\" whirl=\"1\"" : ""),
              c.mode);
    for (const std::string& name : c.unlocked) game->enabled_local_bonuses().insert(name);
    if (c.level) {
      record = test_level_record(2, 2);
      for (const std::string& name : c.denied) record.deny_local_bonus.insert(name);
      game->set_level(boost::shared_ptr<Level>(new TestLevel(game.get(), record)));
    }
    std::vector<std::string> got;
    for (const auto& entry : draws(3000)) got.push_back(entry.first);
    EXPECT_EQ(c.drawn, got);
  }
}

// A weight of 0 never chooses its entry, whatever the draw.
TEST_F(LocalBonuses, WeightZeroIsNeverChosen) {
  make_game("none=\"1\" bomb=\"0\" x2=\"1\"", "survival");
  std::map<std::string, int> counts;
  for (int draw = 0; draw <= 32767; ++draw) {
    corva::set_rand_state(state_before(draw));
    ++counts[game->local_bonus_generator().random_bonus()];
  }
  EXPECT_EQ(0u, counts.count("bomb"));
  EXPECT_EQ(32768, counts[""] + counts["x2"]);

  make_game("none=\"0\" bomb=\"0\"", "survival");  // total 0
  corva::set_rand_state(state_before(0));
  EXPECT_EQ("", game->local_bonus_generator().random_bonus());
}

// The property "probability" of "root/bonuses/<name>" replaces the file's
// weight from the start, and a later edit changes the very next draw.
TEST_F(LocalBonuses, ProbabilityPropertyOverridesTheFile) {
  set_property("root/bonuses/bomb", "probability", "0");
  make_game("none=\"1\" bomb=\"5\"", "survival");
  EXPECT_EQ(0.0f, game->local_bonus_generator().entries()[0]->probability);
  EXPECT_EQ(0u, draws(500).count("bomb"));
  lang()->properties("root/bonuses/none")->property("probability")->set_value("0");
  lang()->properties("root/bonuses/bomb")->property("probability")->set_value("0.5");
  corva::set_rand_state(1u);
  EXPECT_EQ((std::map<std::string, int>{{"bomb", 200}}), draws(200));
  {
    CommaLocale locale;
    lang()->properties("root/bonuses/none")->property("probability")->set_value("0.75");
    EXPECT_EQ(0.75f, game->local_bonus_generator().entries()[1]->probability);
  }
}

}  // namespace

}  // namespace local_bonus_test_cases
