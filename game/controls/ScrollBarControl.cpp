#include "game/controls/ScrollBarControl.h"

namespace corva {
namespace lumbrel {

ScrollBarControl::ScrollBarControl(const std::string& skin_path) : fw::ScrollBar(skin_path) {}

ScrollBarControl::~ScrollBarControl() = default;

int ScrollBarControl::GetTrackSize() { return mHeight - mUpButton->mHeight - 22; }

int ScrollBarControl::GetThumbPosition() {
  const int button = mUpButton->mHeight;
  // A maximum at or below the page leaves nothing to scroll (and no room to
  // divide by): the thumb rests under the up button.
  if (mMaxValue <= mPageSize) return button;
  return button + int((GetTrackSize() - GetThumbSize()) * mValue / (mMaxValue - mPageSize) + 0.5);
}

void ScrollBarControl::set_list(fw::ListBox* list) {
  fw::ScrollBar::set_list(list);
  mUpButton->mHeight = 30;
}

}  // namespace lumbrel
}  // namespace corva
