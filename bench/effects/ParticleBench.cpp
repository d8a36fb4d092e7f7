// Particles: one 0.01 s step of 100 full systems (500 particles each) against
// a plain loop doing the same arithmetic with 1 / std::sqrt; and drawing one
// full system into an 800 x 600 picture (tinted, turned, scaled, bilinear)
// against pixman compositing the same sprites through a transform with a
// solid mask.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/support/SparkPicture.h"
#include "corva/Rand.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

using corva::fw::Particle;
using corva::fw::ParticleManager;
using corva::fw::ParticleSystem;
using corva::fw::ParticleSystemInfo;

namespace {

const float step = 0.01f;

// Endless, particles that never die, pulled towards the emitter and turning
// round it: every particle does the whole step's arithmetic.
ParticleSystemInfo full_info() {
  ParticleSystemInfo info;
  info.emission = 50000;  // 500 in the first step
  info.lifetime = -1;
  info.life_min = info.life_max = 1.0e6f;
  info.spread = 6.2831853f;
  info.speed_min = 0.5f;
  info.speed_max = 1.5f;
  info.gravity_min = info.gravity_max = 0.1f;
  info.radial_min = info.radial_max = -2.0f;
  info.tangential_min = info.tangential_max = 1.0f;
  info.size_start = 1.0f;
  info.size_end = 0.5f;
  info.spin_start = 0.0f;
  info.spin_end = 3.0f;
  for (int i = 0; i < 4; ++i) {
    info.color_start[i] = 1.0f;
    info.color_end[i] = 0.5f;
  }
  return info;
}

void BM_ParticleStep(benchmark::State& state) {
  corva::srand(1);
  ParticleManager manager;
  for (int i = 0; i < ParticleManager::max_systems; ++i)
    manager.spawn(nullptr, full_info(), float(8 * i), 300.0f);
  manager.update(step);
  for (auto _ : state) {
    manager.update(step);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ParticleManager::max_systems * ParticleSystem::max_particles);
}
BENCHMARK(BM_ParticleStep);

// The same particles, stepped by a plain loop: no emission, no death test,
// the exact square root.
void BM_PlainParticleLoop(benchmark::State& state) {
  corva::srand(1);
  ParticleManager manager;
  for (int i = 0; i < ParticleManager::max_systems; ++i)
    manager.spawn(nullptr, full_info(), float(8 * i), 300.0f);
  manager.update(step);
  std::vector<Particle> particles;
  std::vector<float> centre_x;
  for (int i = 0; i < manager.system_count(); ++i) {
    const ParticleSystem& s = *manager.system(i);
    for (int k = 0; k < s.particle_count(); ++k) {
      particles.push_back(s.particle(k));
      centre_x.push_back(s.x());
    }
  }
  const float centre_y = 300.0f;
  for (auto _ : state) {
    const size_t count = particles.size();
    for (size_t i = 0; i < count; ++i) {
      Particle& p = particles[i];
      p.age += step;
      float nx = p.position.x - centre_x[i], ny = p.position.y - centre_y;
      const float k = 1.0f / std::sqrt(nx * nx + ny * ny);
      nx *= k;
      ny *= k;
      p.velocity.x += (nx * p.radial_acceleration - ny * p.tangential_acceleration) * step;
      p.velocity.y += (ny * p.radial_acceleration + nx * p.tangential_acceleration) * step;
      p.velocity.y += p.gravity * step;
      p.position.x += p.velocity.x;
      p.position.y += p.velocity.y;
      p.spin += p.spin_change * step;
      p.size += p.size_change * step;
      for (int c = 0; c < 4; ++c) p.color[c] += p.color_change[c] * step;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(particles.size()));
}
BENCHMARK(BM_PlainParticleLoop);

// A 16 x 16 soft dot.
boost::shared_ptr<Pax::MemoryImage> sprite() { return bench_support::spark_picture(); }

// One full system spread over the picture, stepped so that every particle
// has turned and changed size and colour; then frozen. It is drawn as a
// plain (not additive) system: a memory image's triangle fill draws the
// normal mode only.
struct Burst {
  Burst() {
    corva::srand(1);
    Pax::RegisterSoftwareTriangles();
    ParticleSystemInfo info = full_info();
    info.speed_min = 1.0f;
    info.speed_max = 3.0f;
    info.radial_min = info.radial_max = 0.0f;
    info.tangential_min = info.tangential_max = 0.0f;
    info.gravity_min = info.gravity_max = 0.0f;
    info.color_end[0] = 0.2f;  // tinted
    image = sprite();
    system = manager.spawn(image, info, 400.0f, 300.0f);
    system->set_additive(false);
    for (int k = 0; k < 100; ++k) manager.update(step);
    picture.Create(800, 600);
  }
  ParticleManager manager;
  ParticleSystem* system = nullptr;
  boost::shared_ptr<Pax::MemoryImage> image;
  Pax::MemoryImage picture;
};

void BM_ParticleRender(benchmark::State& state) {
  Burst burst;
  for (auto _ : state) {
    Pax::Graphics g(&burst.picture);
    burst.manager.draw(&g);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * burst.system->particle_count());
}
BENCHMARK(BM_ParticleRender);

// Each particle composited with OVER through the inverse of its transform
// (turn by spin times age, scale by size, centred on its place), its colour
// as a solid component-alpha mask, over the bounding box of the sprite.
void BM_PixmanParticleComposite(benchmark::State& state) {
  Burst burst;
  const int W = 800, H = 600;
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, burst.picture.GetBits(), W * 4);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 16, 16, burst.image->GetBits(), 16 * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  struct Sprite {
    pixman_transform_t transform;
    pixman_image_t* mask;
    int x, y, w, h;
  };
  std::vector<Sprite> sprites;
  const ParticleSystem& s = *burst.system;
  for (int i = 0; i < s.particle_count(); ++i) {
    const Particle& p = s.particle(i);
    pixman_f_transform_t forward, inverse;
    pixman_f_transform_init_translate(&forward, -8.0, -8.0);
    pixman_f_transform_scale(&forward, nullptr, p.size, p.size);
    pixman_f_transform_rotate(&forward, nullptr, std::cos(p.spin * p.age), std::sin(p.spin * p.age));
    pixman_f_transform_translate(&forward, nullptr, p.position.x, p.position.y);
    pixman_f_transform_invert(&inverse, &forward);
    Sprite sp;
    pixman_transform_from_pixman_f_transform(&sp.transform, &inverse);
    auto channel = [](float c) { return uint16_t(std::min(1.0f, std::max(0.0f, c)) * 65535.0f); };
    const pixman_color_t colour = {channel(p.color[0]), channel(p.color[1]), channel(p.color[2]),
                                   channel(p.color[3])};
    sp.mask = pixman_image_create_solid_fill(&colour);
    pixman_image_set_component_alpha(sp.mask, 1);
    const float r = 8.0f * 1.4143f * p.size;
    sp.x = int(std::floor(p.position.x - r));
    sp.y = int(std::floor(p.position.y - r));
    sp.w = sp.h = int(std::ceil(2 * r)) + 1;
    sprites.push_back(sp);
  }
  for (auto _ : state) {
    for (Sprite& sp : sprites) {
      pixman_image_set_transform(src, &sp.transform);
      pixman_image_composite32(PIXMAN_OP_OVER, src, sp.mask, dst, sp.x, sp.y, 0, 0, sp.x, sp.y, sp.w, sp.h);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(sprites.size()));
  for (Sprite& sp : sprites) pixman_image_unref(sp.mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanParticleComposite);

}  // namespace

BENCHMARK_MAIN();
