// Animation drawing costs: building the chunks (the vertex transform) and
// drawing a 5,000-triangle scene at 800x600 on the transformed path, against
// Eigen's batched 4x4 product over the same vertices and a memcpy of one
// frame; the play time and the hit test per call.

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstring>
#include <vector>

#include "animation/a3d/Animation.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

using namespace corva::fw::a3d;

namespace {

constexpr int object_count = 50;
constexpr int width = 800, height = 600;

ImagePtr texture() {
  static ImagePtr image;
  if (!image) {
    auto* m = new Pax::MemoryImage();
    m->Create(64, 64);
    std::uint32_t* bits = m->GetBits();
    for (int i = 0; i < 64 * 64; ++i) bits[i] = (i / 8 + i / 512) % 2 ? 0xFFC08040 : 0xFF4080C0;
    m->OnBitsChanged();
    image.reset(m);
  }
  return image;
}

// 50 objects of 100 triangles (a 10 x 5 grid of quads each), spread over the
// frame, each moving with its own position track.
boost::shared_ptr<Animation> scene() {
  Pax::RegisterSoftwareTriangles();
  boost::shared_ptr<Animation> a(new Animation);
  for (int o = 0; o < object_count; ++o) {
    boost::shared_ptr<Object> object(new Object);
    object->kind = 0;
    const float ox = 20.0f + (o % 10) * 76, oy = -(20.0f + (o / 10) * 110);
    for (int y = 0; y <= 5; ++y)
      for (int x = 0; x <= 10; ++x) {
        Vertex v;
        v.x = ox + x * 7, v.y = oy - y * 20, v.z = float(o % 7);
        v.u = x / 10.0f, v.v = y / 5.0f;
        object->mesh.vertices.push_back(v);
      }
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 10; ++x) {
        const std::uint16_t i = std::uint16_t(y * 11 + x);
        object->mesh.indices.insert(object->mesh.indices.end(),
                                    {i, std::uint16_t(i + 1), std::uint16_t(i + 11), std::uint16_t(i + 12),
                                     std::uint16_t(i + 11), std::uint16_t(i + 1)});
      }
    corva::RefPtr<corva::g::LinearVectorTrack> move(new corva::g::LinearVectorTrack);
    move->add_key(corva::math::Vector3<float>(0, 0, 0), 0);
    move->add_key(corva::math::Vector3<float>(10, -5, 0), 1000);
    object->transformation.position_track = move;
    object->transformation.set_start(0);
    object->transformation.set_end(1000);
    object->material.diffuse_map.current_image = texture();
    object->material.color = Pax::Color(255, 255, 255, 255);
    a->objects.push_back(object);
  }
  return a;
}

void BM_GetRenderChunks(benchmark::State& state) {
  auto a = scene();
  float t = 0;
  for (auto _ : state) {
    a->get_render_chunks(t += 0.001f);
    benchmark::DoNotOptimize(a->render_chunks.data());
  }
  state.SetItemsProcessed(state.iterations() * object_count * 100);
}
BENCHMARK(BM_GetRenderChunks);

// The same vertices through Eigen: a batched (n x 4) x (4 x 4) product and
// the division by w, the floor of the vertex transform.
void BM_EigenVertexTransform(benchmark::State& state) {
  auto a = scene();
  std::vector<Vertex> flat;
  for (auto& o : a->objects)
    for (std::uint16_t i : o->mesh.indices) flat.push_back(o->mesh.vertices[i]);
  Eigen::Matrix<float, Eigen::Dynamic, 4, Eigen::RowMajor> in(flat.size(), 4), out(flat.size(), 4);
  for (std::size_t i = 0; i < flat.size(); ++i) in.row(Eigen::Index(i)) << flat[i].x, flat[i].y, flat[i].z, 1.0f;
  Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
  m(1, 1) = -1;
  float t = 0;
  for (auto _ : state) {
    m(3, 0) = (t += 0.001f);
    out.noalias() = in * m;
    out.array().colwise() /= out.col(3).array();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * object_count * 100);
}
BENCHMARK(BM_EigenVertexTransform);

void BM_RenderT(benchmark::State& state) {
  auto a = scene();
  Pax::MemoryImage frame;
  frame.Create(width, height);
  Pax::Graphics g(&frame);
  float t = 0;
  for (auto _ : state) {
    a->render_t(g, Matrix(), t += 0.001f, 255, 255, 255, 255, -1, -1);
    benchmark::DoNotOptimize(frame.GetBits());
  }
}
BENCHMARK(BM_RenderT);

// Drawing the cached chunks again at one time: what caching saves.
void BM_RenderTCached(benchmark::State& state) {
  auto a = scene();
  Pax::MemoryImage frame;
  frame.Create(width, height);
  Pax::Graphics g(&frame);
  for (auto _ : state) {
    a->render_t(g, Matrix(), 0.5f, 255, 255, 255, 255, -1, -1);
    benchmark::DoNotOptimize(frame.GetBits());
  }
}
BENCHMARK(BM_RenderTCached);

void BM_FrameMemcpyFloor(benchmark::State& state) {
  std::vector<std::uint32_t> from(width * height, 0xFF102030), to(width * height);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameMemcpyFloor);

void BM_PlayTime(benchmark::State& state) {
  auto a = scene();
  for (auto _ : state) benchmark::DoNotOptimize(a->play_time());
}
BENCHMARK(BM_PlayTime);

void BM_GetPixel(benchmark::State& state) {
  auto a = scene();
  for (auto _ : state) benchmark::DoNotOptimize(a->get_pixel(60, 60, 0.5f, 1.0f));
}
BENCHMARK(BM_GetPixel);

}  // namespace

BENCHMARK_MAIN();
