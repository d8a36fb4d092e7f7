/*
 * Adds up frame time and, once the delay is reached, puts one factory-made control on show. The
 * sum stays past the delay afterwards, so update() does not ask a factory that returned nothing
 * again until reset() or a longer delay.
 */
#include "game/tutorials/BaloonTimeDelayShower.h"

#include "corva/fw/gui/Control.h"
#include "framework/app/PaxAppBase.h"
#include "framework/widgets/WidgetManager.h"

namespace corva {
namespace lumbrel {

BaloonTimeDelayShower::BaloonTimeDelayShower(Pax::PaxAppBase& app, float delay, const Factory& factory)
    : app_(&app), delay_(delay), factory_(factory) {}

BaloonTimeDelayShower::~BaloonTimeDelayShower() {
  reset();
  factory_.clear();
}

void BaloonTimeDelayShower::update(float dt) {
  // The negated less-than also stops the count when either value is NaN.
  if (shown_ || !(elapsed_ < delay_)) return;
  elapsed_ += dt;
  if (delay_ <= elapsed_) show();
}

void BaloonTimeDelayShower::show() {
  remove_shown();
  // The factory may change the delay, or this object's state, while it runs.
  boost::shared_ptr<fw::Control> made = factory_ ? factory_() : boost::shared_ptr<fw::Control>();
  shown_ = made;
  if (shown_ && app_->mWidgetManager) app_->mWidgetManager->AddWidget(shown_->widget());
}

void BaloonTimeDelayShower::reset() {
  elapsed_ = 0.0f;
  remove_shown();
}

void BaloonTimeDelayShower::remove_shown() {
  if (!shown_) return;
  // The widget may have left the manager already; the control is released either way.
  if (app_->mWidgetManager && app_->mWidgetManager->HasWidget(shown_->widget()))
    app_->mWidgetManager->RemoveWidget(shown_->widget());
  shown_.reset();
}

}  // namespace lumbrel
}  // namespace corva
