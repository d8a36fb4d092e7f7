#pragma once
// The sound manager and the music interface. This build has no sound output:
// the manager keeps its volumes and its table of sound ids but plays nothing,
// and the music interface does nothing.

#include <string>

#include "framework/util/Utils.h"

namespace Pax {

class DSoundInstance {
 public:
  virtual ~DSoundInstance() = default;
  virtual void SetPan(int) {}
  virtual bool Play(bool, bool) { return false; }
};

class DSoundManager {
 public:
  static constexpr int max_sounds = 512;
  static constexpr int max_channels = 32;

  DSoundManager(uint32_t window, bool use_fmod);
  virtual ~DSoundManager() = default;

  // No instance: nothing is ever played.
  virtual DSoundInstance* GetSoundInstance(int sound_id);
  virtual void SetVolume(double volume) { mVolume = volume; }
  double GetVolume() const { return mVolume; }
  // The output's own volume.
  virtual double GetMasterVolume() { return mMasterVolume; }
  virtual void SetMasterVolume(double volume) { mMasterVolume = volume; }
  virtual void Update() {}
  virtual void SetCooperativeWindow(uint32_t window, bool windowed);
  virtual void StopAllSounds() {}
  // Empties the id's entry; ids outside 0..511 are ignored.
  void ReleaseSound(int sound_id);
  int GetNumSounds();
  void GetChannelCounts(int& all, int& free_count, int& playing);

  // The lock held while the sound table is touched.
  static CriticalSection& SoundLock();

 protected:
  double mVolume = 1.0;
  double mMasterVolume = 1.0;
  uint32_t mWindow;
  bool mWindowed = true;
  std::string mFileNames[max_sounds];
  bool mLoaded[max_sounds] = {};
};

// Music: the base does nothing in every operation.
class MusicInterface {
 public:
  virtual ~MusicInterface() = default;
  virtual void SetVolume(double) {}
  virtual void StopAllMusic() {}
  virtual void Update() {}
};

}  // namespace Pax
