// Sound playback by id and handle: reference counts, failed paths, the
// placeholder file and play handles.

#include <gtest/gtest.h>

#include "A3dSupport.h"
#include "corva/File.h"
#include "corva/fw/ResourceSound.h"
#include "corva/fw/SoundPlay.h"

using namespace a3d_test;
namespace fw = corva::fw;

namespace {

class SoundLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    host = &TestHost::get();
    fw::reset_sound_tables();
    set_developer(false);
  }
  void TearDown() override {
    fw::reset_sound_tables();
    set_developer(false);
  }
  TestHost* host = nullptr;
};

// The 50 bytes of the placeholder, written out by hand.
std::string expected_placeholder() {
  const unsigned char bytes[50] = {'R', 'I', 'F', 'F', 42, 0,   0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18,
                                   0,   0,   0,   1,  0,   1,   0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2,
                                   0,   16,  0,   0,  0,   'd', 'a', 't', 'a', 4, 0,   0,   0,   0,   0,   0,   0};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(SoundLayer, BasePathDropsTheExtension) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"data/sounds/hit.ogg", "data/sounds/hit"},
      {"data\\sounds\\hit.wav", "data/sounds/hit"},
      {"hit", "hit"},
      {"my.dir/hit", "my.dir/hit"},
  };
  for (const Case& c : cases) EXPECT_EQ(fw::sound_base_path(c.path), c.base) << c.path;
}

TEST_F(SoundLayer, LoadsAreCountedAndReleased) {
  write_bytes("layer/a.wav", silent_wav(10));
  const int id = fw::load_sound("layer/a.wav", false);
  ASSERT_NE(id, -1);
  EXPECT_EQ(fw::load_sound("layer/a", false), id);
  fw::release_sound_id(id);
  EXPECT_GT(fw::sound_data_length(id), 0u);  // one reference left
  fw::release_sound_id(id);
  EXPECT_EQ(fw::sound_data_length(id), 0u);  // freed
  fw::release_sound_id(-1);
}

TEST_F(SoundLayer, FailedPathIsNotTriedAgainWithoutPlaceholder) {
  EXPECT_EQ(fw::load_sound("layer/missing", false), -1);
  // The file appears, but the path is remembered as failed.
  write_bytes("layer/missing.wav", silent_wav(10));
  EXPECT_EQ(fw::load_sound("layer/missing", false), -1);
  // A load that asks for a placeholder tries again.
  EXPECT_NE(fw::load_sound("layer/missing", true), -1);
}

TEST_F(SoundLayer, PlaceholderOnlyForDevelopersAndNeverOverAFile) {
  EXPECT_FALSE(fw::write_placeholder_wav("data/ph/off/x.ogg"));
  EXPECT_FALSE(corva::file_exists("data/ph/off/x.wav"));

  set_developer(true);
  EXPECT_TRUE(fw::write_placeholder_wav("data/ph/on/deep/x.ogg"));
  EXPECT_EQ(read_bytes("data/ph/on/deep/x.wav"), expected_placeholder());
  // The following load gets the silent sound.
  const int id = fw::load_sound("data/ph/on/deep/x", false);
  EXPECT_NE(id, -1);
  EXPECT_EQ(fw::sound_data_length(id), 4u);

  write_bytes("data/ph/keep.wav", "not a placeholder");
  EXPECT_FALSE(fw::write_placeholder_wav("data/ph/keep"));
  EXPECT_EQ(read_bytes("data/ph/keep.wav"), "not a placeholder");

  // Sound paths come from data files: nothing is written outside data/.
  for (const char* outside : {"ph/x.ogg", "/tmp/corva_ph_abs", "../ph_up", "data/../ph_up", "data/a/../../ph_up",
                              "datax/ph"}) {
    EXPECT_FALSE(fw::write_placeholder_wav(outside)) << outside;
    EXPECT_FALSE(corva::file_exists(fw::sound_base_path(outside) + ".wav")) << outside;
  }
}

TEST_F(SoundLayer, PlaceholderLoadGivesASilentSound) {
  set_developer(true);
  // The first try fails, the placeholder is written and the second try
  // loads it: the failed try must not leave its name on an empty id.
  const int id = fw::load_sound("data/ph2/y.mp3", true);
  ASSERT_NE(id, -1);
  EXPECT_EQ(fw::sound_data_length(id), 4u);
  EXPECT_EQ(read_bytes("data/ph2/y.wav"), expected_placeholder());
}

TEST_F(SoundLayer, GetSoundLoadsAndWritesThePlaceholder) {
  write_bytes("res/a.wav", silent_wav(10));
  // The plain typed manager makes a resource per request (sharing under a key
  // is the group manager's); each share keeps its sound loaded.
  fw::SoundPtr a = fw::get_sound("res/a", false);
  fw::SoundPtr b = fw::get_sound("res/a", false);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->id, -1);
  EXPECT_NE(b->id, -1);

  set_developer(true);
  fw::SoundPtr missing = fw::get_sound("data/res/none", true);
  EXPECT_EQ(missing->id, -1);
  EXPECT_EQ(read_bytes("data/res/none.wav"), expected_placeholder());
}

TEST_F(SoundLayer, PlayHandlesCountFromOne) {
  write_bytes("play/a.wav", silent_wav(22050));
  const int id = fw::load_sound("play/a", false);
  ASSERT_NE(id, -1);
  EXPECT_EQ(fw::play_sound_id(-1, false), 0);
  const int first = fw::play_sound_id(id, false);
  const int second = fw::play_sound_id(id, true);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  // Handles nobody holds are ignored.
  fw::stop_sound(99);
  fw::seek_sound(99, 1.0f);
  fw::adjust_sound(99, 0.1);
  fw::fade_out_sound(99, true, 0.1);
  fw::stop_sound(first);
  fw::seek_sound(second, 0.5f);
  fw::fade_out_sound(second, true, 0.5);
  EXPECT_FLOAT_EQ(fw::sound_duration(id), 1.0f);
  EXPECT_EQ(fw::sound_duration(-1), 0.0f);
}

TEST_F(SoundLayer, ResourceReportsItsSound) {
  write_bytes("resrep/a.wav", silent_wav(100));
  fw::ResourceSound loaded("resrep/a", "");
  EXPECT_FALSE(loaded.is_empty());
  EXPECT_EQ(loaded.memory_size(), 200);
  EXPECT_FALSE(loaded.is_in_use());
  fw::SoundPtr share = loaded.sound;
  EXPECT_TRUE(loaded.is_in_use());
  fw::ResourceSound missing("resrep/none", "");
  EXPECT_TRUE(missing.is_empty());
  EXPECT_EQ(missing.memory_size(), 0);
}

}  // namespace
