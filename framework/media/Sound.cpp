#include "framework/media/Sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "framework/util/StringUtil.h"

namespace Pax {

namespace {
const std::string& EmptyName() {
  static const std::string empty;
  return empty;
}
}  // namespace

// ---------------------------------------------------------------- instance

DSoundInstance::DSoundInstance(DSoundManager* manager, std::shared_ptr<const platform::audio::PcmBuffer> source,
                               uint32_t data_length)
    : mManager(manager), mSource(std::move(source)), mDataLength(data_length) {
  platform::audio::Mixer* mixer = mManager ? mManager->GetMixer() : nullptr;
  if (!mixer || !mSource) {
    mDataLength = 0;
    return;
  }
  mVoice = mixer->AddVoice(mSource);
  if (mVoice < 0) {
    // Playing on without this sound beats ending the program.
    std::fprintf(stderr, "Sound: no voice for a sound instance; it stays silent\n");
    mDataLength = 0;
    return;
  }
  mFormat = mSource->format;
  mBaseFrequency = mixer->GetFrequency(mVoice);
  ApplyVolume();
}

DSoundInstance::~DSoundInstance() {
  if (mVoice >= 0) mManager->GetMixer()->RemoveVoice(mVoice);
}

void DSoundInstance::Release() {
  Stop();
  mReleased = true;
}

void DSoundInstance::SetBaseVolume(double volume) {
  mBaseVolume = volume;
  ApplyVolume();
}

void DSoundInstance::SetBasePan(int pan) {
  mBasePan = pan;
  if (mVoice >= 0) mManager->GetMixer()->SetPan(mVoice, mBasePan + mPan);
}

void DSoundInstance::SetPan(int pan) {
  mPan = pan;
  if (mVoice >= 0) mManager->GetMixer()->SetPan(mVoice, mPan + mBasePan);
}

void DSoundInstance::FadeOut(bool stop_when_faded, double speed, bool auto_release) {
  mFadeSpeed = -speed;
  mStopWhenFaded = stop_when_faded;
  mAutoRelease = auto_release;
}

void DSoundInstance::FadeIn(double speed) {
  mVolume = 0.0;
  mFadeSpeed = speed;
  ApplyVolume();
}

void DSoundInstance::SetPosition(float seconds) {
  if (mVoice < 0) return;
  double bytes = static_cast<double>(seconds) * mFormat.BytesPerSecond();
  uint32_t position = bytes <= 0 ? 0 : bytes >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(bytes);
  mManager->GetMixer()->SetPosition(mVoice, position);
}

float DSoundInstance::GetDuration() {
  if (mVoice < 0 || mFormat.BytesPerSecond() == 0) return 0.0f;
  return static_cast<float>(mDataLength) / static_cast<float>(mFormat.BytesPerSecond());
}

void DSoundInstance::AdjustPitch(double steps) {
  double frequency = mBaseFrequency * std::pow(1.0594630943592953, steps);
  frequency = std::min(100000.0, std::max(100.0, frequency));
  if (mVoice >= 0) mManager->GetMixer()->SetFrequency(mVoice, static_cast<uint32_t>(frequency));
}

void DSoundInstance::SetVolume(double volume) {
  mVolume = volume;
  ApplyVolume();
}

void DSoundInstance::ApplyVolume() {
  if (mVoice < 0) return;
  double v = mVolume * mBaseVolume * mManager->GetVolume();
  double level = std::log10(1.0 + 9.0 * v);
  // A negative v would give no level at all: that is silence too.
  int32_t attenuation = std::isnan(level) ? platform::audio::silence_millibels
                                          : static_cast<int32_t>(std::max(-1e6, (level - 1.0) * 2333.0));
  if (attenuation < -2000) attenuation = platform::audio::silence_millibels;
  mManager->GetMixer()->SetVolume(mVoice, attenuation);
}

bool DSoundInstance::Play(bool looping, bool auto_release) {
  Stop();
  mHasPlayed = true;
  mAutoRelease = auto_release;
  if (mVoice < 0) return false;
  return mManager->GetMixer()->Play(mVoice, looping);
}

void DSoundInstance::Stop() {
  if (mVoice >= 0) mManager->GetMixer()->Stop(mVoice);
  mAutoRelease = false;
}

bool DSoundInstance::IsPlaying() {
  if (!mHasPlayed || mVoice < 0) return false;
  return mManager->GetMixer()->IsPlaying(mVoice);
}

bool DSoundInstance::CheckAutoRelease() {
  if (!mReleased && mAutoRelease && mHasPlayed && !IsPlaying()) Release();
  return mReleased;
}

void DSoundInstance::Update() {
  if (mFadeSpeed == 0.0) return;
  mVolume += mFadeSpeed;
  if (mVolume > mBaseVolume) {
    mVolume = mBaseVolume;
    mFadeSpeed = 0.0;
  } else if (mVolume < 0.0) {
    mVolume = 0.0;
    mFadeSpeed = 0.0;
    if (mStopWhenFaded) Stop();
  }
  ApplyVolume();
}

int32_t DSoundInstance::GetBufferVolume() const {
  return mVoice >= 0 ? mManager->GetMixer()->GetVolume(mVoice) : platform::audio::silence_millibels;
}
int32_t DSoundInstance::GetBufferPan() const { return mVoice >= 0 ? mManager->GetMixer()->GetPan(mVoice) : 0; }
uint32_t DSoundInstance::GetBufferFrequency() const {
  return mVoice >= 0 ? mManager->GetMixer()->GetFrequency(mVoice) : 0;
}
uint32_t DSoundInstance::GetBufferPosition() const {
  return mVoice >= 0 ? mManager->GetMixer()->GetPosition(mVoice) : 0;
}

// ---------------------------------------------------------------- manager

DSoundManager::DSoundManager(uint32_t window, bool use_fmod) : mUseFMOD(use_fmod), mWindow(window) {
  Init();
  if (window != 0) {
    mDevice = platform::audio::SharedDevice();
    if (mDevice) mMixer = platform::audio::SharedMixer();
  }
  // The FMOD sound path is not built: the flag only selects nothing here.
  mUseFMOD = false;
}

DSoundManager::DSoundManager(std::shared_ptr<platform::audio::Mixer> mixer) : mMixer(std::move(mixer)) { Init(); }

void DSoundManager::Init() {
  std::fill(std::begin(mBaseVolumes), std::end(mBaseVolumes), 1.0);
  mCacheFolder = GetAppDataFolder() + "cached";
  if (mMixer) mMasterVolume = mMixer->GetMasterGain();
}

DSoundManager::~DSoundManager() {
  ReleaseChannels();
  ReleaseSounds();
  mDevice.reset();
}

CriticalSection& DSoundManager::SoundLock() {
  static CriticalSection lock;
  return lock;
}

uint32_t DSoundManager::TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int DSoundManager::LoadSound(const std::string& file_name) {
  std::lock_guard<CriticalSection> l(SoundLock());
  for (int i = 0; i < max_sounds; ++i)
    if (mFileNames[i] == file_name) return i;
  for (int i = max_sounds - 1; i >= 0; --i) {
    if (mBuffers[i]) continue;
    return LoadSound(i, file_name) ? i : -1;
  }
  return -1;
}

void DSoundManager::ReleaseSound(int sound_id) {
  if (!IsValidId(sound_id)) return;
  std::lock_guard<CriticalSection> l(SoundLock());
  mBuffers[sound_id].reset();
  mDataLengths[sound_id] = 0;
  mFileNames[sound_id].clear();
}

float DSoundManager::GetSoundDuration(int sound_id) {
  if (!IsValidId(sound_id) || !mBuffers[sound_id]) return 0.0f;
  uint32_t per_second = mBuffers[sound_id]->format.BytesPerSecond();
  return per_second ? static_cast<float>(mDataLengths[sound_id]) / static_cast<float>(per_second) : 0.0f;
}

uint32_t DSoundManager::GetSoundDataLength(int sound_id) {
  if (!IsValidId(sound_id) || !mBuffers[sound_id]) return 0;
  return mDataLengths[sound_id];
}

void DSoundManager::SetVolume(double volume) {
  mVolume = volume;
  for (auto& channel : mChannels)
    if (channel && channel->HasBuffer()) channel->ApplyVolume();
}

bool DSoundManager::SetBaseVolume(int sound_id, double volume) {
  if (!IsValidId(sound_id)) return false;
  mBaseVolumes[sound_id] = volume;
  return true;
}

bool DSoundManager::SetBasePan(int sound_id, int pan) {
  if (!IsValidId(sound_id)) return false;
  mBasePans[sound_id] = pan;
  return true;
}

DSoundInstance* DSoundManager::GetSoundInstance(int sound_id) {
  if (!IsValidId(sound_id)) return nullptr;
  int channel = FindFreeChannel();
  if (channel < 0) return nullptr;
  std::shared_ptr<const platform::audio::PcmBuffer> source;
  uint32_t length = 0;
  if (mMixer) {
    if (!mBuffers[sound_id]) return nullptr;
    source = mBuffers[sound_id];
    length = mDataLengths[sound_id];
  }
  mChannels[channel] = std::make_unique<DSoundInstance>(this, source, length);
  DSoundInstance* instance = mChannels[channel].get();
  instance->SetBasePan(mBasePans[sound_id]);
  instance->SetBaseVolume(mBaseVolumes[sound_id]);
  return instance;
}

void DSoundManager::ReleaseSounds() {
  std::lock_guard<CriticalSection> l(SoundLock());
  for (int i = 0; i < max_sounds; ++i) {
    mBuffers[i].reset();
    mDataLengths[i] = 0;
  }
}

void DSoundManager::ReleaseChannels() {
  for (auto& channel : mChannels) channel.reset();
}

double DSoundManager::GetMasterVolume() { return mMasterVolume; }

void DSoundManager::SetMasterVolume(double volume) {
  double clamped = std::min(1.0, std::max(0.0, volume));
  mMasterVolume = static_cast<uint32_t>(clamped * 65535) / 65535.0;
  if (mMixer) mMixer->SetMasterGain(mMasterVolume);
}

void DSoundManager::Update() {
  for (auto& channel : mChannels)
    if (channel) channel->Update();
}

void DSoundManager::SetCooperativeWindow(uint32_t window, bool windowed) {
  mWindow = window;
  mWindowed = windowed;
}

void DSoundManager::StopAllSounds() {
  for (auto& channel : mChannels) {
    if (!channel) continue;
    // Stop clears the auto-release flag; it is kept as it was.
    bool auto_release = channel->GetAutoRelease();
    channel->Stop();
    channel->SetAutoRelease(auto_release);
  }
}

int DSoundManager::GetFreeSoundId() {
  for (int i = 0; i < max_sounds; ++i)
    if (!mBuffers[i]) return i;
  return -1;
}

int DSoundManager::GetNumSounds() {
  std::lock_guard<CriticalSection> l(SoundLock());
  int n = 0;
  for (auto& buffer : mBuffers) n += buffer ? 1 : 0;
  return n;
}

void DSoundManager::GetChannelCounts(int& all, int& free_count, int& playing) {
  ReleaseFreeChannels();
  all = max_channels;
  free_count = max_channels;
  playing = 0;
  for (auto& channel : mChannels) {
    if (!channel) continue;
    --free_count;
    if (channel->IsPlaying()) ++playing;
  }
}

const std::string& DSoundManager::GetSoundFileName(int sound_id) {
  if (!IsValidId(sound_id)) return EmptyName();
  return mFileNames[sound_id];
}

bool DSoundManager::SetSoundParams(int sound_id, bool flag, double value) {
  if (!IsValidId(sound_id)) return false;
  SoundParam param;
  param.flag = flag;
  param.value = -value;
  mSoundParams.emplace(sound_id, param);
  return true;
}

int DSoundManager::FindFreeChannel() {
  uint32_t now = TickCount();
  if (now - mLastReleaseTick > 1000) {
    ReleaseFreeChannels();
    mLastReleaseTick = now;
  }
  for (int i = 0; i < max_channels; ++i) {
    if (!mChannels[i]) return i;
    if (mChannels[i]->CheckAutoRelease()) {
      mChannels[i].reset();
      return i;
    }
  }
  return -1;
}

void DSoundManager::ReleaseFreeChannels() {
  for (auto& channel : mChannels)
    if (channel && channel->CheckAutoRelease()) channel.reset();
}

std::shared_ptr<const platform::audio::PcmBuffer> DSoundManager::GetSoundBuffer(int sound_id) {
  if (!IsValidId(sound_id)) return nullptr;
  return mBuffers[sound_id];
}

}  // namespace Pax
