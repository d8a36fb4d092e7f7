#pragma once
// Our sound output: one mixer of 32 voices plus music streams into 44100 Hz
// stereo 16-bit. A voice plays a shared PCM buffer (several voices may play
// the same samples); each voice converts its format and frequency through its
// own SDL audio stream. The mixed output goes to a sink: the SDL audio device,
// or a memory sink that tests pull.
//
// Many sounds at once must not clip. Copies of one sound started in the same
// mix are the same wave and would add up to that many times its level; they
// are scaled so that together they are as loud as as many different sounds
// (their power adds). What is still too loud is turned down by a limiter:
// the gain drops at once where a frame would pass the ceiling, holds a moment
// and comes back slowly, so a loud stretch is a smooth change of level with
// the waves kept whole, not clipped. A sound alone below the ceiling comes
// out as it is.

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace audio {

constexpr int output_rate = 44100;
constexpr int output_channels = 2;
constexpr int max_voices = 32;
// Volumes and pans in hundredths of a decibel; this level and below is silence.
constexpr int32_t silence_millibels = -10000;

// The loudest output sample (-1 dBFS); louder mixes are turned down to it.
constexpr int32_t mix_ceiling = 29204;
// After the last peak that needed it, the limiter's gain holds this many
// frames (20 ms), then rises back to 1 at this many decibels a second.
constexpr int limiter_hold_frames = 882;
constexpr double limiter_release_db_per_second = 40.0;

// Sample rates above this are refused: no sound file has them, and SDL's
// resampler overflows its buffers on rates of several megahertz.
constexpr uint32_t max_sample_rate = 200000;
// SDL converts up to eight channels.
constexpr uint16_t max_source_channels = 8;

struct PcmFormat {
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  // In 32 bits: both fields may come unchecked from a file.
  uint16_t BlockAlign() const { return static_cast<uint16_t>(uint32_t(channels) * bits / 8); }
  uint32_t BytesPerSecond() const { return rate * BlockAlign(); }
  // 8 or 16 bits, 1 to max_source_channels channels, 1 Hz to max_sample_rate.
  bool Playable() const {
    return (bits == 8 || bits == 16) && channels >= 1 && channels <= max_source_channels && rate >= 1 &&
           rate <= max_sample_rate;
  }
};

// Samples as stored: 8-bit unsigned or 16-bit signed little-endian.
struct PcmBuffer {
  PcmFormat format;
  std::vector<uint8_t> bytes;
};

// Linear gain of an attenuation; silence_millibels and below give 0.
double MillibelsToGain(int32_t millibels);
// Left and right gains of a pan (negative attenuates the right side).
void PanGains(int32_t pan, double& left, double& right);

// A music source: renders interleaved stereo 16-bit frames at 44100 Hz.
class Stream {
 public:
  virtual ~Stream() = default;
  // Fills up to `frames` frames; fewer means the stream has ended.
  virtual size_t Render(int16_t* out, size_t frames) = 0;
};

class Mixer {
 public:
  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // A voice over the buffer, stopped at position 0, at the buffer's own
  // frequency, volume 0 and pan 0; -1 when all voices are taken.
  int AddVoice(std::shared_ptr<const PcmBuffer> buffer);
  void RemoveVoice(int voice);
  bool Play(int voice, bool looping);
  // Stops and rewinds to 0.
  void Stop(int voice);
  bool IsPlaying(int voice);
  // Play cursor in bytes of the source.
  void SetPosition(int voice, uint32_t byte_position);
  uint32_t GetPosition(int voice);
  void SetFrequency(int voice, uint32_t hz);
  uint32_t GetFrequency(int voice);
  void SetVolume(int voice, int32_t millibels);
  int32_t GetVolume(int voice);
  void SetPan(int voice, int32_t pan);
  int32_t GetPan(int voice);
  int ActiveVoices();

  // Gain applied to the whole output, 0..1.
  void SetMasterGain(double gain);
  double GetMasterGain() const { return mMasterGain.load(); }

  // Music streams; the caller keeps ownership and removes before deleting.
  void AddStream(Stream* stream);
  void RemoveStream(Stream* stream);
  void SetStreamGain(Stream* stream, double gain);
  void SetStreamPlaying(Stream* stream, bool playing);
  bool IsStreamPlaying(Stream* stream);
  // Runs `fn` with the mixer locked, so a stream can be changed safely
  // while the output thread renders.
  template <class F>
  void Locked(F fn) {
    std::lock_guard<std::recursive_mutex> l(mLock);
    fn();
  }

  // Mixes `frames` stereo frames into `out` (interleaved). The output
  // depends on the frames mixed so far, not on how they were split in calls.
  void Mix(int16_t* out, size_t frames);

 private:
  struct Voice;
  struct StreamSlot {
    Stream* stream = nullptr;
    double gain = 1.0;
    bool playing = false;
  };
  Voice* Get(int voice);
  bool Feed(Voice& v, size_t want_bytes);
  void ScaleCopiesStarting();
  void Limit(int16_t* out, size_t frames);

  std::recursive_mutex mLock;
  std::vector<std::unique_ptr<Voice>> mVoices;
  std::vector<StreamSlot> mStreams;
  std::vector<int32_t> mAccumulator;
  std::vector<int16_t> mScratch;
  std::atomic<double> mMasterGain{1.0};
  // The limiter: its gain now and the frames it still holds it.
  double mLimitGain = 1.0;
  int mLimitHold = 0;
};

// The mixer shared by the sound manager and music in this process.
std::shared_ptr<Mixer> SharedMixer();

// The SDL audio device, fed by a mixer from SDL's audio thread.
class DeviceSink {
 public:
  DeviceSink() = default;
  ~DeviceSink();
  DeviceSink(const DeviceSink&) = delete;
  DeviceSink& operator=(const DeviceSink&) = delete;
  // False (and nothing open) when SDL audio or the device cannot be opened.
  bool Open(std::shared_ptr<Mixer> mixer);
  void Close();
  bool IsOpen() const { return mDevice != 0; }

 private:
  static void Callback(void* self, Uint8* stream, int len);
  std::shared_ptr<Mixer> mMixer;
  SDL_AudioDeviceID mDevice = 0;
  bool mSubsystem = false;
};

// The device fed by the shared mixer, opened once for every user in the
// process; null when it does not open.
std::shared_ptr<DeviceSink> SharedDevice();

// Output kept in memory: each Pull mixes the next frames.
class MemorySink {
 public:
  explicit MemorySink(std::shared_ptr<Mixer> mixer) : mMixer(std::move(mixer)) {}
  std::vector<int16_t> Pull(size_t frames);

 private:
  std::shared_ptr<Mixer> mMixer;
};

}  // namespace audio
}  // namespace platform
