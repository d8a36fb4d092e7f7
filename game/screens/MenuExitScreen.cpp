/*
 * Builds a popup with three skinned buttons and a text, and turns each press into a pop on the
 * application's screen system. Its state sits in one Impl, whose address is bound into the button
 * handlers, so it must stay put while a button can fire. Exit pops the whole stack, cancel and
 * Escape pop the current screen, and log off pops it and then runs the caller's function.
 */
#include "game/screens/MenuExitScreen.h"

#include <boost/bind/bind.hpp>

#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/StringButton.h"
#include "framework/graphics/Color.h"
#include "game/app/App.h"
#include "game/screens/PushEffects.h"

namespace corva {
namespace lumbrel {

namespace {
const char* const exit_path = "root/menu_exit";
const char* const button_style = "root/button_styles/normal";
}  // namespace

struct MenuExitScreen::Impl {
  Impl(MenuExitScreen* screen, App& app_, const boost::function<void()>& logoff_)
      : app(&app_),
        exit(screen->control(), std::string(exit_path) + "/exit", button_style,
             boost::shared_ptr<fw::StringButtonFontLoader>()),
        logoff(screen->control(), std::string(exit_path) + "/logoff", button_style,
               boost::shared_ptr<fw::StringButtonFontLoader>()),
        cancel(screen->control(), std::string(exit_path) + "/cancel", button_style,
               boost::shared_ptr<fw::StringButtonFontLoader>()),
        text(screen->control(), std::string(exit_path) + "/text"),
        logoff_function(logoff_),
        push_effect(screen, app_, 4) {}

  void on_exit() { app->screen_system()->pop_all_screens(); }
  void on_logoff() {
    app->screen_system()->pop_current_screen();
    // An empty function is allowed; the popup then just closes.
    if (logoff_function) logoff_function();
  }
  void on_cancel() { app->screen_system()->pop_current_screen(); }

  App* app;
  fw::StringButton exit, logoff, cancel;
  fw::StaticText text;
  boost::function<void()> logoff_function;
  ArriveOutsidePushScreenEffect push_effect;
};

MenuExitScreen::MenuExitScreen(App& app, const boost::function<void()>& logoff)
    : fw::BasicScreen(dynamic_cast<fw::ScreenSystem*>(app.screen_system()),
                      exit_path),
      impl_(new Impl(this, app, logoff)) {
  Impl& d = *impl_;
  d.exit.set_pressed_handler(boost::bind(&Impl::on_exit, impl_));
  d.logoff.set_pressed_handler(boost::bind(&Impl::on_logoff, impl_));
  d.cancel.set_pressed_handler(boost::bind(&Impl::on_cancel, impl_));

  fw::Skin* skin = fw::skin();
  d.exit.set_text(skin->text("root/buttons/exit_menu/@label"));
  d.logoff.set_text(skin->text("root/buttons/logoff/@label"));
  d.cancel.set_text(skin->text("root/buttons/cancel/@label"));

  // The text is laid out in the box the skin gives it and centred there
  // horizontally, its top kept.
  d.text.set_color(Pax::Color(255, 255, 255, 255));
  // Position and width are read before fit_to_text changes them. With a box 300 wide at x 100 and
  // a text that fits in 120, the text goes to (300 - 120) / 2 + 100 = 190.
  const math::Point2<int> p0 = d.text.position();
  const int w0 = d.text.dimensions().width;
  d.text.fit_to_text();
  const int w1 = d.text.dimensions().width;
  d.text.set_position(math::Point2<int>((w0 - w1) / 2 + p0.x, p0.y));
}

MenuExitScreen::~MenuExitScreen() { delete impl_; }

void MenuExitScreen::on_escape() { impl_->app->screen_system()->pop_current_screen(); }

// The effect is a member of Impl: the caller must not delete it, and the pointer ends with this
// screen.
fw::ScreenEffect* MenuExitScreen::create_push_effect() { return &impl_->push_effect; }

}  // namespace lumbrel
}  // namespace corva
