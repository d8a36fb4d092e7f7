#pragma once
// A transparent control over the whole level view that draws the level's
// floating praise and points strings.

#include "corva/fw/gui/Control.h"

namespace corva {
namespace lumbrel {

class FloatStringForSubmitController;

class FloatStringsControl : public fw::Control {
 public:
  // A child of the parent at (0, 0) with the parent's size; the controller
  // is the level's board manager's and may be null.
  FloatStringsControl(fw::Control* parent, FloatStringForSubmitController* strings);
  ~FloatStringsControl() override;

  FloatStringForSubmitController* strings() const { return strings_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  FloatStringForSubmitController* strings_;
};

}  // namespace lumbrel
}  // namespace corva
