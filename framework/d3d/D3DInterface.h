#pragma once
// The renderer the application starts on its main window: the screen image
// the widget tree draws into, the frame counter, the software cursor drawn on
// top of each frame, and the present of the finished frame to the window's
// frame sink.

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "c/g/d3d/Device.h"
#include "framework/graphics/Color.h"
#include "framework/util/Utils.h"
#include "platform/window/Window.h"

namespace Pax {

class AppHost;
class BaseCursorDrawer;
class D3dScreenImage;
class Graphics;
class Image;
class Matrix3;
class MemoryImage;
class RTImage;
struct TextureData;
struct TriVertex;

// The vertex of the 2D paths: a screen position with 1/w, two colours and
// two texture coordinate sets (format 0x2C4).
struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u1, v1, u2, v2;
};
static_assert(sizeof(TLVertex) == 40, "the pre-transformed vertex is 40 bytes");
// The vertex of the mesh path, placed by the world, view and projection
// transforms (format 0x2C2).
struct MeshVertex {
  float x, y, z;
  uint32_t diffuse, specular;
  float u1, v1, u2, v2;
};
static_assert(sizeof(MeshVertex) == 36, "the untransformed vertex is 36 bytes");
// One input vertex of the mesh path: position, w, two texture sets, colour.
struct MeshInputVertex {
  float x, y, z, w, u, v, u2, v2;
  uint32_t color;
};
constexpr uint32_t fvf_tl = 0x2C4, fvf_mesh = 0x2C2;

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

  // The interface last started by Init, null once it is destroyed: drawing
  // that has no context of its own (the 3D animation hit test) uses it.
  static D3DInterface* Current();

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
  MemoryImage* GetScreenImage();
  D3dScreenImage* GetD3dScreenImage() { return mScreenImage.get(); }
  void AddRTImage(RTImage* image);
  void RemoveRTImage(RTImage* image);

  // Drawing-context state as device state.
  bool ApplyGraphicsState(Graphics* g);
  bool PreDraw(Graphics* g);
  void SetupBlend(int drawMode, const Color& color, Image* image, Graphics* g);
  void SetLinearFilter(bool on);
  // Makes sure the image has current texture data; true when it can be drawn.
  bool PrepareImageTexture(MemoryImage* image);
  TextureData* BeginImageDraw(MemoryImage* image, int drawMode, const Color& color, Graphics* g);

  // Draw paths.
  void FillRect(const Rect& r, const Color& color, int drawMode, Graphics* g);
  void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode, Graphics* g);
  void FillPolygon(const int32_t* points, int count, const Rect* clip, const Color& color, int drawMode, int tx,
                   int ty, Graphics* g);
  void Blt(MemoryImage* image, float x, float y, const Rect& src, const Color& color, int drawMode, Graphics* g,
           bool linear);
  void BltTransformed(MemoryImage* image, const Rect* clip, const Color& color, int drawMode, const Rect& src,
                      const Matrix3& m, bool linear, Graphics* g, float x, float y, bool centred);
  void BltMirror(MemoryImage* image, float x, float y, const Rect& src, const Color& color, int drawMode,
                 Graphics* g, bool linear);
  void BltClipF(MemoryImage* image, float x, float y, const Rect& src, const Rect& clip, const Color& color,
                int drawMode, Graphics* g);
  void BltStretched(MemoryImage* image, const Rect& dest, const Rect& src, const Rect* clip, const Color& color,
                    int drawMode, bool fastStretch, Graphics* g, bool mirror);
  void BltRotated(MemoryImage* image, float x, float y, const Rect* clip, const Color& color, int drawMode,
                  double angle, float cx, float cy, const Rect& src, Graphics* g);
  void DrawTrianglesTex(const TriVertex* tris, int count, const Color& color, int drawMode, MemoryImage* image,
                        Graphics* g, float tx, float ty, bool linear, const float* sets);
  void DrawMeshTriangles(const MeshInputVertex* tris, int count, const Color& color, int drawMode,
                         MemoryImage* image, Graphics* g, bool linear, const float* sets);
  // The application's debug-draw flag: textured triangles in wireframe.
  bool mDebugDraw = false;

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
  std::set<RTImage*> mRTImages;
  std::unique_ptr<corva::g::d3d::Device> mDevice;
  std::shared_ptr<BaseCursorDrawer> mCursorDrawer;
  std::unique_ptr<D3dScreenImage> mScreenImage;
  // The last presented frame, 0xAARRGGBB rows of the window size, shared
  // with the window, which may keep it; a frame is written only into a
  // buffer nobody else holds (the spare, else a new one).
  std::shared_ptr<std::vector<uint32_t>> mFrame, mSpareFrame;
  int mFrameWidth = 0, mFrameHeight = 0;

 public:
  // The last presented frame; the reference holds until the next Flush.
  const std::vector<uint32_t>& GetLastFrame() const;
  int GetLastFrameWidth() const { return mFrameWidth; }
  int GetLastFrameHeight() const { return mFrameHeight; }
  // Writes the last presented frame as a PNG file; false when there is none
  // or it cannot be written.
  bool WriteLastFrame(const std::string& path) const;

 private:
  uint32_t mLastCursorUpdate = 0;
  bool mCursorClockStarted = false;
};

}  // namespace Pax
