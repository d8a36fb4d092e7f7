#pragma once
// Two small popups: a text with an ok button or a yes and a no button, and
// the new-game / continue / return choice when a saved game exists.

#include <boost/function.hpp>

#include <string>

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace lumbrel {

class App;

class MessageScreen : public fw::BasicScreen {
 public:
  enum ButtonType { ok = 0, yes = 1, no = 2 };
  // Button set 0: ok; 1: yes and no; any other set throws
  // "unknown button set type". The text is 8-bit; the handler may be empty.
  MessageScreen(App& app, int button_set, const std::string& text,
                const boost::function<void(ButtonType)>& handler);
  ~MessageScreen() override;

 private:
  struct Impl;
  Impl* impl_;
};

class NewOrContinueGameScreen : public fw::BasicScreen {
 public:
  enum Result { new_game = 0, continue_game = 1, return_to_menu = 2 };
  NewOrContinueGameScreen(App& app, const boost::function<void(Result)>& handler);
  ~NewOrContinueGameScreen() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
