// The mixer against SDL's own conversion and mixing, and sound loads (decoding
// with the cache written, and reading the cached copy) against a bare
// libvorbisfile decode of the same file.

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/RatioSummary.h"
#include "bench/support/ScratchHome.h"
#include "MediaTestSupport.h"
#include "framework/media/Sound.h"
#include "framework/util/StringUtil.h"

namespace {

// The run's scratch folder (see main): every file the benchmarks write.
std::string scratch_folder;

constexpr size_t frames_10ms = 441;

std::shared_ptr<platform::audio::PcmBuffer> Tone(uint32_t rate) {
  auto buffer = std::make_shared<platform::audio::PcmBuffer>();
  buffer->format.channels = 1;
  buffer->format.rate = rate;
  buffer->format.bits = 16;
  std::vector<int16_t> s = mediatest::Sine(440, rate, rate, 3000);
  buffer->bytes.assign(reinterpret_cast<uint8_t*>(s.data()), reinterpret_cast<uint8_t*>(s.data() + s.size()));
  return buffer;
}

// 10 ms of 32 voices, each at its own pitch, plus two music streams.
void BM_Mix32PitchedVoicesAnd2Streams(benchmark::State& state) {
  auto mixer = std::make_shared<platform::audio::Mixer>();
  auto tone = Tone(22050);
  for (int i = 0; i < 32; ++i) {
    int v = mixer->AddVoice(tone);
    mixer->SetFrequency(v, 22050 + 300 * uint32_t(i));
    mixer->SetVolume(v, -600);
    mixer->Play(v, true);
  }
  const std::string song = scratch_folder + "/song.wav";
  mediatest::WriteFile(song, mediatest::WavBytes(mediatest::Sine(300, 22050, 22050 * 4, 3000), 1, 22050));
  Pax::BassMusicInterface music(mixer);
  music.LoadMusic(1, song);
  music.LoadMusic(2, song);
  music.PlayMusic(1, 0, false);
  music.PlayMusic(2, 0, false);
  std::vector<int16_t> out(frames_10ms * 2);
  for (auto _ : state) {
    mixer->Mix(out.data(), frames_10ms);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Mix32PitchedVoicesAnd2Streams);

// The same work with SDL alone: one audio stream per voice and stream, and
// SDL_MixAudioFormat into the output.
void BM_SdlStreamsAndMixAudioFormat(benchmark::State& state) {
  if (SDL_Init(0) != 0) state.SkipWithError("no SDL");
  auto tone = Tone(22050);
  struct Source {
    SDL_AudioStream* stream;
    size_t pos = 0;
  };
  std::vector<Source> sources;
  for (int i = 0; i < 34; ++i) {
    int rate = i < 32 ? 22050 + 300 * i : 22050;
    sources.push_back({SDL_NewAudioStream(AUDIO_S16LSB, 1, rate, AUDIO_S16SYS, 2, 44100)});
  }
  std::vector<int16_t> out(frames_10ms * 2), scratch(frames_10ms * 2);
  const int want = int(frames_10ms * 4);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    for (auto& s : sources) {
      while (SDL_AudioStreamAvailable(s.stream) < want) {
        size_t n = std::min<size_t>(4096, tone->bytes.size() - s.pos);
        SDL_AudioStreamPut(s.stream, tone->bytes.data() + s.pos, int(n));
        s.pos = (s.pos + n) % tone->bytes.size();
      }
      SDL_AudioStreamGet(s.stream, scratch.data(), want);
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<Uint8*>(scratch.data()),
                         AUDIO_S16SYS, Uint32(want), SDL_MIX_MAXVOLUME / 2);
    }
    benchmark::DoNotOptimize(out.data());
  }
  for (auto& s : sources) SDL_FreeAudioStream(s.stream);
}
BENCHMARK(BM_SdlStreamsAndMixAudioFormat);

// Two seconds of 44100 Hz mono as "snd/x.ogg" in a folder of its own, which
// becomes the working folder (cache copies are made for relative names only).
std::string OggFixture() {
  static bool made = false;
  if (!made) {
    const std::string folder = scratch_folder + "/sound";
    Pax::MakeDirectories(folder + "/snd");
    if (chdir(folder.c_str()) != 0) return "";
    mediatest::WriteFile("snd/x.ogg", mediatest::OggBytes(mediatest::Sine(440, 44100, 44100 * 2, 9000), 44100));
    made = true;
  }
  return "snd/x";
}

// Decoding the Ogg file and writing its cached copy.
void BM_SoundLoadCold(benchmark::State& state) {
  const std::string name = OggFixture();
  auto mixer = std::make_shared<platform::audio::Mixer>();
  Pax::DSoundManager manager(mixer);
  manager.SetCacheFolder("cache");
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(manager.CachePathFor(name).c_str());
    state.ResumeTiming();
    benchmark::DoNotOptimize(manager.LoadSound(1, name));
  }
}
BENCHMARK(BM_SoundLoadCold);

// Reading the cached copy.
void BM_SoundLoadWarm(benchmark::State& state) {
  const std::string name = OggFixture();
  auto mixer = std::make_shared<platform::audio::Mixer>();
  Pax::DSoundManager manager(mixer);
  manager.SetCacheFolder("cache");
  manager.LoadSound(1, name);
  for (auto _ : state) benchmark::DoNotOptimize(manager.LoadSound(1, name));
}
BENCHMARK(BM_SoundLoadWarm);

// A bare ov_read loop over the same file.
void BM_BareOvRead(benchmark::State& state) {
  const std::string path = std::string(OggFixture()) + ".ogg";
  std::vector<char> out(44100 * 2 * 2 + 65536);
  for (auto _ : state) {
    OggVorbis_File vf;
    ov_fopen(path.c_str(), &vf);
    size_t filled = 0;
    int section;
    long got;
    while ((got = ov_read(&vf, out.data() + filled, int(std::min<size_t>(out.size() - filled, 4096)), 0, 2, 1,
                          &section)) > 0)
      filled += size_t(got);
    ov_clear(&vf);
    benchmark::DoNotOptimize(filled);
  }
}
BENCHMARK(BM_BareOvRead);

}  // namespace
int main(int argc, char** argv) {
  static bench_support::ScratchHome home("bench-media");
  if (home.folder().empty()) {
    std::fprintf(stderr, "bench_media: no scratch folder could be made\n");
    return 1;
  }
  scratch_folder = home.folder();
  return bench_support::run_with_ratios(argc, argv, {
      {"mix 32 voices", "BM_Mix32PitchedVoicesAnd2Streams", "BM_SdlStreamsAndMixAudioFormat"},
      {"sound load cold", "BM_SoundLoadCold", "BM_BareOvRead"},
      {"sound load warm", "BM_SoundLoadWarm", "BM_BareOvRead"},
      {"video to texture", "BM_CopyToTexture800x600", "BM_SdlConvertPixelsIyuvToArgb800x600"},
      {"video traffic floor", "BM_CopyToTextureTrafficFloor800x600", "BM_SdlConvertPixelsIyuvToArgb800x600"}});
}
