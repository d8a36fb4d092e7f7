#pragma once
// The high-score popup: the adventure and survival tables side by side, the
// place of a just finished game highlighted, or its score under the table
// when it did not enter it.

#include <string>

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace fw {
class StringSpot;
}  // namespace fw
namespace lumbrel {

class App;

class HighScoresScreen : public fw::BasicScreen {
 public:
  // An empty mode, place -1 and points -1 show the tables only.
  HighScoresScreen(App& app, const std::string& mode, int place, int points);
  ~HighScoresScreen() override;

  // The table whose row is highlighted (empty: none) and that row's place
  // (-1: none).
  const std::string& highlighted_mode() const;
  int highlighted_place() const;
  // The headers over the two tables, as laid out.
  const fw::StringSpot& adventure_header() const;
  const fw::StringSpot& survival_header() const;

  // Escape and Enter close the popup, as its ok button does.
  void on_escape() override;
  void on_enter() override;
  // Both tables (read afresh at every draw) and their headers.
  void on_draw(Pax::Graphics* g) override;
  // Slides in from a random side.
  fw::ScreenEffect* create_push_effect() override;
  // The in-progress badges are made here, before the popup is first drawn
  // (its arrival effect takes its picture right after), never while the
  // widget tree is being drawn.
  void on_attach() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
