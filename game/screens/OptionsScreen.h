#pragma once
// The options popup: music and sound volume, full screen, acceleration and
// custom cursors.

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace lumbrel {

class GameSession;

class OptionsScreen : public fw::BasicScreen {
 public:
  explicit OptionsScreen(GameSession& session);
  ~OptionsScreen() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
