/*
 * Plays a list of tracks endlessly through a music interface that knows songs by id. play starts
 * the next track, and update, called repeatedly, polls the interface and moves on once the current
 * song has ended. A song passes from current_song to the fading list and is unloaded from there
 * when it no longer sounds, so old and new tracks can overlap. Without an interface no song gets
 * an id and update returns early.
 */
#include "corva/fw/app/MusicPlayer.h"

#include <cstring>

#include "corva/Profiler.h"
#include "framework/media/Music.h"
#include "framework/pak/PakInterface.h"

namespace corva {
namespace fw {

struct MusicPlayer::Impl {
  Pax::MusicInterface* music = nullptr;
  int next_song_id = 1;

  bool playing = false;
  bool paused = false;
  std::vector<std::string> tracks;
  int current_song = -1;
  int current_index = -1;
  std::list<int> fading;
  double fade_in_speed = 0.002;
  double fade_out_speed = 0.002;
  std::string playlist_file;

  // A new song id for each load; -1 when the track cannot be loaded.
  int load_music(const std::string& file) {
    // The id is used up even when loading fails, so a new track does not share an id with one
    // still fading out.
    const int id = next_song_id++;
    return music->LoadMusic(id, file) ? id : -1;
  }

  void clean_fading() {
    for (auto it = fading.begin(); it != fading.end();) {
      if (!music->IsPlaying(*it)) {
        music->UnloadMusic(*it);
        it = fading.erase(it);
      } else {
        ++it;
      }
    }
  }

  void next_track() {
    if (!music) return;
    // The old song is handed over before the list is checked, so an empty list still fades out
    // what was playing.
    if (current_song != -1) {
      music->FadeOut(current_song, true, fade_out_speed);
      fading.push_back(current_song);
      current_song = -1;
    }
    if (tracks.empty()) return;
    // With three tracks the index runs -1, 0, 1, 2 and then 0 again.
    current_index = (current_index == -1 || current_index == static_cast<int>(tracks.size()) - 1) ? 0
                                                                                                   : current_index + 1;
    current_song = load_music(tracks[current_index]);
    music->FadeIn(current_song, 0, fade_in_speed, true);
  }
};

MusicPlayer::MusicPlayer(Pax::MusicInterface* music) : impl_(new Impl) { impl_->music = music; }

MusicPlayer::~MusicPlayer() {
  if (!impl_->music) return;
  // Stopping comes first because clean_fading unloads only songs that no longer play.
  if (impl_->current_song != -1) {
    impl_->music->StopMusic(impl_->current_song);
    impl_->fading.push_back(impl_->current_song);
    impl_->current_song = -1;
  }
  impl_->clean_fading();
}

bool MusicPlayer::load_playlist(const std::string& file) {
  paklib::PakFile* f = paklib::PakOpen(file, "r");
  // A list that cannot be opened leaves the previous tracks in place.
  if (!f) return false;
  impl_->playlist_file = file;
  impl_->tracks.clear();
  char buffer[1024];
  while (paklib::PakGetLine(buffer, sizeof buffer, f)) {
    std::string line(buffer);
    // Lists written on any system: CR LF, LF or CR ends, none kept.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) impl_->tracks.push_back(line);
  }
  paklib::PakClose(f);
  return true;
}

void MusicPlayer::play() {
  impl_->playing = true;
  impl_->next_track();
}

void MusicPlayer::update() {
  ProfileScope scope("MusicPlayer::update()");
  if (!impl_->playing || impl_->current_song == -1 || impl_->paused || !impl_->music) return;
  impl_->clean_fading();
  if (!impl_->music->IsPlaying(impl_->current_song)) impl_->next_track();
}

bool MusicPlayer::is_playing() const { return impl_->playing; }
bool MusicPlayer::is_paused() const { return impl_->paused; }
const std::vector<std::string>& MusicPlayer::tracks() const { return impl_->tracks; }
int MusicPlayer::current_index() const { return impl_->current_index; }
int MusicPlayer::current_song() const { return impl_->current_song; }

}  // namespace fw
}  // namespace corva
