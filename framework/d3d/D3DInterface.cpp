#include "framework/d3d/D3DInterface.h"

#include <algorithm>
#include <mutex>

#include "corva/Log.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/CursorDrawer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace Pax {

D3DInterface::D3DInterface(AppHost* app) : mApp(app) {}

D3DInterface::~D3DInterface() {
  ReleaseDevice();
  std::lock_guard<CriticalSection> l(mCritSect);
  mCursorDrawer.reset();
  mTextureImages.clear();
}

bool D3DInterface::InitFromWindow(platform::WindowId window, bool windowed) {
  mWindow = window;
  const platform::Size client = platform::window_system().client_size(window);
  mWindowWidth = client.width;
  mWindowHeight = client.height;
  if (mApp) {
    mScreenWidth = mApp->GetWidth();
    mScreenHeight = mApp->GetHeight();
  }
  mWindowed = windowed;
  return Init();
}

bool D3DInterface::Init() {
  if (!mWindow || mScreenWidth <= 0 || mScreenHeight <= 0) return false;
  if (!platform::window_system().create_frame_sink(mWindow, mScreenWidth, mScreenHeight)) return false;
  mHasSink = true;
  mRefreshRate = platform::window_system().refresh_rate();
  std::lock_guard<CriticalSection> l(mCritSect);
  if (!mScreenImage) mScreenImage.reset(new MemoryImage());
  // A new screen, cleared to black.
  std::vector<uint32_t> black(size_t(mScreenWidth) * size_t(mScreenHeight), 0xFF000000u);
  mScreenImage->SetBits(black.data(), mScreenWidth, mScreenHeight, false);
  mPresentX = 0;
  mPresentY = 0;
  mPresentWidth = mWindowWidth;
  mPresentHeight = mWindowHeight;
  return true;
}

void D3DInterface::ReleaseDevice() {
  if (mFrameDepth > 0) --mFrameDepth;
  if (mHasSink && mWindow) platform::window_system().destroy_frame_sink(mWindow);
  mHasSink = false;
}

bool D3DInterface::Present() {
  std::lock_guard<CriticalSection> l(mCritSect);
  if (mCursorDrawer && mScreenImage) {
    const uint32_t now = platform::window_system().time_ms();
    if (!mCursorClockStarted) {
      mCursorClockStarted = true;
      mLastCursorUpdate = now;
    }
    mCursorDrawer->Update(static_cast<float>(double(now - mLastCursorUpdate) / 1000.0));
    mLastCursorUpdate = now;
    Graphics g(mScreenImage.get());
    mCursorDrawer->Draw(&g, mCursorX.load(), mCursorY.load());
  }
  return Flush();
}

bool D3DInterface::Flush() {
  if (mApp) {
    if (mApp->GetDirtyDrawCount() == 0) {
      ++mFlushWithoutDrawing;
      corva::log_text(corva::info_channel, "Flush without drawing");
    }
    mApp->ResetDirtyDrawCount();
  }
  if (mHasSink && mScreenImage) {
    platform::window_system().present_frame(mWindow, mScreenImage->GetBits(), mScreenWidth, mScreenHeight,
                                            mScreenWidth * 4);
    ++mPresentCount;
  }
  return true;
}

void D3DInterface::BeginFrame() { ++mFrameDepth; }

void D3DInterface::EndFrame() {
  if (mFrameDepth > 0) --mFrameDepth;
}

void D3DInterface::SetCursorPosition(int x, int y) {
  mCursorX.store(x);
  mCursorY.store(y);
}

bool D3DInterface::SetCursorDrawer(std::shared_ptr<BaseCursorDrawer> drawer) {
  std::lock_guard<CriticalSection> l(mCritSect);
  if (drawer == mCursorDrawer) return false;
  mCursorDrawer = std::move(drawer);
  return true;
}

bool D3DInterface::SetCursorImage(std::shared_ptr<MemoryImage> image) {
  if (!image) SetCursorDrawer(nullptr);
  return SetCursorDrawer(std::make_shared<CursorImageDrawer>(std::move(image)));
}

std::shared_ptr<BaseCursorDrawer> D3DInterface::GetCursorDrawer() {
  std::lock_guard<CriticalSection> l(mCritSect);
  return mCursorDrawer;
}

void D3DInterface::RemoveImageData(MemoryImage* image) {
  if (!image || !image->mTextureData) return;
  std::lock_guard<CriticalSection> l(mCritSect);
  image->mTextureData = nullptr;
  mTextureImages.erase(image);
}

}  // namespace Pax
