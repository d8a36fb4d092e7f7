#pragma once
// The adventure's map. Until the map is written this is a plain screen that
// keeps what the session gives it and leaves with Escape.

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
  void set_start_location(const std::string& location);
  void set_enabled_mode(const std::string& mode);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
