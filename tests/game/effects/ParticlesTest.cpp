// Particle systems and their manager: emission per fixed step, stopping and
// deletion counted in float sums of 0.01, direction relative to the
// emitter's motion, the limits, no allocation in a step, drawing state, and
// damaged ".psi" records.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "corva/fw/gui/ParticleSystemInfo.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/effects/ParticleRecord.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/TempFolder.h"

using corva::fw::ParticleManager;
using corva::fw::ParticleSystem;
using corva::fw::ParticleSystemInfo;
using particle_test::Record;

namespace {

const float step = 0.01f;
constexpr float big = 3.0e38f;

// Steps of 0.01 (summed in float, as the system sums them) until the sum
// reaches the limit.
int steps_to_reach(float limit) {
  float sum = 0.0f;
  int n = 0;
  while (sum < limit) {
    sum += step;
    ++n;
  }
  return n;
}

// Particles emitted in the last step: their age is still 0.
int newborn(const ParticleSystem& s) {
  int n = 0;
  for (int i = 0; i < s.particle_count(); ++i) n += s.particle(i).age == 0.0f;
  return n;
}

struct Particles : ::testing::Test {
  void SetUp() override {
    corva::srand(11);
    Pax::SeedRandom(11);
  }
};

TEST_F(Particles, Emission150AlternatesOneAndTwoPerStep) {
  Record r;
  r.emission = 150;
  r.life_min = r.life_max = 10;
  ParticleManager manager;
  ParticleSystem* s = manager.spawn(nullptr, r.info(), 0, 0);
  ASSERT_NE(nullptr, s);
  const int per_step[] = {1, 2, 1, 2, 1, 2};
  int total = 0;
  for (int n : per_step) {
    manager.update(step);
    total += n;
    EXPECT_EQ(n, newborn(*s));
    EXPECT_EQ(total, s->particle_count());
  }
}

TEST_F(Particles, TwoHalfStepsMakeOneStep) {
  Record r;
  r.emission = 100;
  r.lifetime = 5;
  ParticleManager manager;
  ParticleSystem* s = manager.spawn(nullptr, r.info(), 0, 0);
  manager.update(0.005f);
  EXPECT_EQ(0.0f, s->age());
  EXPECT_EQ(0, s->particle_count());
  manager.update(0.005f);
  EXPECT_EQ(step, s->age());
  EXPECT_EQ(1, s->particle_count());
}

// Direction 0 and no spread: straight up on a still emitter; with the
// relative byte, straight against the emitter's motion.
TEST_F(Particles, RelativeDirectionGoesAgainstTheMotion) {
  struct Case {
    uint8_t relative;
    float vx, vy;
  };
  const Case cases[] = {{1, -1.0f, 0.0f}, {0, 0.0f, -1.0f}};
  for (const Case& c : cases) {
    Record r;
    r.emission = 100;
    r.relative = c.relative;
    r.speed_min = r.speed_max = 100;  // 1 px per step
    ParticleManager manager;
    ParticleSystem* s = manager.spawn(nullptr, r.info(), 100, 100);
    for (int k = 1; k <= 5; ++k) {
      s->move_to(100.0f + 10.0f * float(k), 100.0f);  // to the right
      manager.update(step);
      ASSERT_EQ(k, s->particle_count());
      for (int i = 0; i < s->particle_count(); ++i) {
        const corva::fw::Particle& p = s->particle(i);
        EXPECT_NEAR(c.vx, p.velocity.x, 1e-5) << int(c.relative) << " step " << k;
        EXPECT_NEAR(c.vy, p.velocity.y, 1e-5) << int(c.relative) << " step " << k;
      }
    }
  }
}

// Lifetime 0.5 emits until the step in which its age reaches 0.5 (the age is
// advanced first); particles living 0.05 s go one by one; the system goes in
// the step in which it is stopped and has none left.
TEST_F(Particles, LifetimeStopsEmissionThenTheEmptySystemGoes) {
  Record r;
  r.emission = 100;
  r.lifetime = 0.5f;
  r.life_min = r.life_max = 0.05f;
  const int stop_step = steps_to_reach(0.5f);
  const int particle_steps = steps_to_reach(0.05f);
  const int last_step = stop_step - 1 + particle_steps;  // the last particle dies
  ParticleManager manager;
  ParticleSystem* s = manager.spawn(nullptr, r.info(), 0, 0);
  for (int k = 1; k < last_step; ++k) {
    manager.update(step);
    ASSERT_TRUE(manager.has_systems()) << "step " << k;
    EXPECT_EQ(k < stop_step ? 1 : 0, newborn(*s)) << "step " << k;
    EXPECT_EQ(k < stop_step, s->is_running()) << "step " << k;
    EXPECT_EQ(k < stop_step ? std::min(k, particle_steps) : last_step - k, s->particle_count())
        << "step " << k;
  }
  manager.update(step);
  EXPECT_FALSE(manager.has_systems());
  EXPECT_EQ(0, manager.system_count());
}

TEST_F(Particles, EndlessSystemNeverStops) {
  Record r;
  r.emission = 10;
  r.lifetime = -1;
  r.life_min = r.life_max = 0.1f;
  ParticleManager manager;
  ParticleSystem* s = manager.spawn(nullptr, r.info(), 0, 0);
  for (int k = 0; k < 300; ++k) manager.update(1.0f);  // 30000 steps
  EXPECT_TRUE(manager.has_systems());
  EXPECT_TRUE(s->is_running());
  EXPECT_EQ(-1.0f, s->age());
}

// A second's worth of steps at most per update, whatever the time given.
TEST_F(Particles, LongUpdatesAreCut) {
  Record r;
  r.emission = 100;
  r.lifetime = 5;
  r.life_min = r.life_max = 100;
  for (float dt : {1.0f, 50.0f, std::numeric_limits<float>::infinity()}) {
    ParticleManager manager;
    ParticleSystem* s = manager.spawn(nullptr, r.info(), 0, 0);
    manager.update(dt);
    EXPECT_GE(s->particle_count(), 99) << dt;
    EXPECT_LE(s->particle_count(), 100) << dt;
  }
}

TEST_F(Particles, ManagerHoldsAHundredSystems) {
  Record r;
  r.emission = 10;
  ParticleManager manager;
  std::vector<ParticleSystem*> made;
  for (int i = 0; i < 100; ++i) made.push_back(manager.spawn(nullptr, r.info(), float(i), 0));
  for (ParticleSystem* s : made) ASSERT_NE(nullptr, s);
  EXPECT_EQ(nullptr, manager.spawn(nullptr, r.info(), 0, 0));
  EXPECT_EQ(100, manager.system_count());

  EXPECT_TRUE(manager.contains(made[3]));
  manager.kill(made[3]);
  EXPECT_FALSE(manager.contains(made[3]));
  EXPECT_EQ(99, manager.system_count());
  EXPECT_NE(nullptr, manager.spawn(nullptr, r.info(), 0, 0));
  manager.kill_all();
  EXPECT_FALSE(manager.has_systems());
}

TEST_F(Particles, SystemHoldsFiveHundredParticles) {
  Record r;
  r.emission = 30000;  // 300 per step
  r.life_min = r.life_max = 100;
  ParticleManager manager;
  ParticleSystem* s = manager.spawn(nullptr, r.info(), 0, 0);
  manager.update(step);
  EXPECT_EQ(300, s->particle_count());
  manager.update(step);
  EXPECT_EQ(500, s->particle_count());  // the rest of the batch is lost
  manager.update(step);
  EXPECT_EQ(500, s->particle_count());
}

// With an update rate the system steps at most once per update, by its own
// period.
TEST_F(Particles, UpdateRateStepsByThePeriod) {
  Record r;
  r.emission = 100;
  r.life_min = r.life_max = 100;
  ParticleSystem s(r.info(), 50.0f);  // every 0.02 s
  s.fire_at(0, 0);
  s.update(0.01f);
  EXPECT_EQ(0, s.particle_count());
  s.update(0.01f);
  EXPECT_EQ(2, s.particle_count());  // one step of 0.02 s at 100 per second
  s.update(1.0f);
  EXPECT_EQ(4, s.particle_count());
}

// Emission, motion and death over many steps, with systems dropped in
// between: nothing is allocated.
TEST_F(Particles, StepsAllocateNothing) {
  Record r;
  r.emission = 5000;
  r.lifetime = 0.3f;
  r.life_min = 0.05f;
  r.life_max = 0.2f;
  r.speed_min = 10;
  r.speed_max = 200;
  r.spread = 6.28f;
  r.gravity_min = r.gravity_max = 100;
  r.radial_min = -50;
  r.radial_max = 50;
  r.tangential_min = r.tangential_max = 30;
  ParticleManager manager;
  for (int i = 0; i < 100; ++i) {
    Record each = r;
    each.lifetime = 0.05f + 0.01f * float(i % 20);
    manager.spawn(nullptr, each.info(), float(i), float(i));
  }
  manager.update(step);
  corva_test::largest_allocation = 0;
  corva_test::allocation_tracking = true;
  for (int k = 0; k < 20; ++k) manager.update(step);
  manager.update(0.35f);
  corva_test::allocation_tracking = false;
  EXPECT_EQ(0u, corva_test::largest_allocation.load());
  EXPECT_FALSE(manager.has_systems());
}

// An 800 x 600 image that records what particles draw: each image drawn
// through a matrix, with its colour, draw mode and place.
struct MatrixBlit {
  Pax::Image* source;
  float x, y;
  Pax::Matrix3 matrix;
  Pax::Color colour;
  int mode;
};

class MatrixRecorder : public Pax::MemoryImage {
 public:
  MatrixRecorder() { Create(800, 600); }
  void BltThroughMatrix(Pax::Image* source, float x, float y, const Pax::Matrix3& matrix,
                        const Pax::Rect& clip, const Pax::Color& color, int mode,
                        const Pax::Rect& src, bool smooth) override {
    blits.push_back(MatrixBlit{source, x, y, matrix, color, mode});
    Pax::MemoryImage::BltThroughMatrix(source, x, y, matrix, clip, color, mode, src, smooth);
  }
  std::vector<MatrixBlit> blits;
};

// Each particle in its packed colour (components times 255, truncated; held
// to 0..255), turned by spin times age and scaled by its size, at its place
// plus the offsets; tinting on while drawing, everything restored after but
// tinting, which is left off.
TEST_F(Particles, RenderPacksColoursAndRestoresTheContext) {
  struct Case {
    const char* name;
    float colour[4];
    uint32_t packed;
  };
  const Case cases[] = {
      {"in range", {1.0f, 0.5f, 0.25f, 0.75f}, 0xBFFF7F3Fu},
      {"out of range", {2.0f, -1.0f, 0.999f, 1.5f}, 0xFFFF00FEu},
  };
  boost::shared_ptr<Pax::MemoryImage> image =
      board_test::make_picture(8, 8, 0xFFFFFFFFu, board_test::flat_pixel);
  for (const Case& c : cases) {
    Record r;
    r.emission = 300;
    r.size_start = r.size_end = 1.5f;
    r.spin_start = r.spin_end = 2.0f;
    for (int i = 0; i < 4; ++i) r.color_start[i] = r.color_end[i] = c.colour[i];
    ParticleManager manager;
    manager.transpose(5, 7);
    ParticleSystem* s = manager.spawn(image, r.info(), 300, 200);
    manager.update(step);
    manager.update(step);
    ASSERT_EQ(6, s->particle_count());

    MatrixRecorder dest;
    Pax::Graphics g(&dest);
    g.Translate(10, 20);
    const Pax::Color before(1, 2, 3, 4);
    g.SetColor(before);
    manager.draw(&g);
    ASSERT_EQ(6u, dest.blits.size()) << c.name;
    for (int i = 0; i < 6; ++i) {
      const MatrixBlit& b = dest.blits[size_t(i)];
      const corva::fw::Particle& p = s->particle(i);
      EXPECT_EQ(image.get(), b.source);
      EXPECT_EQ(c.packed, b.colour.ToInt()) << c.name << " " << i;
      EXPECT_EQ(1, b.mode) << "additive while drawing";
      EXPECT_FLOAT_EQ(p.position.x + 5 + 10, b.x);
      EXPECT_FLOAT_EQ(p.position.y + 7 + 20, b.y);
      const float angle = 2.0f * p.age;
      EXPECT_NEAR(1.5 * std::cos(angle), b.matrix.m00, 1e-5) << i;
      EXPECT_NEAR(1.5 * std::sin(angle), std::fabs(b.matrix.m10), 1e-5) << i;
    }
    EXPECT_EQ(before, g.GetColor());
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_EQ(0, g.GetDrawMode());
  }
}

// An additive system turns mode 0 into 1, a plain one 1 into 0; other modes
// stay; the context's mode comes back after.
TEST_F(Particles, RenderSwitchesTheDrawModeAndRestoresIt) {
  struct Case {
    bool additive;
    int mode, drawn;
  };
  const Case cases[] = {{true, 0, 1}, {true, 1, 1}, {true, 2, 2},
                        {false, 1, 0}, {false, 0, 0}, {false, 3, 3}};
  boost::shared_ptr<Pax::MemoryImage> image =
      board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
  for (const Case& c : cases) {
    Record r;
    r.emission = 100;
    ParticleSystemInfo info = r.info();
    info.image = image;
    ParticleSystem s(info, 0);
    s.set_additive(c.additive);
    s.fire_at(50, 50);
    s.update(step);
    MatrixRecorder dest;
    Pax::Graphics g(&dest);
    g.SetDrawMode(c.mode);
    g.SetTintImages(true);
    s.render(&g);
    ASSERT_EQ(1u, dest.blits.size());
    EXPECT_EQ(c.drawn, dest.blits[0].mode) << c.additive << " " << c.mode;
    EXPECT_EQ(0xFFFFFFFFu, dest.blits[0].colour.ToInt());
    EXPECT_EQ(c.mode, g.GetDrawMode());
    EXPECT_FALSE(g.GetTintImages());
  }
}

TEST(ParticleHelpers, InverseSquareRootAndVectors) {
  for (float x : {0.25f, 1.0f, 2.0f, 100.0f, 12345.0f})
    EXPECT_NEAR(1.0 / std::sqrt(double(x)), corva::fw::inv_sqrt(x), 2e-3 / std::sqrt(double(x))) << x;
  corva::fw::ParticleVector v(3, 4);
  v.normalise();
  EXPECT_NEAR(0.6, v.x, 2e-3);
  EXPECT_NEAR(0.8, v.y, 2e-3);
  corva::fw::ParticleVector zero;
  zero.normalise();
  EXPECT_EQ(0.0f, zero.x);
  EXPECT_NEAR(M_PI / 2, corva::fw::ParticleVector(0, 2).angle(), 1e-6);
  EXPECT_NEAR(M_PI / 2, corva::fw::ParticleVector(1, 0).angle(corva::fw::ParticleVector(0, 5)), 2e-3);

  corva::fw::FloatRect rect;
  rect.encapsulate(5, 6);
  EXPECT_FALSE(rect.clean);
  rect.encapsulate(-1, 10);
  EXPECT_EQ(-1.0f, rect.x1);
  EXPECT_EQ(5.0f, rect.x2);
  EXPECT_TRUE(rect.contains(0, 7));
  EXPECT_FALSE(rect.contains(0, 11));

  corva::srand(5);
  for (int i = 0; i < 200; ++i) {
    const float f = corva::fw::random_float(2, 4);
    EXPECT_GE(f, 2.0f);
    EXPECT_LT(f, 4.0f);
    const int n = corva::fw::random_int(-3, 3);
    EXPECT_GE(n, -3);
    EXPECT_LE(n, 3);
  }
  EXPECT_EQ(7, corva::fw::random_int(7, 2));
  corva::fw::random_int(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// The random fraction is the framework generator's draw modulo 0x7fff over
// 32767: with the project's generator seeded 1, the first draw is 41.
TEST(ParticleHelpers, RandomFloatUsesTheFrameworkGenerator) {
  corva::srand(1);
  EXPECT_FLOAT_EQ(10.0f + 10.0f * (41.0f / 32767.0f), corva::fw::random_float(10, 20));
}

// Damaged records: cut at every length, fields that are not finite, and huge
// values. None may give more than 500 particles a system, hang, or do
// anything undefined (the sanitizers watch the float conversions); cut and
// non-finite records read as the empty record and emit nothing.
TEST(ParticleDamage, CutAndNonFiniteRecordsAreEmpty) {
  TempFolder temp;
  Record r;
  r.emission = 1000;
  const std::string whole = r.bytes();
  ASSERT_EQ(128u, whole.size());
  const std::string path = temp.path() + "/cut.psi";
  for (size_t cut = 0; cut < 128; ++cut) {
    write_file(path, whole.substr(0, cut));
    const ParticleSystemInfo info = corva::fw::read_particle_system_info(path);
    EXPECT_EQ(0, info.emission) << cut;
    EXPECT_EQ(0.0f, info.life_max) << cut;
    EXPECT_EQ(0.0f, info.color_start[3]) << cut;
  }
  write_file(path, whole);
  EXPECT_EQ(1000, corva::fw::read_particle_system_info(path).emission);

  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (int offset = 8; offset < 128; offset += 4) {
    if (offset == 28) continue;  // the relative byte and padding
    for (float f : bad) {
      std::string bytes = whole;
      particle_test::put_f32(bytes, offset, f);
      write_file(path, bytes);
      const ParticleSystemInfo info = corva::fw::read_particle_system_info(path);
      EXPECT_EQ(0, info.emission) << offset << " " << f;
      EXPECT_EQ(0.0f, info.life_max) << offset;
      EXPECT_EQ(0.0f, info.speed_max) << offset;
      ParticleManager manager;
      manager.spawn(nullptr, info, 0, 0);
      manager.update(step);
      EXPECT_FALSE(manager.has_systems()) << offset;
    }
  }
}

TEST(ParticleDamage, HugeFieldsStayBounded) {
  Pax::RegisterSoftwareTriangles();
  struct Case {
    const char* name;
    void (*edit)(Record&);
  };
  const Case cases[] = {
      {"emission max", [](Record& r) { r.emission = 0x7FFFFFFF; }},
      {"emission min", [](Record& r) { r.emission = int32_t(0x80000000u); }},
      {"huge life", [](Record& r) { r.life_min = r.life_max = big; }},
      {"life across the range", [](Record& r) { r.life_min = -big; r.life_max = big; }},
      {"zero life", [](Record& r) { r.life_min = r.life_max = 0; }},
      {"negative life", [](Record& r) { r.life_min = r.life_max = -1; }},
      {"huge lifetime", [](Record& r) { r.lifetime = big; }},
      {"negative lifetime", [](Record& r) { r.lifetime = -big; }},
      {"huge speeds", [](Record& r) { r.speed_min = -big; r.speed_max = big; }},
      {"huge accelerations",
       [](Record& r) {
         r.gravity_min = r.radial_min = r.tangential_min = -big;
         r.gravity_max = r.radial_max = r.tangential_max = big;
       }},
      {"huge direction and spread", [](Record& r) { r.direction = big; r.spread = big; }},
      {"huge sizes", [](Record& r) { r.size_start = -big; r.size_end = big; r.size_variation = big; }},
      {"huge spin", [](Record& r) { r.spin_start = big; r.spin_end = -big; r.spin_variation = big; }},
      {"huge colours",
       [](Record& r) {
         for (int i = 0; i < 4; ++i) {
           r.color_start[i] = -big;
           r.color_end[i] = big;
         }
         r.color_variation = r.alpha_variation = big;
       }},
      {"everything",
       [](Record& r) {
         r.emission = 0x7FFFFFFF;
         r.lifetime = big;
         r.life_min = 0;
         r.life_max = big;
         r.relative = 1;
         r.speed_min = r.gravity_min = r.radial_min = r.tangential_min = -big;
         r.speed_max = r.gravity_max = r.radial_max = r.tangential_max = big;
         r.size_start = r.spin_start = r.color_start[0] = big;
         r.size_end = r.spin_end = r.color_end[3] = -big;
       }},
  };
  boost::shared_ptr<Pax::MemoryImage> image =
      board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
  Pax::MemoryImage dest;
  dest.Create(64, 64);
  for (const Case& c : cases) {
    corva::srand(2);
    Record r;
    r.emission = 1000;
    r.speed_min = 10;
    r.speed_max = 300;
    r.spread = 6.28f;
    c.edit(r);
    ParticleManager manager;
    ParticleSystem* s = manager.spawn(image, r.info(), 32, 32);
    ASSERT_NE(nullptr, s) << c.name;
    for (int k = 0; k < 5 && manager.has_systems(); ++k) {
      s->move_to(32.0f + float(k), 32.0f);
      manager.update(k == 0 ? step : 1.0f);
      if (manager.has_systems()) {
        EXPECT_LE(s->particle_count(), 500) << c.name;
      }
      Pax::Graphics g(&dest);
      manager.draw(&g);
    }
  }
}

}  // namespace
