// Music songs as streams of the mixer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "MediaTestSupport.h"
#include "framework/media/Sound.h"

namespace music_test_cases {

namespace {

using namespace mediatest;

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterTestFolder();
    mixer = std::make_shared<platform::audio::Mixer>();
    music = std::make_unique<Pax::BassMusicInterface>(mixer);
    WriteFile("song.WAV", WavBytes(Sine(500, 22050, 22050, 10000), 1, 22050));
    WriteFile("other.wav", WavBytes(Sine(900, 22050, 100, 10000), 1, 22050));
    WriteFile("song.ogg", OggBytes(Sine(500, 22050, 22050, 10000), 22050));
    WriteFile("song.mp3", "ID3 not really");
    WriteFile("song.mo3", "not a module");
  }
  std::shared_ptr<platform::audio::Mixer> mixer;
  std::unique_ptr<Pax::BassMusicInterface> music;
};

TEST_F(MusicTest, ExtensionsChooseTheDecoder) {
  EXPECT_TRUE(music->LoadMusic(1, "song.WAV"));
  EXPECT_FALSE(music->IsModule(1));
  EXPECT_TRUE(music->LoadMusic(2, "song.ogg"));
  EXPECT_FALSE(music->LoadMusic(3, "song.mp3"));
  EXPECT_FALSE(music->LoadMusic(4, "song.mo3"));  // goes to the module decoder, which refuses it
  EXPECT_FALSE(music->LoadMusic(5, "missing.ogg"));
  EXPECT_DOUBLE_EQ(music->GetSongVolume(3), 0.0);
  EXPECT_FALSE(music->IsPlaying(3));
}

// A four-channel tracker module: one looping square-wave sample played on
// the first row.
std::string ModBytes() {
  std::string s(20, '\0');
  for (int i = 0; i < 31; ++i) {
    std::string sample(30, '\0');
    if (i == 0) {
      sample[22] = 0x03;  // length 1000 words, big-endian
      sample[23] = char(0xE8);
      sample[25] = 64;  // volume
      sample[28] = 0x03;  // loop over the whole sample
      sample[29] = char(0xE8);
    }
    s += sample;
  }
  s.push_back(1);
  s.push_back(127);
  s += std::string(128, '\0');
  s += "M.K.";
  std::string pattern(64 * 4 * 4, '\0');
  pattern[0] = 0x01;  // period 428
  pattern[1] = char(0xAC);
  pattern[2] = 0x10;  // sample 1
  s += pattern;
  for (int i = 0; i < 2000; ++i) s.push_back(char((i / 16) % 2 ? 100 : -100));
  return s;
}

TEST_F(MusicTest, OtherExtensionsPlayAsModules) {
  WriteFile("tune.mo3", ModBytes());
  ASSERT_TRUE(music->LoadMusic(1, "tune.mo3"));
  EXPECT_TRUE(music->IsModule(1));
  music->PlayMusic(1, 0, false);
  platform::audio::MemorySink sink(mixer);
  std::vector<int16_t> out = sink.Pull(4410);
  int peak = 0;
  for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
  EXPECT_GT(peak, 1000);
}

// Empty, cut and garbage songs either fail their load or play no more than
// the whole song, without touching memory they do not own.
TEST_F(MusicTest, DamagedSongsFailOrPlayTheirWholePart) {
  const std::string wav = WavBytes(Sine(500, 22050, 2000, 10000), 1, 22050);
  const std::string ogg = OggBytes(Sine(500, 22050, 2000, 10000), 22050);
  const std::string module = ModBytes();
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage.push_back(char((i * 7919) >> 3));
  struct Case {
    const char* file;
    std::string bytes;
    bool loads;
  };
  std::vector<Case> cases = {
      {"e.ogg", "", false},          {"e.wav", "", false},           {"e.mod", "", false},
      {"g.ogg", garbage, false},     {"g.wav", garbage, false},      {"g.mod", garbage, false},
      {"h.ogg", "OggS", false},      {"h.wav", "RIFF", false},
      // A stream libvorbisfile refuses (found by fuzzing).
      {"r.ogg", ReadFile(std::string(CORVA_TEST_DATA_DIR) + "/sound/refused-ogg-leak.ogg"), false},
      // A "data" chunk with no samples loads and ends at once.
      {"z.wav", WavBytes(std::vector<int16_t>(), 1, 22050), true},
  };
  // Cuts of each kind; a cut song may load (what is whole plays) or fail.
  for (size_t cut = 1; cut < ogg.size(); cut += 97) cases.push_back({"c.ogg", ogg.substr(0, cut), false});
  for (size_t cut = 1; cut < wav.size(); cut += 61) cases.push_back({"c.wav", wav.substr(0, cut), false});
  for (size_t cut = 1; cut < module.size(); cut += 211) cases.push_back({"c.mod", module.substr(0, cut), false});
  platform::audio::MemorySink sink(mixer);
  int id = 10;
  for (const Case& c : cases) {
    WriteFile(c.file, c.bytes);
    const bool loaded = music->LoadMusic(id, c.file);
    const bool cut = c.file[0] == 'c';
    if (!cut) EXPECT_EQ(loaded, c.loads) << c.file;
    if (loaded) {
      music->PlayMusic(id, 0, true);
      // Two seconds of output: the whole song lasts 2000 frames at 22050 Hz.
      std::vector<int16_t> out = sink.Pull(88200);
      size_t heard = 0;
      for (size_t i = 0; i < out.size(); i += 2)
        if (out[i] != 0) heard = i / 2 + 1;
      if (c.file[2] != 'm') {
        EXPECT_LE(heard, 2000u * 2 + 64) << c.file << " " << c.bytes.size();
      }
      music->UnloadMusic(id);
    }
    ++id;
  }
}

TEST_F(MusicTest, ASecondLoadUnderAUsedIdKeepsTheFirstSong) {
  ASSERT_TRUE(music->LoadMusic(1, "song.WAV"));
  ASSERT_TRUE(music->LoadMusic(1, "other.wav"));
  music->PlayMusic(1, 0, true);
  platform::audio::MemorySink sink(mixer);
  // The first song lasts a second; the other would end after 100 samples.
  sink.Pull(22050);
  EXPECT_TRUE(music->IsPlaying(1));
}

TEST_F(MusicTest, FadeInAfterStopReachesTheMaximumAtTheHundredthUpdate) {
  ASSERT_TRUE(music->LoadMusic(1, "song.ogg"));
  music->PlayMusic(1, 0, false);
  music->StopMusic(1);
  EXPECT_DOUBLE_EQ(music->GetSongVolume(1), 0.0);
  music->FadeIn(1, -1, 0.01, false);
  EXPECT_TRUE(music->IsPlaying(1));
  for (int i = 1; i <= 99; ++i) {
    music->Update();
    ASSERT_LT(music->GetSongVolume(1), 1.0) << i;
  }
  music->Update();
  EXPECT_DOUBLE_EQ(music->GetSongVolume(1), 1.0);
  music->SetSongVolume(1, 0.5);
  music->Update();  // the fade has ended
  EXPECT_DOUBLE_EQ(music->GetSongVolume(1), 0.5);
}

TEST_F(MusicTest, FadeOutStopsOnTheThirdUpdate) {
  ASSERT_TRUE(music->LoadMusic(1, "song.WAV"));
  music->PlayMusic(1, 0, false);
  music->FadeOut(1, true, 0.5);
  music->Update();
  music->Update();
  EXPECT_TRUE(music->IsPlaying(1));
  music->Update();
  EXPECT_FALSE(music->IsPlaying(1));
  EXPECT_DOUBLE_EQ(music->GetSongVolume(1), 0.0);
}

TEST_F(MusicTest, ChannelGainIsTheTruncatedVolumeTimesTheMusicVolume) {
  ASSERT_TRUE(music->LoadMusic(1, "song.WAV"));
  music->PlayMusic(1, 0, false);
  music->SetSongVolume(1, 0.8);
  music->SetSongMaxVolume(1, 0.5);
  EXPECT_DOUBLE_EQ(music->GetSongVolume(1), 0.5);
  music->SetSongVolume(1, 0.337);
  music->SetVolume(0.5);
  EXPECT_DOUBLE_EQ(music->GetChannelGain(1), 0.33 * 0.5);
  // The mixer hears that gain.
  music->SetSongVolume(1, 1.0);
  platform::audio::MemorySink sink(mixer);
  std::vector<int16_t> out = sink.Pull(44100);
  double sum = 0;
  for (size_t i = 0; i < out.size(); i += 2) sum += double(out[i]) * out[i];
  double rms = std::sqrt(sum / (out.size() / 2));
  EXPECT_NEAR(rms, 10000 / std::sqrt(2.0) * 0.5, 10000 * 0.02);
}

TEST_F(MusicTest, PauseAndResumeAll) {
  ASSERT_TRUE(music->LoadMusic(1, "song.WAV"));
  ASSERT_TRUE(music->LoadMusic(2, "song.ogg"));
  music->PlayMusic(1, 0, false);
  music->PauseAllMusic();
  EXPECT_FALSE(music->IsPlaying(1));
  EXPECT_FALSE(music->IsPlaying(2));
  music->ResumeAllMusic();
  EXPECT_TRUE(music->IsPlaying(1));
  EXPECT_FALSE(music->IsPlaying(2));  // it was never playing
  music->UnloadMusic(1);
  EXPECT_FALSE(music->IsPlaying(1));
  music->UnloadAllMusic();
  EXPECT_FALSE(music->LoadMusic(1, "missing.wav"));
}

}  // namespace

}  // namespace music_test_cases
