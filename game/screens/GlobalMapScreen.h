#pragma once
// The adventure's map: a large picture that a camera scrolls, a control over
// every open location, a tooltip area over every closed one, icons telling
// how many levels of a location are left (or that it is a talk location),
// the navigator bar and the menu button. A click on a location opens its
// dialogue pages or starts its next level with the zoom into the map. Every
// time the map is the active screen again it decides what comes next: a
// message about a newly enabled mode, the end of the adventure, the return to
// the main menu, the next level of a continued game, or the map itself.

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/properties/GuiTypes.h"
#include "game/controls/MoveCamera.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class Control;
class ImageSpot;
class StaticImage;
}  // namespace fw
namespace lumbrel {

class AdventureCompleteScreen;
class BaloonTimeDelayShower;
class GameMenuScreen;
class GameScreen;
class GameSession;
class HighlightLocations;
class LocationControl;
class MapNavigatorControl;
class MessageScreen;
class StartLocationScreen;

class GlobalMapScreen : public fw::BasicScreen, public CameraScreen {
 public:
  // Per location, the page numbers of its dialogue read to their last phrase.
  typedef std::map<std::string, std::set<int>> SeenPages;
  typedef std::vector<boost::shared_ptr<fw::StaticImage>> Icons;
  typedef std::map<LocationControl*, Icons> IconMap;

  // The map of the session's game, centred on the first location's picture
  // when the skin has it (on the map picture's centre otherwise). The
  // location controls are made when the map joins the screens.
  explicit GlobalMapScreen(GameSession& session);
  ~GlobalMapScreen() override;

  // The map point shown at the centre of the screen, kept inside the map;
  // the map's controls and picture move with it.
  void set_camera(const math::Point2<int>& camera) override;
  math::Point2<int> camera() const override;
  // The point kept inside the map picture; on a map smaller than the screen
  // the upper bound wins.
  math::Point2<int> clamp_camera(const math::Point2<int>& point) const override;
  // The map picture's size.
  math::Dimensions2<int> map_size() const;

  // The location to select by itself at the next activation.
  void set_start_location(const std::string& location);
  const std::string& start_location() const;
  // The mode just enabled, announced at the next activation.
  void set_enabled_mode(const std::string& mode);
  const std::string& enabled_mode() const;

  // A talk location is completed and its dialogue opens; any other starts
  // its next level behind the zoom into the map.
  void select_location(const std::string& name);
  const std::string& selected_location() const;
  // The game menu without its restart button (also Escape).
  void show_game_menu();
  // Makes the navigator, the location controls, the closed areas and the
  // icons afresh from the game's open locations.
  void rebuild_locations();
  // The balloon that points the player at the locations; later ones wait
  // longer.
  boost::shared_ptr<fw::Control> make_locations_hint();

  // What the map shows, for those who look at it.
  const std::vector<boost::shared_ptr<LocationControl>>& open_locations() const;
  const std::vector<boost::shared_ptr<fw::Control>>& hand_areas() const;
  const std::vector<boost::shared_ptr<fw::Control>>& closed_areas() const;
  const IconMap& talk_icons() const;
  const IconMap& level_icons() const;
  MapNavigatorControl* navigator() const;
  const fw::ImageSpot& background() const;
  BaloonTimeDelayShower& hint_shower();
  MoveCamera& camera_move();
  HighlightLocations& highlights();
  SeenPages& seen_pages();
  bool auto_select() const;
  // The screens the map pushed, kept until it reads their results.
  const boost::shared_ptr<GameScreen>& level_screen() const;
  const boost::shared_ptr<StartLocationScreen>& start_location_screen() const;
  const boost::shared_ptr<GameMenuScreen>& game_menu() const;
  const boost::shared_ptr<AdventureCompleteScreen>& adventure_complete_screen() const;
  const boost::shared_ptr<MessageScreen>& message_screen() const;

  void on_activate() override;
  void on_deactivate() override;
  void on_calculate() override;
  void on_attached() override;
  void on_escape() override;
  void on_draw(Pax::Graphics* g) override;
  fw::ScreenEffect* create_push_effect() override;

  struct Impl;

 private:
  // Points the level screen's zoom at the selected location.
  void prepare_zoom();
  // A new level screen, with the zoom, pushed.
  void push_level_screen();
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumbrel
}  // namespace corva
