// Sounds by path and play handle, the volumes and the music front, over an
// application with an in-memory mixer and a recording music interface.

#include <gtest/gtest.h>
#include "tests/support/SilentWav.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "corva/Log.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/ResourceSound.h"
#include "corva/fw/SoundPlay.h"
#include "corva/fw/app/AppAccess.h"
#include "framework/app/PaxAppBase.h"
#include "framework/media/Music.h"
#include "framework/media/Sound.h"
#include "platform/window/Headless.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkFolder.h"

namespace fw = corva::fw;

namespace {

// Turns every call except IsPlaying into one line of text, so a test can compare the whole
// sequence, arguments included. Loading fails for "missing.ogg" alone, and song 1 is the one
// reported as playing.
struct FakeMusic : Pax::MusicInterface {
  bool LoadMusic(int id, const std::string& path) override {
    calls.push_back("load " + std::to_string(id) + " " + path);
    return path != "missing.ogg";
  }
  void PlayMusic(int id, int offset, bool no_loop) override {
    calls.push_back("play " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(no_loop));
  }
  void StopMusic(int id) override { calls.push_back("stop " + std::to_string(id)); }
  void UnloadMusic(int id) override { calls.push_back("unload " + std::to_string(id)); }
  void PauseAllMusic() override { calls.push_back("pause"); }
  void ResumeAllMusic() override { calls.push_back("resume"); }
  void FadeIn(int id, int offset, double speed, bool no_loop) override {
    // std::to_string writes a double with six decimals and a bool as 0 or 1, so a speed of 0.5 is
    // recorded as "0.500000".
    calls.push_back("in " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(speed) + " " +
                    std::to_string(no_loop));
  }
  void FadeOut(int id, bool stop, double speed) override {
    calls.push_back("out " + std::to_string(id) + " " + std::to_string(stop) + " " + std::to_string(speed));
  }
  bool IsPlaying(int id) override { return id == 1; }
  std::vector<std::string> calls;
};

using corva_test::silent_wav;

void set_developer(bool on) {
  fw::ConfigStore& store = fw::ConfigStore::application();
  store.set_bool("debug/@developer_tools", on);
  // Brings the changed setting into effect for code that reads synchronised values.
  store.sync_values();
}

// What the log gained since the mark.
class LogMark {
 public:
  // Writes a line of its own and flushes before measuring, so that earlier buffered output is
  // already in the file and does not count as new.
  LogMark() {
    corva::log_text(corva::info_channel, "mark\n");
    corva::log_stream().flush();
    size_ = all().size();
  }
  std::string text() const {
    const std::string now = all();
    // Reading does not move the mark, so text() can be called repeatedly and gives everything
    // since construction.
    return now.size() > size_ ? now.substr(size_) : std::string();
  }

 private:
  static std::string all() {
    corva::log_stream().flush();
    std::ifstream in(corva::log_file_name(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::size_t size_ = 0;
};

class SoundFront : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window system is installed before the application is built and removed after it is
    // destroyed, so it is there for the application's whole life.
    platform::set_window_system(&ws);
    app = std::make_unique<Pax::PaxAppBase>();
    mixer = std::make_shared<platform::audio::Mixer>();
    app->mSoundManager = new Pax::DSoundManager(mixer);
    // The fixture keeps a raw pointer to read the recorded calls, while the application uses the
    // same object.
    music = new FakeMusic;
    app->mMusicInterface = music;
    // Play handles and song ids are counted in process-wide tables. Tests expect exact numbers,
    // such as 1 for the first handle and 0 for the first song, so the counting has to start
    // afresh.
    fw::reset_sound_tables();
    fw::reset_song_ids();
    set_developer(false);
  }
  void TearDown() override {
    fw::reset_sound_tables();
    set_developer(false);
    app.reset();
    platform::set_window_system(nullptr);
  }
  platform::HeadlessWindowSystem ws;
  std::shared_ptr<platform::audio::Mixer> mixer;
  std::unique_ptr<Pax::PaxAppBase> app;
  FakeMusic* music = nullptr;
};

TEST_F(SoundFront, PlaySoundHandlesAndBusyChannels) {
  write_file("data/snd/loop.wav", silent_wav(22050));
  EXPECT_EQ(fw::play_sound("data/snd/none"), 0);
  const int first = fw::play_sound("data/snd/loop", true, false);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(fw::is_sound_playing(first));
  std::vector<int> handles{first};
  // The sounds loop, so none ends and frees a channel by itself. The limit of 200 merely keeps the
  // loop finite if requests never fail.
  for (int i = 0; i < 200; ++i) {
    const int handle = fw::play_sound("data/snd/loop", true, false);
    if (handle == 0) break;
    handles.push_back(handle);
  }
  // Every channel is busy: the next request gets nothing.
  EXPECT_EQ(handles.size(), 32u);
  EXPECT_EQ(fw::play_sound("data/snd/loop", false, false), 0);
  for (int handle : handles) EXPECT_TRUE(fw::is_sound_playing(handle)) << handle;
  EXPECT_FALSE(fw::is_sound_playing(0));
  EXPECT_FALSE(fw::is_sound_playing(9999));
  // A stopped one frees its channel and forgets its handle.
  fw::stop_sound(handles[3]);
  EXPECT_FALSE(fw::is_sound_playing(handles[3]));
  // Handles 1 to 32 were given out. The refused requests used up no number, and the stopped
  // sound's handle is not reused, so the next one is 33.
  EXPECT_EQ(fw::play_sound("data/snd/loop", false, false), 33);
}

TEST_F(SoundFront, CantLoadSoundIsLoggedOnlyWithThePlaceholderFlag) {
  {
    LogMark mark;
    // The last argument is the placeholder flag. With false, the failed sound gives 0 and leaves
    // no message in the log.
    EXPECT_EQ(fw::play_sound("data/snd/quiet", false, false), 0);
    EXPECT_EQ(mark.text().find("can't load sound: "), std::string::npos) << mark.text();
  }
  {
    // Developer setting off: no placeholder is written, the failure is
    // logged with "/" separators.
    LogMark mark;
    EXPECT_EQ(fw::play_sound("data\\snd\\back\\loud.ogg", false, true), 0);
    EXPECT_NE(mark.text().find("can't load sound: data/snd/back/loud.ogg num loaded sources: "), std::string::npos)
        << mark.text();
    EXPECT_FALSE(std::ifstream("data/snd/back/loud.wav").good());
  }
  {
    // With the setting on the placeholder is written under data/ and played.
    set_developer(true);
    LogMark mark;
    // The flag is left at its default here, which allows the placeholder. The request names
    // loud.ogg, but the file written is loud.wav.
    EXPECT_NE(fw::play_sound("data\\snd\\back\\loud.ogg"), 0);
    EXPECT_EQ(mark.text().find("can't load sound: "), std::string::npos) << mark.text();
    EXPECT_EQ(read_file("data/snd/back/loud.wav").size(), 50u);
  }
}

// The percentage is divided by 100 before it reaches the application, so 85 becomes 0.85.
TEST_F(SoundFront, VolumesArePercent) {
  const struct {
    int percent;
    double volume;
  } cases[] = {{50, 0.5}, {0, 0.0}, {100, 1.0}, {85, 0.85}};
  for (const auto& c : cases) {
    fw::set_sfx_volume(c.percent);
    EXPECT_DOUBLE_EQ(app->GetSfxVolume(), c.volume) << c.percent;
    fw::set_music_volume(c.percent);
    EXPECT_DOUBLE_EQ(app->GetMusicVolume(), c.volume) << c.percent;
  }
}

TEST_F(SoundFront, MusicFrontCountsSongsFromZero) {
  EXPECT_EQ(fw::load_music("a.ogg"), 0);
  // The failed load was tried with id 1 but did not use it up, so b.ogg gets 1 again. The recorded
  // calls below show the id twice.
  EXPECT_EQ(fw::load_music("missing.ogg"), -1);
  EXPECT_EQ(fw::load_music("b.ogg"), 1);
  fw::play_music(0, 5, true);
  fw::fade_in_music(1, 2, 0.5, false);
  fw::fade_out_music(0, true, 0.25);
  fw::stop_music(0);
  fw::pause_all_music();
  fw::resume_all_music();
  fw::unload_music(0);
  EXPECT_TRUE(fw::is_music_playing(1));
  EXPECT_FALSE(fw::is_music_playing(0));
  const std::vector<std::string> expected{"load 0 a.ogg", "load 1 missing.ogg", "load 1 b.ogg",
                                          "play 0 5 1",   "in 1 2 0.500000 0",  "out 0 1 0.250000",
                                          "stop 0",       "pause",              "resume",
                                          "unload 0"};
  EXPECT_EQ(music->calls, expected);
  // Without a music interface nothing loads and the counter stays.
  app->mMusicInterface = nullptr;
  delete music;
  EXPECT_EQ(fw::load_music("c.ogg"), -1);
  EXPECT_FALSE(fw::is_music_playing(1));
}

TEST_F(SoundFront, ScreenOffsetAndApplication) {
  EXPECT_EQ(fw::app(), app.get());
  const fw::ScreenOffset offset = fw::screen_offset();
  // Starting from -1 makes it visible if the call leaves a coordinate unwritten while the front
  // reports another value.
  int x = -1, y = -1;
  app->GetScreenOffset(&x, &y);
  EXPECT_EQ(offset.x, x);
  EXPECT_EQ(offset.y, y);
}

TEST_F(SoundFront, SoundResourceSlotsThroughTheBase) {
  write_file("data/snd/res.wav", silent_wav(100));
  std::shared_ptr<corva::resources::Resource> loaded = fw::ResourceSoundLoader().load("data/snd/res", "");
  // The 100 samples of the silent file take two bytes each, which gives 200.
  EXPECT_EQ(loaded->memory_size(), 200);
  EXPECT_FALSE(loaded->is_empty());
  EXPECT_FALSE(loaded->is_in_use());
  // Holding another share of the sound is what makes the resource count as in use; the resource's
  // own share does not.
  fw::SoundPtr share = std::static_pointer_cast<fw::ResourceSound>(loaded)->sound;
  EXPECT_TRUE(loaded->is_in_use());
  std::shared_ptr<corva::resources::Resource> missing = fw::ResourceSoundLoader().load("data/snd/nothing", "");
  // A failed load gives an empty resource object rather than a null pointer, so callers have to
  // ask is_empty().
  EXPECT_TRUE(missing->is_empty());
  EXPECT_EQ(missing->memory_size(), 0);
  EXPECT_FALSE(missing->is_in_use());
}

}  // namespace
