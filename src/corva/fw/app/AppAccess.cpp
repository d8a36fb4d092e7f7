/*
 * Forwards volume, offset and music calls to the framework's application object. The application
 * and its music interface are looked up anew on every call, so no pointer is kept here and calls
 * made without them fall through harmlessly. The only state is the counter that load_music draws
 * song ids from.
 */
#include "corva/fw/app/AppAccess.h"

#include "framework/app/PaxAppBase.h"
#include "framework/media/Music.h"

namespace corva {
namespace fw {

namespace {

// Used from the main thread only.
int next_song = 0;

Pax::MusicInterface* music() {
  Pax::PaxAppBase* a = Pax::GetApp();
  return a ? a->mMusicInterface : nullptr;
}

}  // namespace

Pax::PaxAppBase* app() { return Pax::GetApp(); }

ScreenOffset screen_offset() {
  ScreenOffset offset;
  if (Pax::PaxAppBase* a = app()) {
    int x = 0, y = 0;
    a->GetScreenOffset(&x, &y);
    offset.x = x;
    offset.y = y;
  }
  return offset;
}

void set_sfx_volume(int percent) {
  // Floating-point division keeps the fraction: 50 gives 0.5. The range is not limited here, so
  // 150 gives 1.5.
  if (Pax::PaxAppBase* a = app()) a->SetSfxVolume(percent / 100.0);
}

void set_music_volume(int percent) {
  if (Pax::PaxAppBase* a = app()) a->SetMusicVolume(percent / 100.0);
}

int load_music(const std::string& path) {
  Pax::MusicInterface* m = music();
  if (!m) return -1;
  if (!m->LoadMusic(next_song, path)) return -1;
  // The counter moves only after a successful load, so a failed load leaves its id for the next
  // try. Unloading does not give an id back.
  return next_song++;
}

void unload_music(int song) {
  if (Pax::MusicInterface* m = music()) m->UnloadMusic(song);
}

void play_music(int song, int offset, bool no_loop) {
  if (Pax::MusicInterface* m = music()) m->PlayMusic(song, offset, no_loop);
}

void stop_music(int song) {
  if (Pax::MusicInterface* m = music()) m->StopMusic(song);
}

void pause_all_music() {
  if (Pax::MusicInterface* m = music()) m->PauseAllMusic();
}

void resume_all_music() {
  if (Pax::MusicInterface* m = music()) m->ResumeAllMusic();
}

bool is_music_playing(int song) {
  Pax::MusicInterface* m = music();
  return m && m->IsPlaying(song);
}

void fade_in_music(int song, int offset, double speed, bool no_loop) {
  if (Pax::MusicInterface* m = music()) m->FadeIn(song, offset, speed, no_loop);
}

void fade_out_music(int song, bool stop, double speed) {
  if (Pax::MusicInterface* m = music()) m->FadeOut(song, stop, speed);
}

// Songs stay loaded, so the next load asks for id 0 even if a song still holds it.
void reset_song_ids() { next_song = 0; }

}  // namespace fw
}  // namespace corva
