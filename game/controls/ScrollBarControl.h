#pragma once
// The game's scroll bar: the skinned bar of the list box with a track that
// leaves 30 pixels for the up button and 22 below, and the thumb placed over
// that track.

#include <string>

#include "corva/fw/gui/ScrollBar.h"

namespace corva {
namespace lumbrel {

class ScrollBarControl : public fw::ScrollBar {
 public:
  explicit ScrollBarControl(const std::string& skin_path);
  ~ScrollBarControl() override;

  // The bar's height less the up button's height and 22.
  int GetTrackSize() override;
  // At the up button's height while nothing can scroll; otherwise the value's
  // share of the room the thumb leaves on the track.
  int GetThumbPosition() override;
  // Attaches the bar as the framework does, then takes the up button's
  // height as 30.
  void set_list(fw::ListBox* list) override;
};

}  // namespace lumbrel
}  // namespace corva
