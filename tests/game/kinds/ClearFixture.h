#pragma once
// Clear-web and clear-weed levels on the gather levels' work folder: the
// locations "weed_field" and "web_field" cover half the places of the 6 x 6
// board; the highlight animations, the tooltip texts and the tutorial fader
// are generated. A level is shown with its effect layer, and a test chooses
// which places carry the cover before the controls count them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/Skin.h"
#include "game/board/BoardManager.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/ClearLevels.h"
#include "game/levels/LevelFactory.h"
#include "tests/game/gather/GatherFixture.h"

namespace clear_test {

using corva::math::Dimensions2;
using corva::math::Point2;
using namespace corva::lumbrel;

const float dt = 0.125f;  // exact in float
const std::string weed_sound = "data/sounds/board/weed_submit";
const std::string web_sound = "data/sounds/board/web_submit";
const std::string arrive_sound = "data/sounds/board/gather_flowers_detonate";
const std::string complete_sound = "data/sounds/board/gather_flowers_level_complete";
const std::string highlight_sound = "data/sounds/board/highlight_cells";
// The highlight animations: 12 x 10, one colour per variant, playing 0.5 s.
const int spot_w = 12, spot_h = 10;
inline uint32_t spot_colour(int variant) { return 0xFF80C000u + uint32_t(variant) * 0x10u; }
const uint32_t fader_colour = 0xFF102030u;

// The place's top-left corner relative to the board origin: 42 pixels a
// column, 26 a row, odd rows 20 pixels to the right.
inline Point2<int> place_in_board(int x, int y) { return Point2<int>(42 * x + (y % 2 ? 20 : 0), 26 * y); }

struct ClearScopes : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    write_levels(gather_test::levels_xml(
        "<weed_field>\n<level mode=\"clear_weed\" percent=\"0.5\"/>\n</weed_field>\n"
        "<web_field>\n<level mode=\"clear_web\" percent=\"0.5\"/>\n</web_field>\n"));
    corva::properties::PropertyManager* common = selecter->manager(corva::fw::common_property_manager_id);
    for (const char* prefix : {"root/weed_highlight/t", "root/web_highlight/t"})
      for (int i = 0; i < 4; ++i) {
        const std::string id = prefix + std::to_string(i);
        loaders->images[id] = board_test::make_picture(spot_w, spot_h, spot_colour(i), board_test::flat_pixel);
        add(common, id, "play_time", "0.5");
      }
    // The bar takes the goal panel's icon size and fill place.
    add(lang(), "root/gathered_flowers_control", "flowers_dim",
        std::to_string(gather_test::flower_w) + "," + std::to_string(gather_test::flower_h));
    add(lang(), "root/gathered_flowers_control/p0", "position", "10,10");
    loaders->images["root/tutorial/remove_spec_cell_ctrl_fader"] =
        board_test::make_picture(30, 20, fader_colour, board_test::flat_pixel);
    corva::fw::Skin* s = corva::fw::skin();
    s->set_text("root/tooltips/@clear_weed_hint", L"%left% weeds left");
    s->set_text("root/tooltips/@clear_web_hint", L"%left% webs left");
    s->set_text("root/tutorial/@clear_weed", L"Clear the weed");
    s->set_text("root/tutorial/@clear_web", L"Clear the web");
    screen.set_dimensions(Dimensions2<int>(800, 600));
    layer.reset(new FlyFlowersEffectLayer(&screen));
  }
  void TearDown() override {
    if (clear) clear->release_controls();
    clear.reset();
    gather_test::GatherScopes::TearDown();
    layer.reset();
  }

  // A new game and its level of the location, not yet filled.
  ClearCoverLevel& make_clear(const std::string& location) {
    if (clear) clear->release_controls();
    clear.reset();
    game.reset(new Game);
    Level* made = create_level(game.get(), location, 0);
    clear.reset(dynamic_cast<ClearCoverLevel*>(made));
    EXPECT_TRUE(clear) << location;
    if (!clear) delete made;
    return *clear;
  }

  // Filled; then only the places listed carry the level's cover (all when
  // none are listed); the controls made, the board in place and the effect
  // layer attached. Sounds so far are forgotten.
  BoardManager& start(const std::string& location, const std::vector<CellIndex>& covered = {},
                      bool keep_fill = false) {
    ClearCoverLevel& level = make_clear(location);
    level.init();
    if (!keep_fill) set_covers(covered);
    level.create_controls(parent);
    level.start_board_arrival();
    for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(dt);
    level.attach_effect_layer(layer.get());
    sounds.clear();
    return *level.board_manager();
  }

  void set_covers(const std::vector<CellIndex>& covered) {
    Board& board = clear->board();
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x) board.cell(x, y).set_cover(cover_none);
    for (const CellIndex& at : covered) board.cell(at).set_cover(clear->cover());
  }

  // The first n places in row order, skipping none.
  static std::vector<CellIndex> first_places(int n) {
    std::vector<CellIndex> out;
    for (int i = 0; i < n; ++i) out.emplace_back(i % 6, i / 6);
    return out;
  }

  // Covers of the kind counted by the test itself.
  int covers_on_board() const {
    int n = 0;
    const Board& board = clear->board();
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x) n += board.cell(x, y).cover() == clear->cover();
    return n;
  }

  // Every flight lands.
  void land() {
    for (int i = 0; i < 3; ++i) clear->gather_effect()->update(10.0f);
  }
  int count(const std::string& sound) const { return int(std::count(sounds.begin(), sounds.end(), sound)); }

  corva::fw::Control screen;
  std::unique_ptr<FlyFlowersEffectLayer> layer;
  std::unique_ptr<ClearCoverLevel> clear;
};

}  // namespace clear_test
