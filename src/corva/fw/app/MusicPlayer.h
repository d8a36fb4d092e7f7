#pragma once
// Background music from a play list: the tracks play one after another in
// list order and start over after the last, each faded in as it starts and
// the one before faded out.

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Pax {
class MusicInterface;
}

namespace corva {
namespace fw {

class MusicPlayer {
 public:
  // Plays through the music interface; without one (no sound) play only
  // marks the player playing.
  explicit MusicPlayer(Pax::MusicInterface* music = nullptr);
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // Reads the play list: one file name a line; every trailing CR and LF is
  // removed and empty lines are skipped. False when it cannot be opened.
  bool load_playlist(const std::string& file);
  void play();
  // Once a frame: unloads faded tracks and starts the next when the current
  // one has ended.
  void update();
  bool is_playing() const;
  bool is_paused() const;

  const std::vector<std::string>& tracks() const;
  int current_index() const;
  int current_song() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
}  // namespace corva
