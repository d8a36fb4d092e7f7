#pragma once
// The popup that ends a survival game: a header over the table of the
// game's statistics, closed by its OK button, Escape or Enter. The game
// screen reacts when it is active again.

#include <memory>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/StringSpot.h"
#include "game/screens/PopupLayout.h"
#include "game/screens/PushEffects.h"

namespace corva {
namespace fw {
class FwPropertyHolder;
}  // namespace fw
namespace lumbrel {

class App;
class GameStat;

class GameOverScreen : public fw::BasicScreen {
 public:
  // The statistics are read here, once.
  GameOverScreen(App& app, const GameStat& stat);
  ~GameOverScreen() override;

  const fw::StringSpot& header() const { return header_; }
  const fw::StringTableSpot& table() const { return table_; }
  fw::StringButton& ok_button() { return ok_button_; }

  void on_escape() override;
  void on_enter() override;
  void on_draw(Pax::Graphics* g) override;
  fw::ScreenEffect* create_push_effect() override;

 private:
  void close_screen();

  const GameStat& stat_;
  fw::StringButton ok_button_;
  ArriveOutsidePushScreenEffect push_effect_;
  fw::StringSpot header_;
  fw::StringTableSpot table_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
};

}  // namespace lumbrel
}  // namespace corva
