#pragma once
// Music: songs addressed by ids the caller chooses. The base interface does
// nothing; BassMusicInterface plays songs as streams of the shared mixer:
// ".ogg" through libvorbisfile, ".wav" by our reader, other extensions as
// tracker modules through libopenmpt. ".mp3" is not supported (false).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/audio/Mixer.h"

namespace Pax {

class MusicInterface {
 public:
  virtual ~MusicInterface() = default;
  virtual bool LoadMusic(int, const std::string&) { return false; }
  virtual void PlayMusic(int, int, bool) {}
  virtual void StopMusic(int) {}
  virtual void PauseMusic(int) {}
  virtual void ResumeMusic(int) {}
  virtual void StopAllMusic() {}
  virtual void UnloadMusic(int) {}
  virtual void UnloadAllMusic() {}
  virtual void PauseAllMusic() {}
  virtual void ResumeAllMusic() {}
  virtual void FadeIn(int, int, double, bool) {}
  virtual void FadeOut(int, bool, double) {}
  virtual void FadeOutAll(bool, double) {}
  virtual void SetSongVolume(int, double) {}
  virtual void SetSongMaxVolume(int, double) {}
  virtual double GetSongVolume(int) { return 0.0; }
  virtual bool IsPlaying(int) { return false; }
  virtual void SetVolume(double) {}
  virtual void SetSongAmplify(int, double) {}
  virtual void Update() {}
};

class MusicSong;

class BassMusicInterface : public MusicInterface {
 public:
  // Plays into the process's shared mixer; with a window the SDL audio
  // device is opened for it (the sound manager may already have it open).
  explicit BassMusicInterface(uint32_t window);
  // Plays into the given mixer, with no device.
  explicit BassMusicInterface(std::shared_ptr<platform::audio::Mixer> mixer);
  ~BassMusicInterface() override;

  bool LoadMusic(int song_id, const std::string& file_name) override;
  void PlayMusic(int song_id, int offset, bool no_loop) override;
  void StopMusic(int song_id) override;
  void PauseMusic(int song_id) override;
  void ResumeMusic(int song_id) override;
  void StopAllMusic() override;
  void UnloadMusic(int song_id) override;
  void UnloadAllMusic() override;
  void PauseAllMusic() override;
  void ResumeAllMusic() override;
  void FadeIn(int song_id, int offset, double speed, bool no_loop) override;
  void FadeOut(int song_id, bool stop_song, double speed) override;
  void FadeOutAll(bool stop_song, double speed) override;
  void SetSongVolume(int song_id, double volume) override;
  void SetSongMaxVolume(int song_id, double volume) override;
  double GetSongVolume(int song_id) override;
  bool IsPlaying(int song_id) override;
  void SetVolume(double volume) override;
  void SetSongAmplify(int song_id, double volume) override;
  void Update() override;

  // Whether a loaded song is a tracker module (else a stream); the gain its
  // channel has in the mixer.
  bool IsModule(int song_id) const;
  double GetChannelGain(int song_id) const;

 private:
  struct Song;
  Song* Find(int song_id) const;
  void ApplyGain(Song& song);
  void Free(Song& song);
  void Start(Song& song, int offset, bool no_loop, bool module_restart);

  std::map<int, std::unique_ptr<Song>> mSongs;
  std::shared_ptr<platform::audio::Mixer> mMixer;
  std::shared_ptr<platform::audio::DeviceSink> mDevice;
  double mGlobalVolume = 1.0;
};

}  // namespace Pax
