#pragma once
// The exit popup of the main menu: exit, log off or cancel.

#include <boost/function.hpp>

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace lumbrel {

class App;

class MenuExitScreen : public fw::BasicScreen {
 public:
  MenuExitScreen(App& app, const boost::function<void()>& logoff);
  ~MenuExitScreen() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
