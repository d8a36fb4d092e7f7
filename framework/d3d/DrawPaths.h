#pragma once
// Pieces of the draw paths that tests reach directly: the batch renderer
// over the device's dynamic vertex buffers and the polygon clipping steps.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "c/g/d3d/Device.h"
#include "c/g/d3d/Resources.h"
#include "framework/d3d/D3DInterface.h"

namespace corva {
namespace g {
namespace d3d {

template <class V>
struct VertexFormat;
template <>
struct VertexFormat<Pax::TLVertex> {
  static constexpr uint32_t fvf = Pax::fvf_tl;
};
template <>
struct VertexFormat<Pax::MeshVertex> {
  static constexpr uint32_t fvf = Pax::fvf_mesh;
};

// Collects triangles in a dynamic vertex buffer and draws them in batches.
// Counts and capacities are 32-bit; a list longer than one lock is drawn in
// several batches.
template <class V>
class BatchRenderer {
 public:
  static constexpr uint32_t stride = sizeof(V);
  BatchRenderer() = default;
  virtual ~BatchRenderer() {
    if (active) close();
  }
  BatchRenderer(const BatchRenderer&) = delete;
  BatchRenderer& operator=(const BatchRenderer&) = delete;

  void open(Device* d, uint32_t triangles) {
    if (active) return;
    device = d;
    const uint64_t wanted = uint64_t(triangles) * 3;
    capacity = wanted < 65535 ? uint32_t(wanted) : 60000;
    if (capacity < 3) capacity = 3;
    buffer = device->dynamic_vertex_buffer(stride, capacity, 0);
    if (device->fvf != VertexFormat<V>::fvf && device->d3d_device()) device->set_fvf(VertexFormat<V>::fvf);
    buffer->bind(stride, 0);
    start_vertex = 0;
    active = true;
  }
  void lock() {
    const uint32_t p = buffer->fill_position, s = buffer->size;
    const uint64_t offset = uint64_t(p / stride) * stride + stride;
    if (offset + uint64_t(capacity) * stride < s) {
      locked_vertices = static_cast<V*>(buffer->lock(uint32_t(offset), capacity * stride, platform::softdev::lock_no_overwrite));
      byte_offset = uint32_t(offset);
      start_vertex = p / stride + 1;
    } else {
      locked_vertices = static_cast<V*>(buffer->lock(0, capacity * stride, platform::softdev::lock_discard));
      byte_offset = 0;
      start_vertex = 0;
    }
    count = 0;
    locked = true;
  }
  void draw() {
    const uint32_t primitives = type == 2 ? count / 2 : type == 4 ? count / 3 : count - 2;
    if (device->fvf != VertexFormat<V>::fvf) device->set_fvf(VertexFormat<V>::fvf);
    buffer->bind(stride, 0);
    device->draw_primitive(type, start_vertex, primitives);
  }
  // Unlocks and draws what the lock holds.
  void flush() {
    if (!locked) return;
    buffer->unlock();
    locked = false;
    if (count > 0) draw();
    count = 0;
  }
  void close() {
    flush();
    active = false;
  }
  // Room for a list of n vertices in one lock, up to the largest batch.
  void grow(size_t n) {
    if (n <= capacity || capacity >= 60000) return;
    flush();
    capacity = uint32_t(std::min<size_t>(n, 60000));
    buffer = device->dynamic_vertex_buffer(stride, capacity, 0);
    buffer->bind(stride, 0);
  }
  // Appends whole triangles; the list is drawn in as many batches as it needs.
  void append(const V* v, size_t n) {
    while (n >= 3) {
      if (!locked) lock();
      uint32_t room = (capacity - count) / 3 * 3;
      if (room == 0) {
        flush();
        continue;
      }
      const uint32_t take = uint32_t(std::min<size_t>(room, n / 3 * 3));
      std::copy(v, v + take, locked_vertices + count);
      count += take;
      v += take;
      n -= take;
    }
  }

  Device* device = nullptr;
  uint32_t capacity = 0;
  uint32_t start_vertex = 0;
  uint32_t byte_offset = 0;
  uint32_t count = 0;
  uint32_t type = primitive_triangle_list;
  bool active = false;
  std::shared_ptr<VertexBuffer> buffer;
  V* locked_vertices = nullptr;
  bool locked = false;
};

}  // namespace d3d
}  // namespace g
}  // namespace corva

namespace Pax {

// Components a clip step tests: 0 x, 1 y, 2 z, 3 U1, 4 V1.
enum ClipSide { kKeepAtLeast, kKeepBelow };

template <class V>
float ClipComponent(const V& v, int component);
template <class V>
V LerpVertex(const V& a, const V& b, float t);

// One Sutherland-Hodgman step for the edge a -> b.
template <class V>
void ClipPolygonEdge(int component, ClipSide side, float bound, const V& a, const V& b, std::vector<V>& out) {
  const float ca = ClipComponent(a, component), cb = ClipComponent(b, component);
  const bool ia = side == kKeepAtLeast ? ca >= bound : ca < bound;
  const bool ib = side == kKeepAtLeast ? cb >= bound : cb < bound;
  if (ia && ib) {
    out.push_back(b);
  } else if (ia != ib) {
    out.push_back(LerpVertex(a, b, (bound - ca) / (cb - ca)));
    if (ib) out.push_back(b);
  }
}

template <class V>
void ClipPolygon(int component, ClipSide side, float bound, const std::vector<V>& in, std::vector<V>& out) {
  out.clear();
  if (in.size() < 2) return;
  ClipPolygonEdge(component, side, bound, in.back(), in.front(), out);
  for (size_t i = 0; i + 1 < in.size(); ++i) ClipPolygonEdge(component, side, bound, in[i], in[i + 1], out);
}

// Four passes on the first texture set: 0 <= U1 < 1 and 0 <= V1 < 1.
template <class V>
void ClipToUnitSquare(std::vector<V>& poly) {
  std::vector<V> tmp;
  ClipPolygon(3, kKeepAtLeast, 0.0f, poly, tmp);
  ClipPolygon(4, kKeepAtLeast, 0.0f, tmp, poly);
  ClipPolygon(3, kKeepBelow, 1.0f, poly, tmp);
  ClipPolygon(4, kKeepBelow, 1.0f, tmp, poly);
}

}  // namespace Pax
