// The mix of many sounds at once, rendered without a device: it stays below
// full scale, while one sound alone comes out as it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/Mixer.h"

namespace {

using platform::audio::Mixer;
using platform::audio::MemorySink;
using platform::audio::PcmBuffer;

constexpr int rate = 44100;
// One update of the game at 60 frames a second, in output frames.
constexpr size_t update_frames = rate / 60;
// The loudest the mix may come out: -1 dBFS of a full scale of 32768.
const double ceiling = 32768 * std::pow(10.0, -1 / 20.0);

// Stereo 16-bit samples at 44100 Hz as the game's sounds are shipped: two
// sines with a 5 ms rise and a straight fall to silence (or none when
// `steady`), scaled so that the peak is `peak_db` dBFS.
std::vector<int16_t> ToneSamples(double f1, double f2, double seconds, double peak_db, bool steady = false) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<double> wave(frames);
  double top = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    const double rise = std::min(1.0, t / 0.005);
    const double fall = steady ? 1.0 : 1.0 - double(i) / double(frames);
    wave[i] = (std::sin(2 * M_PI * f1 * t) + (f2 > 0 ? std::sin(2 * M_PI * f2 * t) : 0.0)) * rise * fall;
    top = std::max(top, std::fabs(wave[i]));
  }
  const double scale = 32768 * std::pow(10.0, peak_db / 20) / top;
  std::vector<int16_t> out;
  out.reserve(frames * 2);
  for (double w : wave) {
    const auto s = static_cast<int16_t>(std::lround(w * scale));
    out.push_back(s);
    out.push_back(s);
  }
  return out;
}

std::shared_ptr<PcmBuffer> Buffer(const std::vector<int16_t>& samples) {
  auto buffer = std::make_shared<PcmBuffer>();
  buffer->format.channels = 2;
  buffer->format.rate = rate;
  buffer->format.bits = 16;
  for (int16_t s : samples) {
    buffer->bytes.push_back(static_cast<uint8_t>(uint16_t(s) & 0xFF));
    buffer->bytes.push_back(static_cast<uint8_t>(uint16_t(s) >> 8));
  }
  return buffer;
}

// Sounds with the lengths and peak levels of the shipped board sounds.
struct Sounds {
  std::shared_ptr<PcmBuffer> chain = Buffer(ToneSamples(988, 1319, 0.35, -10.82));
  std::shared_ptr<PcmBuffer> gather = Buffer(ToneSamples(1175, 1568, 0.3, -11.87));
  std::shared_ptr<PcmBuffer> detonate = Buffer(ToneSamples(523, 784, 0.5, -10.11));
  std::shared_ptr<PcmBuffer> fall = Buffer(ToneSamples(550, 0, 0.08, -19.75));
  std::shared_ptr<PcmBuffer> arrive = Buffer(ToneSamples(1050, 0, 0.06, -21.82));
  std::shared_ptr<PcmBuffer> praise = Buffer(ToneSamples(1319, 1976, 0.7, -10.75));
  std::shared_ptr<PcmBuffer> bomb = Buffer(ToneSamples(90, 170, 0.5, -5.88));
};

// A mixer pulled one game update at a time, voices started as the sound
// manager starts them and removed once they have played.
struct Scene {
  std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>();
  MemorySink sink{mixer};
  std::vector<int> voices;
  std::vector<int16_t> out;

  int Start(const std::shared_ptr<PcmBuffer>& buffer, int32_t millibels = 0) {
    const int voice = mixer->AddVoice(buffer);
    if (voice < 0) return voice;  // every channel busy: the sound is not heard
    mixer->SetVolume(voice, millibels);
    mixer->Play(voice, false);
    voices.push_back(voice);
    return voice;
  }
  void Update(size_t frames = update_frames) {
    const std::vector<int16_t> part = sink.Pull(frames);
    out.insert(out.end(), part.begin(), part.end());
    for (auto it = voices.begin(); it != voices.end();) {
      if (mixer->IsPlaying(*it)) {
        ++it;
      } else {
        mixer->RemoveVoice(*it);
        it = voices.erase(it);
      }
    }
  }
};

// The sounds one big cascade starts: four waves half a second apart, each
// gathering chains and their flowers at once, cells falling in the next
// update and arriving a little later, the gathered flowers reaching their
// slot over a few updates.
void PlayCascade(Scene& scene, const Sounds& s) {
  for (int update = 0; update < 150; ++update) {
    const int step = update % 30;
    if (update < 120) {
      if (step == 0) {
        for (int i = 0; i < 3; ++i) scene.Start(s.chain);
        for (int i = 0; i < 12; ++i) scene.Start(s.gather);
        scene.Start(s.praise);
      }
      if (step == 1)
        for (int i = 0; i < 10; ++i) scene.Start(s.fall);
      if (step == 8)
        for (int i = 0; i < 8; ++i) scene.Start(s.arrive);
      if (step >= 18 && step < 22)
        for (int i = 0; i < 3; ++i) scene.Start(s.detonate);
      if (update == 45) scene.Start(s.bomb);
    }
    scene.Update();
  }
}

struct Measure {
  size_t full_scale = 0;  // samples at or past full scale
  size_t longest_run = 0;  // of such samples in a row on one side
  int peak = 0;
};

Measure Measured(const std::vector<int16_t>& out) {
  Measure m;
  size_t run[2] = {0, 0};
  for (size_t i = 0; i < out.size(); ++i) {
    const int s = out[i];
    m.peak = std::max(m.peak, std::abs(s));
    size_t& r = run[i % 2];
    if (s >= 32767 || s <= -32767) {
      ++m.full_scale;
      m.longest_run = std::max(m.longest_run, ++r);
    } else {
      r = 0;
    }
  }
  return m;
}

TEST(MixerTest, ACascadeOfSoundsStaysBelowFullScale) {
  Sounds sounds;
  Scene scene;
  PlayCascade(scene, sounds);
  const Measure m = Measured(scene.out);
  std::printf("cascade: %zu samples at full scale, longest run %zu, peak %d\n", m.full_scale, m.longest_run, m.peak);
  EXPECT_EQ(m.full_scale, 0u);
  EXPECT_EQ(m.longest_run, 0u);
  EXPECT_LE(m.peak, ceiling);
  // Still loud: the mix is held at its ceiling, not turned down as a whole.
  EXPECT_GT(m.peak, ceiling * 0.95);
}

// One sound alone comes out sample for sample as its source at its volume,
// from a fresh mixer and after a loud mix has died away.
TEST(MixerTest, OneSoundAloneKeepsItsLevel) {
  struct Case {
    const char* name;
    double peak_db;
    int32_t millibels;
    bool after_cascade;
  } cases[] = {
      {"bomb, the loudest", -5.88, 0, false},
      {"detonate", -10.11, 0, false},
      {"arrive, the quietest", -21.82, 0, false},
      {"detonate at volume 0.5", -10.11, -605, false},
      {"a sound at -1.5 dBFS", -1.5, 0, false},
      {"bomb after a cascade", -5.88, 0, true},
      {"detonate at volume 0.1 after a cascade", -10.11, -1682, true},
  };
  Sounds sounds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    if (c.after_cascade) {
      PlayCascade(scene, sounds);
      scene.Update(2 * rate);
    }
    const std::vector<int16_t> source = ToneSamples(523, 784, 0.5, c.peak_db);
    scene.out.clear();
    ASSERT_GE(scene.Start(Buffer(source), c.millibels), 0);
    for (int i = 0; i < 40; ++i) scene.Update();
    const double gain = std::pow(10.0, c.millibels / 2000.0);
    ASSERT_GE(scene.out.size(), source.size());
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i)
      worst = std::max(worst, std::abs(scene.out[i] - int(std::lround(source[i] * gain))));
    EXPECT_LE(worst, 1);
    EXPECT_EQ(Measured(scene.out).peak, int(std::lround(Measured(source).peak * gain)));
  }
}

// Copies of one sound started together add up as that many different
// sounds would (their power adds), not as one sound that many times louder.
TEST(MixerTest, CopiesStartedTogetherAddUpAsSeparateSounds) {
  const std::vector<int16_t> source = ToneSamples(700, 0, 0.2, -36);
  const std::vector<int16_t> other = ToneSamples(1100, 0, 0.2, -36);
  struct Case {
    int copies;
    int others;  // a different sound started with them
  } cases[] = {{1, 0}, {2, 0}, {4, 0}, {9, 0}, {4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copies);
    Scene scene;
    auto buffer = Buffer(source);
    for (int i = 0; i < c.copies; ++i) ASSERT_GE(scene.Start(buffer), 0);
    for (int i = 0; i < c.others; ++i) ASSERT_GE(scene.Start(Buffer(other)), 0);
    scene.Update(source.size() / 2);
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i) {
      const double want = source[i] * std::sqrt(double(c.copies)) + c.others * other[i];
      worst = std::max(worst, int(std::lround(std::fabs(scene.out[i] - want))));
    }
    EXPECT_LE(worst, 1 + c.copies);
  }

  // Two copies panned to opposite sides are two different outputs: each side
  // hears its one copy at its own level.
  {
    Scene scene;
    auto buffer = Buffer(source);
    scene.mixer->SetPan(scene.Start(buffer), -10000);
    scene.mixer->SetPan(scene.Start(buffer), 10000);
    scene.Update(source.size() / 2);
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i) worst = std::max(worst, std::abs(scene.out[i] - source[i]));
    EXPECT_LE(worst, 1);
  }

  // A copy started an update later is a sound of its own at its own level.
  Scene scene;
  auto buffer = Buffer(source);
  scene.Start(buffer);
  scene.Update();
  scene.Start(buffer);
  scene.Update(source.size() / 2);
  const size_t lag = update_frames * 2;
  int worst = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const int want = source[i] + (i >= lag ? source[i - lag] : 0);
    worst = std::max(worst, std::abs(scene.out[i] - want));
  }
  EXPECT_LE(worst, 2);
}

// A mix too loud for the output is turned down smoothly: after the first
// peak the output is the mix times one steady gain that puts its peak at the
// ceiling, with the shape of the waves kept (no flattened tops).
TEST(MixerTest, ALoudMixIsTurnedDownNotClipped) {
  const std::vector<int16_t> a = ToneSamples(1000, 0, 1.0, -2, true);
  const std::vector<int16_t> b = ToneSamples(1000, 0, 1.0, -3, true);
  Scene scene;
  scene.Start(Buffer(a));
  scene.Start(Buffer(b));
  scene.Update(rate / 2);
  double top = 0;
  for (size_t i = 0; i < scene.out.size(); ++i) top = std::max(top, std::fabs(double(a[i]) + b[i]));
  ASSERT_GT(top, 32767);
  const double gain = std::floor(ceiling) / top;
  // From 20 ms on, when the rise of the sounds is over.
  int worst = 0;
  for (size_t i = 2 * 882; i < scene.out.size(); ++i)
    worst = std::max(worst, int(std::lround(std::fabs(scene.out[i] - (double(a[i]) + b[i]) * gain))));
  EXPECT_LE(worst, 2);
  EXPECT_EQ(Measured(scene.out).full_scale, 0u);
}

// The output depends on the sounds alone, not on how many frames each pull
// asks for: the turning down carries on from one pull to the next.
TEST(MixerTest, TheMixIsTheSameWhateverThePullSizes) {
  Sounds sounds;
  std::vector<std::vector<int16_t>> outs;
  for (size_t pull : {size_t(1024), update_frames, size_t(97)}) {
    Scene scene;
    for (int i = 0; i < 12; ++i) scene.Start(sounds.detonate);
    for (int i = 0; i < 3; ++i) scene.Start(sounds.chain);
    scene.Start(sounds.bomb);
    while (scene.out.size() < size_t(rate)) scene.Update(pull);
    scene.out.resize(size_t(rate));
    outs.push_back(scene.out);
  }
  EXPECT_EQ(Measured(outs[0]).full_scale, 0u);
  EXPECT_TRUE(outs[0] == outs[1]);
  EXPECT_TRUE(outs[0] == outs[2]);
}

}  // namespace
