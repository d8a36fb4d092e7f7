// The sound manager and its instances over a mixer with no device.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "MediaTestSupport.h"
#include "framework/media/Sound.h"

namespace sound_manager_test_cases {

namespace {

using mediatest::EnterTestFolder;
using mediatest::Sine;
using mediatest::WavBytes;
using mediatest::WriteFile;

// Each test here starts with three mono 16-bit WAV files written to the test folder and a manager
// bound to a fresh mixer. A test loads a sound by name or id, takes an instance for that id and
// sets it playing. Nothing plays by itself: sound advances only when the test calls Mix or pulls
// from a MemorySink, and fades advance only on Update, so positions and levels come out the same
// on each run. The last test builds its own manager without output.
class SoundManagerTest : public ::testing::Test {
 protected:
  // The folder change comes first because the cache folder and the WAV names are relative. Both
  // tones last 0.1 s (2205 / 22050 and 4410 / 44100); full.wav is one second of the constant
  // 30000.
  void SetUp() override {
    EnterTestFolder();
    mixer = std::make_shared<platform::audio::Mixer>();
    manager = std::make_unique<Pax::DSoundManager>(mixer);
    manager->SetCacheFolder("cache-mgr");
    WriteFile("tone22.wav", WavBytes(Sine(1000, 22050, 2205, 8000), 1, 22050));
    WriteFile("tone44.wav", WavBytes(Sine(1000, 44100, 4410, 8000), 1, 44100));
    WriteFile("full.wav", WavBytes(std::vector<int16_t>(44100, 30000), 1, 44100));
  }
  // A failed load is reported but does not stop the test. Its id of -1 then yields a null
  // instance, so callers assert on the pointer before using it.
  Pax::DSoundInstance* Instance(const char* name) {
    int id = manager->LoadSound(name);
    EXPECT_GE(id, 0) << name;
    return manager->GetSoundInstance(id);
  }
  std::shared_ptr<platform::audio::Mixer> mixer;
  std::unique_ptr<Pax::DSoundManager> manager;
};

TEST_F(SoundManagerTest, VolumeBecomesMillibelsWithTheSilenceCutOff) {
  struct Case {
    double volume;
    // Plain 2000 * log10(volume) would give -602 for 0.5 and -2000 for 0.1, so these values pin a
    // different curve. Between 0.05 and 0.04 it drops straight to -10000.
    int32_t millibels;
  } cases[] = {{1, 0}, {0.5, -605}, {0.1, -1682}, {0.05, -1956}, {0.04, -10000}, {0, -10000}};
  Pax::DSoundInstance* instance = Instance("tone44");
  ASSERT_NE(instance, nullptr);
  for (const Case& c : cases) {
    instance->SetVolume(c.volume);
    EXPECT_EQ(instance->GetBufferVolume(), c.millibels) << c.volume;
  }
  // The manager volume scales every channel at once.
  instance->SetVolume(1.0);
  manager->SetVolume(0.5);
  EXPECT_EQ(instance->GetBufferVolume(), -605);
}

TEST_F(SoundManagerTest, PitchStepsAreSemitonesWithinLimits) {
  Pax::DSoundInstance* low = Instance("tone22");
  ASSERT_NE(low, nullptr);
  // Twelve semitones double the rate: 22050 becomes 44100.
  low->AdjustPitch(12);
  EXPECT_EQ(low->GetBufferFrequency(), 44100u);
  Pax::DSoundInstance* high = Instance("tone44");
  ASSERT_NE(high, nullptr);
  // Ten octaves down would be 44100 / 1024, about 43 Hz, so the lower limit of 100 applies. Ten
  // octaves up passes 100000 whether counted from 44100 or from 100.
  high->AdjustPitch(-120);
  EXPECT_EQ(high->GetBufferFrequency(), 100u);
  high->AdjustPitch(120);
  EXPECT_EQ(high->GetBufferFrequency(), 100000u);
}

TEST_F(SoundManagerTest, FadesStepOncePerUpdateAndEndAtTheLimits) {
  Pax::DSoundInstance* in = Instance("tone44");
  ASSERT_NE(in, nullptr);
  // The first Update already gives 0.25, so the fade in starts from zero, not from the volume the
  // instance had.
  in->FadeIn(0.25);
  for (double expected : {0.25, 0.5, 0.75, 1.0, 1.0, 1.0}) {
    in->Update();
    EXPECT_DOUBLE_EQ(in->GetVolume(), expected);
  }

  Pax::DSoundInstance* out = Instance("full");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Play(true, false));
  mixer->Mix(std::vector<int16_t>(2048).data(), 1024);
  EXPECT_GT(out->GetBufferPosition(), 0u);
  out->FadeOut(true, 0.25, false);
  // Reaching volume 0 does not stop the sound yet. The stop and the rewind to position 0 come with
  // the next Update, the fifth.
  for (double expected : {0.75, 0.5, 0.25, 0.0}) {
    out->Update();
    EXPECT_DOUBLE_EQ(out->GetVolume(), expected);
    EXPECT_TRUE(out->IsPlaying());
  }
  out->Update();
  EXPECT_DOUBLE_EQ(out->GetVolume(), 0.0);
  EXPECT_FALSE(out->IsPlaying());
  EXPECT_EQ(out->GetBufferPosition(), 0u);
  out->Update();  // the fade has ended
  EXPECT_DOUBLE_EQ(out->GetVolume(), 0.0);
}

TEST_F(SoundManagerTest, NamesShareAnIdAndNewSoundsTakeTheHighestFreeId) {
  EXPECT_EQ(manager->LoadSound("tone44"), 511);
  EXPECT_EQ(manager->LoadSound("tone44"), 511);
  EXPECT_EQ(manager->LoadSound("tone22"), 510);
  EXPECT_EQ(manager->GetNumSounds(), 2);
  // Loading by name fills the table from the top, while this call reports the lowest free id, so
  // the two meet only when the table is nearly full.
  EXPECT_EQ(manager->GetFreeSoundId(), 0);
  EXPECT_EQ(manager->GetSoundFileName(511), "tone44");
  EXPECT_EQ(manager->LoadSound("missing"), -1);
  EXPECT_NEAR(manager->GetSoundDuration(511), 0.1, 1e-6);
  // The length is in bytes: 4410 samples of 2 bytes.
  EXPECT_EQ(manager->GetSoundDataLength(511), 8820u);
  manager->ReleaseSound(511);
  EXPECT_EQ(manager->GetSoundFileName(511), "");
  EXPECT_EQ(manager->GetSoundInstance(511), nullptr);
}

TEST_F(SoundManagerTest, IdsOutsideTheTableAreRefusedInEverySlot) {
  // Valid ids run from 0 to 511; -1 and 512 are the nearest values outside.
  for (int id : {-1, -512, 512, 600}) {
    EXPECT_FALSE(manager->LoadSound(id, "tone44")) << id;
    manager->ReleaseSound(id);
    EXPECT_EQ(manager->GetSoundDuration(id), 0.0f) << id;
    EXPECT_EQ(manager->GetSoundDataLength(id), 0u) << id;
    EXPECT_FALSE(manager->SetBaseVolume(id, 0.5)) << id;
    EXPECT_FALSE(manager->SetBasePan(id, 100)) << id;
    EXPECT_EQ(manager->GetSoundInstance(id), nullptr) << id;
    EXPECT_EQ(manager->GetSoundFileName(id), "") << id;
    EXPECT_FALSE(manager->SetSoundParams(id, true, 1.0)) << id;
  }
}

TEST_F(SoundManagerTest, ThirtyTwoChannelsAtMost) {
  int id = manager->LoadSound("full");
  for (int i = 0; i < 32; ++i) {
    Pax::DSoundInstance* instance = manager->GetSoundInstance(id);
    ASSERT_NE(instance, nullptr) << i;
    // Looping keeps each channel busy, so the next request finds none to reuse.
    ASSERT_TRUE(instance->Play(true, false));
  }
  EXPECT_EQ(manager->GetSoundInstance(id), nullptr);
  int all, free_count, playing;
  manager->GetChannelCounts(all, free_count, playing);
  EXPECT_EQ(all, 32);
  EXPECT_EQ(free_count, 0);
  EXPECT_EQ(playing, 32);
  // An id without samples gives no instance either.
  manager->ReleaseChannels();
  // The channels were released first, so the null can come only from the id, not from a full
  // channel table.
  EXPECT_EQ(manager->GetSoundInstance(5), nullptr);
}

TEST_F(SoundManagerTest, AFinishedAutoReleasedChannelIsFreedForTheNextSound) {
  int id = manager->LoadSound("tone44");
  Pax::DSoundInstance* instance = manager->GetSoundInstance(id);
  ASSERT_TRUE(instance->Play(false, true));
  // 0.1 s of sound; mixing 0.2 s plays it to the end.
  std::vector<int16_t> out(8820 * 2);
  mixer->Mix(out.data(), 8820);
  EXPECT_FALSE(instance->IsPlaying());
  int all, free_count, playing;
  manager->GetChannelCounts(all, free_count, playing);
  EXPECT_EQ(free_count, 32);
  EXPECT_EQ(playing, 0);
}

TEST_F(SoundManagerTest, StopAllKeepsTheAutoReleaseFlag) {
  int id = manager->LoadSound("full");
  Pax::DSoundInstance* instance = manager->GetSoundInstance(id);
  instance->Play(true, true);
  manager->StopAllSounds();
  EXPECT_FALSE(instance->IsPlaying());
  EXPECT_TRUE(instance->GetAutoRelease());
}

// RMS of one channel of interleaved stereo frames.
double Rms(const std::vector<int16_t>& frames, int channel) {
  double sum = 0;
  size_t n = 0;
  // Samples alternate left and right, so channel 0 reads the even indices and channel 1 the odd
  // ones. Empty input leaves n at 0 and the result is NaN.
  for (size_t i = size_t(channel); i < frames.size(); i += 2, ++n) sum += double(frames[i]) * frames[i];
  return std::sqrt(sum / double(n));
}

TEST_F(SoundManagerTest, MemorySinkHearsVolumeAndPan) {
  platform::audio::MemorySink sink(mixer);
  int id = manager->LoadSound("tone44");
  Pax::DSoundInstance* instance = manager->GetSoundInstance(id);
  instance->SetVolume(0.5);
  ASSERT_TRUE(instance->Play(true, false));
  // 4410 frames hold exactly 100 periods of the 1000 Hz tone, so the loop joins without a jump and
  // no partial period skews the RMS.
  std::vector<int16_t> out = sink.Pull(4410);
  // The source sine has RMS 8000 / sqrt(2); volume 0.5 is -6.05 dB.
  double expected = 8000 / std::sqrt(2.0) * std::pow(10.0, -605 / 2000.0);
  EXPECT_NEAR(Rms(out, 0), expected, expected * 0.02);
  EXPECT_NEAR(Rms(out, 1), expected, expected * 0.02);

  instance->SetPan(-10000);
  out = sink.Pull(4410);
  EXPECT_GT(Rms(out, 0), expected * 0.9);
  EXPECT_EQ(Rms(out, 1), 0.0);
  // Pan attenuates only the opposite side, in hundredths of a decibel: 2000 lowers the left by 20
  // dB, a factor of 0.1, and leaves the right as it was.
  instance->SetPan(2000);
  out = sink.Pull(4410);
  EXPECT_NEAR(Rms(out, 0), expected * 0.1, expected * 0.01);
  EXPECT_NEAR(Rms(out, 1), expected, expected * 0.02);
}

TEST_F(SoundManagerTest, MixStaysBelowFullScaleAndTheMasterVolumeScalesTheOutput) {
  platform::audio::MemorySink sink(mixer);
  int id = manager->LoadSound("full");
  // The first instance is still looping when the second is requested, so the two play on separate
  // channels.
  for (int i = 0; i < 2; ++i) manager->GetSoundInstance(id)->Play(true, false);
  std::vector<int16_t> out = sink.Pull(1000);
  // Two copies of 30000 started together count as two sounds, 30000 * sqrt(2),
  // past the 16-bit range: the output is held at -1 dBFS.
  EXPECT_EQ(out[500], 29204);
  manager->SetMasterVolume(0.25);
  EXPECT_NEAR(manager->GetMasterVolume(), 0.25, 1.0 / 65535);
  // Once the limiter has let go (0.2 s), a quarter of the sum.
  out = sink.Pull(8820);
  // Index 2 * 8000 is the left sample of frame 8000, late in the pull. The expected level is 42426
  // * 0.25, about 10607.
  EXPECT_NEAR(out[2 * 8000], 30000 * std::sqrt(2.0) * 0.25, 2);
}

TEST(SilentSoundManagerTest, WithoutOutputEverythingIsSilent) {
  EnterTestFolder();
  Pax::DSoundManager manager(0, false);
  EXPECT_FALSE(manager.Initialized());
  // Without output the load succeeds even though no such file was written, and callers still get
  // an instance that refuses to play.
  EXPECT_TRUE(manager.LoadSound(3, "whatever"));
  Pax::DSoundInstance* instance = manager.GetSoundInstance(3);
  ASSERT_NE(instance, nullptr);
  EXPECT_FALSE(instance->HasBuffer());
  EXPECT_FALSE(instance->Play(false, true));
  EXPECT_FALSE(instance->IsPlaying());
  EXPECT_EQ(instance->GetDuration(), 0.0f);
  // The instance reports itself ready for release although its Play was refused and no sound ever
  // ran to an end.
  EXPECT_TRUE(instance->CheckAutoRelease());
}

}  // namespace

}  // namespace sound_manager_test_cases
