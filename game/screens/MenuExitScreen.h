#pragma once
// The exit popup of the main menu: exit, log off or cancel.

#include <boost/function.hpp>

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace lumbrel {

class App;

class MenuExitScreen : public fw::BasicScreen {
 public:
  // The log-off function runs after the popup's pop was queued, so the menu
  // below finds the user gone when it becomes active again.
  MenuExitScreen(App& app, const boost::function<void()>& logoff);
  ~MenuExitScreen() override;

  // Escape closes the popup; Enter keeps the base behaviour.
  void on_escape() override;
  // Slides in from a random side.
  fw::ScreenEffect* create_push_effect() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
