#pragma once
// The side panels of a level in one scene, made as a level makes them: a
// test-kind level shown with its controls, two of its cells dead by its own
// rules under a limit of 5 (the spider shows 3), 1250 points in the game's
// statistics, and the goal panel with a slot filling at 1 of 3 and a
// complete one. Each panel is drawn at its own place; the board stays out of
// the picture. Needs the skin of PanelsSkin.h and add_side_panels_skin.
//
// More panels join by getting a place in add_side_panels_skin, a member (or
// the level's own control, with `adjust` asking the record for it) in
// panels(), and their worked-out pixels in the golden test; then the golden
// picture is written again.

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "game/controls/DeadLimitControl.h"
#include "game/controls/GameStatControl.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/levels/Level.h"
#include "tests/game/gather/PanelsSkin.h"

namespace panels_test {

// Where the panels lie on the 800 x 600 screen.
const corva::math::Point2<int> spider_at(20, 20);
const corva::math::Point2<int> spider_number(25, 14);  // inside the panel
const corva::math::Point2<int> stat_at(400, 0);
const corva::math::Point2<int> points_point(300, 10);  // inside the panel
const corva::math::Point2<int> goal_at(600, 480);
const corva::math::Point2<int> goal_slots[2] = {{10, 5}, {50, 5}};
const int goal_flower_w = 20, goal_flower_h = 16;
const uint32_t spider_number_colour = 0xFFFFFF00u;
const uint32_t points_colour = 0xFFFFFFFFu;
const int scene_limit = 5, scene_points = 1250, scene_max = 3;
const int filling_type = 2, filling_count = 1, complete_type = 5;

inline std::string text_of(const corva::math::Point2<int>& p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

// The panels' places and looks, in the language scope.
inline void add_side_panels_skin(PanelsSkin& s) {
  corva::properties::PropertyManager* lang = s.lang();
  const std::string dead = "root/dead_limit_control";
  s.add(lang, dead, "position", text_of(spider_at));
  s.add(lang, dead, "dimensions", "50,40");
  s.add(lang, dead, "numbers_pos", text_of(spider_number));
  s.add(lang, dead, "numbers_color", "255,255,0,255");
  s.add(lang, dead, "tooltip_dim", "50,40");
  const std::string stat = "root/game_stat";
  s.add(lang, stat, "position", text_of(stat_at));
  s.add(lang, stat, "dimensions", "400,30");
  s.add(lang, stat + "/points_text", "position", text_of(points_point));
  s.add(lang, stat, "points_font", "root/fonts/clock");
  s.add(lang, stat, "points_color", "255,255,255,255");
  const std::string goal = "root/gathered_flowers_control";
  s.add(lang, goal, "position", text_of(goal_at));
  s.add(lang, goal, "dimensions", "100,60");
  s.add(lang, goal, "flowers_dim", std::to_string(goal_flower_w) + "," + std::to_string(goal_flower_h));
  for (int n = 0; n < 2; ++n) s.add(lang, goal + "/p" + std::to_string(n), "position", text_of(goal_slots[n]));
}

struct SidePanelsScene {
  explicit SidePanelsScene(corva::lumbrel::CellSkin* cell_skin,
                           const std::function<void(corva::lumbrel::LevelRecord&)>& adjust = {})
      : play(cell_skin, scene_limit, adjust) {
    using namespace corva::lumbrel;
    parent.set_dimensions(corva::math::Dimensions2<int>(800, 600));
    // Two ill cells that die when the triangle turns.
    play.put(1, 1, 0, state_ill, 1);
    play.put(2, 1, 1, state_ill, 1);
    play.put(1, 2, 2, state_normal, 0);
    play.show(parent);
    turned = play.rotate({CellIndex(1, 1), CellIndex(2, 1), CellIndex(1, 2)});
    play.game.game_stat().add_points(scene_points);

    goal.reset(new GatheredFlowersControl("root/gathered_flowers_control", cell_skin));
    parent.add_control(goal.get());
    goal->set_max(scene_max);
    goal->add_flower(filling_type);
    goal->add_gathered(filling_type, filling_count);
    goal->add_flower(complete_type);
    goal->set_complete(complete_type);
  }
  ~SidePanelsScene() { goal.reset(); }

  std::vector<corva::fw::Control*> panels() {
    return {play.level->dead_limit_control().get(), play.level->game_stat_control().get(), goal.get()};
  }
  // Each panel at its own place on the screen.
  void draw(Pax::Graphics& g) {
    for (corva::fw::Control* c : panels())
      if (c) c->draw_at(&g, c->absolute_position().x, c->absolute_position().y);
  }

  corva::fw::Control parent;
  PanelLevel play;
  bool turned = false;
  std::unique_ptr<corva::lumbrel::GatheredFlowersControl> goal;
};

}  // namespace panels_test
