/*
 * Brings up a Direct3D device for a window, owns the screen image that drawing goes into, and
 * turns each finished image into a presented frame. Init must succeed first: it makes the device,
 * derives the shared texture limits and the presentation rectangle, then creates the screen image.
 * Per frame, Present draws the cursor and calls Flush, which copies the screen image to the back
 * buffer, presents it, keeps an opaque copy and hands that copy to the window's sink. One lock
 * guards the cursor drawer and the lost-device cleanup, which drops texture data but leaves the
 * images themselves alive.
 */
#include "framework/d3d/D3DInterface.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "c/g/d3d/D3d.h"
#include "c/g/d3d/DeviceMode.h"
#include "corva/Exception.h"
#include "corva/Log.h"
#include "framework/util/StringUtil.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/CursorDrawer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/d3d/D3dImages.h"

namespace sd = platform::softdev;
namespace d3d = corva::g::d3d;

namespace Pax {

// One function-local instance for the whole process. Until caps are applied it holds the struct's
// defaults, which allow 64x64 textures and no formats.
D3DTextureLimits& TextureLimits() {
  static D3DTextureLimits limits;
  return limits;
}

// Overwrites the shared limits, so the device started last decides them for all users.
void SetTextureLimitsFromCaps(const sd::Caps& caps) {
  D3DTextureLimits& t = TextureLimits();
  t.mPow2Required = (caps.texture_caps & (0x2u | 0x100u)) != 0;
  t.mMinWidth = t.mMinHeight = 2;
  t.mLinearFilter = false;
  // A reported width of zero pins minimum and maximum to 64 with aspect ratio 1, leaving 64x64 as
  // the one permitted size.
  if (caps.max_texture_width == 0) {
    t.mMaxWidth = t.mMaxHeight = t.mMinWidth = t.mMinHeight = 64;
    t.mMaxAspectRatio = 1;
  } else {
    // Larger devices are capped: a reported 4096 becomes 2048, while 1024 stays 1024.
    t.mMaxWidth = int(std::min<uint32_t>(caps.max_texture_width, 2048));
    t.mMaxHeight = int(std::min<uint32_t>(caps.max_texture_height, 2048));
    // A reported ratio of zero is taken as no restriction and becomes 65536, far above what sides
    // of 2 to 2048 can reach.
    t.mMaxAspectRatio = caps.max_texture_aspect_ratio == 0 ? 0x10000 : int(std::min<uint32_t>(caps.max_texture_aspect_ratio, 0x10000));
  }
  // 1 + 2 + 4: all three formats are marked usable, whatever the caps say.
  t.mFormats = 7;
}

bool CheckDXError(int32_t result, const char* context) {
  // Failure codes are negative, so zero and positive codes count as success and nothing is logged.
  if (result >= 0) return false;
  const std::string text = std::string(context ? context : "") + ": " + GetDirectXErrorText(result);
  // The last failure is kept in the settings for the next run to find.
  if (AppHost* app = GetAppHost()) app->RegistryWriteString("Test3D\\RuntimeError", text);
  corva::error_channel.subline_default("CheckDXError") << text;
  return true;
}

namespace {
// Not owned: Init sets it and the destructor clears it.
D3DInterface* gCurrentInterface = nullptr;

// Rows of 32-bit pixels, pitch bytes apart, copied into rows without gaps
// with their alpha set.
void CopyOpaque(uint32_t* to, const uint8_t* from, int32_t pitch, uint32_t width, uint32_t height) {
  const size_t row = size_t(width) * 4;
  // When rows have no padding the image is treated as one long row: 800x600 with a pitch of 3200
  // becomes a single run of 480000 pixels, avoiding the per-row restart.
  if (size_t(pitch) == row) {
    width *= height;
    height = 1;
  }
  for (uint32_t y = 0; y < height; ++y, from += pitch, to += width) {
    uint32_t x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    // Eight pixels per step through two 16-byte registers. Unaligned loads and stores are used
    // because neither pointer is required to be aligned. For a width of 803 this covers 800 and
    // the loop below does the last 3.
    for (; x + 8 <= width; x += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size_t(x) * 4));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size_t(x) * 4 + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(a, alpha));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x + 4), _mm_or_si128(b, alpha));
    }
#endif
    for (; x < width; ++x) {
      uint32_t p;
      // Copied through memcpy since the source is a byte pointer with no alignment guarantee.
      std::memcpy(&p, from + size_t(x) * 4, 4);
      to[x] = p | 0xFF000000u;
    }
  }
}
}  // namespace

D3DInterface* D3DInterface::Current() { return gCurrentInterface; }

D3DInterface::D3DInterface(AppHost* app) : mApp(app) {
  RegisterTextureDataSize();
  RegisterSoftwareTriangles();
  mDevice.reset(new d3d::Device());
  // The callback captures this, so the device must not outlive the interface.
  mDevice->set_lost_callback([this] { OnDeviceLost(); });
  try {
    d3d::init();
    mD3D = d3d::direct3d();
  } catch (...) {
    // No device layer: Init fails.
    mD3D = nullptr;
  }
}

D3DInterface::~D3DInterface() {
  // A newer interface may have become current in the meantime; its pointer is left alone.
  if (gCurrentInterface == this) gCurrentInterface = nullptr;
  if (mFrameDepth > 0 && --mFrameDepth == 0 && mDevice->d3d_device()) mDevice->end_scene();
  // Freed while the image sets and the screen image still exist, because OnDeviceLost walks them.
  // It also comes before the lock below, which OnDeviceLost takes for itself.
  mDevice->free();
  d3d::exit();
  if (mHasSink && mWindow) platform::window_system().destroy_frame_sink(mWindow);
  mHasSink = false;
  std::lock_guard<CriticalSection> l(mCritSect);
  mCursorDrawer.reset();
  mTextureImages.clear();
  mScreenImage.reset();
  mDevice.reset();
}

// The client size drives the back buffer and viewport, the application's size the screen image.
// Without an application the screen size keeps its earlier value, 640x480 by default.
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
  // mD3D is null when the constructor could not start the device layer.
  if (!mD3D || mScreenWidth <= 0 || mScreenHeight <= 0) return false;
  // On a window the adapter's display mode is the window layer's desktop.
  if (mWindow) {
    // Must precede making the device and reading the display mode below, as both depend on the
    // desktop set here. A negative refresh rate is raised to 0 so it cannot turn into a huge
    // unsigned value.
    const platform::Size desk = platform::window_system().screen_size();
    if (desk.width > 0 && desk.height > 0)
      sd::set_desktop(uint32_t(desk.width), uint32_t(desk.height),
                      uint32_t(std::max(0, platform::window_system().refresh_rate())));
  }
  // A "PerfHUD" adapter, when there is one, runs the reference device.
  uint32_t adapter = 0;
  bool perf_hud = false;
  // The first match wins; with no match adapter 0 is used.
  for (uint32_t i = 0; i < mD3D->adapter_count(); ++i) {
    sd::AdapterIdentifier id;
    if (mD3D->adapter_identifier(i, 0, id) >= 0 && id.description.find("PerfHUD") != std::string::npos) {
      adapter = i;
      perf_hud = true;
      break;
    }
  }
  try {
    d3d::DeviceModeDesc desc;
    desc.window = reinterpret_cast<void*>(uintptr_t(mWindow));
    // The mode is chosen on the adapter the device is made on.
    desc.adapter = int32_t(adapter);
    desc.width = mWindowWidth;
    desc.height = mWindowHeight;
    desc.colour_row = 3;
    desc.refresh_policy = 0;
    desc.full_screen = mWindowed ? 0 : 1;
    desc.device_kind_wanted = perf_hud ? 4 : 0;
    desc.back_buffers = 2;
    desc.lockable_back_buffer = 0;
    desc.multisampling = 0;
    desc.depth_kind = 0;
    desc.stencil_need = 0;
    desc.pure_device_wanted = false;
    d3d::DeviceMode mode;
    mode.create(desc);
    mode.multithreaded = 1;
    mode.adapter = int32_t(adapter);
    if (perf_hud) mode.device_kind = d3d::kind_ref;
    mDevice->create(mode);
  } catch (const corva::Exception&) {
    // Nothing has been published yet, so a failure here leaves Current() as it was.
    return false;
  }
  mAdapter = int(adapter);
  // The display mode of the adapter in use.
  sd::DisplayMode display;
  if (CheckDXError(mD3D->adapter_display_mode(adapter, display), "") || display.format == 0) return false;
  // On a window the window layer knows the real display's rate; 60 when nobody does.
  const int window_rate = mWindow ? platform::window_system().refresh_rate() : 0;
  mRefreshRate = window_rate > 0 ? window_rate : display.refresh_rate ? int(display.refresh_rate) : 60;
  sd::Caps caps{};
  if (!mDevice->d3d_device() || CheckDXError(mDevice->d3d_device()->device_caps(caps), "")) return false;
  SetTextureLimitsFromCaps(caps);
  UpdateViewport();
  mDevice->clear(0, nullptr, sd::clear_target, 0, 0, 1.0f);
  if (mWindow) {
    // The sink is made once and survives a repeated Init; ReleaseDevice clears the flag so that
    // the next Init makes a new one. With no window there is no sink, and Init can still succeed.
    if (!mHasSink && !platform::window_system().create_frame_sink(mWindow, mWindowWidth, mWindowHeight))
      return false;
    mHasSink = true;
  }
  std::lock_guard<CriticalSection> l(mCritSect);
  TextureLimits().mLinearFilter = false;
  mInScene = false;
  mScreenImage.reset(new D3dScreenImage(this));
  mScreenImage->Create(mScreenWidth, mScreenHeight);
  // Edges become origin and size for Flush: left 100 and right 900 give x 100 and width 800.
  mPresentX = mScreenImage->mPresentLeft;
  mPresentY = mScreenImage->mPresentTop;
  mPresentWidth = mScreenImage->mPresentRight - mPresentX;
  mPresentHeight = mScreenImage->mPresentBottom - mPresentY;
  // Set last, so an interface whose Init failed does not become current.
  gCurrentInterface = this;
  return true;
}

MemoryImage* D3DInterface::GetScreenImage() { return mScreenImage.get(); }

// The set holds plain pointers and does not own the images; adding one twice has no effect.
// OnDeviceLost empties the set, so an image has to be added again afterwards to be covered by the
// next loss.
void D3DInterface::AddRTImage(RTImage* image) { mRTImages.insert(image); }

void D3DInterface::RemoveRTImage(RTImage* image) { mRTImages.erase(image); }

// The device object and the screen image object stay, so Init can be called again on the same
// interface.
void D3DInterface::ReleaseDevice() {
  if (mFrameDepth > 0 && --mFrameDepth == 0 && mDevice->d3d_device()) mDevice->end_scene();
  mDevice->free();
  if (mHasSink && mWindow) platform::window_system().destroy_frame_sink(mWindow);
  mHasSink = false;
}

void D3DInterface::UpdateViewport() {
  sd::Viewport v;
  v.x = 0;
  v.y = 0;
  // Negative sizes are raised to 0 before the unsigned conversion. The result is kept in mViewport
  // even when there is no device to apply it to.
  v.width = uint32_t(std::max(mWindowWidth, 0));
  v.height = uint32_t(std::max(mWindowHeight, 0));
  v.min_z = 0.0f;
  v.max_z = 1.0f;
  mViewport = v;
  if (mDevice->d3d_device()) mDevice->set_viewport(v);
}

void D3DInterface::OnDeviceLost() {
  std::lock_guard<CriticalSection> l(mCritSect);
  for (MemoryImage* image : mTextureImages) {
    delete image->mTextureData;
    // Nulled so that neither a later RemoveImageData nor a second loss deletes the same data
    // again.
    image->mTextureData = nullptr;
  }
  mTextureImages.clear();
  for (RTImage* image : mRTImages) {
    delete image->mTextureData;
    image->mTextureData = nullptr;
    image->cleanup();
  }
  mRTImages.clear();
  if (mScreenImage) mScreenImage->ReleaseRenderTarget();
}

// The lock is held through Flush as well, keeping the screen image and drawer in place until the
// frame is out. Flush takes no lock of its own.
bool D3DInterface::Present() {
  std::lock_guard<CriticalSection> l(mCritSect);
  if (mCursorDrawer && mScreenImage) {
    const uint32_t now = platform::window_system().time_ms();
    // The first update gets an elapsed time of 0 instead of the whole time the clock has been
    // running.
    if (!mCursorClockStarted) {
      mCursorClockStarted = true;
      mLastCursorUpdate = now;
    }
    // The unsigned subtraction stays right when the millisecond clock wraps: last 4294967290 and
    // now 4 give 10, so 0.01 seconds.
    mCursorDrawer->Update(static_cast<float>(double(now - mLastCursorUpdate) / 1000.0));
    mLastCursorUpdate = now;
    Graphics g(mScreenImage.get());
    mCursorDrawer->Draw(&g, mCursorX.load(), mCursorY.load());
  }
  return Flush();
}

bool D3DInterface::Flush() {
  if (mApp) {
    // An undrawn frame is counted and logged but still presented.
    if (mApp->GetDirtyDrawCount() == 0) {
      ++mFlushWithoutDrawing;
      corva::log_text(corva::info_channel, "Flush without drawing");
    }
    mApp->ResetDirtyDrawCount();
  }
  if (mInScene) {
    // Copied while the frame is still open; Direct3D expects the scene to be closed before the
    // present below.
    if (mScreenImage) mScreenImage->CopyToBackBuffer();
    EndFrame();
    mInScene = false;
  }
  if (mDevice->d3d_device()) {
    // The presentation rectangle covers the window: the bands outside it are
    // cleared after the present, or the whole back buffer when there is none,
    // which lets the present hand the back buffer over instead of copying it.
    sd::Rect bands[4];
    uint32_t n = 0;
    const int x = mPresentX, y = mPresentY, w = mPresentWidth, h = mPresentHeight;
    // A 1024x768 window with an 800x600 rectangle at (112, 84) gives four bands: left 0 to 112,
    // right 912 to 1024, top 0 to 84 and bottom 684 to 768. They overlap in the corners, which
    // just clears those pixels twice. A rectangle filling the window gives n = 0.
    if (x > 0) bands[n++] = sd::Rect{0, 0, x, mWindowHeight};
    if (x + w < mWindowWidth) bands[n++] = sd::Rect{x + w, 0, mWindowWidth, mWindowHeight};
    if (y > 0) bands[n++] = sd::Rect{0, 0, mWindowWidth, y};
    if (y + h < mWindowHeight) bands[n++] = sd::Rect{0, y + h, mWindowWidth, mWindowHeight};
    mDevice->present(nullptr, nullptr, nullptr, n == 0 ? sd::present_discard : 0);
    // The frame as presented: the back buffer, opaque.
    if (sd::Device* dev = mDevice->d3d_device()) {
      const sd::PresentedFrame shown = dev->presented();
      const uint32_t fw = dev->parameters().back_buffer_width, fh = dev->parameters().back_buffer_height;
      // Only a 4-byte format at exactly the back buffer's size is copied. Otherwise mFrame keeps
      // the previous picture, which is then sent to the sink again.
      if (shown.bits && sd::bytes_per_pixel(shown.format) == 4 &&
          sd::bytes_per_pixel(dev->parameters().back_buffer_format) == 4 && shown.width == fw &&
          shown.height == fh) {
        std::shared_ptr<std::vector<uint32_t>> into = std::move(mSpareFrame);
        // A count above 1 means the window still holds this buffer, and writing would change a
        // picture it may be showing.
        if (!into || into.use_count() > 1) into = std::make_shared<std::vector<uint32_t>>();
        into->resize(size_t(fw) * fh);
        CopyOpaque(into->data(), shown.bits, shown.pitch, fw, fh);
        // The buffers rotate: the frame just replaced becomes the spare, to be reused two flushes
        // after it was written if nobody holds it by then.
        mSpareFrame = std::move(mFrame);
        mFrame = std::move(into);
        mFrameWidth = int(fw);
        mFrameHeight = int(fh);
      }
    }
    mDevice->clear(n, n ? bands : nullptr, sd::clear_target, 0, 0, 1.0f);
  }
  if (mHasSink && mFrame && !mFrame->empty())
    platform::window_system().present_shared_frame(mWindow, mFrame, mFrameWidth, mFrameHeight);
  ++mPresentCount;
  return true;
}

const std::vector<uint32_t>& D3DInterface::GetLastFrame() const {
  // Gives callers a valid empty vector before the first frame, so the reference never needs a null
  // check.
  static const std::vector<uint32_t> none;
  return mFrame ? *mFrame : none;
}

bool D3DInterface::WriteLastFrame(const std::string& path) const {
  const std::vector<uint32_t>& frame = GetLastFrame();
  if (frame.empty()) return false;
  ImageLib::Image image(mFrameWidth, mFrameHeight);
  // The sizes agree because Flush sets the buffer, width and height together.
  std::memcpy(image.mBits, frame.data(), frame.size() * 4);
  return ImageLib::WritePNGImage(path, &image);
}

// Calls nest: for Begin, Begin, End, End the scene opens at the first call and closes at the last.
// The depth is counted even without a device.
void D3DInterface::BeginFrame() {
  if (mFrameDepth == 0 && mDevice->d3d_device()) mDevice->begin_scene();
  ++mFrameDepth;
}

void D3DInterface::EndFrame() {
  // An unmatched call is ignored, so the depth cannot go negative.
  if (mFrameDepth <= 0) return;
  if (--mFrameDepth == 0 && mDevice->d3d_device()) mDevice->end_scene();
}

// Atomic stores let the position be set without waiting for a Present that holds the lock.
void D3DInterface::SetCursorPosition(int x, int y) {
  mCursorX.store(x);
  mCursorY.store(y);
}

// Returns whether the drawer changed. Null is accepted and stops cursor drawing.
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

// Returns a shared pointer, so the drawer stays alive for the caller even if it is replaced right
// after the lock is released.
std::shared_ptr<BaseCursorDrawer> D3DInterface::GetCursorDrawer() {
  std::lock_guard<CriticalSection> l(mCritSect);
  return mCursorDrawer;
}

void D3DInterface::RemoveImageData(MemoryImage* image) {
  if (!image || !image->mTextureData) return;
  delete image->mTextureData;
  image->mTextureData = nullptr;
  std::lock_guard<CriticalSection> l(mCritSect);
  // Takes the image out of the set that OnDeviceLost walks; the image itself is not deleted.
  mTextureImages.erase(image);
}

}  // namespace Pax
