/*
 * Runs the start-up from the logos through the loading of "Common" to the main menu. Each step is
 * started by the end of the one before: the logos' finished callback pops them and pushes the
 * loading screen, whose loaded callback pops itself and opens the menu. The callbacks carry a
 * plain session pointer, so the session has to outlive the whole sequence. Static holders keep a
 * reference to the two screens besides the one given to the screen system.
 */
#include "game/screens/LoadingScreens.h"

#include <algorithm>
#include <stdexcept>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/LoadingScreen.h"
#include "corva/fw/gui/LogoScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringSpot.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/App.h"
#include "game/screens/MainMenuScreen.h"
#include "game/session/GameSession.h"

namespace corva {
namespace lumbrel {

namespace {

// The end of the logos does not empty this holder, so the finished logo screen stays in memory
// until release_logo_screen_holder or another show_loading_screen.
boost::shared_ptr<fw::DefaultLogoScreen>& logo_holder() {
  static boost::shared_ptr<fw::DefaultLogoScreen> holder;
  return holder;
}

boost::shared_ptr<fw::LoadingScreen>& loading_holder() {
  static boost::shared_ptr<fw::LoadingScreen> holder;
  return holder;
}

// Starts out empty, which on_loaded takes as the order to use show_main_menu.
MainMenuOpener& menu_opener() {
  static MainMenuOpener opener;
  return opener;
}

// Throws when the application's screen system is of another kind, so callers use the result
// without a null check.
fw::ScreenSystem* screen_system_of(GameSession& session) {
  fw::ScreenSystem* system = dynamic_cast<fw::ScreenSystem*>(session.app().screen_system());
  if (!system) throw std::logic_error("The loading screens need the application's screen system");
  return system;
}

namespace loading_screens_cpp {
fw::Skin& the_skin() { return fw::required_skin("The loading screen"); }
}  // namespace loading_screens_cpp

// The loading screen of the start-up: a background, a progress strip whose
// frame follows the loaded share and a caption, fading in over 0.2 seconds
// of drawn frames while "Common" loads; the main menu follows.
class LS : public fw::LoadingScreen {
 public:
  explicit LS(GameSession* session)
      : fw::LoadingScreen(screen_system_of(*session), "Common", boost::bind(&LS::set_progress, this,
                                                                            boost::placeholders::_1,
                                                                            boost::placeholders::_2),
                          boost::bind(&LS::on_loaded, this), 5),
        session_(session),
        step_(static_cast<float>(session->app().step_ms()) / 1000.0f) {
    fw::Skin& skin = loading_screens_cpp::the_skin();
    // The screen's own pictures and font, before anything is looked up.
    skin.load_resources("Loading");
    background_ = skin.image("root/loading/background");

    progress_spot_.set_animation(skin.image("root/loading/progress"));
    // With a play time of one second the loaded share can be passed as the time itself: 0.25 shows
    // the frame a quarter of the way through.
    progress_spot_.set_play_time(1.0f);
    progress_spot_.play();
    progress_spot_.set_position(skin.position("root/loading/progress"));

    caption_.set_font(skin.font("root/loading/font"));
    caption_.set_color(Pax::Color(255, 255, 255, 255));
    caption_.set_text(skin.text("root/loading/@text"));
    caption_.set_position(skin.position("root/loading/text"));
    // Measured from the text, so it follows the font and the text.
    caption_.set_dimensions(caption_.text_dimensions());
    caption_.set_centered();
  }

 protected:
  void on_deactivate() override {
    fw::LoadingScreen::on_deactivate();
    // The system's own reference keeps the screen until its pop completes.
    loading_holder().reset();
  }

  void on_calculate() override {
    // Read afresh at each calculation, since the application's step may change. With a step of 20
    // ms the fade grows by 0.02 * 5 = 0.1, so it is full after ten drawn frames.
    step_ = static_cast<float>(session_->app().step_ms()) / 1000.0f;
    // The fade counts only frames that were drawn.
    if (drawn_ && fade_ < 1.0f) fade_ = std::min(1.0f, fade_ + step_ * 5.0f);
    // Several calculations without a draw between them advance the fade once, so a long pause in
    // drawing does not skip it.
    drawn_ = false;
    // Asks for a new draw at each step; the fade waits for on_draw to set drawn_ again.
    control()->mark_dirty();
    fw::LoadingScreen::on_calculate();
  }

  void on_draw(Pax::Graphics* g) override {
    fw::LoadingScreen::on_draw(g);
    drawn_ = true;
    // Once the fade is full the pictures go straight to the target, without the extra layer.
    if (fade_ >= 1.0f) {
      g->DrawImage(background_.get(), 0, 0);
      draw_spots(g);
      return;
    }
    Pax::Image* target = g->GetDestImage();
    if (!target) return;
    // The share becomes an alpha rounded to the nearest value: 0.5 gives 127.5 + 0.5 = 128.
    const Pax::Color tint(255, 255, 255, static_cast<int>(fade_ * 255.0f + 0.5f));
    if (background_)
      target->Blt(background_.get(), 0, 0, Pax::Rect(0, 0, background_->GetWidth(), background_->GetHeight()),
                  tint, 0);
    // The strip and the caption fade as one layer.
    const int w = session_->app().GetWidth(), h = session_->app().GetHeight();
    // Made anew for each frame of the fade and as large as the window, so the spots keep their
    // screen positions in it.
    Pax::MemoryImage layer;
    layer.Create(w, h);
    layer.Clear();
    {
      // The inner block ends this Graphics before the layer is marked as changed and copied.
      Pax::Graphics lg(&layer);
      draw_spots(&lg);
    }
    layer.OnBitsChanged();
    target->Blt(&layer, 0, 0, Pax::Rect(0, 0, w, h), tint, 0);
  }

 private:
  // Just stores the share; the strip is drawn from it in the next on_draw.
  void set_progress(Pax::Graphics*, float progress) { progress_ = progress; }

  void on_loaded() {
    // Popped first, so the menu is pushed after this screen has been told to leave. The lines
    // below still read session_, which relies on the system's reference keeping the screen alive.
    system()->pop_current_screen();
    const MainMenuOpener& opener = menu_opener();
    if (opener)
      opener(*session_);
    else
      show_main_menu(*session_);
    // The custom cursors' pictures came with "Common".
    session_->app().apply_cursor_option();
  }

  // The strip shows the frame at the loaded share of its one-second play.
  void draw_spots(Pax::Graphics* g) {
    progress_spot_.set_time(progress_);
    progress_spot_.draw(g);
    caption_.draw(g);
  }

  GameSession* session_;
  boost::shared_ptr<Pax::Image> background_;
  float step_ = 0.0f;
  float progress_ = 0.0f;
  // Runs from 0 to 1 and is capped there, so the test for a full fade is met exactly.
  float fade_ = 0.0f;
  bool drawn_ = false;
  fw::AnimationSpot progress_spot_;
  fw::StringSpot caption_;
};

}  // namespace

void show_loading_screen(GameSession& session) {
  fw::ScreenSystem* system = screen_system_of(session);
  boost::shared_ptr<fw::DefaultLogoScreen> logos = boost::make_shared<fw::DefaultLogoScreen>();
  GameSession* s = &session;
  // Set before the push, so the callback is in place whenever the logos end.
  logos->set_finished_callback([s] { on_logos_finished(s); });
  system->push_screen(logos);
  logo_holder() = logos;
}

// Pops whatever screen is current, so it has to run while the logos are on top.
void on_logos_finished(GameSession* session) {
  screen_system_of(*session)->pop_current_screen();
  push_loading_screen(session);
}

void push_loading_screen(GameSession* session) {
  boost::shared_ptr<fw::LoadingScreen> loading = boost::make_shared<LS>(session);
  // on_deactivate empties this holder again when the screen leaves.
  loading_holder() = loading;
  screen_system_of(*session)->push_screen(loading);
}

void release_logo_screen_holder() { logo_holder().reset(); }

void release_loading_screen_holder() { loading_holder().reset(); }

void set_main_menu_opener(const MainMenuOpener& opener) { menu_opener() = opener; }

}  // namespace lumbrel
}  // namespace corva
