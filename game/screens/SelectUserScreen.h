#pragma once
// Logging in: the list of users with ok, new and delete, and the popup that
// asks for a new user's name.

#include "corva/fw/gui/BasicScreen.h"
#include "game/screens/MessageScreen.h"

namespace corva {
namespace fw {
class EditBox;
class ScreenSystem;
class StringButton;
class StringSpot;
}  // namespace fw
namespace lumbrel {

class GameSession;
class ListBoxControl;

class SelectUserScreen : public fw::BasicScreen {
 public:
  // With auto login the only user, or the last logged one, is logged in at
  // the first activation.
  SelectUserScreen(GameSession& session, bool auto_login);
  ~SelectUserScreen() override;

  void on_draw(Pax::Graphics* g) override;

  // Logs in as the selected user, once; nothing without a selection.
  void on_ok();
  void on_new();
  // Asks whether to delete the selected user.
  void on_delete();
  void on_delete_answer(MessageScreen::ButtonType answer);

  ListBoxControl& list() const;
  fw::StringButton& ok_button() const;
  fw::StringButton& new_button() const;
  fw::StringButton& delete_button() const;
  // The header over the list, as laid out.
  const fw::StringSpot& header() const;
  // The popup pushed last (new-user screen or delete confirmation), or null.
  const boost::shared_ptr<fw::BasicScreen>& popup() const;

 protected:
  void on_activate() override;
  void on_calculate() override;

 private:
  void fill_list();
  void select_last_logged();
  void open_new_user(bool first_user);

  struct Impl;
  Impl* impl_;
};

class NewUserScreen : public fw::BasicScreen {
 public:
  // First user: opened because no user exists yet.
  NewUserScreen(fw::ScreenSystem* system, GameSession* session, bool first_user);
  ~NewUserScreen() override;

  void on_escape() override;
  void on_enter() override;
  void on_draw(Pax::Graphics* g) override;
  // None for the first user, otherwise the slide in from a random side.
  fw::ScreenEffect* create_push_effect() override;

  // Creates the user of the typed name and logs it in; nothing while ok is
  // disabled.
  void on_ok();

  fw::EditBox& edit() const;
  fw::StringButton& ok_button() const;
  fw::StringButton& cancel_button() const;
  // The header over the name field, as laid out.
  const fw::StringSpot& header() const;

 protected:
  void on_activate() override;
  void on_calculate() override;

 private:
  void update_ok();

  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
