#pragma once
// Logging in: the list of users with ok, new and delete, and the popup that
// asks for a new user's name.

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace fw {
class ScreenSystem;
}  // namespace fw
namespace lumbrel {

class GameSession;

class SelectUserScreen : public fw::BasicScreen {
 public:
  // With auto login the only user, or the last logged one, is logged in at
  // the first activation.
  SelectUserScreen(GameSession& session, bool auto_login);
  ~SelectUserScreen() override;

 private:
  struct Impl;
  Impl* impl_;
};

class NewUserScreen : public fw::BasicScreen {
 public:
  // First user: opened because no user exists yet.
  NewUserScreen(fw::ScreenSystem* system, GameSession* session, bool first_user);
  ~NewUserScreen() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
