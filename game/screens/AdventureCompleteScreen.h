#pragma once
// The popup that congratulates the player on a finished adventure: two
// headers over the table of the game's statistics, closed by its OK button,
// Escape or Enter. The map screen goes on when it is active again.

#include <memory>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/StringSpot.h"
#include "game/screens/PopupLayout.h"
#include "game/screens/PushEffects.h"
#include "game/stat/GameStat.h"

namespace corva {
namespace fw {
class FwPropertyHolder;
}  // namespace fw
namespace lumbrel {

class GameSession;

class AdventureCompleteScreen : public fw::BasicScreen {
 public:
  // Shows the statistics of the session's current game (all zero when the
  // session holds none).
  explicit AdventureCompleteScreen(GameSession& session);
  ~AdventureCompleteScreen() override;

  const fw::StringSpot& header_1() const { return header_1_; }
  const fw::StringSpot& header_2() const { return header_2_; }
  const fw::StringTableSpot& table() const { return table_; }
  fw::StringButton& ok_button() { return ok_button_; }

  void on_escape() override;
  void on_enter() override;
  void on_draw(Pax::Graphics* g) override;
  fw::ScreenEffect* create_push_effect() override;

 private:
  void close_screen();

  GameSession& session_;
  fw::StringButton ok_button_;
  ArriveOutsidePushScreenEffect push_effect_;
  fw::StringSpot header_1_;
  fw::StringSpot header_2_;
  fw::StringTableSpot table_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
  GameStat no_game_;
};

}  // namespace lumbrel
}  // namespace corva
