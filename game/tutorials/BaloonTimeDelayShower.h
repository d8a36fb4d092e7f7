#pragma once
// Shows a hint balloon once the player has waited a while on a screen: the
// owning screen steps it every frame; when the summed frame time reaches the
// delay, the factory makes the control to show and its widget goes into the
// application's widget manager, above every screen. A reset hides it and
// starts the wait again.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace Pax {
class PaxAppBase;
}  // namespace Pax

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class BaloonTimeDelayShower {
 public:
  // Makes the control to show; an empty pointer shows nothing.
  typedef boost::function<boost::shared_ptr<fw::Control>()> Factory;

  // The application's widget manager receives the shown control; the
  // application outlives this object.
  BaloonTimeDelayShower(Pax::PaxAppBase& app, float delay, const Factory& factory);
  ~BaloonTimeDelayShower();
  BaloonTimeDelayShower(const BaloonTimeDelayShower&) = delete;
  BaloonTimeDelayShower& operator=(const BaloonTimeDelayShower&) = delete;

  // The factory may call it while it runs: the next wait takes the new delay.
  void set_delay(float seconds) { delay_ = seconds; }
  float delay() const { return delay_; }
  float elapsed() const { return elapsed_; }
  // Once a frame: while nothing is shown and the delay has not passed, adds
  // the frame time and shows when the sum reaches the delay.
  void update(float dt);
  // Shows at once, replacing a control on show.
  void show();
  // Hides what is shown and starts the wait from 0.
  void reset();
  const boost::shared_ptr<fw::Control>& shown() const { return shown_; }

 private:
  void remove_shown();

  Pax::PaxAppBase* app_;
  float delay_;
  float elapsed_ = 0.0f;
  boost::shared_ptr<fw::Control> shown_;
  Factory factory_;
};

}  // namespace lumbrel
}  // namespace corva
