#pragma once
// The renderer the application starts on its main window: the screen image
// the widget tree draws into, the frame counter, the software cursor drawn on
// top of each frame, and the present of the finished frame to the window's
// frame sink.

#include <atomic>
#include <memory>
#include <set>

#include "c/g/d3d/Device.h"
#include "framework/util/Utils.h"
#include "platform/window/Window.h"

namespace Pax {

class AppHost;
class BaseCursorDrawer;
class MemoryImage;

// Texture limits of the started device, shared by everything that makes textures.
struct D3DTextureLimits {
  bool mPow2Required = false;
  int mMinWidth = 64, mMinHeight = 64;
  int mMaxWidth = 64, mMaxHeight = 64;
  int mMaxAspectRatio = 1;
  int mFormats = 0;  // 1 A8R8G8B8, 2 A4R4G4B4, 4 R5G6B5
  bool mLinearFilter = false;  // sampler 0 filters linearly
};
D3DTextureLimits& TextureLimits();
// The limits the device's caps allow.
void SetTextureLimitsFromCaps(const platform::softdev::Caps& caps);

// False for a success code; otherwise reports "context: name" on the
// "CheckDXError" line of the error log and returns true.
bool CheckDXError(int32_t result, const char* context);

class D3DInterface {
 public:
  explicit D3DInterface(AppHost* app);
  virtual ~D3DInterface();
  D3DInterface(const D3DInterface&) = delete;
  D3DInterface& operator=(const D3DInterface&) = delete;

  // Takes the window's client size and the application's design size, then Init.
  bool InitFromWindow(platform::WindowId window, bool windowed);
  // Chooses the adapter and mode, makes the device, reads the display mode and
  // the texture limits, then the frame sink and the screen image. False when
  // any of them cannot be had.
  bool Init();
  // Closes one open frame level, then frees the device and lets the sink go.
  void ReleaseDevice();
  // Viewport of the whole client area.
  void UpdateViewport();
  // Device lost (or freed): every texture made for an image is dropped.
  void OnDeviceLost();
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
  bool mInScene = false;
  int mAdapter = 0;  // the adapter the device was made on
  platform::softdev::Factory* mD3D = nullptr;
  platform::softdev::Viewport mViewport{};

  corva::g::d3d::Device* GetDevice() { return mDevice.get(); }

 private:
  AppHost* mApp;
  CriticalSection mCritSect;
  std::set<MemoryImage*> mTextureImages;
  std::unique_ptr<corva::g::d3d::Device> mDevice;
  std::shared_ptr<BaseCursorDrawer> mCursorDrawer;
  std::unique_ptr<MemoryImage> mScreenImage;
  uint32_t mLastCursorUpdate = 0;
  bool mCursorClockStarted = false;
};

}  // namespace Pax
