/*
 * Keeps the sound manager's window settings and its table of sound ids, with no playback: looking
 * up an instance gives null and the channel counts report the full number free. ReleaseSound and
 * GetNumSounds take the same process-wide lock around the table.
 */
#include "framework/media/Sound.h"

#include <mutex>

namespace Pax {

DSoundManager::DSoundManager(uint32_t window, bool) : mWindow(window) {}

DSoundInstance* DSoundManager::GetSoundInstance(int) { return nullptr; }

void DSoundManager::SetCooperativeWindow(uint32_t window, bool windowed) {
  mWindow = window;
  mWindowed = windowed;
}

CriticalSection& DSoundManager::SoundLock() {
  // Built on first call, so use during static initialisation is fine.
  static CriticalSection lock;
  return lock;
}

void DSoundManager::ReleaseSound(int sound_id) {
  if (sound_id < 0 || sound_id >= max_sounds) return;
  std::lock_guard<CriticalSection> l(SoundLock());
  mLoaded[sound_id] = false;
  mFileNames[sound_id].clear();
}

int DSoundManager::GetNumSounds() {
  std::lock_guard<CriticalSection> l(SoundLock());
  int n = 0;
  for (bool loaded : mLoaded) n += loaded ? 1 : 0;
  return n;
}

void DSoundManager::GetChannelCounts(int& all, int& free_count, int& playing) {
  all = max_channels;
  free_count = max_channels;
  playing = 0;
}

}  // namespace Pax
