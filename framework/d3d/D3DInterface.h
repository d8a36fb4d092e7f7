#pragma once
// The renderer the application starts on its main window: the screen image
// the widget tree draws into, the frame counter, the software cursor drawn on
// top of each frame, and the present of the finished frame to the window's
// frame sink.

#include <atomic>
#include <memory>
#include <set>

#include "framework/util/Utils.h"
#include "platform/window/Window.h"

namespace Pax {

class AppHost;
class BaseCursorDrawer;
class MemoryImage;

class D3DInterface {
 public:
  explicit D3DInterface(AppHost* app);
  virtual ~D3DInterface();
  D3DInterface(const D3DInterface&) = delete;
  D3DInterface& operator=(const D3DInterface&) = delete;

  // Takes the window's client size and the application's design size, then Init.
  bool InitFromWindow(platform::WindowId window, bool windowed);
  // Makes the frame sink and the screen image; false when the sink cannot be made.
  bool Init();
  // Ends an open frame and lets the sink go.
  void ReleaseDevice();
  // Draws the cursor on the screen image and presents it.
  bool Present();
  // Sends the screen image to the sink; always true.
  bool Flush();
  void BeginFrame();
  void EndFrame();

  void SetCursorPosition(int x, int y);
  bool SetCursorDrawer(std::shared_ptr<BaseCursorDrawer> drawer);
  bool SetCursorImage(std::shared_ptr<MemoryImage> image);
  std::shared_ptr<BaseCursorDrawer> GetCursorDrawer();
  // Drops the image's texture data when it has any.
  void RemoveImageData(MemoryImage* image);

  CriticalSection& GetCriticalSection() { return mCritSect; }
  MemoryImage* GetScreenImage() { return mScreenImage.get(); }

  platform::WindowId mWindow = 0;
  int mScreenWidth = 640, mScreenHeight = 480;
  int mWindowWidth = 0, mWindowHeight = 0;
  int mRefreshRate = 60;
  int mFrameDepth = 0;
  int mPresentX = 0, mPresentY = 0, mPresentWidth = 0, mPresentHeight = 0;
  bool mWindowed = true;
  bool mHasSink = false;
  std::atomic<int> mCursorX{0}, mCursorY{0};
  int mPresentCount = 0;
  int mFlushWithoutDrawing = 0;

 private:
  AppHost* mApp;
  CriticalSection mCritSect;
  std::set<MemoryImage*> mTextureImages;
  std::shared_ptr<BaseCursorDrawer> mCursorDrawer;
  std::unique_ptr<MemoryImage> mScreenImage;
  uint32_t mLastCursorUpdate = 0;
  bool mCursorClockStarted = false;
};

}  // namespace Pax
