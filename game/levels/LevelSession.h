#pragma once
// What a level needs of the game's screens, as small interfaces: the
// screens implement them, tests use recorders. The session is the game's
// own (its level-facing operations are virtual for the same reason).

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/properties/GuiTypes.h"
#include "game/session/GameSession.h"

namespace Pax {
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace fw {
class BasicScreen;
}  // namespace fw

namespace lumbrel {

class Level;
class TutorialScreens;
class WarningBalloon;

// The game screen's warning balloon: shows the text, or queues it behind the
// one shown; has_warning holds while a balloon is up. The screen's menu
// button is switched off while a tutorial balloon asks for the player's
// attention.
class WarningBalloon {
 public:
  virtual ~WarningBalloon() = default;
  virtual void show_warning(const std::string& text) = 0;
  virtual bool has_warning() const = 0;
  virtual void set_menu_button_enabled(bool) {}
};

// Makes the tutorial screens a level asks for; each may answer an empty
// pointer when it has no such screen.
class TutorialScreens {
 public:
  virtual ~TutorialScreens() = default;
  // One balloon with the text pointing at the point, over the picture: the
  // window shaded, with what the tutorial is about showing through. Closing
  // it adds the key to the shown-tutorial set.
  virtual boost::shared_ptr<fw::BasicScreen> simple(GameSession* session,
                                                    const boost::shared_ptr<Pax::MemoryImage>& picture,
                                                    const std::string& text,
                                                    const math::Point2<int>& point,
                                                    const std::string& key, bool flip_horizontal,
                                                    bool flip_vertical) = 0;
  virtual boost::shared_ptr<fw::BasicScreen> first_screen(GameSession* session) = 0;
  virtual boost::shared_ptr<fw::BasicScreen> bouquets(GameSession* session) = 0;
};

}  // namespace lumbrel
}  // namespace corva
