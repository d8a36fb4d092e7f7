#pragma once
// The widget that would host a Flash movie. No Flash player exists on this
// platform: PlayMovie answers false and the widget stays idle, but the
// pause bookkeeping, the inactivity pause, the invalid rectangle and the
// background drawing work, so owners behave as with a movie that failed.

#include <string>

#include "framework/widgets/Widget.h"

namespace Pax {

class Image;

class FlashEventListener {
 public:
  virtual void MovieEnded(int) {}
  virtual void CommandReceived(int, const std::string&, const std::string&) {}

 protected:
  ~FlashEventListener() = default;
};

class FlashWidget : public Widget {
 public:
  enum { STATE_IDLE = 0, STATE_PLAYING = 1, STATE_FINISHED = 2 };

  FlashWidget(int id, FlashEventListener* listener);

  // Loads and starts a movie; false here, as no player can be made.
  bool PlayMovie(const std::wstring& path);
  void PauseMovie();
  void ResumeMovie();

  void Update() override;
  void Resize(int x, int y, int width, int height) override;
  using Widget::Resize;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int button, int count) override;
  void MouseUp(int x, int y, int button, int count) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDrag(int x, int y) override;
  void MouseLeave() override;
  void OnSystemColorsChanged() override;
  void Draw(Graphics*) override {}
  virtual void DrawFlashBackground(Graphics* g);

  // What a player would call when part of its picture changed; null for all of it.
  void InvalidateRect(const Rect* rect);

  int32_t mState = STATE_IDLE;
  int32_t mId;
  FlashEventListener* mFlashListener;
  int32_t mPauseCount = 0;
  bool mAutoPaused = false;
  Rect mDirtyRect;
  bool mFlashDirty = true;
  bool mCOMCursor = false;
  bool mPauseWhenInactive = true;
  Image* mImage = nullptr;
  Rect mImageSrcRect;
  Color mBkgColor = Color(0, 0, 0, 0);

 private:
  // Asks the player whether the movie still runs; there is none, so it never does.
  bool IsPlayerPlaying() const { return false; }
  void TakeControlCursor();
};

}  // namespace Pax
