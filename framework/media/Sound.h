#pragma once
// The sound manager and its sound instances, over our own mixer. Sounds are
// loaded into ids 0..511 (WAV, Ogg Vorbis or Sun audio, with decoded copies
// kept in a cache folder); up to 32 instances play at once, each a voice over
// the loaded samples. Without an output the manager works silently.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/util/Utils.h"
#include "platform/audio/Mixer.h"

namespace Pax {

class DSoundManager;

class SoundInstance {
 public:
  virtual ~SoundInstance() = default;
  virtual void Release() = 0;
  virtual void SetBaseVolume(double volume) = 0;
  virtual void SetBasePan(int pan) = 0;
  virtual void FadeOut(bool stop_when_faded, double speed, bool auto_release) = 0;
  virtual void FadeIn(double speed) = 0;
  virtual void SetAutoRelease(bool auto_release) = 0;
  virtual void SetPosition(float seconds) = 0;
  virtual float GetDuration() = 0;
  virtual uint32_t GetDataLength() = 0;
  virtual void AdjustPitch(double steps) = 0;
  virtual void SetVolume(double volume) = 0;
  virtual void SetPan(int pan) = 0;
  virtual bool Play(bool looping, bool auto_release) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool CheckAutoRelease() = 0;
  virtual double GetVolume() = 0;
  virtual void Update() = 0;
};

class DSoundInstance : public SoundInstance {
 public:
  // A voice over the source samples; without a mixer or source, or when no
  // voice is free, a silent instance (logged).
  DSoundInstance(DSoundManager* manager, std::shared_ptr<const platform::audio::PcmBuffer> source,
                 uint32_t data_length);
  ~DSoundInstance() override;

  void Release() override;
  void SetBaseVolume(double volume) override;
  void SetBasePan(int pan) override;
  void FadeOut(bool stop_when_faded, double speed, bool auto_release) override;
  void FadeIn(double speed) override;
  void SetAutoRelease(bool auto_release) override { mAutoRelease = auto_release; }
  void SetPosition(float seconds) override;
  float GetDuration() override;
  uint32_t GetDataLength() override { return mDataLength; }
  void AdjustPitch(double steps) override;
  void SetVolume(double volume) override;
  void SetPan(int pan) override;
  bool Play(bool looping, bool auto_release) override;
  void Stop() override;
  bool IsPlaying() override;
  bool CheckAutoRelease() override;
  double GetVolume() override { return mVolume; }
  void Update() override;

  void ApplyVolume();
  bool GetAutoRelease() const { return mAutoRelease; }
  // The voice's settings as the mixer holds them (the silence level and 0
  // for a silent instance).
  bool HasBuffer() const { return mVoice >= 0; }
  int32_t GetBufferVolume() const;
  int32_t GetBufferPan() const;
  uint32_t GetBufferFrequency() const;
  uint32_t GetBufferPosition() const;

 private:
  DSoundManager* mManager;
  std::shared_ptr<const platform::audio::PcmBuffer> mSource;
  int mVoice = -1;
  bool mAutoRelease = false;
  bool mHasPlayed = false;
  bool mReleased = false;
  bool mStopWhenFaded = false;
  double mFadeSpeed = 0.0;
  int32_t mBasePan = 0;
  double mBaseVolume = 1.0;
  int32_t mPan = 0;
  double mVolume = 1.0;
  uint32_t mBaseFrequency = 44100;
  platform::audio::PcmFormat mFormat;
  uint32_t mDataLength = 0;
};

class SoundManager {
 public:
  virtual ~SoundManager() = default;
  virtual bool Initialized() = 0;
  virtual int LoadSound(const std::string& file_name) = 0;
  virtual bool LoadSound(int sound_id, const std::string& file_name) = 0;
  virtual void ReleaseSound(int sound_id) = 0;
  virtual float GetSoundDuration(int sound_id) = 0;
  virtual uint32_t GetSoundDataLength(int sound_id) = 0;
  virtual void SetVolume(double volume) = 0;
  virtual bool SetBaseVolume(int sound_id, double volume) = 0;
  virtual bool SetBasePan(int sound_id, int pan) = 0;
  virtual DSoundInstance* GetSoundInstance(int sound_id) = 0;
  virtual void ReleaseSounds() = 0;
  virtual void ReleaseChannels() = 0;
  virtual double GetMasterVolume() = 0;
  virtual void SetMasterVolume(double volume) = 0;
  virtual void Update() = 0;
  virtual void Flush() = 0;
  virtual void SetCooperativeWindow(uint32_t window, bool windowed) = 0;
  virtual void StopAllSounds() = 0;
  virtual int GetFreeSoundId() = 0;
  virtual int GetNumSounds() = 0;
};

class DSoundManager : public SoundManager {
 public:
  static constexpr int max_sounds = 512;
  static constexpr int max_channels = 32;

  // With a window the shared mixer plays to the SDL audio device; without
  // one, or when the device does not open, the manager is silent.
  DSoundManager(uint32_t window, bool use_fmod);
  // Plays into the given mixer with no device (tests pull its output).
  explicit DSoundManager(std::shared_ptr<platform::audio::Mixer> mixer);
  ~DSoundManager() override;
  DSoundManager(const DSoundManager&) = delete;
  DSoundManager& operator=(const DSoundManager&) = delete;

  bool Initialized() override { return mMixer != nullptr; }
  int LoadSound(const std::string& file_name) override;
  bool LoadSound(int sound_id, const std::string& file_name) override;
  void ReleaseSound(int sound_id) override;
  float GetSoundDuration(int sound_id) override;
  uint32_t GetSoundDataLength(int sound_id) override;
  void SetVolume(double volume) override;
  double GetVolume() const { return mVolume; }
  bool SetBaseVolume(int sound_id, double volume) override;
  bool SetBasePan(int sound_id, int pan) override;
  DSoundInstance* GetSoundInstance(int sound_id) override;
  void ReleaseSounds() override;
  void ReleaseChannels() override;
  // The output's own volume, 0..1, kept in steps of 1/65535.
  double GetMasterVolume() override;
  void SetMasterVolume(double volume) override;
  void Update() override;
  void Flush() override {}
  void SetCooperativeWindow(uint32_t window, bool windowed) override;
  void StopAllSounds() override;
  int GetFreeSoundId() override;
  int GetNumSounds() override;
  void GetChannelCounts(int& all, int& free_count, int& playing);
  const std::string& GetSoundFileName(int sound_id);
  bool SetSoundParams(int sound_id, bool flag, double value);

  void SetCacheFolder(const std::string& path) { mCacheFolder = path; }
  const std::string& GetCacheFolder() const { return mCacheFolder; }
  int FindFreeChannel();
  void ReleaseFreeChannels();

  // Loaders: each fills the id's samples and data length from a full file name.
  bool ReadWaveFile(int sound_id, const std::string& file_name);
  bool DecodeOggFile(int sound_id, const std::string& file_name);
  bool ReadAuFile(int sound_id, const std::string& file_name);
  bool WriteConvertedWave(int sound_id, const std::string& cache_path, const std::string& source_path);
  // The cache path of a sound name, empty when the name gets no copy.
  std::string CachePathFor(const std::string& name) const;

  // The loaded samples of an id (null when free).
  std::shared_ptr<const platform::audio::PcmBuffer> GetSoundBuffer(int sound_id);
  platform::audio::Mixer* GetMixer() const { return mMixer.get(); }
  // Tick count in milliseconds used for the sweep of finished channels.
  static uint32_t TickCount();

  // The lock held while the sound table is searched and loaded; LoadSound
  // re-enters it.
  static CriticalSection& SoundLock();

 private:
  struct SoundParam {
    bool flag = false;
    double value = 0.0;
  };
  bool IsValidId(int sound_id) const { return sound_id >= 0 && sound_id < max_sounds; }
  void Init();

  std::shared_ptr<platform::audio::PcmBuffer> mBuffers[max_sounds];
  std::string mFileNames[max_sounds];
  uint32_t mDataLengths[max_sounds] = {};
  double mBaseVolumes[max_sounds];
  int32_t mBasePans[max_sounds] = {};
  std::unique_ptr<DSoundInstance> mChannels[max_channels];
  double mVolume = 1.0;
  uint32_t mLastReleaseTick = 0;
  std::map<int, SoundParam> mSoundParams;
  std::shared_ptr<platform::audio::Mixer> mMixer;
  std::shared_ptr<platform::audio::DeviceSink> mDevice;
  bool mUseFMOD = false;
  uint32_t mWindow = 0;
  bool mWindowed = true;
  double mMasterVolume = 1.0;
  std::string mCacheFolder;
};

// Last-write time of a plain file as a FILETIME (100 ns since 1601); zero and
// false when it is not a plain file that opens.
bool GetLastWriteFileTime(const std::string& path, uint64_t& file_time);

// Expands one 8-bit mu-law code to a 16-bit sample.
int16_t MuLawToLinear(uint8_t code);

}  // namespace Pax

#include "framework/media/Music.h"
