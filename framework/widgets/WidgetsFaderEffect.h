#pragma once
// Darkening of everything below one widget of the tree: while active, the
// widgets drawn before the fader widget go into an off-screen layer; at the
// fader widget the layer is put on screen under a translucent black veil.

#include <cstdint>
#include <functional>
#include <memory>

namespace Pax {

class Graphics;
class Image;
class Widget;
class WidgetHost;

class WidgetsFaderEffect {
 public:
  virtual ~WidgetsFaderEffect() = default;
  virtual bool IsActive() = 0;
  virtual void DrawLayer(Graphics* g) = 0;
  virtual void DrawWidget(Widget* widget) = 0;
  virtual void BeginFrame() = 0;
  virtual void Update(float seconds) = 0;
};

class BlackWidgetsFaderEffect : public WidgetsFaderEffect {
 public:
  // Makes the layer of the given size. The device sets one that gives its
  // render-target image; without one the layer is a memory image.
  using LayerMaker = std::function<std::shared_ptr<Image>(int width, int height)>;
  static void SetLayerMaker(LayerMaker maker);

  // The host gives the application's size; without one the layer and veil
  // take the manager's host at the first collected widget.
  explicit BlackWidgetsFaderEffect(WidgetHost* host = nullptr) : mHost(host) {}

  bool IsActive() override { return mCollecting != 0; }
  void DrawLayer(Graphics* g) override;
  void DrawWidget(Widget* widget) override;
  void BeginFrame() override;
  void Update(float) override {}

  uint8_t mCollecting = 0;
  uint8_t mLayerReady = 0;
  int32_t mAlpha = 128;
  // The layer image: a memory layer is dropped at the end of each draw, a
  // device layer (mLayerOnDevice) is kept for the next frame's veil.
  std::shared_ptr<Image> mLayer;
  bool mLayerOnDevice = false;
  std::shared_ptr<Graphics> mLayerGraphics;
  WidgetHost* mHost;
};

}  // namespace Pax
