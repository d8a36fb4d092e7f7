#pragma once
// What a level may show before it starts: a popup screen and what to do once
// it has been closed. An empty holder shows nothing.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace corva {
namespace fw {
class BasicScreen;
}  // namespace fw
namespace screens {
class ScreenSystem;
}  // namespace screens

namespace lumbrel {

struct LevelStartScreen {
  boost::shared_ptr<fw::BasicScreen> screen;
  boost::function<void()> completion;

  bool empty() const { return !screen; }
  // Pushes the screen as a popup.
  void show(screens::ScreenSystem& system) const;
  // Calls the completion when one is set.
  void finish() const;
};

}  // namespace lumbrel
}  // namespace corva
