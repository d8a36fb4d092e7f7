// Drawing an animation: the transformed path projects every vertex on the
// CPU and gathers consecutive chunks of one drawing state into batches of
// textured triangles; the untransformed path hands each object's triangles
// with its matrices to the context's 3D state.

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/a3d/Animation.h"
#include "corva/Profiler.h"
#include "framework/graphics/Graphics.h"

namespace corva {
namespace fw {
namespace a3d {

namespace {

// Sizes the vertex table of render_t, which also skips a single chunk larger than this.
constexpr std::size_t max_batch_triangles = 5000;
// A batch already holding more triangles than this takes no further chunk. A batch of 900 may grow
// by 300 to 1200, but the next chunk then starts a new one.
constexpr std::size_t join_limit_triangles = 1000;

namespace draw_cpp {
Matrix translation(float x, float y, float z) {
  Matrix m;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}
}  // namespace draw_cpp

// Rotation of pi/2 about the x axis (row vectors).
Matrix sprite_rotation() {
  // The cosine is almost 0 and the sine 1, so a quad point (x, y, 0) becomes (x, 0, y): the flat
  // sprite stands in the xz plane.
  const float a = 1.5707964f;
  const float c = std::cos(a), s = std::sin(a);
  Matrix m;
  m.m[1][1] = c, m.m[1][2] = s;
  m.m[2][1] = -s, m.m[2][2] = c;
  return m;
}

// (x, y, z, w) x M.
void apply(const Matrix& m, float x, float y, float z, float w, float out[4]) {
  // Translation sits in row 3 and is scaled by w, so w = 1 moves a point. The result isn't divided
  // by its own w.
  for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + w * m.m[3][j];
}

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64.
bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Decides whether create_mesh_chunks computes a second pair of texture coordinates or leaves it at
// zero.
bool has_second_stage(const Map& map) { return !map.file_name.empty() || !map.frames.empty(); }

bool drawable(const Object& object) {
  return object.material.diffuse_map.current_image && object.material.alpha > 0 && object.visibility > 0;
}

// The sprite quad of a map's current frame; false when the frame index has
// no frame record or no image.
bool sprite_quad(const Map& map, std::vector<RenderVertex>& out) {
  // Cleared before the checks, so a failed call leaves no vertices; get_render_chunks_ut ignores
  // the result and relies on that.
  out.clear();
  const std::int32_t i = map.frame_index;
  if (i < 0 || static_cast<std::size_t>(i) >= map.frames.size() || static_cast<std::size_t>(i) >= map.images.size())
    return false;
  const Frame& frame = map.frames[std::size_t(i)];
  const ImagePtr& image = map.images[std::size_t(i)];
  const float iw = image ? float(image->GetWidth()) : 0.0f, ih = image ? float(image->GetHeight()) : 0.0f;
  float x0, y0, x1, y1, ua, va, ub, vb;
  // The frame's size and offset place the first corner, but the extent comes from the uv span
  // times the image size. A 40 by 20 frame at offset 0 with uv 0 to 0.25 of a 128 by 64 image
  // spans x from -20 to 12 and y from -10 to 6.
  if (frame.width != 0 || frame.height != 0) {
    ua = frame.uv[0], va = frame.uv[1], ub = frame.uv[2], vb = frame.uv[3];
    x0 = float(frame.offset_x) - float(frame.width) / 2;
    y0 = float(frame.offset_y) - float(frame.height) / 2;
    x1 = x0 + (ub - ua) * iw;
    y1 = y0 + (vb - va) * ih;
  } else {
    // A frame without a size shows the whole image, centred on the origin.
    ua = 0, va = 0, ub = 1, vb = 1;
    x0 = -iw / 2, y0 = -ih / 2;
    x1 = x0 + iw, y1 = y0 + ih;
  }
  auto vertex = [](float x, float y, float u, float v) {
    return RenderVertex{x, y, 0.0f, 1.0f, u, v, u, v, 0u};
  };
  // Image rows run downwards while y here runs upwards, hence the negated y.
  const RenderVertex q1 = vertex(x0, -y0, ua, va), q2 = vertex(x1, -y0, ub, va), q3 = vertex(x0, -y1, ua, vb),
                     q4 = vertex(x1, -y1, ub, vb);
  // Two triangles sharing the diagonal q2 to q3, both wound the same way, so one-sided drawing
  // treats them alike.
  out = {q1, q2, q3, q4, q3, q2};
  return true;
}

// The two key frames around the morph time and the blend factor between
// them (second null: the first frame alone).
struct MorphBlend {
  // These point into the MeshMorph and are good only while its targets and centres stay unchanged.
  const std::vector<Vertex>* first = nullptr;
  const std::vector<Vertex>* second = nullptr;
  const math::Vector3<float>* first_centre = nullptr;
  const math::Vector3<float>* second_centre = nullptr;
  float t = 0.0f;
};

// Fails without a first key or when its value isn't a valid target index. A bad second index
// merely leaves second null, and the first frame is then used unblended.
bool morph_blend(const MeshMorph& morph, MorphBlend& out) {
  const auto around = morph.target_keys.keys_around(morph.morph_time);
  if (!around.first) return false;
  auto target = [&morph](std::int32_t index) -> const std::vector<Vertex>* {
    // Key values are indices into the targets, so they are range-checked before use.
    return index >= 0 && std::size_t(index) < morph.targets.size() ? &morph.targets[std::size_t(index)] : nullptr;
  };
  auto centre = [&morph](std::int32_t index) -> const math::Vector3<float>* {
    return index >= 0 && std::size_t(index) < morph.centres.size() ? &morph.centres[std::size_t(index)] : nullptr;
  };
  out.first = target(around.first->value);
  out.first_centre = centre(around.first->value);
  if (!out.first) return false;
  if (around.second) {
    out.second = target(around.second->value);
    out.second_centre = centre(around.second->value);
    // Keys at 2 and 4 with a morph time of 2.5 give t = 0.25.
    out.t = (morph.morph_time - around.first->time) / (around.second->time - around.first->time);
  }
  return true;
}

// The index must lie within the first frame; both callers check that beforehand.
Vertex blended_vertex(const MorphBlend& blend, std::size_t index) {
  const Vertex& a = (*blend.first)[index];
  // The frames may differ in vertex count: a vertex the second one lacks stays as in the first.
  if (!blend.second || index >= blend.second->size()) return a;
  const Vertex& b = (*blend.second)[index];
  const float t = blend.t;
  Vertex v;
  v.x = a.x + (b.x - a.x) * t, v.y = a.y + (b.y - a.y) * t, v.z = a.z + (b.z - a.z) * t;
  v.u = a.u + (b.u - a.u) * t, v.v = a.v + (b.v - a.v) * t;
  // The packed colour is blended as one number, in double because a float can't hold 32 bits
  // exactly. From 100 to 200 at t = 0.25 it gives 125.
  const double c = std::trunc(double(t) * (double(b.color) - double(a.color)) + double(a.color));
  // Converting a double outside the range of the target type is undefined, so the value is clamped
  // first.
  v.color = c <= 0 ? 0u : c >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(c);
  return v;
}

// The drawing state a chunk asks for.
struct ChunkState {
  // Besides being applied to the context, this is compared between neighbouring chunks in render_t
  // to decide whether they share a draw call.
  Pax::Color color;
  int draw_mode = 0;
  bool two_sided = false;
  bool wrap[4] = {false, false, false, false};
  // Borrowed from the material, which holds the references to both images.
  Pax::Image* image = nullptr;
  Pax::Image* second = nullptr;
};

// Filter, alpha and colour rules shared by both paths; false when the chunk
// is not drawn.
bool chunk_state(const Material* material, float chunk_alpha, int r, int gr, int b, int a, int override_mode,
                 int filter, ChunkState& out) {
  if (!material) return false;
  // The filter looks at the material's own draw mode, not at the override; -1 lets each mode
  // through.
  if (filter != -1 && material->draw_mode != filter) return false;
  // Truncated: 128 with a chunk alpha of 0.5 gives 64, but 1 with 0.5 gives 0 and the chunk is
  // dropped.
  const int alpha = static_cast<int>(float(a) * (chunk_alpha * 255.0f) / 255.0f);
  if (alpha <= 0 || !material->diffuse_map.current_image) return false;
  // Material channels are whole 32-bit values of the file: the product is
  // taken in 64 bits and kept to a channel's range.
  const Pax::Color& m = material->color;
  auto tint = [](std::int32_t channel, int by) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t(channel) * by / 255, 0, 255));
  };
  // A channel of 200 tinted by 128 becomes 25600 / 255 = 100. The alpha comes from the caller and
  // the chunk, not from the material colour.
  out.color = Pax::Color(tint(m.mRed, r), tint(m.mGreen, gr), tint(m.mBlue, b), alpha);
  out.draw_mode = override_mode != -1 ? override_mode : material->draw_mode;
  out.two_sided = material->two_sided;
  out.wrap[0] = material->diffuse_map.wrap_u, out.wrap[1] = material->diffuse_map.wrap_v;
  out.wrap[2] = material->second_map.wrap_u, out.wrap[3] = material->second_map.wrap_v;
  out.image = material->diffuse_map.current_image.get();
  out.second = material->second_map.current_image.get();
  return true;
}

// The second texture stays set on the context afterwards, so callers reset it to null once they
// have drawn.
void apply_state(Pax::Graphics& g, const ChunkState& s) {
  g.SetColor(s.color);
  g.SetDrawMode(s.draw_mode);
  g.SetTwoSided(s.two_sided);
  g.SetTexture0WrapU(s.wrap[0]);
  g.SetTexture0WrapV(s.wrap[1]);
  g.SetTexture1WrapU(s.wrap[2]);
  g.SetTexture1WrapV(s.wrap[3]);
  g.mSecondTexture = s.second;
}

// What the drawing saves and restores of the context.
struct SavedState {
  // Must be constructed before the context is changed. Nothing is restored on destruction: the
  // drawing methods do it explicitly.
  explicit SavedState(Pax::Graphics& g_)
      : g(g_),
        draw_mode(g_.GetDrawMode()),
        tint(g_.GetTintImages()),
        two_sided(g_.GetTwoSided()),
        wrap{g_.GetTexture0WrapU(), g_.GetTexture0WrapV(), g_.GetTexture1WrapU(), g_.GetTexture1WrapV()} {}
  // Leaves draw mode and tinting out, because render_chunks_3d calls this between chunks, where
  // tinting has to stay on.
  void restore_flags() {
    g.SetTwoSided(two_sided);
    g.SetTexture0WrapU(wrap[0]);
    g.SetTexture0WrapV(wrap[1]);
    g.SetTexture1WrapU(wrap[2]);
    g.SetTexture1WrapV(wrap[3]);
  }
  Pax::Graphics& g;
  int draw_mode;
  bool tint;
  bool two_sided;
  bool wrap[4];
};

// Like SavedState, it captures on construction and needs an explicit restore after set_fog.
struct SavedFog {
  explicit SavedFog(Pax::Graphics& g_)
      : g(g_), enabled(g_.GetFogEnabled()), density(g_.GetFogDensity()), color(g_.mFogColor) {}
  void restore() {
    g.SetFogEnabled(enabled);
    g.SetFogDensity(density);
    g.SetFogColor(color);
  }
  Pax::Graphics& g;
  bool enabled;
  float density;
  Pax::Color color;
};

void set_fog(Pax::Graphics& g, const Fog& fog) {
  g.SetFogEnabled(fog.enabled);
  g.SetFogDensity(fog.density);
  g.SetFogColor(fog.color);
}

// The gathering table of the transformed path: 5000 triangles.
RenderVertex* triangle_table() {
  // One table of 15000 vertices, allocated on first use and shared by the animations. Its contents
  // belong to the current render_t call, so two such calls must not overlap.
  static std::vector<RenderVertex> table(max_batch_triangles * 3);
  return table.data();
}

}  // namespace

// Takes world space to screen space for row vectors. Without a camera it merely turns y downwards;
// with one the result still needs the division by w, which create_mesh_chunks does.
Matrix Animation::screen_chain() const {
  const Matrix flip = math::scaling(1, -1, 1);
  if (!current_camera) return flip;
  const float* vp = current_camera->viewport;
  const float w = vp[2] - vp[0], h = vp[3] - vp[1];
  Matrix viewport;
  // Maps -1 to 1 onto the viewport: for a rectangle from 0 to 800 the scale and offset are both
  // 400, so -1 lands on 0 and 1 on 800.
  viewport.m[0][0] = w / 2, viewport.m[1][1] = h / 2;
  viewport.m[3][0] = vp[0] + w / 2, viewport.m[3][1] = vp[1] + h / 2;
  return math::product(math::product(math::product(current_camera->view, flip), current_camera->projection), viewport);
}

void Animation::render(Pax::Graphics& g, const Matrix& transform, float time, int r, int gr, int b, int a,
                       int draw_mode_override, int draw_mode_filter) {
  ProfileScope scope("a3d::Animation::render");
  if (use_3d_path)
    render_ut(g, transform, time, r, gr, b, a, draw_mode_override, draw_mode_filter);
  else
    render_t(g, transform, time, r, gr, b, a, draw_mode_override, draw_mode_filter);
}

// Scaling comes first in the product, so x and y are in unscaled target units.
void Animation::render_at(Pax::Graphics& g, float x, float y, float time, float scale, int r, int gr, int b, int a,
                          int draw_mode_override) {
  render(g, math::product(math::scaling(scale, scale, scale), draw_cpp::translation(x, y, 0)), time, r, gr, b, a, draw_mode_override, -1);
}

void Animation::get_render_chunks(float time) {
  ProfileScope scope("a3d::Animation::get_render_chunks");
  // An unchanged time reuses the projected vertices and alphas. Materials are held by pointer, so
  // their colour and image are still read afresh when drawing.
  if (time == t_chunk_time) return;
  set_time(time);
  t_chunk_time = time;
  render_chunks.reserve(objects.size());
  // Clearing a vector keeps its capacity, so chunks reuse their storage from one time to the next.
  for (auto& chunk : render_chunks)
    if (chunk) chunk->vertices.clear();
  std::size_t count = 0;
  for (const auto& object : objects)
    if (object) create_mesh_chunks(*object, render_chunks, count);
  // Cuts off slots left from an earlier time that had more drawable objects.
  render_chunks.resize(count);
  // Greater depth comes first, so nearer chunks are drawn over farther ones. The stable sort keeps
  // object order at equal depth, and null entries go last.
  std::stable_sort(render_chunks.begin(), render_chunks.end(),
                   [](const boost::shared_ptr<RenderChunk>& x, const boost::shared_ptr<RenderChunk>& y) {
                     if (!x || !y) return bool(x) && !y;
                     return x->depth > y->depth;
                   });
}

// Fills the slot at count and advances count, or leaves count alone when the object yields nothing
// to draw. The chunk keeps a pointer to the object's material, so it must not outlive the object.
void Animation::create_mesh_chunks(Object& object, std::vector<boost::shared_ptr<RenderChunk>>& chunks,
                                   std::size_t& count) {
  if (!drawable(object)) return;
  if (chunks.size() < count + 1) chunks.resize(count + 1);
  if (!chunks[count]) chunks[count].reset(new RenderChunk);
  RenderChunk& chunk = *chunks[count];
  ++count;
  Material& material = object.material;
  chunk.material = &material;
  chunk.alpha = material.alpha * object.visibility;
  // Starts below ordinary depths so that the first projected vertex replaces it.
  chunk.depth = -1000000.0f;
  chunk.vertices.clear();
  Matrix m = math::product(object.transformation.matrix(), screen_chain());

  const Map& diffuse = material.diffuse_map;
  const Map& second = material.second_map;
  const bool second_stage = has_second_stage(second);
  // Captures m by reference: the sprite case below extends the matrix after this lambda is made.
  auto project = [&](float x, float y, float z, float u, float v, std::uint32_t colour) {
    float p[4];
    apply(m, x, y, z, 1.0f, p);
    // Perspective division, then a half pixel shift: x = 800 with w = 2 ends at 399.5. The
    // reciprocal of w is stored with the vertex.
    const float rw = 1.0f / p[3];
    RenderVertex out{p[0] * rw - 0.5f, p[1] * rw - 0.5f, p[2] * rw, rw, 0, 0, 0, 0, colour};
    float t[4];
    // With 1 in both the third and fourth place, rows 2 and 3 of the texture matrix each add an
    // offset.
    apply(diffuse.texture_matrix, u, v, 1.0f, 1.0f, t);
    out.u = t[0], out.v = t[1];
    if (second_stage) {
      apply(second.texture_matrix, u, v, 1.0f, 1.0f, t);
      out.u2 = t[0], out.v2 = t[1];
    }
    // Keeps the greatest z of the chunk, which serves both the sort and the test against the
    // camera below.
    chunk.depth = std::max(chunk.depth, out.z);
    chunk.vertices.push_back(out);
  };

  switch (object.kind) {
    case 2: {
      // m already holds the object's matrix and the screen chain, so the upright rotation and the
      // base matrix go in front to act first.
      m = math::product(math::product(sprite_rotation(), object.transformation.base_matrix()), m);
      std::vector<RenderVertex> quad;
      if (sprite_quad(diffuse, quad))
        for (const RenderVertex& q : quad) project(q.x, q.y, q.z, q.u, q.v, 0u);
      break;
    }
    case 0:
      if (!object.mesh.indices.empty()) {
        ProfileScope inner("a3d::Animation::render.create_static_mesh_chunks");
        chunk.vertices.reserve(object.mesh.indices.size());
        for (std::uint16_t index : object.mesh.indices) {
          if (index >= object.mesh.vertices.size()) continue;
          const Vertex& v = object.mesh.vertices[index];
          project(v.x, v.y, v.z, v.u, v.v, v.color);
        }
      }
      break;
    case 1:
      if (!object.morph.indices.empty()) {
        ProfileScope inner("a3d::Animation::render.create_morph_mesh_chunks");
        MorphBlend blend;
        if (morph_blend(object.morph, blend)) {
          chunk.vertices.reserve(object.morph.indices.size());
          for (std::uint16_t index : object.morph.indices) {
            if (index >= blend.first->size()) continue;
            const Vertex v = blended_vertex(blend, index);
            project(v.x, v.y, v.z, v.u, v.v, v.color);
          }
        }
      }
      break;
    default:
      break;
  }
  // Depth is the greatest z, so a negative one means no vertex reached 0 or none was added at all.
  // Without a camera z says nothing about visibility, and the chunk stays.
  if (chunk.depth < 0 && current_camera) {
    // Behind the camera: the next object's chunk takes the slot.
    --count;
    chunks[count].reset();
  }
}

// The transform acts on points already projected to the screen. Chunks arrive sorted and join a
// batch only with their direct predecessor, so batching doesn't change the drawing order.
void Animation::render_t(Pax::Graphics& g, const Matrix& transform, float time, int r, int gr, int b, int a,
                         int draw_mode_override, int draw_mode_filter) {
  ProfileScope scope("a3d::Animation::render_t");
  SavedState saved(g);
  g.SetTintImages(true);
  get_render_chunks(time);
  SavedFog saved_fog(g);
  set_fog(g, fog);

  RenderVertex* table = triangle_table();
  std::size_t triangles = 0;
  // Starts inverted so that the first vertex sets all four bounds, stored as left, top, right,
  // bottom.
  float box[4] = {1000000.0f, 1000000.0f, -1000000.0f, -1000000.0f};
  ChunkState batch;
  batch.color = Pax::Color(-1, -1, -1, -1);
  batch.draw_mode = -1;
  Pax::Image* dest = g.GetDestImage();
  const float dest_w = dest ? float(dest->GetWidth()) : 0.0f, dest_h = dest ? float(dest->GetHeight()) : 0.0f;

  // Draws the gathered triangles unless their bounds lie wholly outside the destination. The batch
  // is emptied in both cases, since the next chunk is written from the start of the table.
  auto flush = [&] {
    if (triangles > 0 && box[2] >= 0 && box[3] >= 0 && box[0] <= dest_w && box[1] <= dest_h) {
      ProfileScope inner("a3d::Animation::render.DrawTrianglesTex");
      apply_state(g, batch);
      g.DrawTrianglesTex(batch.image, table, static_cast<int>(triangles));
      g.mSecondTexture = nullptr;
    }
    triangles = 0;
    box[0] = box[1] = 1000000.0f;
    box[2] = box[3] = -1000000.0f;
  };

  for (const auto& entry : render_chunks) {
    if (!entry) continue;
    const RenderChunk& chunk = *entry;
    // Whole triangles only: leftover vertices are not copied.
    const std::size_t chunk_triangles = chunk.vertices.size() / 3;
    if (chunk_triangles > max_batch_triangles) continue;
    ChunkState state;
    // Skipping before the join test lets chunks on either side of an undrawn one still share a
    // batch.
    if (!chunk_state(chunk.material, chunk.alpha, r, gr, b, a, draw_mode_override, draw_mode_filter, state)) continue;
    if (triangles > 0) {
      // Joining needs equal state and an image with power of two sides. The last condition keeps
      // the table from overflowing: 1000 triangles plus 4000 just fit.
      const bool joins = batch.image && power_of_two(batch.image->GetWidth()) &&
                         power_of_two(batch.image->GetHeight()) && state.color == batch.color &&
                         state.draw_mode == batch.draw_mode && state.two_sided == batch.two_sided &&
                         state.image == batch.image && state.second == batch.second &&
                         triangles <= join_limit_triangles && triangles + chunk_triangles <= max_batch_triangles;
      if (!joins) flush();
    }
    // Has to follow the flush, which still draws with the previous state.
    batch = state;
    ProfileScope inner("a3d::Animation::render.copy_triangles");
    RenderVertex* out = table + triangles * 3;
    for (std::size_t i = 0; i < chunk_triangles * 3; ++i) {
      RenderVertex v = chunk.vertices[i];
      float p[4];
      // Only x and y move; z and the reciprocal of w keep their projected values, so the player's
      // transform doesn't alter depth.
      apply(transform, v.x, v.y, 0.0f, 1.0f, p);
      v.x = p[0], v.y = p[1];
      out[i] = v;
      // The context's own offset counts for the bounds test but isn't written into the vertex.
      const float sx = v.x + g.mTransX, sy = v.y + g.mTransY;
      box[0] = std::min(box[0], sx), box[1] = std::min(box[1], sy);
      box[2] = std::max(box[2], sx), box[3] = std::max(box[3], sy);
    }
    triangles += chunk_triangles;
  }
  // The last batch has no following chunk to flush it.
  if (triangles > 0) flush();

  saved.restore_flags();
  saved_fog.restore();
  g.SetTintImages(saved.tint);
  g.SetDrawMode(saved.draw_mode);
  g.mSecondTexture = nullptr;
}

// Yields the sort key from a reference point moved into view space. Both chunk.world and
// ut_chunk_view must be set beforehand, as get_render_chunks_ut does.
float Animation::depth_key(const RenderChunkUT& chunk, const Object& object, const math::Vector3<float>& reference,
                           float time) {
  math::Vector3<float> p = reference;
  // A linked object is sorted by the origin of the named transformation instead of its own point,
  // so objects with the same link and bias share a key. An unknown link falls back to the object's
  // own point.
  auto link = object.link_name.empty() ? named_transformations.end() : named_transformations.find(object.link_name);
  if (link != named_transformations.end()) {
    g::TransformationController& named = link->second;
    const Matrix n = math::product(named.base_matrix(), named.matrix_at(named.local_time(time)));
    math::transform_point(p, math::Vector3<float>(0, 0, 0), n);
  } else {
    math::transform_point(p, reference, chunk.world);
  }
  math::Vector3<float> viewed;
  math::transform_point(viewed, p, ut_chunk_view);
  // The bias shifts the order without moving the geometry: a bias of 5 at z 120 gives 125 and is
  // drawn before a plain 120.
  return float(object.depth_bias) + viewed.z;
}

void Animation::get_render_chunks_ut(float time, const Matrix& view) {
  ProfileScope scope("a3d::Animation::get_render_chunks_ut");
  // The view is part of the test because the depth keys depend on it, though the vertices don't.
  if (time == ut_chunk_time && std::equal(&view.m[0][0], &view.m[0][0] + 16, &ut_chunk_view.m[0][0])) return;
  // Stored before the loop, since depth_key reads it.
  ut_chunk_view = view;
  set_time(time);
  ut_chunk_time = time;
  render_chunks_ut.reserve(objects.size());
  std::size_t count = 0;
  for (const auto& entry : objects) {
    if (!entry || !drawable(*entry)) continue;
    Object& object = *entry;
    if (render_chunks_ut.size() < count + 1) render_chunks_ut.resize(count + 1);
    if (!render_chunks_ut[count]) render_chunks_ut[count].reset(new RenderChunkUT);
    RenderChunkUT& chunk = *render_chunks_ut[count];
    ++count;
    chunk.vertices.clear();
    chunk.material = &object.material;
    chunk.alpha = object.material.alpha * object.visibility;
    chunk.object = &object;
    chunk.world = object.transformation.matrix();
    // Points at the live texture matrices of the object, whereas the world matrix is copied.
    chunk.texture_matrix0 = &object.material.diffuse_map.texture_matrix;
    chunk.texture_matrix1 = &object.material.second_map.texture_matrix;
    chunk.depth_key = 0.0f;
    // Vertices stay in object space and both texture stages get the same coordinates; the context
    // receives the matrices separately.
    auto add = [&chunk](const Vertex& v) {
      chunk.vertices.push_back(RenderVertex{v.x, v.y, v.z, 1.0f, v.u, v.v, v.u, v.v, v.color});
    };
    switch (object.kind) {
      case 2:
        // The world matrix must be complete before depth_key uses it.
        chunk.world = math::product(math::product(sprite_rotation(), object.transformation.base_matrix()), chunk.world);
        chunk.depth_key = depth_key(chunk, object, math::Vector3<float>(0, 0, 0), time);
        sprite_quad(object.material.diffuse_map, chunk.vertices);
        break;
      case 0:
        if (!object.mesh.indices.empty()) {
          chunk.depth_key = depth_key(chunk, object, object.mesh.centre, time);
          ProfileScope inner("a3d::Animation::render.create_static_mesh_chunks");
          for (std::uint16_t index : object.mesh.indices)
            if (index < object.mesh.vertices.size()) add(object.mesh.vertices[index]);
        }
        break;
      case 1:
        if (!object.morph.indices.empty()) {
          ProfileScope inner("a3d::Animation::render.create_morph_mesh_chunks");
          MorphBlend blend;
          if (morph_blend(object.morph, blend)) {
            // The centre blends with the same t as the vertices, so the sort point follows the
            // shape. If one centre is missing the first is used, or a default vector when that is
            // missing too.
            math::Vector3<float> centre = blend.first_centre ? *blend.first_centre : math::Vector3<float>();
            if (blend.second && blend.first_centre && blend.second_centre)
              centre = math::lerp(*blend.first_centre, *blend.second_centre, blend.t);
            chunk.depth_key = depth_key(chunk, object, centre, time);
            for (std::uint16_t index : object.morph.indices)
              if (index < blend.first->size()) add(blended_vertex(blend, index));
          }
        }
        break;
      default:
        break;
    }
  }
  render_chunks_ut.resize(count);
}

void Animation::render_ut(Pax::Graphics& g, const Matrix& transform, float time, int r, int gr, int b, int a,
                          int draw_mode_override, int draw_mode_filter) {
  ProfileScope scope("a3d::Animation::render_ut");
  // This view serves the sorting; without a camera it is a default matrix, and render_chunks_3d
  // builds its own view for drawing.
  const Matrix view = current_camera ? current_camera->view : Matrix();
  get_render_chunks_ut(time, view);
  // Sorts the cached list in place, so a repeated call with the same time and view finds it
  // already in order.
  std::stable_sort(render_chunks_ut.begin(), render_chunks_ut.end(),
                   [](const boost::shared_ptr<RenderChunkUT>& x, const boost::shared_ptr<RenderChunkUT>& y) {
                     if (!x || !y) return bool(x) && !y;
                     return x->depth_key > y->depth_key;
                   });
  render_chunks_3d(render_chunks_ut, g, transform, r, gr, b, a, draw_mode_override, draw_mode_filter);
}

// Sets view and projection once, then draws each chunk separately with its own world and texture
// matrices.
void Animation::render_chunks_3d(std::vector<boost::shared_ptr<RenderChunkUT>>& chunks, Pax::Graphics& g,
                                 const Matrix& transform, int r, int gr, int b, int a, int draw_mode_override,
                                 int draw_mode_filter) {
  SavedState saved(g);
  g.SetTintImages(true);
  Matrix view, projection;
  if (current_camera) {
    // Here the transform acts in world space ahead of the camera, unlike in render_t, where it
    // moves points on the screen.
    view = math::product(transform, current_camera->view);
    projection = current_camera->projection;
  } else {
    const float* vp = g.GetViewportRect();
    const float w = vp[2] - vp[0], h = vp[3] - vp[1];
    const Matrix flip = math::scaling(1, -1, 1);
    // The chain below ends with y negated, so the viewport's centre lies at (w / 2, -h / 2), where
    // the camera looks.
    const Matrix look = math::look_at(math::Vector3<float>(w / 2, -h / 2, -10000),
                                      math::Vector3<float>(w / 2, -h / 2, 0), math::Vector3<float>(0, 1, 0));
    // Reproduces pixel placement without a camera: point (10, 20) flips to (10, -20), shifts to
    // (9.5, -20.5), moves with a transform of (100, 100) to (109.5, 79.5) and flips to (109.5,
    // -79.5) for the camera.
    view = math::product(math::product(math::product(math::product(flip, draw_cpp::translation(-0.5f, -0.5f, 0)), transform), flip), look);
    projection = math::orthographic(0, 1000000, w, h);
  }
  g.SetProjectionMatrix(&projection.m[0][0]);
  g.SetViewMatrix(&view.m[0][0]);
  SavedFog saved_fog(g);
  set_fog(g, fog);
  for (const auto& entry : chunks) {
    if (!entry) continue;
    RenderChunkUT& chunk = *entry;
    ChunkState state;
    if (!chunk_state(chunk.material, chunk.alpha, r, gr, b, a, draw_mode_override, draw_mode_filter, state)) continue;
    ProfileScope inner("a3d::Animation::render.DrawTrianglesTex");
    apply_state(g, state);
    g.SetWorldMatrix(&chunk.world.m[0][0]);
    if (chunk.texture_matrix0) g.SetTextureMatrix0(&chunk.texture_matrix0->m[0][0]);
    if (chunk.texture_matrix1) g.SetTextureMatrix1(&chunk.texture_matrix1->m[0][0]);
    g.DrawMeshTriangles(state.image, chunk.vertices.data(), static_cast<int>(chunk.vertices.size() / 3));
    // The context is put back after each chunk, while tinting and fog stay set until the loop
    // ends.
    g.SetDrawMode(saved.draw_mode);
    g.mSecondTexture = nullptr;
    saved.restore_flags();
  }
  saved_fog.restore();
  g.SetTintImages(saved.tint);
}

// Gives an attach point in screen space, as AnimationRender::get_transformation needs for hanging
// one player on another. An unknown name yields a default matrix, so the child then follows just
// the parent's scale and position.
Matrix Animation::named_transformation(const std::string& name, float time) {
  auto found = named_transformations.find(name);
  if (found == named_transformations.end()) return Matrix();
  g::TransformationController& named = found->second;
  const Matrix n = math::product(named.base_matrix(), named.matrix_at(named.local_time(time)));
  return math::product(n, screen_chain());
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva
