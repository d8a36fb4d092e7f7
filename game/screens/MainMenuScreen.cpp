/*
 * Builds the main menu and decides what opens over it. Buttons start a game through the session or
 * push a popup, and closing a popup makes the menu active again. At each activation it finishes a
 * game that was left, then shows a save failure notice or, failing that, the scores for a known
 * player or the player list without one. The first activation can also cover the window with a
 * fader that the periodic update advances and removes. A log-off leaves a flag behind that the
 * next opening of the player list uses up.
 */
#include "game/screens/MainMenuScreen.h"

#include "game/app/ShortcutFile.h"

#include <boost/bind/bind.hpp>
#include <boost/shared_ptr.hpp>

#include <cctype>
#include <cstddef>
#include <fstream>
#include <string>

#include "corva/Strings.h"
#include "corva/Substitutions.h"
#include "corva/fw/app/MusicPlayer.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenEffects.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/StringPushButton.h"
#include "corva/fw/gui/StringSpot.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/controls/CursorControl.h"
#include "game/screens/HighScoresScreen.h"
#include "game/screens/MenuExitScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/OptionsScreen.h"
#include "game/screens/PushEffects.h"
#include "game/screens/SelectUserScreen.h"
#include "game/session/GameSession.h"
#include "game/state/StateFiles.h"
#include "game/state/Users.h"

namespace corva {
namespace lumbrel {

namespace {

const std::string menu_path = "root/main_menu";
const char* const menu_style = "root/button_styles/menu";
// The width the log-off button is centred on.
const int design_width = 800;

// A second reference beside the screen system's, kept until release_main_menu_holder or the next
// show_main_menu.
boost::shared_ptr<MainMenuScreen>& main_menu_holder() {
  static boost::shared_ptr<MainMenuScreen> holder;
  return holder;
}

fw::ScreenSystem* gui_system(App& app) { return dynamic_cast<fw::ScreenSystem*>(app.screen_system()); }

// Covers the window in black and draws the fade of the menu over it; it
// lies on top of the widget tree while the menu's first appearance fades in.
class MenuFaderControl : public fw::Control {
 public:
  MenuFaderControl(const boost::shared_ptr<fw::ScreenEffect>& effect, int width, int height) : effect_(effect) {
    set_position(math::Point2<int>(0, 0));
    set_dimensions(math::Dimensions2<int>(width, height));
    // The effect starts with the control's construction, before its widget joins the widget tree.
    effect_->on_start();
  }
  ~MenuFaderControl() override = default;

  void on_draw(Pax::Graphics* g) override {
    // The effect draws with the same Graphics, so the colour changed for the black fill is put
    // back first.
    const Pax::Color saved = g->GetColor();
    g->SetColor(Pax::Color(0, 0, 0, 255));
    g->FillRect(0, 0, dimensions().width, dimensions().height);
    g->SetColor(saved);
    effect_->on_draw(g);
  }

  // The control just draws the effect; Impl::update advances it through this access.
  fw::ScreenEffect& effect() { return *effect_; }

 private:
  boost::shared_ptr<fw::ScreenEffect> effect_;
};

}  // namespace

// Returns false when the shortcut yields no address, when there is no application, or when OpenUrl
// reports failure.
bool open_publisher_url(const std::string& path) {
  const std::string url = shortcut_url(path);
  Pax::PaxAppBase* app = Pax::GetApp();
  return !url.empty() && app && app->OpenUrl(url, false);
}

// Holds the menu's controls and handlers. The handlers are bound to this object's address, and the
// buttons that keep them are its own members.
struct MainMenuScreen::Impl {
  Impl(MainMenuScreen* screen, GameSession& session);
  ~Impl();

  App& app() const { return session->app(); }
  void on_play() { session->play_adventure(); }
  void on_survival();
  void on_high_scores();
  void on_options();
  void on_exit();
  void on_logoff();
  void on_publisher() { open_publisher_url("website.url"); }
  void logoff();
  void push_popup(const boost::shared_ptr<fw::BasicScreen>& screen);
  void open_select_user();
  void on_activate();
  void attach_controls();
  void update();
  void read_logoff_properties();

  MainMenuScreen* screen;
  GameSession* session;
  fw::StringButton play, survival, high_scores, options, exit;
  fw::StringPushButton logoff_button;
  fw::StaticString version, publisher_text;
  fw::ImagePushButton publisher;
  fw::ImageSpot title;
  // Areas that show the hand cursor: 0 to 4 lie over the five menu buttons in the order of the
  // constructor's array, 5 over the log-off button.
  fw::Control overlays[6];
  // Set by logoff and cleared by open_select_user, which passes its opposite as the auto login
  // choice.
  bool pending_logoff = false;
  // The popup last opened from here; dropped at the next activation of the menu.
  boost::shared_ptr<fw::BasicScreen> popup;
  // Null except while the first fade is running; update and the destructor test it.
  boost::shared_ptr<MenuFaderControl> fader;
  CursorControl cursor;
  bool first_activation = true;
  fw::FwPropertyHolder logoff_holder;
  boost::shared_ptr<fw::FwPropertyHolder> logoff_style;
};

MainMenuScreen::Impl::Impl(MainMenuScreen* screen_, GameSession& session_)
    : screen(screen_),
      session(&session_),
      play(screen_->control(), menu_path + "/play", menu_style, boost::shared_ptr<fw::StringButtonFontLoader>()),
      survival(screen_->control(), menu_path + "/survival", menu_style,
               boost::shared_ptr<fw::StringButtonFontLoader>()),
      high_scores(screen_->control(), menu_path + "/highscores", menu_style,
                  boost::shared_ptr<fw::StringButtonFontLoader>()),
      options(screen_->control(), menu_path + "/options", menu_style,
              boost::shared_ptr<fw::StringButtonFontLoader>()),
      exit(screen_->control(), menu_path + "/exit", menu_style, boost::shared_ptr<fw::StringButtonFontLoader>()),
      logoff_button(screen_->control()),
      version(screen_->control(), menu_path + "/version"),
      publisher_text(screen_->control(), menu_path + "/publisher_text"),
      publisher(screen_->control(), menu_path + "/publisher", fw::lang_property_manager_id),
      logoff_holder(menu_path + "/logoff", fw::lang_property_manager_id) {
  play.set_pressed_handler(boost::bind(&Impl::on_play, this));
  survival.set_pressed_handler(boost::bind(&Impl::on_survival, this));
  high_scores.set_pressed_handler(boost::bind(&Impl::on_high_scores, this));
  options.set_pressed_handler(boost::bind(&Impl::on_options, this));
  exit.set_pressed_handler(boost::bind(&Impl::on_exit, this));
  logoff_button.set_pressed_handler(boost::bind(&Impl::on_logoff, this));

  // Sets the log-off button's height on the screen and its style. Its label and x wait for
  // on_activate, when the player's name is known.
  read_logoff_properties();

  fw::Skin* skin = fw::skin();
  play.set_text(skin->text("root/buttons/play/@label"));
  survival.set_text(skin->text("root/buttons/survival/@label"));
  high_scores.set_text(skin->text("root/buttons/highscores/@label"));
  options.set_text(skin->text("root/buttons/options/@label"));
  exit.set_text(skin->text("root/buttons/exit/@label"));

  const boost::shared_ptr<Pax::Image> title_image = skin->image(menu_path + "/title");
  title.set_image(title_image);
  title.set_position(skin->position(menu_path + "/title"));
  title.set_dimensions(math::Dimensions2<int>(title_image->GetWidth(), title_image->GetHeight()));

  fw::Control* buttons[5] = {&play, &survival, &high_scores, &options, &exit};
  for (int i = 0; i < 6; ++i) overlays[i].set_hand_cursor(true);
  // Stops at five because the log-off button has no label yet; on_activate places the sixth area
  // once the button has its final size.
  for (int i = 0; i < 5; ++i) {
    overlays[i].set_position(buttons[i]->position());
    overlays[i].set_dimensions(buttons[i]->dimensions());
  }
  cursor.set_dimensions(screen->control()->dimensions());

  publisher.set_pressed_handler(boost::bind(&Impl::on_publisher, this));

  const Pax::Color white(255, 255, 255, 255);
  const boost::shared_ptr<Pax::Font> font = skin->font("root/version/font");
  publisher_text.set_font(font);
  publisher_text.set_text(skin->text(menu_path + "/@publisher_text"));
  publisher_text.set_dimensions(publisher_text.text_dimensions());
  publisher_text.set_color(white);
  version.set_font(font);
  version.set_text(widen(app().mProductVersion));
  version.set_position(math::Point2<int>(10, 10));
  version.set_color(white);
  version.set_dimensions(version.text_dimensions());
  version.hide();
  publisher_text.hide();
}

MainMenuScreen::Impl::~Impl() {
  // The menu can be destroyed in the middle of the fade. The widget manager refers to the fader's
  // widget, so it is taken out before the fader is freed.
  if (fader) {
    if (Pax::WidgetManager* widgets = app().mWidgetManager)
      if (widgets->HasWidget(fader->widget())) widgets->RemoveWidget(fader->widget());
    fader.reset();
  }
  logoff_style.reset();
}

// The log-off button's place and looks, kept up to date with its properties.
void MainMenuScreen::Impl::read_logoff_properties() {
  using properties::make_property_value_updater;
  // The updaters outlive this call, so they capture the button's address by value instead of a
  // local reference.
  fw::StringPushButton* button = &logoff_button;
  // The property governs y alone and the updater keeps the current x, which on_activate works out
  // from the label's width.
  logoff_holder.get_int("y", 550, make_property_value_updater<int>([button](int y) {
                          button->set_position(math::Point2<int>(button->position().x, y));
                        }));
  logoff_style = logoff_holder.child("button_style", "root/button_styles/logoff");
  // Without a style the button keeps the fonts and colours it was made with.
  if (!logoff_style) return;
  fw::FwPropertyHolder& style = *logoff_style;
  // The font properties default to an empty id, which gives a null font without a lookup in the
  // skin; so does a missing skin.
  const auto find_font = [](const std::string& id) {
    fw::Skin* skin = fw::skin();
    return skin && !id.empty() ? skin->find_font(id) : boost::shared_ptr<Pax::Font>();
  };
  style.property("normal_font", "", make_property_value_updater<std::string>([button, find_font](const std::string& id) {
                   button->set_normal_font(find_font(id));
                 }));
  style.property("active_font", "", make_property_value_updater<std::string>([button, find_font](const std::string& id) {
                   button->set_active_font(find_font(id));
                 }));
  style.property("disabled_font", "",
                 make_property_value_updater<std::string>([button, find_font](const std::string& id) {
                   button->set_disabled_font(find_font(id));
                 }));
  const Pax::Color white(255, 255, 255, 255);
  style.get_color("normal_color", white, make_property_value_updater<Pax::Color>([button](const Pax::Color& c) {
                    button->set_normal_color(c);
                  }));
  style.get_color("active_color", white, make_property_value_updater<Pax::Color>([button](const Pax::Color& c) {
                    button->set_active_color(c);
                  }));
  style.get_color("disabled_color", white, make_property_value_updater<Pax::Color>([button](const Pax::Color& c) {
                    button->set_disabled_color(c);
                  }));
  style.get_float("on_select_scale", 0.95f,
                  make_property_value_updater<float>([button](float scale) { button->set_select_scale(scale); }));
}

void MainMenuScreen::Impl::push_popup(const boost::shared_ptr<fw::BasicScreen>& screen_) {
  // Replaces the reference to an earlier popup; the screen system is given its own.
  popup = screen_;
  app().screen_system()->push_popup(popup);
}

// Without a player nothing happens. With one, the game starts if the mode is enabled for that
// player, otherwise a message tells that it is not.
void MainMenuScreen::Impl::on_survival() {
  const boost::shared_ptr<User> user = session->user();
  if (!user) return;
  if (survival_enabled(*user)) {
    session->play_survival();
    return;
  }
  // The message gets an empty callback, since closing it calls for no action here.
  push_popup(boost::shared_ptr<fw::BasicScreen>(new MessageScreen(
      app(), 0, narrow(fw::skin()->text("root/survival_disabled/@text")),
      boost::function<void(MessageScreen::ButtonType)>())));
}

void MainMenuScreen::Impl::on_high_scores() {
  push_popup(boost::shared_ptr<fw::BasicScreen>(new HighScoresScreen(app(), std::string(), -1, -1)));
}

void MainMenuScreen::Impl::on_options() {
  push_popup(boost::shared_ptr<fw::BasicScreen>(new OptionsScreen(*session)));
}

void MainMenuScreen::Impl::on_exit() {
  // Passes logoff and not on_logoff: the exit popup is still open when it calls back. The player
  // list comes later, when the menu is active again and on_activate finds no user.
  push_popup(boost::shared_ptr<fw::BasicScreen>(new MenuExitScreen(app(), boost::bind(&Impl::logoff, this))));
}

// The select-user popup, without auto login after a log-off.
void MainMenuScreen::Impl::open_select_user() {
  // The flag is read before it is cleared. After a log-off it is true, so the popup gets false and
  // does not log the same player in again; the next opening without a log-off gets true.
  push_popup(boost::shared_ptr<fw::BasicScreen>(new SelectUserScreen(*session, !pending_logoff)));
  pending_logoff = false;
  // There is no player to log off while the list is open; on_activate shows the button again once
  // there is one.
  logoff_button.hide();
}

// Opens the list at once, because pressing this button closes no popup that would bring a new
// activation.
void MainMenuScreen::Impl::on_logoff() {
  logoff();
  open_select_user();
}

void MainMenuScreen::Impl::logoff() {
  pending_logoff = true;
  // Stored while the session still has its user; the next line takes the user away.
  session->store_progress();
  session->set_user(boost::shared_ptr<User>());
}

// Runs at each activation, since on_deactivate takes the cursor control out of the menu. The
// cursor joins before the hand areas.
void MainMenuScreen::Impl::attach_controls() {
  cursor.clear();
  fw::Control* control = screen->control();
  control->add_control(&cursor);
  for (fw::Control& overlay : overlays) control->add_control(&overlay);
}

void MainMenuScreen::Impl::on_activate() {
  fw::MusicPlayer& music = app().music_player();
  if (!music.is_playing()) music.play();

  // A game that was left asks for this through the session. The flag is cleared first so it is
  // handled once, and the progress is stored before the game is closed.
  if (session->exit_game()) {
    session->set_exit_game(false);
    session->store_progress();
    session->close_game();
  }

  attach_controls();
  // The popup whose closing led here has done its work, and the code below may set a new one.
  popup.reset();

  const boost::shared_ptr<User> user = session->user();
  // What went wrong before the menu was there (a save of the settings at
  // start-up) is told over the menu alone: the player list or the scores come
  // once the notice is closed and the menu is active again, not sliding in
  // behind it.
  screens::ScreenSystem* screens = app().screen_system();
  // A pushed notice is recognised by the stack growing: from 1 to 2 screens means something was
  // told.
  const std::size_t screens_before = screens->pending_stack().size();
  tell_untold_save_failure();
  const bool told = screens->pending_stack().size() > screens_before;
  if (user) {
    if (!told) {
      // May return null when there are no scores to show; then the menu stays as it is.
      popup = session->open_high_scores();
      if (popup) app().screen_system()->push_popup(popup);
    }
    logoff_button.set_visible(true);
    Substitutions names;
    names.set(L"%name%", widen(user->name));
    logoff_button.set_label(fw::skin()->text_replaced("root/buttons/menu_logoff/@label", names));
    // Centred after the label is set, because the name changes the width: a button 200 wide starts
    // at 400 - 100 = 300.
    const math::Point2<int> at(design_width / 2 - logoff_button.dimensions().width / 2,
                               logoff_button.position().y);
    logoff_button.set_position(at);
    // The hand area follows the button, or the cursor would change beside it after a player with a
    // longer or shorter name logs in.
    overlays[5].set_position(at);
    overlays[5].set_dimensions(logoff_button.dimensions());
  } else if (!told) {
    open_select_user();
  }

  if (!first_activation) return;
  first_activation = false;
  // With no players yet the menu appears without a fade. first_activation is already false, so the
  // fade is not made up for at a later activation.
  if (session->users().names().empty()) return;
  // The real control stays hidden while the fader covers the window; update shows it again when
  // the effect ends.
  screen->hide_control();
  App& application = app();
  boost::shared_ptr<fw::ScreenEffect> effect(new NonModalFaderPushScreenEffect(screen, application, 1.0f));
  fader.reset(new MenuFaderControl(effect, application.GetWidth(), application.GetHeight()));
  application.mWidgetManager->AddWidget(fader->widget());
}

// Called at each calculation of the screen. While the fade runs it advances just the effect, and
// the custom cursor waits until the fader is gone.
void MainMenuScreen::Impl::update() {
  // Milliseconds to seconds: a step of 20 ms gives 0.02.
  const float dt = float(app().step_ms()) / 1000.0f;
  if (!fader) {
    cursor.update(dt);
    return;
  }
  // The effect changes with each step, so the fader has to be drawn again.
  fader->mark_dirty();
  fw::ScreenEffect& effect = fader->effect();
  effect.on_calculate(dt);
  if (effect.in_progress()) return;
  // Removed from the manager before the control is freed, so the manager is not left with a
  // pointer to a dead widget.
  app().mWidgetManager->RemoveWidget(fader->widget());
  fader.reset();
  screen->set_control_visible(true);
}

MainMenuScreen::MainMenuScreen(GameSession& session)
    : fw::BasicScreen(gui_system(session.app()), menu_path), impl_(new Impl(this, session)) {}

MainMenuScreen::~MainMenuScreen() { delete impl_; }

void MainMenuScreen::on_activate() {
  fw::BasicScreen::on_activate();
  impl_->on_activate();
}

void MainMenuScreen::on_deactivate() {
  fw::BasicScreen::on_deactivate();
  // Cleared and taken out of the menu while another screen is active; attach_controls puts it
  // back.
  impl_->cursor.clear();
  impl_->cursor.remove_from_parent();
}

void MainMenuScreen::on_calculate() {
  fw::BasicScreen::on_calculate();
  impl_->update();
}

// Asks through the exit popup, just as the exit button does, instead of closing the menu.
void MainMenuScreen::on_escape() { impl_->on_exit(); }

// Draws the title alone, since it is a plain spot; the buttons and texts are controls attached to
// the screen's control.
void MainMenuScreen::on_draw(Pax::Graphics* g) { impl_->title.draw(g); }

void show_main_menu(GameSession& session) {
  boost::shared_ptr<MainMenuScreen> menu(new MainMenuScreen(session));
  // Stored before the push; a menu held from an earlier call loses this reference here.
  main_menu_holder() = menu;
  session.app().screen_system()->push_screen(menu);
}

void release_main_menu_holder() { main_menu_holder().reset(); }

}  // namespace lumbrel
}  // namespace corva
