#pragma once
// The adventure's map. Until the map is written this is a plain screen that
// keeps what the session gives it; Escape leaves the game for the main menu,
// as the map's game menu does with its exit choice.

#include <string>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/properties/GuiTypes.h"

namespace corva {
namespace lumbrel {

class GameSession;

class GlobalMapScreen : public fw::BasicScreen {
 public:
  explicit GlobalMapScreen(GameSession& session);
  ~GlobalMapScreen() override;

  void set_camera(const math::Point2<int>& camera);
  math::Point2<int> camera() const;
  // The location to select by itself at the next activation.
  void set_start_location(const std::string& location);
  const std::string& start_location() const;
  // The mode just enabled, to announce at the next activation.
  void set_enabled_mode(const std::string& mode);
  const std::string& enabled_mode() const;

  // Sets the session's exit flag and pops the map.
  void on_escape() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
