#pragma once
// What the tests of the level's managers share: the generated skin and
// property scopes, a working folder holding the game's levels file, a level
// of the test kind that is the game's current one, a board manager over it,
// the generator's draws set by value, and a switch to a comma-decimal locale.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <clocale>
#include <cstdint>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>

#include "corva/Rand.h"
#include "game/board/BoardManager.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace managers_test {

using namespace corva::lumbrel;

// The generator state whose next draw is `value`: the step is
// x = x * 214013 + 2531011 and a draw is (x >> 16) & 0x7FFF.
inline uint32_t state_before(int value) {
  const uint32_t a = 214013u;
  uint32_t inverse = a;
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  const uint32_t after = static_cast<uint32_t>(value) << 16;
  return (after - 2531011u) * inverse;
}

// The state one step before the given one.
inline uint32_t state_one_before(uint32_t state) {
  const uint32_t a = 214013u;
  uint32_t inverse = a;
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  return (state - 2531011u) * inverse;
}

// The numbers of the whole program in de_DE.UTF-8 (decimal comma) while it
// lives. A machine without that locale fails the test that asks for it:
// scripts/deps generates it.
class CommaLocale {
 public:
  CommaLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_c_ = current ? current : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      ADD_FAILURE() << "The locale de_DE.UTF-8 is not installed (scripts/deps generates it)";
      return;
    }
    try {
      previous_ = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error& e) {
      std::setlocale(LC_ALL, previous_c_.c_str());
      ADD_FAILURE() << "The C++ locale de_DE.UTF-8 is missing: " << e.what();
      return;
    }
    active_ = true;
    EXPECT_STREQ(",", std::localeconv()->decimal_point) << "de_DE.UTF-8 should write a decimal comma";
  }
  ~CommaLocale() {
    if (!active_) return;
    std::locale::global(previous_);
    std::setlocale(LC_ALL, previous_c_.c_str());
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  std::string previous_c_;
  std::locale previous_;
  bool active_ = false;
};

inline std::string levels_xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>" + body + "</root>";
}

struct Managers : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_folder = here;
    ASSERT_EQ(0, chdir(folder.c_str()));
    make_cell_skin();
  }
  void TearDown() override {
    manager.reset();
    game.reset();
    skin.reset();
    EXPECT_EQ(0, chdir(previous_folder.c_str()));
    level_controls_test::ControlsSkin::TearDown();
  }
  void make_cell_skin() {
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set,
                            corva::math::Point2<int>(100, 50), corva::math::Dimensions2<int>(400, 300)));
  }
  // The game's levels file, read when a game is made.
  void write_levels(const std::string& body) { write_file(folder + "/xml/levels.xml", levels_xml(body)); }
  // A property of the language scope, where the managers keep theirs.
  void set_property(const std::string& path, const std::string& name, const std::string& value) {
    add(lang(), path, name, value);
  }
  // A game whose current level is of the record; its board is filled with
  // `types` in order (then grass) and gets a board manager that only shows it.
  TestLevel& start(const LevelRecord& level_record, const std::vector<CellType>& types,
                   const std::string& mode = "adventure") {
    manager.reset();
    game.reset();
    record = level_record;
    game.reset(new Game(mode));
    TestLevel* level = new TestLevel(game.get(), record, skin.get());
    game->set_level(boost::shared_ptr<Level>(level));
    level->generator.types = types;
    level->init();
    manager.reset(new BoardManager(level, level->board(), skin.get()));
    return *level;
  }
  TestLevel& level() { return static_cast<TestLevel&>(*game->level()); }
  int count_sounds(const std::string& path) const {
    int n = 0;
    for (const std::string& s : sounds) n += s == path;
    return n;
  }

  std::string previous_folder;
  std::unique_ptr<CellSkin> skin;
  LevelRecord record;
  std::unique_ptr<Game> game;
  std::unique_ptr<BoardManager> manager;
};

}  // namespace managers_test
