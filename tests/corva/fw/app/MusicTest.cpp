// The music player over a music interface that records what it is asked.

#include <gtest/gtest.h>

#include <set>

#include "ShellSupport.h"
#include "corva/fw/app/MusicPlayer.h"
#include "framework/media/Music.h"

using corva::fw::MusicPlayer;
using namespace shelltest;

namespace {

// Songs play until the test ends them.
struct FakeMusic : Pax::MusicInterface {
  bool LoadMusic(int id, const std::string& file) override {
    loads.push_back(file);
    if (file.empty() || file.find('\r') != std::string::npos) return false;
    names[id] = file;
    return true;
  }
  void FadeIn(int id, int, double, bool) override {
    if (names.count(id)) playing.insert(id);
    started.push_back(names.count(id) ? names[id] : "?");
  }
  void FadeOut(int id, bool, double) override { fading_out.push_back(id); }
  void StopMusic(int id) override { playing.erase(id); }
  bool IsPlaying(int id) override { return playing.count(id) != 0; }
  void UnloadMusic(int id) override { unloaded.push_back(id); }
  void end(int id) { playing.erase(id); }

  std::map<int, std::string> names;
  std::set<int> playing;
  std::vector<std::string> loads, started;
  std::vector<int> fading_out, unloaded;
};

}  // namespace

TEST(Music, PlayListTable) {
  const std::string folder = fresh_folder("music");
  const struct {
    std::string content;
    std::vector<std::string> tracks;
  } cases[] = {
      {"a.ogg\r\nb.ogg\r\n\r\nc.ogg\r\n", {"a.ogg", "b.ogg", "c.ogg"}},
      {"a.ogg\nb.ogg\n\nc.ogg", {"a.ogg", "b.ogg", "c.ogg"}},
      {"a.ogg\r\r\n\n\nb.ogg", {"a.ogg", "b.ogg"}},
      {"\r\n\r\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    write_file(folder + "list.txt", c.content);
    MusicPlayer player;
    ASSERT_TRUE(player.load_playlist(folder + "list.txt"));
    EXPECT_EQ(player.tracks(), c.tracks) << c.content;
  }
  MusicPlayer player;
  EXPECT_FALSE(player.load_playlist(folder + "missing.txt"));
}

TEST(Music, PlaysInOrderAndStartsOver) {
  const std::string folder = fresh_folder("music-order");
  write_file(folder + "list.txt", "a.ogg\r\nb.ogg\r\n\r\nc.ogg\r\n");
  FakeMusic music;
  int current = 0, fading = 0;
  {
    MusicPlayer player(&music);
    ASSERT_TRUE(player.load_playlist(folder + "list.txt"));
    player.update();  // before play: nothing
    EXPECT_TRUE(music.loads.empty());
    player.play();
    EXPECT_TRUE(player.is_playing());
    std::vector<int> order{player.current_index()};
    for (int i = 0; i < 3; ++i) {
      music.end(player.current_song());
      player.update();
      order.push_back(player.current_index());
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(music.started, (std::vector<std::string>{"a.ogg", "b.ogg", "c.ogg", "a.ogg"}));
    // Each ended track was faded out and is unloaded by a later update once
    // it has stopped.
    EXPECT_EQ(music.fading_out.size(), 3u);
    player.update();
    EXPECT_EQ(music.unloaded.size(), 3u);
    // play again while a track plays moves on.
    const int before = player.current_song();
    player.play();
    EXPECT_EQ(player.current_index(), 1);
    EXPECT_EQ(music.fading_out.back(), before);
    current = player.current_song();
    fading = before;
  }
  // The destructor stopped the current track at once and unloaded it; the
  // one still fading out is left to its fade.
  EXPECT_EQ(music.playing, std::set<int>{fading});
  ASSERT_EQ(music.unloaded.size(), 4u);
  EXPECT_EQ(music.unloaded.back(), current);
}

TEST(Music, WithoutSoundPlayOnlyMarks) {
  const std::string folder = fresh_folder("music-silent");
  write_file(folder + "list.txt", "a.ogg\n");
  MusicPlayer player;
  ASSERT_TRUE(player.load_playlist(folder + "list.txt"));
  player.play();
  EXPECT_TRUE(player.is_playing());
  EXPECT_EQ(player.current_song(), -1);
  player.update();
  EXPECT_FALSE(player.is_paused());
}
