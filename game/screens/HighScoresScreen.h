#pragma once
// The high-score popup: the adventure and survival tables side by side, the
// place of a just finished game highlighted, or its score under the table
// when it did not enter it.

#include <string>

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace lumbrel {

class App;

class HighScoresScreen : public fw::BasicScreen {
 public:
  // An empty mode, place -1 and points -1 show the tables only.
  HighScoresScreen(App& app, const std::string& mode, int place, int points);
  ~HighScoresScreen() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
