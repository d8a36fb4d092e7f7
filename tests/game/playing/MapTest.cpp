// The adventure's map: the camera's clamp and where the map's parts go with
// it, the first view, the icons of the locations, what a click on a location
// does, the decisions of every return to the map (the dialogue of a talk
// location, pending locations, the end of the adventure, the survival
// message, the game menu's exit) and the delayed hint balloon.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "game/controls/LocationControl.h"
#include "game/controls/HighlightLocations.h"
#include "game/controls/MapNavigatorControl.h"
#include "game/levels/Levels.h"
#include "game/screens/AdventureCompleteScreen.h"
#include "game/screens/GameMenuScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/tutorials/BaloonTimeDelayShower.h"
#include "tests/game/playing/MapFixture.h"

namespace map_test_cases {

using namespace map_test;

namespace {

const int key_escape = session_test::key_escape;

// Where a map point is on the screen for a camera (the screen is 800 x 600).
Point2<int> on_screen(const Point2<int>& q, const Point2<int>& camera) {
  return Point2<int>(400 + q.x - camera.x, 300 + q.y - camera.y);
}

typedef MapScene MapCamera;

// The clamp keeps the view inside the map picture; a picture narrower (or
// lower) than the screen pins the camera to the picture's size less half
// the screen, whatever the point.
TEST_F(MapCamera, ClampKeepsTheViewInsideThePicture) {
  const struct {
    int map_w, map_h;
    Point2<int> in, out;
  } cases[] = {
      {1600, 1200, {0, 0}, {400, 300}},
      {1600, 1200, {5000, 5000}, {1200, 900}},
      {1600, 1200, {700, 650}, {700, 650}},
      {600, 1200, {100, 650}, {200, 650}},
      {600, 1200, {5000, -50}, {200, 300}},
      {1600, 500, {900, 0}, {900, 200}},
      {300, 200, {0, 0}, {-100, -100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.map_w) + "x" + std::to_string(c.map_h));
    loaders->images["root/global_map/bkg"] =
        board_test::make_picture(c.map_w, c.map_h, 0xFF000000u, board_test::flat_pixel);
    GlobalMapScreen map(session());
    EXPECT_EQ(Dimensions2<int>(c.map_w, c.map_h), map.map_size());
    EXPECT_EQ(c.out, map.clamp_camera(c.in));
    map.set_camera(c.in);
    EXPECT_EQ(c.out, map.camera());
    // The picture's top-left corner lies where the camera puts it.
    const corva::math::Rect2<int>& r = map.background().rect();
    EXPECT_EQ(on_screen(Point2<int>(0, 0), c.out), Point2<int>(r.left, r.top));
  }
}

// The first view is the centre of fairy_wood's picture; a skin without that
// picture still opens the map, on the picture's centre.
TEST_F(MapCamera, FirstViewOnFairyWoodOrTheMapCentre) {
  const struct {
    bool picture;
    Point2<int> at;
    Point2<int> camera;
  } cases[] = {
      {true, {900, 650}, {960, 695}},
      {true, {40, 30}, {400, 300}},  // clamped
      {false, {900, 650}, {800, 600}},
  };
  const std::string path = "root/global_map/locations/fairy_wood";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture) + " " + std::to_string(c.at.x));
    if (c.picture)
      loaders->images[path] = board_test::make_picture(120, 90, 0xFF20C060u, board_test::flat_pixel);
    else
      loaders->images.erase(path);
    session_test::add_property(lang_manager(), path, "position",
                               std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    GlobalMapScreen map(session());
    EXPECT_EQ(c.camera, map.camera());
  }
}

typedef MapScene MapFlow;

// A new adventure: the map opens on prehistory alone (one talk icon, the
// closed pictured locations as tooltip areas), glides to it and, once the
// cross-fade is over, selects it by itself: the talk location is completed
// (closed, fairy_wood opened, the game stored) and then its dialogue opens.
TEST_F(MapFlow, TalkLocationIsCompletedThenItsDialogueOpens) {
  set_step(0.01f);
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  ASSERT_TRUE(map);
  frame();  // the map joins the screens and is activated
  ASSERT_EQ(1u, map->open_locations().size());
  EXPECT_EQ("prehistory", map->open_locations()[0]->map_name());
  ASSERT_EQ(1u, map->talk_icons().size());
  EXPECT_EQ(1u, map->talk_icons().begin()->second.size());
  EXPECT_TRUE(map->level_icons().empty());
  // Closed with a picture: fairy_wood and polyana_06, in name order, with
  // their tooltips; valley has none.
  ASSERT_EQ(2u, map->closed_areas().size());
  const boost::shared_ptr<corva::fw::TextTooltip> meadow =
      boost::dynamic_pointer_cast<corva::fw::TextTooltip>(map->closed_areas()[1]->tooltip());
  ASSERT_TRUE(meadow);
  EXPECT_EQ(L"The meadow", meadow->text());
  EXPECT_EQ(Dimensions2<int>(polyana_place.w, polyana_place.h), map->closed_areas()[1]->dimensions());
  EXPECT_TRUE(map->auto_select());
  EXPECT_FALSE(map->start_location_screen());
  // The glide toward prehistory's centre was started.
  ASSERT_TRUE(map->camera_move().data());
  EXPECT_EQ(Point2<int>(750, 540), map->camera_move().data()->target);

  settle();
  const boost::shared_ptr<StartLocationScreen> dialogue = top<StartLocationScreen>();
  ASSERT_TRUE(dialogue);
  EXPECT_EQ(dialogue, map->start_location_screen());
  EXPECT_EQ("prehistory", map->selected_location());
  EXPECT_EQ("", map->start_location());
  EXPECT_FALSE(game().is_location_open("prehistory"));
  EXPECT_TRUE(game().is_location_open("fairy_wood"));
  EXPECT_TRUE(session().impl()->loader->exists("adventure"));
  EXPECT_EQ(L"Long ago", dialogue->text().text());

  // The dialogue closes; the map shows fairy_wood with its two levels.
  key(key_escape);
  settle();
  EXPECT_EQ(map, top<GlobalMapScreen>());
  EXPECT_FALSE(map->start_location_screen());
  ASSERT_EQ(1u, map->open_locations().size());
  EXPECT_EQ("fairy_wood", map->open_locations()[0]->map_name());
  EXPECT_EQ(2u, map->closed_areas().size());  // polyana_06 and prehistory now
  ASSERT_TRUE(map->navigator());
  EXPECT_EQ(1u, map->navigator()->points().count("fairy_wood"));
}

// Level icons: the location's level count less the levels played, in a row
// centred under the location with their bottom on its bottom; none once all
// are played. Each part of the map sits where the camera puts its map point.
TEST_F(MapFlow, LevelIconsAreTheLevelsLeftLaidOutUnderTheLocation) {
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  game().close_location("prehistory");
  game().open_location("fairy_wood");
  map->set_start_location("");
  const struct {
    int played;
    size_t icons;
  } cases[] = {{0, 2}, {1, 1}, {2, 0}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.played);
    game().location_levels()["fairy_wood"] = c.played;
    map->rebuild_locations();
    const Point2<int> camera(820, 640);
    map->set_camera(camera);
    ASSERT_EQ(1u, map->open_locations().size());
    LocationControl* location = map->open_locations()[0].get();
    const Point2<int> at = on_screen(Point2<int>(fairy_place.x, fairy_place.y), camera);
    EXPECT_EQ(at, location->position());
    EXPECT_EQ(at, map->hand_areas()[0]->position());
    EXPECT_EQ(Dimensions2<int>(fairy_place.w, fairy_place.h), map->hand_areas()[0]->dimensions());
    const auto found = map->level_icons().find(location);
    const size_t shown = found == map->level_icons().end() ? 0 : found->second.size();
    ASSERT_EQ(c.icons, shown);
    const int x0 = at.x + fairy_place.w / 2 - int(c.icons) * icon_w / 2;
    for (size_t j = 0; j < shown; ++j)
      EXPECT_EQ(Point2<int>(x0 + int(j) * icon_w, at.y + fairy_place.h - icon_h), found->second[j]->position());
    // The closed areas move with the map too.
    for (size_t i = 0; i < map->closed_areas().size(); ++i) {
      const Point2<int> p = map->closed_areas()[i]->position();
      const bool known = p == on_screen(Point2<int>(prehistory_place.x, prehistory_place.y), camera) ||
                         p == on_screen(Point2<int>(polyana_place.x, polyana_place.y), camera);
      EXPECT_TRUE(known) << p.x << "," << p.y;
    }
  }
}

// With no open location left the pending ones open and the map is rebuilt
// with them; with none pending the adventure-complete popup shows and, once
// closed, the game is finished and the map leaves.
struct MapEnd : MapScene {
  // A new adventure whose prehistory has these attributes, to the return
  // from its dialogue.
  boost::shared_ptr<GlobalMapScreen> close_prehistory(const std::string& attributes) {
    write_file(folder + "xml/levels.xml", map_levels_xml(attributes));
    const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
    settle();
    EXPECT_TRUE(top<StartLocationScreen>());
    key(key_escape);
    settle();
    return map;
  }
};

TEST_F(MapEnd, PendingLocationsOpenWhenNoneIsOpen) {
  const boost::shared_ptr<GlobalMapScreen> map = close_prehistory("on_all_complete=\"polyana_06\"");
  EXPECT_EQ(map, top<GlobalMapScreen>());
  ASSERT_EQ(1u, map->open_locations().size());
  EXPECT_EQ("polyana_06", map->open_locations()[0]->map_name());
  EXPECT_TRUE(game().pending_locations().empty());
}

TEST_F(MapEnd, NothingPendingEndsTheAdventure) {
  const boost::shared_ptr<GlobalMapScreen> map = close_prehistory("");
  const boost::shared_ptr<AdventureCompleteScreen> end = top<AdventureCompleteScreen>();
  ASSERT_TRUE(end);
  EXPECT_EQ(end, map->adventure_complete_screen());
  EXPECT_TRUE(session().has_game());
  key(key_escape);
  settle();
  EXPECT_FALSE(session().has_game());
  EXPECT_FALSE(session().impl()->loader->exists("adventure"));
  EXPECT_EQ(menu, screens()->top_screen());
  EXPECT_FALSE(map->adventure_complete_screen());
}

// Survival opens once the play time passes the levels file's limit: the
// message shows at the first return to the map after the start location was
// dealt with, and never again for that user.
TEST_F(MapFlow, SurvivalMessageShowsOncePerUser) {
  write_file(folder + "xml/levels.xml", map_levels_xml("enable=\"fairy_wood\"", "<survival_time enable_min=\"-1\"/>\n"));
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  settle();
  // Not while the start location is pending: the dialogue came first.
  ASSERT_TRUE(top<StartLocationScreen>());
  EXPECT_EQ(0u, session().user()->enabled_modes.count("survival"));
  key(key_escape);
  settle();
  const boost::shared_ptr<MessageScreen> message = top<MessageScreen>();
  ASSERT_TRUE(message);
  EXPECT_EQ(L"Survival is open", message->text());
  EXPECT_EQ(1u, session().user()->enabled_modes.count("survival"));
  // The message ended that activation: the map was not rebuilt.
  EXPECT_TRUE(map->open_locations().size() == 1 && map->open_locations()[0]->map_name() == "prehistory");
  key(key_escape);
  settle();
  EXPECT_EQ(map, top<GlobalMapScreen>());
  EXPECT_FALSE(map->message_screen());
  EXPECT_EQ("fairy_wood", map->open_locations()[0]->map_name());
  // A later return (the game menu, cancelled) shows nothing.
  map->show_game_menu();
  settle();
  ASSERT_TRUE(top<GameMenuScreen>());
  key(key_escape);
  settle();
  EXPECT_EQ(map, top<GlobalMapScreen>());
}

// Escape opens the game menu without its restart button; its exit choice
// sets the session's exit flag and the map leaves.
TEST_F(MapFlow, EscapeOpensTheGameMenuAndItsExitLeavesTheMap) {
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  map->set_start_location("");
  settle();
  ASSERT_EQ(map, top<GlobalMapScreen>());
  key(key_escape);
  settle();
  const boost::shared_ptr<GameMenuScreen> menu_screen = top<GameMenuScreen>();
  ASSERT_TRUE(menu_screen);
  EXPECT_EQ(menu_screen, map->game_menu());
  EXPECT_FALSE(session().exit_game());
  click_part(*menu_screen, Point2<int>(310, 110), Dimensions2<int>(180, 30));
  settle();
  EXPECT_TRUE(session().exit_game());
  EXPECT_EQ(menu, screens()->top_screen());
}

// A level location starts its next level and the level screen is pushed
// with the zoom into the map: toward the location's centre (where the camera
// goes too) or, when no open control shows the location, toward the screen
// centre with the camera left alone.
TEST_F(MapFlow, LevelLocationStartsItsLevelBehindTheZoom) {
  const struct {
    bool open;
    const char* location;
    int played;
    Point2<int> camera;
  } cases[] = {
      {true, "fairy_wood", 1, {400, 300}},  // its centre (360, 245), clamped
      {false, "polyana_06", 0, {777, 555}},
  };
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  map->set_start_location("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    if (c.open) game().open_location(c.location);
    game().location_levels()[c.location] = c.played;
    map->rebuild_locations();
    map->set_camera(Point2<int>(777, 555));
    map->select_location(c.location);
    ASSERT_TRUE(game().level());
    EXPECT_EQ(c.location, game().level()->record().location);
    EXPECT_EQ(c.played, game().level()->record().index);
    ASSERT_TRUE(map->level_screen());
    EXPECT_EQ(map->background().image(), map->level_screen()->adventure_start_effect().map_image());
    EXPECT_EQ(c.camera, map->camera());
    const std::vector<corva::screens::ScreenPtr> pending = screens()->pending_stack();
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(map->level_screen().get(), pending.back().get());
    game().drop_level();
  }
}

// The hint balloon waits 2.0 s of frames while the map is on top: with
// 0.5 s frames it shows in the fourth, its bottom-right part on the skin's
// point; the next one waits 10 s.
TEST_F(MapFlow, HintBalloonShowsOnTheFourthHalfSecondFrame) {
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  map->set_start_location("");
  set_step(0.01f);
  settle();
  ASSERT_EQ(map, top<GlobalMapScreen>());
  // A popup over the map stops and resets the wait.
  map->show_game_menu();
  settle();
  EXPECT_EQ(0.0f, map->hint_shower().elapsed());
  EXPECT_TRUE(map->highlights().locations().empty());
  set_step(0.5f);
  key(key_escape);
  for (int update = 1; update <= 4; ++update) {
    frame();
    SCOPED_TRACE(update);
    EXPECT_EQ(update == 4, bool(map->hint_shower().shown()));
  }
  const boost::shared_ptr<corva::fw::TextTooltip> balloon =
      boost::dynamic_pointer_cast<corva::fw::TextTooltip>(map->hint_shower().shown());
  ASSERT_TRUE(balloon);
  EXPECT_EQ(L"Pick a place", balloon->text());
  const Dimensions2<int> size = balloon->dimensions();
  EXPECT_EQ(Point2<int>(hint_point.x - size.width + balloon->padding_left(), hint_point.y - size.height),
            balloon->position());
  EXPECT_EQ(10.0f, map->hint_shower().delay());
}

}  // namespace

namespace {

// A game saved inside a level goes straight back to it: the map has no
// cross-fade, stays hidden and pushes the level screen at its first
// activation, without the zoom (no location was selected).
TEST_F(MapFlow, CurrentLevelIsPushedAtOnceWithoutTheMap) {
  const boost::shared_ptr<GlobalMapScreen> map = new_adventure();
  map->set_start_location("");
  game().open_location("fairy_wood");
  ASSERT_TRUE(game().start_level("fairy_wood", 1));
  EXPECT_EQ(nullptr, map->create_push_effect());
  frame();
  EXPECT_FALSE(map->control()->is_visible());
  ASSERT_TRUE(map->level_screen());
  EXPECT_FALSE(map->level_screen()->adventure_start_effect().map_image());
  const std::vector<corva::screens::ScreenPtr> pending = screens()->pending_stack();
  ASSERT_FALSE(pending.empty());
  EXPECT_EQ(map->level_screen().get(), pending.back().get());
  EXPECT_FALSE(map->auto_select());
  game().drop_level();
}

}  // namespace

}  // namespace map_test_cases
