/*
 * Shows the part of the map around a camera point, with controls for the open and closed locations
 * laid over it, and starts a talk or a level when a location is chosen. Activation is the hub: it
 * handles what the last popup or level left behind, rebuilds the locations from the game and
 * decides which screen comes next. Locations keep their map coordinates in separate lists, and
 * set_camera turns these into screen positions, so it has to follow each rebuild. Work that must
 * wait for a fade or a frame is left in fields for on_calculate.
 */
#include "game/screens/GlobalMapScreen.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "corva/Strings.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenEffects.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/App.h"
#include "game/controls/FadeImageControl.h"
#include "game/controls/HighlightLocations.h"
#include "game/controls/LocationControl.h"
#include "game/controls/MapNavigatorControl.h"
#include "game/controls/MenuButton.h"
#include "game/levels/Levels.h"
#include "game/screens/AdventureCompleteScreen.h"
#include "game/screens/GameMenuScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/PushEffects.h"
#include "game/screens/StartLocationScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/state/Users.h"
#include "game/tutorials/BaloonTimeDelayShower.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;

namespace {

const char* const map_path = "root/global_map";
const char* const adventure_mode = "adventure";
// The location whose picture sets the first view of the map.
const char* const first_location_picture = "root/global_map/locations/fairy_wood";
const float fade_duration = 0.75f;
// The first hint comes after this delay; make_locations_hint then switches the shower to the
// longer one.
const float first_hint_delay = 2.0f;
const float later_hint_delay = 10.0f;
const float zoom_scale = 2.5f;
const int hint_width = 300;

// Divides as float to keep the fraction: a 16 ms step gives 0.016, where integer division would
// give 0.
float frame_seconds(fw::App& app) { return static_cast<float>(app.step_ms()) / 1000.0f; }

// The position is passed apart from the control because the control's own position becomes a
// screen position once set_camera has run. Callers that need a map point pass the stored map
// position and take only the size from the control.
Point2<int> centre_of(const Point2<int>& position, const fw::Control& control) {
  const Dimensions2<int> size = control.dimensions();
  return Point2<int>(position.x + size.width / 2, position.y + size.height / 2);
}

// The control over the whole screen that draws the sparks of the lit
// locations.
class DrawHighlightLocationsControl : public fw::Control {
 public:
  void on_draw(Pax::Graphics* g) override { highlights.draw(g); }
  HighlightLocations highlights;
};

}  // namespace

// The state of the map screen. Open locations, hand areas and open positions are parallel lists,
// as are closed areas and closed positions: one index means one location, so they must be filled
// and cleared together.
struct GlobalMapScreen::Impl {
  Impl(GlobalMapScreen* screen, GameSession& s)
      : session(s),
        camera_move(screen),
        push_effect(screen, s.app(), fade_duration) {}

  GameSession& session;
  // The map point shown at the centre of the screen, kept within the limits of clamp_camera.
  Point2<int> camera;
  std::string start_location;
  float frame_time = 0.0f;
  // Keyed by plain pointers to the controls in open_locations, so these maps have to be emptied
  // whenever that list is.
  IconMap talk_icons, level_icons;
  std::vector<boost::shared_ptr<LocationControl>> open_locations;
  std::vector<boost::shared_ptr<fw::Control>> hand_areas;
  // Map coordinates, recorded before set_camera first moves the controls. They are the only record
  // of where a location lies on the map.
  std::vector<Point2<int>> open_positions;
  std::vector<boost::shared_ptr<fw::Control>> closed_areas;
  std::vector<Point2<int>> closed_positions;
  boost::shared_ptr<GameScreen> level_screen;
  boost::shared_ptr<StartLocationScreen> start_location_screen;
  boost::shared_ptr<GameMenuScreen> game_menu;
  boost::shared_ptr<AdventureCompleteScreen> adventure_complete;
  boost::shared_ptr<MessageScreen> message;
  std::string enabled_mode;
  fw::ImageSpot background;
  MoveCamera camera_move;
  boost::shared_ptr<MapNavigatorControl> navigator;
  NonModalFaderPushScreenEffect push_effect;
  std::unique_ptr<MenuButton> menu_button;
  std::unique_ptr<BaloonTimeDelayShower> hint_shower;
  SeenPages seen_pages;
  std::unique_ptr<fw::Control> locations_layer;
  std::string selected_location;
  std::unique_ptr<DrawHighlightLocationsControl> highlight_control;
  bool auto_select = false;
  // The last picture of a closed level, left by on_activate for the next on_calculate, which
  // builds the fade from it and lets it go.
  boost::shared_ptr<Pax::Image> fading_picture;
  boost::shared_ptr<FadeImageControl> fade_control;

  // Null when the session has no game, so callers test the result before using it.
  Game* game() const { return session.has_game() ? session.game() : nullptr; }
  bool adventure() const {
    Game* g = game();
    return g && g->mode() == adventure_mode;
  }
};

// The background image is set before the camera, because clamp_camera takes its limits from that
// image's size. No locations are built here; that waits for on_attached or on_activate.
GlobalMapScreen::GlobalMapScreen(GameSession& session)
    : fw::BasicScreen(nullptr, map_path), impl_(new Impl(this, session)) {
  Impl& d = *impl_;
  const Dimensions2<int> size = control()->dimensions();
  d.camera = Point2<int>(size.width / 2, size.height / 2);
  d.frame_time = frame_seconds(session.app());
  d.menu_button.reset(new MenuButton(control(), std::string(map_path) + "/menu_button"));
  d.menu_button->set_pressed_handler(boost::bind(&GlobalMapScreen::show_game_menu, this));
  d.hint_shower.reset(new BaloonTimeDelayShower(session.app(), first_hint_delay,
                                                boost::bind(&GlobalMapScreen::make_locations_hint, this)));
  fw::Skin* skin = fw::skin();
  if (skin) {
    const boost::shared_ptr<Pax::Image> bkg = skin->image(std::string(map_path) + "/bkg");
    d.background.set_image(bkg);
    d.background.set_dimensions(d.background.image_dimensions());
  }
  d.locations_layer.reset(new fw::Control);
  d.highlight_control.reset(new DrawHighlightLocationsControl);
  for (fw::Control* layer : {d.locations_layer.get(), static_cast<fw::Control*>(d.highlight_control.get())}) {
    layer->set_position(Point2<int>(0, 0));
    layer->set_dimensions(size);
    control()->add_control(layer);
  }
  // The first view is on the first location's picture; a skin without it
  // still opens the map, on the map picture's centre.
  boost::shared_ptr<Pax::Image> first;
  if (skin) first = skin->find_image(first_location_picture);
  if (first) {
    const Point2<int> p = skin->position(first_location_picture);
    set_camera(Point2<int>(p.x + first->GetWidth() / 2, p.y + first->GetHeight() / 2));
  } else {
    const Dimensions2<int> map = map_size();
    set_camera(Point2<int>(map.width / 2, map.height / 2));
  }
}

// Takes things down from user to used. The navigator goes before the locations its callbacks point
// to, the icon maps before the controls that are their keys, and the location controls before the
// layer that is their parent.
GlobalMapScreen::~GlobalMapScreen() {
  Impl& d = *impl_;
  d.hint_shower.reset();
  d.navigator.reset();
  d.talk_icons.clear();
  d.level_icons.clear();
  d.hand_areas.clear();
  d.open_locations.clear();
  d.closed_areas.clear();
  d.fade_control.reset();
  if (d.highlight_control) d.highlight_control->remove_from_parent();
  if (d.locations_layer) d.locations_layer->remove_from_parent();
  d.highlight_control.reset();
  d.locations_layer.reset();
  d.menu_button.reset();
  impl_.reset();
}

math::Dimensions2<int> GlobalMapScreen::map_size() const { return impl_->background.image_dimensions(); }

// Keeps the screen inside the map by holding the camera half a screen from each edge. With a
// screen 800 wide and a map 2000 wide, x stays within 400 to 1600, so 100 becomes 400 and 1900
// becomes 1600. The upper limit is applied last and wins when the map is smaller than the screen:
// a map 600 wide puts every x at 200.
Point2<int> GlobalMapScreen::clamp_camera(const Point2<int>& point) const {
  const Dimensions2<int> screen = control()->dimensions();
  const Dimensions2<int> map = map_size();
  Point2<int> p = point;
  p.x = std::max(p.x, screen.width / 2);
  p.y = std::max(p.y, screen.height / 2);
  if (map.width - screen.width / 2 < p.x) p.x = map.width - screen.width / 2;
  if (map.height - screen.height / 2 < p.y) p.y = map.height - screen.height / 2;
  return p;
}

// Moves everything that lies on the map to fit the new camera. A map point is drawn at half the
// screen plus its distance from the camera: on a screen 800 wide with the camera at x 1000, a
// location at map x 1200 lands at 600. The stored map positions are never changed, so repeated
// calls do not add up.
void GlobalMapScreen::set_camera(const Point2<int>& camera) {
  Impl& d = *impl_;
  d.camera = clamp_camera(camera);
  const Dimensions2<int> screen = control()->dimensions();
  const auto offset = [&](const Point2<int>& q) {
    return Point2<int>(screen.width / 2 + q.x - d.camera.x, screen.height / 2 + q.y - d.camera.y);
  };
  for (size_t i = 0; i < d.open_locations.size(); ++i) {
    d.open_locations[i]->set_position(offset(d.open_positions[i]));
    if (i < d.hand_areas.size()) d.hand_areas[i]->set_position(d.open_locations[i]->position());
  }
  for (size_t i = 0; i < d.closed_areas.size(); ++i) d.closed_areas[i]->set_position(offset(d.closed_positions[i]));
  // Icons: a row centred under the location, its bottom on the location's.
  for (IconMap* icons : {&d.talk_icons, &d.level_icons})
    for (IconMap::value_type& entry : *icons) {
      if (entry.second.empty()) continue;
      const LocationControl& location = *entry.first;
      const Dimensions2<int> icon = entry.second.front()->dimensions();
      const int count = static_cast<int>(entry.second.size());
      const Point2<int> at = location.position();
      const Dimensions2<int> size = location.dimensions();
      // Uses the screen position the first loop has just set, so the icons must come after it. For
      // a location at x 100, 80 wide, with three icons of 20, x0 is 40 + 100 - 30 = 110 and the
      // row runs from 110 to 170, centred on 140.
      const int x0 = size.width / 2 + at.x - (count * icon.width) / 2;
      const int y = at.y + size.height - icon.height;
      for (int j = 0; j < count; ++j) entry.second[size_t(j)]->set_position(Point2<int>(x0 + j * icon.width, y));
    }
  d.background.set_position(Point2<int>(screen.width / 2 - d.camera.x, screen.height / 2 - d.camera.y));
  control()->mark_dirty();
}

Point2<int> GlobalMapScreen::camera() const { return impl_->camera; }

// Read on the next activation: a name makes the map choose that location by itself, an empty one
// leaves the choice to the player.
void GlobalMapScreen::set_start_location(const std::string& location) { impl_->start_location = location; }
const std::string& GlobalMapScreen::start_location() const { return impl_->start_location; }

void GlobalMapScreen::set_enabled_mode(const std::string& mode) { impl_->enabled_mode = mode; }
const std::string& GlobalMapScreen::enabled_mode() const { return impl_->enabled_mode; }

// Throws away all location controls and builds them anew from the game's present state; without a
// game it changes nothing. New controls stand at their map positions, so the caller must run
// set_camera afterwards to bring them into the view.
void GlobalMapScreen::rebuild_locations() {
  Impl& d = *impl_;
  Game* game = d.game();
  if (!game) return;
  // Replaced before the old locations are cleared, since the old navigator's points hold callbacks
  // on those controls.
  d.navigator.reset(new MapNavigatorControl(std::string(map_path) + "/map_navigator", &d.camera_move,
                                            boost::bind(&GlobalMapScreen::select_location, this,
                                                        boost::placeholders::_1),
                                            &game->stat()));
  d.talk_icons.clear();
  d.level_icons.clear();
  d.hand_areas.clear();
  d.open_locations.clear();
  d.open_positions.clear();
  d.closed_areas.clear();
  d.closed_positions.clear();
  d.highlight_control->highlights.clear();
  Levels& levels = game->levels();
  const size_t count = levels.locations().size();
  d.open_locations.reserve(count);
  d.hand_areas.reserve(count);
  d.open_positions.reserve(count);

  fw::Skin* skin = fw::skin();
  if (!skin) return;
  const boost::shared_ptr<Pax::Image> talk_icon = skin->image("root/talk_icon");
  const boost::shared_ptr<Pax::Image> level_icon = skin->image("root/level_icon");
  const auto make_icons = [&](const boost::shared_ptr<Pax::Image>& image, int n) {
    Icons icons;
    for (int i = 0; i < n; ++i) {
      boost::shared_ptr<fw::StaticImage> icon(
          new fw::StaticImage(control(), std::string(), fw::names::lang_property_manager_id));
      icon->set_image(image);
      icon->set_dimensions(Dimensions2<int>(image->GetWidth(), image->GetHeight()));
      icons.push_back(icon);
    }
    return icons;
  };

  for (const auto& entry : levels.locations()) {
    const std::string& name = entry.first;
    const std::string& map = entry.second.map;
    const std::string path = std::string(map_path) + "/locations/" + map;
    if (game->is_location_open(name)) {
      boost::shared_ptr<LocationControl> location(new LocationControl(
          d.locations_layer.get(), map, path, boost::bind(&GlobalMapScreen::select_location, this, name)));
      LocationControl* raw = location.get();
      // The position is still in map coordinates here, as set_camera has not touched the new
      // control. The callbacks hold the plain pointer, which open_locations keeps alive.
      d.navigator->add_point(name, map, centre_of(location->position(), *location),
                             boost::bind(&LocationControl::set_highlighted, raw, true),
                             boost::bind(&LocationControl::set_highlighted, raw, false));
      d.open_locations.push_back(location);
      boost::shared_ptr<fw::Control> hand(new fw::Control);
      hand->set_position(location->position());
      hand->set_dimensions(location->dimensions());
      hand->set_hand_cursor(true);
      control()->add_control(hand.get());
      d.hand_areas.push_back(hand);
      d.open_positions.push_back(location->position());
      d.highlight_control->highlights.highlight(raw);
      // A location without levels is only a talk and gets one talk icon. Otherwise there is one
      // icon for each level left: 5 levels with the location at level 2 give 3 icons, and at level
      // 5 none, with no entry in the map.
      const int n = levels.level_count(name);
      if (n == 0) {
        d.talk_icons[raw] = make_icons(talk_icon, 1);
      } else {
        const int left = n - game->location_level(name);
        if (left > 0) d.level_icons[raw] = make_icons(level_icon, left);
      }
    } else if (const boost::shared_ptr<Pax::Image> picture = skin->find_image(path)) {
      boost::shared_ptr<fw::Control> area(
          new fw::Control(d.locations_layer.get(), path, fw::names::lang_property_manager_id));
      area->set_dimensions(Dimensions2<int>(picture->GetWidth(), picture->GetHeight()));
      area->set_tooltip(fw::make_text_tooltip("root/tooltips/tooltip", skin->text("root/locations/tooltips/@" + map)));
      d.closed_areas.push_back(area);
      d.closed_positions.push_back(area->position());
    }
  }
  // With a single open location there is nothing to choose between, so the camera travels to it.
  if (d.open_locations.size() == 1) d.camera_move.start(centre_of(d.open_positions[0], *d.open_locations[0]));
  control()->add_control(d.navigator.get());
}

// Starts what the location holds. One without levels is completed at once and shows its talk as a
// popup; any other starts its current level and pushes the level screen. The name is stored first
// because prepare_zoom looks it up.
void GlobalMapScreen::select_location(const std::string& name) {
  Impl& d = *impl_;
  Game* game = d.game();
  if (!game) return;
  d.selected_location = name;
  fw::ScreenSystem* screens = system();
  if (game->levels().level_count(name) == 0) {
    // Comes before the popup is built, so the location level passed to it is the one that holds
    // after completion.
    game->complete_location(name);
    d.start_location_screen.reset(
        new StartLocationScreen(d.session, name, game->location_level(name), &d.seen_pages, false));
    if (screens) screens->push_popup(d.start_location_screen);
    return;
  }
  game->start_level(name, game->location_level(name));
  push_level_screen();
}

const std::string& GlobalMapScreen::selected_location() const { return impl_->selected_location; }

void GlobalMapScreen::push_level_screen() {
  Impl& d = *impl_;
  d.level_screen.reset(new GameScreen(d.session));
  prepare_zoom();
  if (fw::ScreenSystem* screens = system()) screens->push_screen(d.level_screen);
}

// Sets up the zoom into the chosen location. It leaves the effect alone outside the adventure, and
// also when no location was chosen on this map, as when a level is already current at the first
// activation.
void GlobalMapScreen::prepare_zoom() {
  Impl& d = *impl_;
  if (!d.adventure() || d.selected_location.empty() || !d.level_screen) return;
  const std::string map = d.game()->levels().location(d.selected_location).map;
  AdventureStartLevelPushScreenEffect& zoom = d.level_screen->adventure_start_effect();
  const Dimensions2<int> screen = control()->dimensions();
  // The cast gives null when the background is not a MemoryImage.
  zoom.set_map_image(boost::dynamic_pointer_cast<Pax::MemoryImage>(d.background.image()));
  zoom.set_scale(zoom_scale);
  zoom.set_target(Point2<int>(screen.width / 2, screen.height / 2));
  const math::Rect2<int>& view = d.background.rect();
  // The background's left and top are the negated map offset: a left of -600 means the view begins
  // at map x 600. This is read before set_camera below moves the background, so the zoom starts
  // from the view the player had.
  zoom.set_view_origin(math::Point2<float>(static_cast<float>(-view.left), static_cast<float>(-view.top)));
  for (size_t i = 0; i < d.open_locations.size(); ++i) {
    // Compared by map name, since the controls carry that and not the location name. The first
    // match is taken; with none, the target stays the screen centre.
    if (d.open_locations[i]->map_name() != map) continue;
    const Point2<int> target = centre_of(d.open_positions[i], *d.open_locations[i]);
    zoom.set_target(target);
    set_camera(target);
    break;
  }
}

// Runs on entry and again whenever the map comes back to the top, so the fields left by earlier
// popups tell what has just ended. The order of the checks matters: an announced mode comes first,
// then a finished adventure, then the menu's exit, and only after these are the locations rebuilt
// and the next screen chosen.
void GlobalMapScreen::on_activate() {
  fw::BasicScreen::on_activate();
  Impl& d = *impl_;
  fw::ScreenSystem* screens = system();
  Game* game = d.game();
  // Survival opens once the play time of every run together passes the
  // levels file's limit.
  if (game && d.adventure() && d.start_location.empty()) {
    const boost::shared_ptr<User> user = d.session.user();
    if (user && d.session.app().play_time() > game->levels().survival_enable_time() && !survival_enabled(*user))
      d.session.enable_mode("survival");
  }
  if (!d.enabled_mode.empty()) {
    fw::Skin* skin = fw::skin();
    const std::string text = skin ? narrow(skin->text("root/mode_enabled/@" + d.enabled_mode)) : std::string();
    d.message.reset(new MessageScreen(d.session.app(), 0, text, boost::function<void(MessageScreen::ButtonType)>()));
    if (screens) screens->push_popup(d.message);
    // Cleared so that the next activation gets past this branch and does the work skipped by the
    // return.
    d.enabled_mode.clear();
    return;
  }
  d.message.reset();
  // Still set only if the closing screen of the adventure was pushed earlier; the game ends and
  // the map leaves with it.
  if (d.adventure_complete) {
    d.adventure_complete.reset();
    d.session.finish_game();
    if (screens) screens->pop_current_screen();
    return;
  }
  if (d.game_menu && d.game_menu->exit_chosen()) {
    d.session.set_exit_game(true);
    if (screens) screens->pop_current_screen();
    return;
  }
  if (!game || d.session.exit_game()) return;
  // With a level current the level screen is about to cover the map, so the controls are hidden,
  // unless a location's talk screen is still held. A running push effect is left undisturbed.
  if (!d.push_effect.is_running()) set_control_visible(!d.session.level() || d.start_location_screen);
  if (d.level_screen) {
    // The picture must be taken before the level screen is released on the next line.
    d.fading_picture = d.level_screen->last_frame_image();
    d.level_screen.reset();
  }
  d.start_location_screen.reset();
  d.game_menu.reset();
  rebuild_locations();
  set_camera(d.camera);
  if (d.open_locations.empty() && d.adventure()) {
    // No open location may only mean that new ones are waiting. If some open, the controls are
    // built a second time, because the first rebuild found none; if not, the adventure is
    // complete.
    if (!game->open_pending_locations()) {
      d.adventure_complete.reset(new AdventureCompleteScreen(d.session));
      if (screens) screens->push_popup(d.adventure_complete);
      return;
    }
    rebuild_locations();
    set_camera(d.camera);
  }
  if (d.session.level()) {
    push_level_screen();
  } else if (!d.start_location.empty()) {
    // Only noted here; on_calculate makes the choice once the map's push effect has ended.
    d.auto_select = true;
  }
}

// The sparks are dropped while the map is inactive; rebuild_locations registers them again.
void GlobalMapScreen::on_deactivate() {
  fw::BasicScreen::on_deactivate();
  impl_->hint_shower->reset();
  impl_->highlight_control->highlights.clear();
}

void GlobalMapScreen::on_calculate() {
  fw::BasicScreen::on_calculate();
  Impl& d = *impl_;
  d.frame_time = frame_seconds(d.session.app());
  // The flag is cleared first so the choice is made once. The name is copied because
  // select_location takes a reference and goes on reading it after calls into the game.
  if (d.auto_select && !d.push_effect.is_running()) {
    d.auto_select = false;
    const std::string location = d.start_location;
    select_location(location);
    d.start_location.clear();
  }
  d.camera_move.update(d.frame_time);
  // The hint's delay runs only while no other screen lies over the map.
  if (is_top()) d.hint_shower->update(d.frame_time);
  d.highlight_control->highlights.update(d.frame_time);
  // Lays the level's last picture over the map, opaque at first, and fades it out. The old control
  // goes before the new one is made, so two never share the screen, and dropping the picture keeps
  // this from restarting each frame.
  if (d.fading_picture) {
    d.fade_control.reset();
    d.fade_control.reset(new FadeImageControl(control(), d.fading_picture));
    d.fade_control->set_alpha(1.0f);
    d.fade_control->set_speed(-1.0f);
    d.fading_picture.reset();
  }
  if (d.fade_control) {
    d.fade_control->update(d.frame_time);
    if (d.fade_control->is_done()) d.fade_control.reset();
  }
}

void GlobalMapScreen::on_attached() {
  rebuild_locations();
  set_camera(impl_->camera);
  fw::BasicScreen::on_attached();
}

void GlobalMapScreen::on_escape() { show_game_menu(); }

void GlobalMapScreen::on_draw(Pax::Graphics* g) { impl_->background.draw(g); }

fw::ScreenEffect* GlobalMapScreen::create_push_effect() {
  // With a level current the level screen follows at once.
  if (impl_->session.level()) return nullptr;
  // The effect is a member of the screen's state, so the pointer is good only as long as the
  // screen lives.
  return &impl_->push_effect;
}

// The menu is kept after it closes, because on_activate asks it whether exit was chosen.
void GlobalMapScreen::show_game_menu() {
  Impl& d = *impl_;
  d.game_menu.reset(new GameMenuScreen(d.session));
  d.game_menu->create_buttons(false);
  if (fw::ScreenSystem* screens = system()) screens->push_popup(d.game_menu);
}

boost::shared_ptr<fw::Control> GlobalMapScreen::make_locations_hint() {
  Impl& d = *impl_;
  d.hint_shower->set_delay(later_hint_delay);
  fw::Skin* skin = fw::skin();
  boost::shared_ptr<fw::TextTooltip> balloon = fw::make_text_tooltip("root/tooltips/baloon", L"");
  balloon->set_width(hint_width);
  if (skin) balloon->set_text(skin->text("root/tooltips/@global_map_show_locations_hint"));
  const Point2<int> p = skin ? skin->position(std::string(map_path) + "/locations_hint_baloon") : Point2<int>();
  // Measured after the text and width are set, as both affect the size. The balloon's bottom lies
  // on the skin point and its right edge passes it by the left padding: with p.x 500, width 300
  // and padding 20, x is 220 and the right edge 520.
  const Dimensions2<int> size = balloon->dimensions();
  balloon->set_position(Point2<int>(p.x - size.width + balloon->padding_left(), p.y - size.height));
  return balloon;
}

const std::vector<boost::shared_ptr<LocationControl>>& GlobalMapScreen::open_locations() const {
  return impl_->open_locations;
}
const std::vector<boost::shared_ptr<fw::Control>>& GlobalMapScreen::hand_areas() const { return impl_->hand_areas; }
const std::vector<boost::shared_ptr<fw::Control>>& GlobalMapScreen::closed_areas() const {
  return impl_->closed_areas;
}
const GlobalMapScreen::IconMap& GlobalMapScreen::talk_icons() const { return impl_->talk_icons; }
const GlobalMapScreen::IconMap& GlobalMapScreen::level_icons() const { return impl_->level_icons; }
// Null until the first rebuild with a game. Each rebuild makes a new navigator, so the pointer
// should not be kept across one.
MapNavigatorControl* GlobalMapScreen::navigator() const { return impl_->navigator.get(); }
const fw::ImageSpot& GlobalMapScreen::background() const { return impl_->background; }
BaloonTimeDelayShower& GlobalMapScreen::hint_shower() { return *impl_->hint_shower; }
MoveCamera& GlobalMapScreen::camera_move() { return impl_->camera_move; }
HighlightLocations& GlobalMapScreen::highlights() { return impl_->highlight_control->highlights; }
GlobalMapScreen::SeenPages& GlobalMapScreen::seen_pages() { return impl_->seen_pages; }
bool GlobalMapScreen::auto_select() const { return impl_->auto_select; }
// Null before the first level is pushed; a later activation that gets as far as the rebuild
// releases the old screen.
const boost::shared_ptr<GameScreen>& GlobalMapScreen::level_screen() const { return impl_->level_screen; }
const boost::shared_ptr<StartLocationScreen>& GlobalMapScreen::start_location_screen() const {
  return impl_->start_location_screen;
}
const boost::shared_ptr<GameMenuScreen>& GlobalMapScreen::game_menu() const { return impl_->game_menu; }
const boost::shared_ptr<AdventureCompleteScreen>& GlobalMapScreen::adventure_complete_screen() const {
  return impl_->adventure_complete;
}
const boost::shared_ptr<MessageScreen>& GlobalMapScreen::message_screen() const { return impl_->message; }

}  // namespace lumbrel
}  // namespace corva
