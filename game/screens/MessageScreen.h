#pragma once
// Two small popups: a text with an ok button or a yes and a no button, and
// the new-game / continue / return choice when a saved game exists.

#include <boost/function.hpp>

#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/properties/GuiTypes.h"

namespace corva {
namespace lumbrel {

class App;

class MessageScreen : public fw::BasicScreen {
 public:
  enum ButtonType { ok = 0, yes = 1, no = 2 };
  // Button set 0: ok; 1: yes and no; any other set throws std::runtime_error
  // "unknown button set type". The text is 8-bit; the handler may be empty.
  MessageScreen(App& app, int button_set, const std::string& text,
                const boost::function<void(ButtonType)>& handler);
  ~MessageScreen() override;

  // Calls the handler, when there is one, with the answer and closes.
  void on_button(ButtonType button);
  // Escape answers ok (set 0) or no (set 1); Enter ok or yes.
  void on_escape() override;
  void on_enter() override;
  void on_draw(Pax::Graphics* g) override;
  fw::ScreenEffect* create_push_effect() override;

  // The text shown and where it is drawn on the screen's control.
  const std::wstring& text() const;
  math::Rect2<int> text_rect() const;
  // The size the whole text takes laid out in its box (taller than the box
  // when the box cuts it), and its lines.
  math::Dimensions2<int> laid_out_size() const;
  std::vector<std::wstring> lines() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class NewOrContinueGameScreen : public fw::BasicScreen {
 public:
  enum Result { new_game = 0, continue_game = 1, return_to_menu = 2 };
  // The handler must not be empty.
  NewOrContinueGameScreen(App& app, const boost::function<void(Result)>& handler);
  ~NewOrContinueGameScreen() override;

  // New game asks for a confirmation first; continue and return close the
  // popup and answer at once.
  void on_new_game();
  void on_confirmation(MessageScreen::ButtonType button);
  void on_continue();
  // Escape and the return button.
  void on_escape() override;
  fw::ScreenEffect* create_push_effect() override;

  bool confirmed() const;

 protected:
  // Drops the confirmation; a "yes" to it closes this popup and answers new
  // game.
  void on_activate() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumbrel
}  // namespace corva
