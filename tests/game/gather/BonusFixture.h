#pragma once
// A running test level for the bonus tests: a 5 x 5 board of grass shown at
// (100, 50) with the generated cell skin, the bonus panel's pictures, a
// looping icon for every bonus piece, and the sounds played.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/Skin.h"
#include "game/board/BoardManager.h"
#include "game/board/CellView.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/Bonuses.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"

namespace bonus_test {

using corva::lumbrel::BoardManager;
using corva::lumbrel::CellIndex;

const float dt = 0.125f;  // exact in float
const int origin_x = 100, origin_y = 50;
const int icon_size = 16;

struct BonusLevel : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    add_level_pictures();
    for (const char* name : {"cut", "whirl", "heal_all", "heal_all_ill"}) {
      const std::string path = std::string("root/bonuses/") + name;
      loaders->images[path] =
          board_test::make_picture(icon_size, icon_size, 0xFF20C0F0u, board_test::flat_pixel);
      add(selecter->manager(corva::fw::common_property_manager_id), path, "loop", "true");
    }
    corva::fw::Skin::set_design_size(800, 600);
    skin.reset(new corva::lumbrel::CellSkin(board_test::flowers_set, board_test::size_set,
                                            corva::math::Point2<int>(origin_x, origin_y),
                                            corva::math::Dimensions2<int>(400, 300)));
    parent.set_dimensions(corva::math::Dimensions2<int>(800, 600));
    record = corva::lumbrel::test_level_record(5, 5, origin_x, origin_y);
  }
  void TearDown() override {
    if (level) level->release_controls();
    level.reset();
    game.reset();
    skin.reset();
    level_controls_test::ControlsSkin::TearDown();
  }

  // A new game and level; `buttons` enables the bonuses and gives each an
  // entry, so the level shows their buttons.
  corva::lumbrel::TestLevel& make(const std::vector<std::string>& buttons = {}) {
    if (level) level->release_controls();
    level.reset();
    game.reset(new corva::lumbrel::Game);
    for (const std::string& name : buttons) {
      game->bonuses().enable(name);
      if (corva::lumbrel::Bonus* bonus = game->bonuses().get(name))
        game->bonus_counts().set_progress(*bonus, 0.0f);
    }
    level.reset(new corva::lumbrel::TestLevel(game.get(), record, skin.get()));
    level->init();
    return *level;
  }
  // Builds the controls and lets the board arrive.
  BoardManager& show() {
    level->create_controls(parent);
    level->start_board_arrival();
    for (int i = 0; i < 20 && level->board_arriving(); ++i) level->update(dt);
    return *level->board_manager();
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) level->update(dt);
  }
  corva::lumbrel::Bonus& bonus(const std::string& name) { return *game->bonuses().get(name); }
  int played(const std::string& path) const {
    int n = 0;
    for (const std::string& s : sounds) n += s == path;
    return n;
  }

  corva::fw::Control parent;
  std::unique_ptr<corva::lumbrel::CellSkin> skin;
  corva::lumbrel::LevelRecord record;
  std::unique_ptr<corva::lumbrel::Game> game;
  std::unique_ptr<corva::lumbrel::TestLevel> level;
};

}  // namespace bonus_test
