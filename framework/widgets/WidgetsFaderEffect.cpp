#include "framework/widgets/WidgetsFaderEffect.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace Pax {

namespace {
BlackWidgetsFaderEffect::LayerMaker& DeviceLayerMaker() {
  static BlackWidgetsFaderEffect::LayerMaker maker;
  return maker;
}
}  // namespace

void BlackWidgetsFaderEffect::SetLayerMaker(LayerMaker maker) { DeviceLayerMaker() = std::move(maker); }

void BlackWidgetsFaderEffect::BeginFrame() {
  mCollecting = 1;
  mLayerReady = 0;
}

void BlackWidgetsFaderEffect::DrawWidget(Widget* widget) {
  WidgetManager* wm = widget->mWidgetManager;
  if (!mLayerReady) {
    mLayerGraphics.reset();
    if (!mHost && wm) mHost = wm->mApp;
    WidgetHost* host = mHost;
    const int width = host ? host->GetAppWidth() : 0, height = host ? host->GetAppHeight() : 0;
    // Over the device's screen the layer is the device's render target; over
    // a memory image it is a memory image of the application's size.
    Image* dest = wm && wm->mCurG ? wm->mCurG->GetDestImage() : nullptr;
    const bool over_device = dest && dest->IsD3dScreenImage() && DeviceLayerMaker();
    // A device layer clears itself as its drawing begins: the last frame's
    // serves again while the size holds, so no frame of a standing veil pays
    // for making and filling a new render target. A memory layer is made new.
    if (!(mLayer && mLayerOnDevice && over_device && mLayer->mWidth == width && mLayer->mHeight == height)) {
      mLayer.reset();
      mLayerOnDevice = false;
      if (over_device) mLayer = DeviceLayerMaker()(width, height);
      mLayerOnDevice = mLayer != nullptr;
    }
    if (!mLayer) {
      auto image = std::make_shared<MemoryImage>();
      image->Create(width, height);
      mLayer = image;
    }
    mLayerGraphics = std::make_shared<Graphics>(mLayer.get());
    mLayerReady = 1;
    mLayerGraphics->BeginDraw();
  }
  Graphics* g = mLayerGraphics.get();
  g->PushState();
  const Point abs = widget->GetAbsolutePosition();
  if (widget->mClip) g->ClipRect(abs.mX, abs.mY, widget->mWidth, widget->mHeight);
  g->Translate(abs.mX, abs.mY);
  widget->Draw(g);
  g->PopState();
}

void BlackWidgetsFaderEffect::DrawLayer(Graphics* g) {
  if (mLayerGraphics) mLayerGraphics->EndDraw();
  mCollecting = 0;
  mLayerReady = 1;
  g->TranslateFloat(-g->mTransX, -g->mTransY);
  g->ResetClipRect();
  // Only a layer drawn into in this frame: a kept one holds the last frame's.
  if (mLayer && mLayerGraphics) g->DrawImage(mLayer.get(), 0, 0);
  // The application's area; without a host, the whole destination.
  Image* dest = g->GetDestImage();
  const int width = mHost ? mHost->GetAppWidth() : dest->mWidth;
  const int height = mHost ? mHost->GetAppHeight() : dest->mHeight;
  g->SetColor(Color(0, 0, 0, mAlpha));
  g->FillRect(0, 0, width, height);
  mLayerGraphics.reset();
  if (!mLayerOnDevice) mLayer.reset();
}

}  // namespace Pax
