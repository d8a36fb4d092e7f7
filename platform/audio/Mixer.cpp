/*
 * Mixes voices and music streams into stereo 16-bit output and hands it to an SDL device or a
 * memory buffer. A sink calls Mix, which feeds each playing voice's source bytes through its SDL
 * stream, adds the result to a 32-bit accumulator, adds the music streams, and lets Limit write
 * the final samples. One recursive mutex guards voices, streams and limiter state, so control
 * calls wait while a mix runs. The mixer and the device are shared through weak pointers and live
 * only as long as someone holds them.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {
namespace audio {

// Hundredths of a decibel become an amplitude factor: -2000 is -20 dB and gives 10^-1 = 0.1.
// Positive values are held at 1, so a voice is never amplified.
double MillibelsToGain(int32_t millibels) {
  if (millibels <= silence_millibels) return 0.0;
  if (millibels >= 0) return 1.0;
  return std::pow(10.0, millibels / 2000.0);
}

// Panning only turns down the side moved away from: pan 600 gives left about 0.5 and right 1.
void PanGains(int32_t pan, double& left, double& right) {
  left = pan > 0 ? MillibelsToGain(-pan) : 1.0;
  right = pan < 0 ? MillibelsToGain(pan) : 1.0;
}

// The state of one slot. position counts source bytes already put into the stream, so it runs
// ahead of what has been mixed by whatever the stream still holds.
struct Mixer::Voice {
  std::shared_ptr<const PcmBuffer> buffer;
  SDL_AudioStream* stream = nullptr;
  uint32_t position = 0;
  uint32_t frequency = 0;
  int32_t volume = 0;
  int32_t pan = 0;
  bool playing = false;
  bool looping = false;
  bool flushed = false;
  // Started since the last mix; its copies started with it are not yet counted.
  bool starting = false;
  // 1 / sqrt(copies of the sound started in the same mix).
  double crowd = 1.0;

  ~Voice() {
    if (stream) SDL_FreeAudioStream(stream);
  }
  // A fresh conversion stream from the source format at the current frequency.
  void Reset() {
    // Replacing the stream drops all converted samples still queued in it, and clears flushed
    // because the new stream can take input again.
    if (stream) SDL_FreeAudioStream(stream);
    const PcmFormat& f = buffer->format;
    SDL_AudioFormat format = f.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    stream = SDL_NewAudioStream(format, static_cast<Uint8>(f.channels), static_cast<int>(frequency), AUDIO_S16SYS,
                                output_channels, output_rate);
    flushed = false;
  }
};

Mixer::Mixer() { mVoices.resize(max_voices); }
Mixer::~Mixer() = default;

Mixer::Voice* Mixer::Get(int voice) {
  if (voice < 0 || voice >= max_voices) return nullptr;
  return mVoices[static_cast<size_t>(voice)].get();
}

int Mixer::AddVoice(std::shared_ptr<const PcmBuffer> buffer) {
  // Rejecting unplayable formats here keeps BlockAlign at 1 or more for every voice, which the
  // remainder operations in SetPosition and Feed rely on.
  if (!buffer || !buffer->format.Playable()) return -1;
  std::lock_guard<std::recursive_mutex> l(mLock);
  for (int i = 0; i < max_voices; ++i) {
    // The lowest free slot is taken, so the number of a removed voice is used again.
    if (mVoices[static_cast<size_t>(i)]) continue;
    auto v = std::make_unique<Voice>();
    v->buffer = std::move(buffer);
    v->frequency = v->buffer->format.rate;
    v->Reset();
    if (!v->stream) return -1;
    mVoices[static_cast<size_t>(i)] = std::move(v);
    return i;
  }
  return -1;
}

void Mixer::RemoveVoice(int voice) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  if (Get(voice)) mVoices[static_cast<size_t>(voice)].reset();
}

bool Mixer::Play(int voice, bool looping) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  if (!v) return false;
  // Only a stopped voice counts as starting. Playing one that already runs just changes its
  // looping and keeps its place and crowd factor.
  if (!v->playing) v->starting = true;
  v->playing = true;
  v->looping = looping;
  return true;
}

void Mixer::Stop(int voice) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  if (!v) return;
  v->playing = false;
  v->position = 0;
  v->Reset();
}

bool Mixer::IsPlaying(int voice) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  return v && v->playing;
}

void Mixer::SetPosition(int voice, uint32_t byte_position) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  if (!v) return;
  uint32_t align = v->buffer->format.BlockAlign();
  uint32_t size = static_cast<uint32_t>(std::min<size_t>(v->buffer->bytes.size(), UINT32_MAX));
  // Both values are rounded down to whole frames: with 4-byte frames and 4002 bytes, a request for
  // 1003 becomes 1000 and one for 9000 becomes 4000. A cursor inside a frame would swap channels
  // or split samples.
  v->position = std::min(byte_position - byte_position % align, size - size % align);
  // Without a new stream, samples queued from the old position would still be heard after the
  // move.
  v->Reset();
}

uint32_t Mixer::GetPosition(int voice) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  return v ? v->position : 0;
}

void Mixer::SetFrequency(int voice, uint32_t hz) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  if (!v || hz == 0) return;
  hz = std::min(hz, max_sample_rate);
  // An unchanged rate must return before Reset, which would throw away queued samples.
  if (hz == v->frequency) return;
  v->frequency = hz;
  v->Reset();
}

uint32_t Mixer::GetFrequency(int voice) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  return v ? v->frequency : 0;
}

void Mixer::SetVolume(int voice, int32_t millibels) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  if (Voice* v = Get(voice)) v->volume = millibels;
}

int32_t Mixer::GetVolume(int voice) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  return v ? v->volume : silence_millibels;
}

void Mixer::SetPan(int voice, int32_t pan) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  if (Voice* v = Get(voice)) v->pan = pan;
}

int32_t Mixer::GetPan(int voice) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  Voice* v = Get(voice);
  return v ? v->pan : 0;
}

int Mixer::ActiveVoices() {
  std::lock_guard<std::recursive_mutex> l(mLock);
  int n = 0;
  for (auto& v : mVoices) n += v ? 1 : 0;
  return n;
}

// The gain is atomic, so it is set without the lock; Limit reads it once per call, and a change
// takes effect at the next mix.
void Mixer::SetMasterGain(double gain) { mMasterGain.store(std::min(1.0, std::max(0.0, gain))); }

void Mixer::AddStream(Stream* stream) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  // Adding a stream twice must not create a second slot, or it would be rendered twice per mix. A
  // new slot has gain 1 and stays silent until SetStreamPlaying.
  for (auto& s : mStreams)
    if (s.stream == stream) return;
  StreamSlot slot;
  slot.stream = stream;
  mStreams.push_back(slot);
}

void Mixer::RemoveStream(Stream* stream) {
  // Taking the lock means that a mix running on another thread has finished with the stream before
  // this returns, so the caller can then delete it.
  std::lock_guard<std::recursive_mutex> l(mLock);
  mStreams.erase(std::remove_if(mStreams.begin(), mStreams.end(),
                                [&](const StreamSlot& s) { return s.stream == stream; }),
                 mStreams.end());
}

void Mixer::SetStreamGain(Stream* stream, double gain) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  for (auto& s : mStreams)
    if (s.stream == stream) s.gain = gain;
}

void Mixer::SetStreamPlaying(Stream* stream, bool playing) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  for (auto& s : mStreams)
    if (s.stream == stream) s.playing = playing;
}

bool Mixer::IsStreamPlaying(Stream* stream) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  for (auto& s : mStreams)
    if (s.stream == stream) return s.playing;
  return false;
}

// Puts source bytes into the voice's stream until `want_bytes` of output are
// ready or the source has ended. False when nothing more will come.
bool Mixer::Feed(Voice& v, size_t want_bytes) {
  const std::vector<uint8_t>& src = v.buffer->bytes;
  const size_t align = v.buffer->format.BlockAlign();
  // An incomplete frame at the end of the data is never fed.
  const size_t end = src.size() - src.size() % align;
  while (static_cast<size_t>(SDL_AudioStreamAvailable(v.stream)) < want_bytes) {
    if (v.position >= end) {
      if (v.looping && end > 0) {
        // Looping rewinds without a flush, so the converter runs on across the seam. The test for
        // end above 0 stops an empty buffer from looping here forever.
        v.position = 0;
        continue;
      }
      if (!v.flushed) {
        // The converter holds back some input until it is flushed, so the tail of the sound would
        // be lost without this.
        SDL_AudioStreamFlush(v.stream);
        v.flushed = true;
      }
      // False can be returned while converted output is still waiting; Mix drains it before it
      // stops the voice.
      return false;
    }
    // The chunk is a whole number of frames: 12-byte frames give 4092 bytes, not 4096.
    size_t chunk = std::min<size_t>(end - v.position, 4096 - 4096 % align);
    if (SDL_AudioStreamPut(v.stream, src.data() + v.position, static_cast<int>(chunk)) != 0) return false;
    v.position += static_cast<uint32_t>(chunk);
  }
  return true;
}

// Voices that start in this mix from the same samples at the same place,
// frequency and pan play the same wave in step: k of them would add up to k times its
// level. Each is scaled by 1 / sqrt(k), so together they are as loud as k
// different sounds of that level.
void Mixer::ScaleCopiesStarting() {
  for (size_t i = 0; i < mVoices.size(); ++i) {
    Voice* first = mVoices[i].get();
    if (!first || !first->playing || !first->starting) continue;
    auto same = [first](const Voice* v) {
      return v && v->playing && v->starting && v->buffer == first->buffer && v->frequency == first->frequency &&
             v->position == first->position && v->pan == first->pan;
    };
    int copies = 0;
    // Counting from i is enough, since earlier copies would have cleared this voice's starting
    // flag already. Volume is not compared, so copies at different volumes still share the factor.
    for (size_t j = i; j < mVoices.size(); ++j) copies += same(mVoices[j].get()) ? 1 : 0;
    // Four copies get 0.5 each and add up to twice the level of one, not four times.
    const double crowd = 1.0 / std::sqrt(double(copies));
    // The walk goes backwards so that first, at index i, is cleared last. The same test reads
    // first->starting, and clearing it earlier would make every later copy fail the test.
    for (size_t j = mVoices.size(); j-- > i;) {
      Voice* v = mVoices[j].get();
      if (!same(v)) continue;
      v->crowd = crowd;
      v->starting = false;
    }
  }
}

// Writes the accumulated frames at the master gain, turned down where they
// would pass the ceiling. The gain drops at once to what the loudest side of
// a frame needs, holds while peaks keep needing it and then rises back
// smoothly; it goes on from one call to the next.
void Mixer::Limit(int16_t* out, size_t frames) {
  const double master = mMasterGain.load();
  // The release is a factor per frame: 40 dB a second at 44100 frames is about 1.0001. A gain of
  // 0.5 is some 6 dB down and takes about 0.15 seconds to return to 1.
  const double release = std::pow(10.0, limiter_release_db_per_second / 20.0 / output_rate);
  for (size_t f = 0; f < frames; ++f) {
    const double left = mAccumulator[2 * f] * master;
    const double right = mAccumulator[2 * f + 1] * master;
    if (mLimitHold > 0)
      --mLimitHold;
    else
      mLimitGain = std::min(1.0, mLimitGain * release);
    const double peak = std::max(std::fabs(left), std::fabs(right));
    if (peak > 0) {
      const double need = mix_ceiling / peak;
      // A peak of 58408 needs a gain of 0.5. A peak needing exactly the current gain also renews
      // the hold, so a steady loud tone does not make the level wobble. Both sides get the same
      // gain, which keeps the stereo balance.
      if (need <= mLimitGain) {
        mLimitGain = need;
        mLimitHold = limiter_hold_frames;
      }
    }
    const long l = std::lround(left * mLimitGain);
    const long r = std::lround(right * mLimitGain);
    out[2 * f] = static_cast<int16_t>(std::min<long>(mix_ceiling, std::max<long>(-mix_ceiling, l)));
    out[2 * f + 1] = static_cast<int16_t>(std::min<long>(mix_ceiling, std::max<long>(-mix_ceiling, r)));
  }
}

void Mixer::Mix(int16_t* out, size_t frames) {
  const size_t samples = frames * output_channels;
  std::lock_guard<std::recursive_mutex> l(mLock);
  // This must run before any voice is fed, because it compares positions that Feed moves on.
  ScaleCopiesStarting();
  // 32 voices at full scale add up to about one million, far beyond 16 bits but well within the
  // 32-bit accumulator.
  mAccumulator.assign(samples, 0);
  mScratch.resize(samples);
  for (auto& vp : mVoices) {
    if (!vp || !vp->playing) continue;
    Voice& v = *vp;
    const size_t want = samples * sizeof(int16_t);
    bool more = Feed(v, want);
    int got = SDL_AudioStreamGet(v.stream, mScratch.data(), static_cast<int>(want));
    if (got < 0) got = 0;
    double left, right;
    PanGains(v.pan, left, right);
    const double gain = MillibelsToGain(v.volume) * v.crowd;
    left *= gain;
    right *= gain;
    const size_t n = static_cast<size_t>(got) / sizeof(int16_t);
    // Only samples actually delivered are added; a short read leaves silence in the rest of the
    // block.
    for (size_t i = 0; i + 1 < n; i += 2) {
      mAccumulator[i] += static_cast<int32_t>(std::lround(mScratch[i] * left));
      mAccumulator[i + 1] += static_cast<int32_t>(std::lround(mScratch[i + 1] * right));
    }
    // A voice stops only when its source has ended, its stream is empty and this read came up
    // short. If its last samples fill the block exactly, it stops in the next mix, which gets
    // nothing.
    if (!more && SDL_AudioStreamAvailable(v.stream) == 0 && static_cast<size_t>(got) < want) {
      // Played to the end: stopped with the cursor back at the start.
      v.playing = false;
      v.position = 0;
      // The old stream was flushed at the end, so a later Play needs a fresh one.
      v.Reset();
    }
  }
  for (auto& s : mStreams) {
    if (!s.playing || !s.stream) continue;
    // Render runs with the mixer locked and overwrites the scratch buffer, whose voice samples
    // have already been added.
    size_t got = s.stream->Render(mScratch.data(), frames);
    for (size_t i = 0; i < got * output_channels; ++i)
      mAccumulator[i] += static_cast<int32_t>(std::lround(mScratch[i] * s.gain));
    // The ended stream keeps its slot and gain, so SetStreamPlaying can start it again.
    if (got < frames) s.playing = false;
  }
  Limit(out, frames);
}

std::shared_ptr<Mixer> SharedMixer() {
  static std::mutex lock;
  // The weak pointer does not keep the mixer alive: once the last user lets go, the next call
  // builds a new one with default gains and no voices.
  static std::weak_ptr<Mixer> shared;
  std::lock_guard<std::mutex> l(lock);
  std::shared_ptr<Mixer> mixer = shared.lock();
  if (!mixer) {
    mixer = std::make_shared<Mixer>();
    shared = mixer;
  }
  return mixer;
}

DeviceSink::~DeviceSink() { Close(); }

bool DeviceSink::Open(std::shared_ptr<Mixer> mixer) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "Sound: no audio output: %s\n", SDL_GetError());
    return false;
  }
  mSubsystem = true;
  // The mixer must be in place before the device starts, since the callback uses it without a null
  // check.
  mMixer = std::move(mixer);
  SDL_AudioSpec want{};
  want.freq = output_rate;
  want.format = AUDIO_S16SYS;
  want.channels = output_channels;
  want.samples = 1024;
  want.callback = &DeviceSink::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The zero allows no change of format, so SDL converts for the hardware if needed and the
  // callback still gets 44100 Hz stereo 16-bit.
  mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (mDevice == 0) {
    std::fprintf(stderr, "Sound: the audio device does not open: %s\n", SDL_GetError());
    Close();
    return false;
  }
  // SDL opens devices paused; this starts the callbacks.
  SDL_PauseAudioDevice(mDevice, 0);
  return true;
}

void DeviceSink::Close() {
  // The device goes first because closing it ends the callbacks, and only then can the mixer be
  // released. The checks make repeated calls harmless and match each subsystem start with one
  // quit.
  if (mDevice != 0) {
    SDL_CloseAudioDevice(mDevice);
    mDevice = 0;
  }
  if (mSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mSubsystem = false;
  }
  mMixer.reset();
}

void DeviceSink::Callback(void* self, Uint8* stream, int len) {
  auto* sink = static_cast<DeviceSink*>(self);
  // A frame is 4 bytes, so a 4096-byte request is 1024 frames.
  size_t frames = static_cast<size_t>(len) / (sizeof(int16_t) * output_channels);
  sink->mMixer->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

std::shared_ptr<DeviceSink> SharedDevice() {
  static std::mutex lock;
  static std::weak_ptr<DeviceSink> shared;
  std::lock_guard<std::mutex> l(lock);
  std::shared_ptr<DeviceSink> device = shared.lock();
  if (!device) {
    device = std::make_shared<DeviceSink>();
    // A failed open is not remembered, so the next call tries again.
    if (!device->Open(SharedMixer())) return nullptr;
    shared = device;
  }
  return device;
}

std::vector<int16_t> MemorySink::Pull(size_t frames) {
  std::vector<int16_t> out(frames * output_channels);
  mMixer->Mix(out.data(), frames);
  return out;
}

}  // namespace audio
}  // namespace platform
