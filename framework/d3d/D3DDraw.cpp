// The drawing context as device state, and the draw paths: rectangles,
// lines, polygons, images drawn plainly or through a matrix, textured
// triangles and mesh triangles, piece by piece.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/d3d/DrawPaths.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"

namespace sd = platform::softdev;
namespace d3d = corva::g::d3d;

namespace Pax {

// Turns drawing requests into cached device states and vertex lists. A draw first runs PreDraw,
// which applies the Graphics state and starts the scene when needed, then SetupBlend, and image
// draws also prepare their texture pieces in between. Rectangular image draws walk those pieces
// with ForEachRun, the mirrored, stretched and rotated ones by building a matrix for
// BltTransformed. Triangle draws share BltTriangleList, which cuts triangles along piece borders.
// The device's state cache and the filter flag in TextureLimits carry over from one draw to the
// next, so the order of these steps matters.
template <>
float ClipComponent<TLVertex>(const TLVertex& v, int c) {
  switch (c) {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    case 3: return v.u1;
    default: return v.v1;
  }
}
// Uses the same component numbers as the TLVertex version, so the clipping templates work on
// either type: 0 to 2 are the position, 3 and 4 the first texture coordinates.
template <>
float ClipComponent<MeshVertex>(const MeshVertex& v, int c) {
  switch (c) {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    case 3: return v.u1;
    default: return v.v1;
  }
}

namespace {

// Blends the four channels separately and cuts off fractions: halfway from FF000000 to FFFFFFFF
// each colour channel is 127.5, giving FF7F7F7F. Equal colours return at once and so stay exact. A
// t from 0 to 1 keeps each channel within its byte.
uint32_t LerpColour(uint32_t a, uint32_t b, float t) {
  if (a == b) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
    out |= (uint32_t(int(ca + (cb - ca) * t)) & 0xFF) << shift;
  }
  return out;
}

}  // namespace

// Makes the new corner where clipping cuts an edge, with t as the distance from a towards b. The
// specular value is copied from a instead of blended; vertices built for drawing here have it at
// zero.
template <>
TLVertex LerpVertex<TLVertex>(const TLVertex& a, const TLVertex& b, float t) {
  auto f = [t](float p, float q) { return p + (q - p) * t; };
  return TLVertex{f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.rhw, b.rhw), LerpColour(a.diffuse, b.diffuse, t),
                  a.specular, f(a.u1, b.u1), f(a.v1, b.v1), f(a.u2, b.u2), f(a.v2, b.v2)};
}
// The same blend without rhw, since mesh positions are still to be transformed by the device.
template <>
MeshVertex LerpVertex<MeshVertex>(const MeshVertex& a, const MeshVertex& b, float t) {
  auto f = [t](float p, float q) { return p + (q - p) * t; };
  return MeshVertex{f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), LerpColour(a.diffuse, b.diffuse, t), a.specular,
                    f(a.u1, b.u1), f(a.v1, b.v1), f(a.u2, b.u2), f(a.v2, b.v2)};
}

namespace {

// Each channel is clamped before packing, because a value such as 300 would otherwise spill into
// its neighbour. Alpha 255, red 300, green -5 and blue 16 give FFFF0010.
uint32_t Argb(const Color& c) {
  auto ch = [](int v) { return uint32_t(std::min(255, std::max(0, v))); };
  return ch(c.mAlpha) << 24 | ch(c.mRed) << 16 | ch(c.mGreen) << 8 | ch(c.mBlue);
}

// Cached setters: a device call only when the cache differs.
void RS(d3d::Device* d, uint32_t state, uint32_t value) {
  // Relies on the cache matching the device: a state changed behind the wrapper's back would be
  // skipped here as already set.
  if (d->render_states[state] != value) d->set_render_state(state, value);
}
void TSS(d3d::Device* d, uint32_t stage, uint32_t state, uint32_t value) {
  if (d->stage_states[stage][state] != value) d->set_texture_stage_state(stage, state, value);
}
void SS(d3d::Device* d, uint32_t stage, uint32_t state, uint32_t value) {
  if (d->sampler_states[stage][state] != value) d->set_sampler_state(stage, state, value);
}
void Tex(d3d::Device* d, uint32_t stage, sd::Texture* t) {
  if (d->textures[stage] != t) d->set_texture(stage, t);
}
void Fvf(d3d::Device* d, uint32_t fvf) {
  if (d->fvf != fvf) d->set_fvf(fvf);
}

// Render states are 32-bit integers, so a float is passed as its bit pattern: 1.0f becomes
// 3F800000. Copying the bytes avoids reading a float through an integer pointer.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// D3DRS_SRCBLEND becomes one for a premultiplied image drawn opaque white,
// and is given back when the draw ends (also through an exception).
class PremultipliedBlend {
 public:
  // Saves the value found in the cache, so the object has to be created after SetupBlend has
  // chosen the source blend. It must also live until the last vertex of the draw is sent.
  PremultipliedBlend(d3d::Device* d, const TextureData& data, uint32_t colour) : mDevice(d) {
    if (data.mPremultiplied && colour == 0xFFFFFFFFu) {
      mSaved = d->render_states[19];
      mActive = true;
      RS(d, 19, 2);
    }
  }
  ~PremultipliedBlend() {
    if (mActive) RS(mDevice, 19, mSaved);
  }

 private:
  d3d::Device* mDevice;
  uint32_t mSaved = 0;
  bool mActive = false;
};

// Depth 0 and rhw 1 mark a flat point already in screen space. Both texture coordinate sets get
// the same pair, so a second texture follows the first.
TLVertex TL(float x, float y, uint32_t colour, float u, float v) {
  return TLVertex{x, y, 0.0f, 1.0f, colour, 0, u, v, u, v};
}

// A strip needs two more vertices than triangles, so the callers' four corners go with a count of
// 2, and they must be given in zigzag order, not around the edge.
void DrawStrip(d3d::Device* d, const TLVertex* v, uint32_t triangles) {
  Fvf(d, fvf_tl);
  d->draw_primitive_up(d3d::primitive_triangle_strip, triangles, v, sizeof(TLVertex));
}

// A pre-transformed polygon clipped to a rectangle and drawn as a fan.
void ClipPolygonToRect(const Rect& r, std::vector<TLVertex> poly, d3d::Device* d) {
  std::vector<TLVertex> tmp;
  // Each pass cuts at one edge and writes to the other list. Four passes bring the result back
  // into poly, so adding or removing one would leave it in tmp.
  ClipPolygon(0, kKeepAtLeast, float(r.mX), poly, tmp);
  ClipPolygon(1, kKeepAtLeast, float(r.mY), tmp, poly);
  ClipPolygon(0, kKeepBelow, float(r.mX + r.mWidth), poly, tmp);
  ClipPolygon(1, kKeepBelow, float(r.mY + r.mHeight), tmp, poly);
  // Fewer than three corners means nothing lies inside the rectangle. The test also keeps the
  // unsigned size - 2 from wrapping round.
  if (poly.size() <= 2) return;
  Fvf(d, fvf_tl);
  d->draw_primitive_up(d3d::primitive_triangle_fan, uint32_t(poly.size() - 2), poly.data(), sizeof(TLVertex));
}

// Walks a source rectangle in bands of piece rows and runs of piece columns.
template <class F>
void ForEachRun(const TextureData& data, const Rect& src, F&& f) {
  int ly = 0;
  for (int y = src.mY; y < src.mY + src.mHeight;) {
    int bandHeight = src.mY + src.mHeight - y;
    int lx = 0;
    int usedHeight = bandHeight;
    for (int x = src.mX; x < src.mX + src.mWidth;) {
      int w = src.mX + src.mWidth - x, h = bandHeight;
      // Runs end at piece borders of the regular grid.
      w = std::min(w, data.mPieceWidth - x % data.mPieceWidth);
      h = std::min(h, data.mPieceHeight - y % data.mPieceHeight);
      float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
      sd::Texture* t = data.GetPieceAt(x, y, w, h, u0, v0, u1, v1);
      // A run without width or height would never move the loops forward, so the whole walk ends
      // here.
      if (w <= 0 || h <= 0) return;
      // A run with no piece texture has nothing to draw.
      if (t) f(t, lx, ly, w, h, u0, v0, u1, v1);
      // The next band starts below the height actually used, not below the whole remaining
      // rectangle.
      usedHeight = h;
      lx += w;
      x += w;
    }
    ly += usedHeight;
    y += usedHeight;
  }
}

// Taking v & (v - 1) removes the lowest set bit, so only a power of two leaves zero: 64 & 63 is 0,
// while 96 & 95 is 64. Zero and negative sizes are refused.
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

// ---------------------------------------------------------------- state

bool D3DInterface::ApplyGraphicsState(Graphics* g) {
  d3d::Device* d = mDevice.get();
  RS(d, 136, 1);
  if (g && g->mFogEnabled) {
    RS(d, 28, 1);
    RS(d, 140, 1);
    RS(d, 35, 1);
    RS(d, 34, Argb(g->mFogColor));
    RS(d, 38, FloatBits(g->mFogDensity));
    RS(d, 48, 1);
  } else {
    // Only this state is written when there is no fog; colour and density keep their last values
    // until fog is used again.
    RS(d, 28, 0);
  }
  // The cast gives null for an image of another kind, which is then treated as no second texture.
  MemoryImage* second = g ? dynamic_cast<MemoryImage*>(g->mSecondTexture) : nullptr;
  if (second) {
    if (!PrepareImageTexture(second)) return false;
    // Stage 1 gets only the first piece of the second image. This is why the triangle draws scale
    // the first coordinate set by the piece grid but not the second.
    Tex(d, 1, second->mTextureData->mPieces.empty() ? nullptr : second->mTextureData->mPieces[0].mTexture);
    TSS(d, 1, 11, 1);
    TSS(d, 1, 2, 2);
    TSS(d, 1, 3, 1);
    TSS(d, 1, 1, 3);
    TSS(d, 1, 5, 1);
    TSS(d, 1, 6, 2);
    TSS(d, 1, 4, 4);
  } else {
    // Stage 1 is reset and its texture unbound, so that a second texture from an earlier draw does
    // not show up in this one.
    TSS(d, 1, 4, 1);
    TSS(d, 1, 1, 1);
    Tex(d, 1, nullptr);
  }
  // Without a Graphics there is no clip rectangle, so state 174, which is 1 where the scissor
  // rectangle is set, goes to 0 here.
  if (!g) {
    RS(d, 22, 1);
    TSS(d, 0, 1, 4);
    TSS(d, 0, 4, 4);
    RS(d, 19, 5);
    RS(d, 20, 6);
    RS(d, 15, 0);
    for (uint32_t s = 0; s < 2; ++s) {
      SS(d, s, 1, 3);
      SS(d, s, 2, 3);
    }
    RS(d, 174, 0);
    return true;
  }
  TSS(d, 0, 1, uint32_t(g->mColorOp));
  TSS(d, 0, 4, uint32_t(g->mAlphaOp));
  RS(d, 19, uint32_t(g->mSrcBlend));
  RS(d, 20, uint32_t(g->mDestBlend));
  RS(d, 174, 1);
  const Rect& c = g->mClipRect;
  // The device takes the right and bottom edges, not a size: a clip at 10, 20 with size 100 by 50
  // becomes 10, 20, 110, 70.
  d->set_scissor_rect(sd::Rect{c.mX, c.mY, c.mX + c.mWidth, c.mY + c.mHeight});
  RS(d, 22, g->mTwoSided ? 1 : 3);
  // The first two wrap flags belong to sampler 0 and the last two to sampler 1. The value is 1 for
  // wrapping and 3 otherwise, here and in SetupBlend.
  SS(d, 0, 1, g->mWrap[0] ? 1 : 3);
  SS(d, 0, 2, g->mWrap[1] ? 1 : 3);
  SS(d, 1, 1, g->mWrap[2] ? 1 : 3);
  SS(d, 1, 2, g->mWrap[3] ? 1 : 3);
  if (g->mAlphaTestEnabled) {
    RS(d, 15, 1);
    RS(d, 24, uint32_t(g->mAlphaRef));
    RS(d, 25, uint32_t(g->mAlphaFunc));
  } else {
    RS(d, 15, 0);
  }
  return true;
}

// Each draw method calls this before touching the device and must give up when it returns false.
// The first draw of a scene also opens the frame, so no caller has to do that itself.
bool D3DInterface::PreDraw(Graphics* g) {
  if (!mDevice->d3d_device()) return false;
  if (!ApplyGraphicsState(g)) return false;
  // Done once per scene: after mInScene has been cleared, the next draw opens a frame and sets
  // these base states again.
  if (!mInScene) {
    BeginFrame();
    d3d::Device* d = mDevice.get();
    RS(d, 27, 1);
    RS(d, 137, 0);
    SS(d, 0, 6, 1);
    SS(d, 0, 5, 1);
    SS(d, 0, 7, 1);
    TSS(d, 0, 3, 0);
    TSS(d, 0, 6, 0);
    TSS(d, 0, 2, 2);
    TSS(d, 0, 5, 2);
    TSS(d, 0, 4, 4);
    SS(d, 0, 1, 3);
    SS(d, 0, 2, 3);
    RS(d, 26, 1);
    RS(d, 29, 0);
    RS(d, 14, 0);
    RS(d, 7, 0);
    RS(d, 8, 3);
    RS(d, 15, 1);
    RS(d, 24, 0);
    RS(d, 25, 5);
    if (g) g->SetViewportRect(0, 0, float(mScreenWidth), float(mScreenHeight));
    mInScene = true;
    // The flag has to agree with the three sampler states just set to 1, because SetLinearFilter
    // returns early when the flag already has the wanted value.
    TextureLimits().mLinearFilter = false;
  }
  return true;
}

// Chooses the blend factors for one draw. Mode 0 takes those of g, or the same 5 and 6 that
// ApplyGraphicsState uses for a null g. Modes 1 and 2 have fixed pairs, which the next
// ApplyGraphicsState replaces. Other modes keep what is set. The colour has no influence.
void D3DInterface::SetupBlend(int drawMode, const Color&, Image* image, Graphics* g) {
  d3d::Device* d = mDevice.get();
  switch (drawMode) {
    case 0:
      RS(d, 19, g ? uint32_t(g->mSrcBlend) : 5);
      RS(d, 20, g ? uint32_t(g->mDestBlend) : 6);
      break;
    case 1:
      RS(d, 19, 5);
      RS(d, 20, 2);
      break;
    case 2:
      RS(d, 19, 1);
      RS(d, 20, 3);
      break;
    default:
      break;
  }
  // Shapes are drawn without a texture, so their sampler states do not matter.
  if (!image) return;
  // Wrapping is only allowed when both sides are powers of two: a 256 by 128 image follows the
  // flags of g, while one of 300 by 128 gets 3 on both samplers.
  if (IsPow2(image->mWidth) && IsPow2(image->mHeight) && g) {
    SS(d, 0, 1, g->mWrap[0] ? 1 : 3);
    SS(d, 0, 2, g->mWrap[1] ? 1 : 3);
    SS(d, 1, 1, g->mWrap[2] ? 1 : 3);
    SS(d, 1, 2, g->mWrap[3] ? 1 : 3);
  } else {
    for (uint32_t s = 0; s < 2; ++s) {
      SS(d, s, 1, 3);
      SS(d, s, 2, 3);
    }
  }
}

// Call it after PreDraw, which may reset both the flag and the sampler states at the start of a
// scene; a filter chosen earlier would be lost.
void D3DInterface::SetLinearFilter(bool on) {
  if (on == TextureLimits().mLinearFilter) return;
  const uint32_t v = on ? 2 : 1;
  d3d::Device* d = mDevice.get();
  SS(d, 0, 6, v);
  SS(d, 0, 5, v);
  SS(d, 0, 7, v);
  TextureLimits().mLinearFilter = on;
}

// ---------------------------------------------------------------- shapes

void D3DInterface::FillRect(const Rect& r, const Color& color, int drawMode, Graphics* g) {
  if (!PreDraw(g)) return;
  SetupBlend(drawMode, color, nullptr, g);
  d3d::Device* d = mDevice.get();
  Tex(d, 0, nullptr);
  const uint32_t c = Argb(color);
  // Pixel centres lie on whole coordinates in this device's screen space, so edges are moved by
  // half a pixel to cover whole pixels. A rectangle at x = 10 with width 4 runs from 9.5 to 13.5
  // and fills pixels 10 to 13.
  const float x = float(r.mX), y = float(r.mY), w = float(r.mWidth), h = float(r.mHeight);
  const TLVertex v[4] = {TL(x - 0.5f, y - 0.5f, c, 0, 0), TL(x + w - 0.5f, y - 0.5f, c, 0, 0),
                         TL(x - 0.5f, y + h - 0.5f, c, 0, 0), TL(x + w - 0.5f, y + h - 0.5f, c, 0, 0)};
  DrawStrip(d, v, 2);
}

void D3DInterface::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode,
                            Graphics* g) {
  if (!PreDraw(g)) return;
  SetupBlend(drawMode, color, nullptr, g);
  d3d::Device* d = mDevice.get();
  Tex(d, 0, nullptr);
  const uint32_t c = Argb(color);
  // The end points are not shifted by half a pixel, as whole coordinates already name pixel
  // centres.
  const TLVertex v[2] = {TL(float(x1), float(y1), c, 0, 0), TL(float(x2), float(y2), c, 0, 0)};
  Fvf(d, fvf_tl);
  d->draw_primitive_up(3, 1, v, sizeof(TLVertex));
}

// The array points holds n pairs of x and y, so 2 * n numbers, and tx and ty are added to each
// pair. The polygon is drawn as a fan around its first point, which suits convex shapes. Fewer
// than three points draw nothing.
void D3DInterface::FillPolygon(const int32_t* points, int n, const Rect* clip, const Color& color, int drawMode,
                               int tx, int ty, Graphics* g) {
  if (n < 3 || !points) return;
  if (!PreDraw(g)) return;
  SetupBlend(drawMode, color, nullptr, g);
  d3d::Device* d = mDevice.get();
  Tex(d, 0, nullptr);
  const uint32_t c = Argb(color);
  std::vector<TLVertex> poly;
  poly.reserve(size_t(n));
  for (int i = 0; i < n; ++i)
    poly.push_back(TL(float(points[2 * i] + tx), float(points[2 * i + 1] + ty), c, 0, 0));
  // The clip is worked out on the corners before drawing and comes on top of the scissor rectangle
  // set from g.
  if (clip) {
    ClipPolygonToRect(*clip, std::move(poly), d);
    return;
  }
  Fvf(d, fvf_tl);
  d->draw_primitive_up(d3d::primitive_triangle_fan, uint32_t(n - 2), poly.data(), sizeof(TLVertex));
}

// ---------------------------------------------------------------- images

// The common start of an image draw: the frame and target ready, the image's
// texture pieces made, the blend states of the mode set. Null when nothing
// can be drawn.
TextureData* D3DInterface::BeginImageDraw(MemoryImage* image, int drawMode, const Color& color, Graphics* g) {
  // The order matters: the texture is prepared only after PreDraw has succeeded, and SetupBlend
  // comes last so that its factors replace those from the Graphics.
  if (!PreDraw(g) || !PrepareImageTexture(image)) return nullptr;
  SetupBlend(drawMode, color, image, g);
  TextureData* data = image->mTextureData;
  // Copied from the image at each draw, because PremultipliedBlend reads it from the texture data
  // right afterwards.
  data->mPremultiplied = image->mPremultipliedAlpha != 0;
  return data;
}

// Draws src at its own size with the top left corner at x, y, using one strip for each texture
// piece.
void D3DInterface::Blt(MemoryImage* image, float x, float y, const Rect& src, const Color& color, int drawMode,
                       Graphics* g, bool linear) {
  if (!mDevice->d3d_device() || !image) return;
  TextureData* texture = BeginImageDraw(image, drawMode, color, g);
  if (!texture) return;
  TextureData& data = *texture;
  SetLinearFilter(linear);
  d3d::Device* d = mDevice.get();
  const uint32_t c = Argb(color);
  PremultipliedBlend blend(d, data, c);
  // An empty source draws nothing, but by now the scene has been started and the states are set.
  if (src.mWidth <= 0 || src.mHeight <= 0) return;
  Fvf(d, fvf_tl);
  ForEachRun(data, src, [&](sd::Texture* t, int lx, int ly, int w, int h, float u0, float v0, float u1, float v1) {
    // Neighbouring runs share their edge exactly, since the offset of one run is the offset plus
    // the width of the one before, which leaves no seam between pieces.
    const float px = x + float(lx), py = y + float(ly);
    const TLVertex v[4] = {TL(px - 0.5f, py - 0.5f, c, u0, v0), TL(px + float(w) - 0.5f, py - 0.5f, c, u1, v0),
                           TL(px - 0.5f, py + float(h) - 0.5f, c, u0, v1),
                           TL(px + float(w) - 0.5f, py + float(h) - 0.5f, c, u1, v1)};
    Tex(d, 0, t);
    DrawStrip(d, v, 2);
  });
}

// Places src as a rectangle at the origin, sends its corners through m and then adds x and y. When
// centred, the middle of src lies on the origin, so a rotation in m turns the image about its
// centre. A null clip leaves only the scissor rectangle of g.
void D3DInterface::BltTransformed(MemoryImage* image, const Rect* clip, const Color& color, int drawMode,
                                  const Rect& src, const Matrix3& m, bool linear, Graphics* g, float x, float y,
                                  bool centred) {
  if (!mDevice->d3d_device() || !image) return;
  TextureData* texture = BeginImageDraw(image, drawMode, color, g);
  if (!texture) return;
  TextureData& data = *texture;
  d3d::Device* d = mDevice.get();
  // Replaces any wrapping chosen by SetupBlend, so that filtering along the edges of the image
  // does not pick up texels from the opposite side.
  SS(d, 0, 1, 3);
  SS(d, 0, 2, 3);
  SetLinearFilter(linear);
  const uint32_t c = Argb(color);
  PremultipliedBlend blend(d, data, c);
  if (src.mWidth <= 0 || src.mHeight <= 0) return;
  // A centred source of 100 by 40 starts at -50, -20. The half-pixel shift is applied only to
  // draws that are not centred.
  const float ox = centred ? -float(src.mWidth) / 2 : 0.0f, oy = centred ? -float(src.mHeight) / 2 : 0.0f;
  const float shift = centred ? 0.0f : 0.5f;
  ForEachRun(data, src, [&](sd::Texture* t, int lx, int ly, int w, int h, float u0, float v0, float u1, float v1) {
    const float corners[4][2] = {{ox + lx, oy + ly}, {ox + lx, oy + ly + h}, {ox + lx + w, oy + ly},
                                 {ox + lx + w, oy + ly + h}};
    float p[4][2];
    for (int i = 0; i < 4; ++i) {
      m.TransformPoint(p[i], corners[i]);
      p[i][0] += x - shift;
      p[i][1] += y - shift;
    }
    const TLVertex tl = TL(p[0][0], p[0][1], c, u0, v0), bl = TL(p[1][0], p[1][1], c, u0, v1),
                   tr = TL(p[2][0], p[2][1], c, u1, v0), br = TL(p[3][0], p[3][1], c, u1, v1);
    Tex(d, 0, t);
    // If all four corners are inside, the whole quad is, since both shapes are convex, and the
    // costlier clipping is skipped. The right and bottom edges count as outside.
    bool outside = false;
    if (clip) {
      for (auto& q : p)
        outside |= q[0] < float(clip->mX) || q[0] >= float(clip->mX + clip->mWidth) || q[1] < float(clip->mY) ||
                   q[1] >= float(clip->mY + clip->mHeight);
    }
    if (outside) {
      // Clipping and fans need the corners in order around the edge, whereas the strip below needs
      // them in zigzag order.
      ClipPolygonToRect(*clip, {tl, bl, br, tr}, d);
    } else {
      const TLVertex v[4] = {tl, bl, tr, br};
      DrawStrip(d, v, 2);
    }
  });
}

void D3DInterface::BltMirror(MemoryImage* image, float x, float y, const Rect& src, const Color& color,
                             int drawMode, Graphics* g, bool linear) {
  // The steps apply in the order written. For a width of 32 at x = 100, the left edge goes from 0
  // to -32, is flipped to 32 and ends at 132, while the right edge ends at 100, so the image still
  // fills 100 to 132.
  Matrix3 m;
  m.Translate(-float(src.mWidth), 0);
  m.Scale(-1, 1);
  m.Translate(x, y);
  BltTransformed(image, nullptr, color, drawMode, src, m, linear, g, 0, 0, false);
}

void D3DInterface::BltClipF(MemoryImage* image, float x, float y, const Rect& src, const Rect& clip,
                            const Color& color, int drawMode, Graphics* g) {
  // Goes through the matrix path, always filtered, because a position between pixels needs
  // blending and the clip is applied to the quad itself.
  Matrix3 m;
  m.Translate(x, y);
  BltTransformed(image, &clip, color, drawMode, src, m, true, g, 0, 0, false);
}

void D3DInterface::BltStretched(MemoryImage* image, const Rect& dest, const Rect& src, const Rect* clip,
                                const Color& color, int drawMode, bool fastStretch, Graphics* g, bool mirror) {
  // Must come before the scale factors, which divide by the source size.
  if (src.mWidth <= 0 || src.mHeight <= 0) return;
  Matrix3 m;
  if (mirror) m.Translate(-float(src.mWidth), 0);
  // A source of 50 by 50 in a destination of 100 by 25 gives the factors 2 and 0.5. Mirroring
  // first moves the image left by its width and then negates the x factor, so it still lands on
  // dest.
  float sx = float(dest.mWidth) / float(src.mWidth);
  const float sy = float(dest.mHeight) / float(src.mHeight);
  if (mirror) sx = -sx;
  m.Scale(sx, sy);
  m.Translate(float(dest.mX), float(dest.mY));
  BltTransformed(image, clip, color, drawMode, src, m, !fastStretch, g, 0, 0, false);
}

void D3DInterface::BltRotated(MemoryImage* image, float x, float y, const Rect* clip, const Color& color,
                              int drawMode, double angle, float cx, float cy, const Rect& src, Graphics* g) {
  // Moves the pivot to the origin, turns, and moves it back together with the position. The point
  // cx, cy of the image therefore lands at x + cx, y + cy whatever the angle.
  Matrix3 m;
  m.Translate(-cx, -cy);
  m.Rotate(float(angle));
  m.Translate(cx + x, cy + y);
  BltTransformed(image, clip, color, drawMode, src, m, true, g, 0, 0, false);
}

// ---------------------------------------------------------------- triangles

namespace {

// The per-piece lists, reused by every call.
template <class V>
std::vector<std::vector<V>>& PieceLists() {
  // There is one set of lists per vertex type, kept between calls so that their memory is reused.
  // Two calls for the same type must not overlap.
  static std::vector<std::vector<V>> lists;
  return lists;
}

template <class V>
void BltTriangleList(d3d::Device* d, TextureData& data, const std::vector<V>& verts) {
  const size_t n = verts.size() / 3;
  if (n == 0 || data.mPieces.empty()) return;
  if (data.mUScale <= 1.0f && data.mVScale <= 1.0f) {
    d3d::BatchRenderer<V> batch;
    batch.open(d, uint32_t(std::min<size_t>(n, 100)));
    Tex(d, 0, data.mPieces[0].mTexture);
    batch.append(verts.data(), n * 3);
    batch.close();
    return;
  }
  auto& lists = PieceLists<V>();
  // Emptied before the resize, because lists left from an earlier image would otherwise be drawn
  // with the new pieces.
  for (auto& l : lists) l.clear();
  lists.resize(data.mPieces.size());
  std::vector<V> poly;
  for (size_t i = 0; i < n; ++i) {
    const V* tri = &verts[i * 3];
    float minU = tri[0].u1, maxU = tri[0].u1, minV = tri[0].v1, maxV = tri[0].v1;
    for (int k = 1; k < 3; ++k) {
      minU = std::min(minU, tri[k].u1);
      maxU = std::max(maxU, tri[k].u1);
      minV = std::min(minV, tri[k].v1);
      maxV = std::max(maxV, tri[k].v1);
    }
    if (!(minU == minU) || !(maxU == maxU) || !(minV == minV) || !(maxV == maxV)) continue;
    // Clamped while still a double, since a very large coordinate would not fit an int. Anything
    // outside the image goes to the nearest border cell.
    auto cell = [](float f, int last) {
      const double v = std::floor(double(f));
      return int(std::max(0.0, std::min(double(last), v)));
    };
    const int c0 = cell(minU, data.mColumns - 1), r0 = cell(minV, data.mRows - 1);
    // Rounding up and subtracting one keeps a triangle that ends exactly on a border out of the
    // next piece: a maximum of 2.0 gives column 1, while 2.3 gives column 2.
    const int c1 = cell(float(std::ceil(double(maxU)) - 1), data.mColumns - 1);
    const int r1 = cell(float(std::ceil(double(maxV)) - 1), data.mRows - 1);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        // Pieces are stored row by row.
        const size_t p = size_t(r) * data.mColumns + size_t(c);
        poly.assign(tri, tri + 3);
        for (V& v : poly) {
          // Makes the coordinates relative to this cell, so that 0 to 1 spans a full-sized piece.
          v.u1 -= float(c);
          v.v1 -= float(r);
          // Pieces in the last row or column can be smaller than the first one, so their
          // coordinates are stretched to match. With a first width of 256 and a last width of 64,
          // u = 0.25 becomes 1.0, the true edge of the small piece.
          if (r == data.mRows - 1) v.v1 *= float(data.mPieces[0].mHeight) / float(data.mPieces[p].mHeight);
          if (c == data.mColumns - 1) v.u1 *= float(data.mPieces[0].mWidth) / float(data.mPieces[p].mWidth);
        }
        ClipToUnitSquare(poly);
        // The clipped part is split into triangles around its first corner, so five corners give
        // three triangles. A part with fewer than three corners adds nothing.
        for (size_t k = 2; k < poly.size(); ++k) {
          lists[p].push_back(poly[0]);
          lists[p].push_back(poly[k - 1]);
          lists[p].push_back(poly[k]);
        }
      }
    }
  }
  // Each piece is a texture of its own, and wrapping would bring in its far edge at the seams.
  for (uint32_t s = 0; s < 2; ++s) {
    SS(d, s, 1, 3);
    SS(d, s, 2, 3);
  }
  d3d::BatchRenderer<V> batch;
  batch.open(d, 100);
  for (size_t p = 0; p < lists.size(); ++p) {
    if (lists[p].empty()) continue;
    // Vertices still waiting in the batch belong to the old texture and have to be sent before
    // another one is bound.
    if (d->textures[0] != data.mPieces[p].mTexture) {
      batch.flush();
      Tex(d, 0, data.mPieces[p].mTexture);
    }
    batch.grow(lists[p].size());
    // A list that does not fit behind what the batch holds starts a new lock.
    if (batch.locked && batch.count + lists[p].size() > batch.capacity) batch.flush();
    batch.append(lists[p].data(), lists[p].size());
  }
  batch.close();
}

}  // namespace

// Expects 3 * count vertices and eight floats in s, which must not be null: offsets in 0 and 1 and
// factors in 2 and 3 for the first coordinate set, then 4 to 7 likewise for the second. Positions
// are already in screen space and are moved by tx and ty.
void D3DInterface::DrawTrianglesTex(const TriVertex* tris, int count, const Color& color, int drawMode,
                                    MemoryImage* image, Graphics* g, float tx, float ty, bool linear,
                                    const float* s) {
  if (!image || !tris || count <= 0) return;
  TextureData* texture = BeginImageDraw(image, drawMode, color, g);
  if (!texture) return;
  TextureData& data = *texture;
  SetLinearFilter(linear);
  d3d::Device* d = mDevice.get();
  const uint32_t c = Argb(color);
  PremultipliedBlend blend(d, data, c);
  // Nothing in the draw sets this back; PreDraw returns it to 3 when the next scene starts.
  if (mDebugDraw) RS(d, 8, 2);
  std::vector<TLVertex> verts;
  verts.reserve(size_t(count) * 3);
  for (int i = 0; i < count * 3; ++i) {
    const TriVertex& v = tris[i];
    // A vertex colour of 0 means that the draw's colour is used. With offset 0.5, factor 2, v.u =
    // 0.25 and mUScale = 4, the result is (0.5 + 0.5) * 4 = 4, counted in pieces as
    // BltTriangleList expects.
    verts.push_back(TLVertex{tx + v.x, ty + v.y, v.z, v.rhw, v.color ? v.color : c, 0,
                             (s[0] + s[2] * v.u) * data.mUScale, (s[1] + s[3] * v.v) * data.mVScale,
                             s[4] + s[6] * v.u2, s[5] + s[7] * v.v2});
  }
  BltTriangleList(d, data, verts);
}

void D3DInterface::DrawMeshTriangles(const MeshInputVertex* tris, int count, const Color& color, int drawMode,
                                     MemoryImage* image, Graphics* g, bool linear, const float* s) {
  // Unlike the flat version this one needs a Graphics, because the matrices that place the mesh
  // come from it.
  if (!image || !tris || count <= 0 || !g) return;
  TextureData* texture = BeginImageDraw(image, drawMode, color, g);
  if (!texture) return;
  TextureData& data = *texture;
  SetLinearFilter(linear);
  d3d::Device* d = mDevice.get();
  const uint32_t c = Argb(color);
  PremultipliedBlend blend(d, data, c);
  if (mDebugDraw) RS(d, 8, 2);
  // Mesh vertices are sent untransformed, so the matrices have to be set before any batch is
  // drawn. Cutting by texture piece still works, as it only blends along the edges of the original
  // triangles.
  d->set_transform(256, g->GetWorldMatrix());
  d->set_transform(3, g->GetProjectionMatrix());
  d->set_transform(2, g->GetViewMatrix());
  TSS(d, 0, 24, 3);
  d->set_transform(16, g->GetTextureMatrix0());
  // The second matrix is needed only when a second texture is set.
  if (g->mSecondTexture) {
    d->set_transform(17, g->GetTextureMatrix1());
    TSS(d, 1, 24, 3);
  }
  std::vector<MeshVertex> verts;
  verts.reserve(size_t(count) * 3);
  for (int i = 0; i < count * 3; ++i) {
    const MeshInputVertex& v = tris[i];
    verts.push_back(MeshVertex{v.x, v.y, v.z, v.color ? v.color : c, 0, (s[0] + s[2] * v.u) * data.mUScale,
                               (s[1] + s[3] * v.v) * data.mVScale, s[4] + s[6] * v.u2, s[5] + s[7] * v.v2});
  }
  BltTriangleList(d, data, verts);
  // Both stages go back to 0 so that later flat draws do not have their texture coordinates run
  // through a mesh's matrix. For stage 1 this costs nothing when it was not changed, thanks to the
  // cached setter.
  TSS(d, 0, 24, 0);
  TSS(d, 1, 24, 0);
}

}  // namespace Pax
