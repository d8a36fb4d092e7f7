/*
 * Plays songs through a mixer: WAV and Ogg Vorbis files are decoded to PCM and converted by an SDL
 * audio stream, while files of other extensions, mp3 excepted, go to libopenmpt as modules.
 * Loading reads the whole file into memory, picks a decoder and registers a stream with the mixer,
 * which then pulls samples through Render. The interface keeps its songs by id and changes what is
 * heard through stream gains, play flags and seeks. Fades advance only in Update, so it has to be
 * called regularly. A stream must leave the mixer before its song is destroyed.
 */
#include "framework/media/Music.h"

#include <libopenmpt/libopenmpt.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/pak/PakInterface.h"

namespace Pax {

namespace {

// Decoded samples of a song before conversion to the mixer's format.
class PcmDecoder {
 public:
  virtual ~PcmDecoder() = default;
  virtual platform::audio::PcmFormat Format() const = 0;
  // Up to `size` bytes of samples; 0 at the end.
  virtual size_t Decode(uint8_t* out, size_t size) = 0;
  // To the sample frame at this byte offset of the decoded data.
  virtual bool Seek(uint64_t byte_offset) = 0;
};

// Reads straight from the caller's bytes without copying them, so the vector given to Open must
// outlive the decoder and must not be resized.
class WavDecoder : public PcmDecoder {
 public:
  // False unless the bytes are a PCM RIFF WAVE with a "data" chunk.
  bool Open(const std::vector<uint8_t>& file) {
    // Both readers take little-endian values and check no bounds: the caller must know that the
    // bytes are there.
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(file[at] | file[at + 1] << 8); };
    auto u32 = [&](size_t at) {
      return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
             uint32_t(file[at + 3]) << 24;
    };
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
      return false;
    // These values stand if the "data" chunk comes before any "fmt " chunk.
    mFormat.channels = 1;
    mFormat.rate = 22050;
    mFormat.bits = 16;
    size_t at = 12;
    // The subtraction cannot wrap: a chunk that claims more than the bytes left ends the walk, so
    // at never passes the end.
    while (file.size() - at >= 8) {
      uint32_t size = u32(at + 4);
      size_t body = at + 8;
      size_t left = file.size() - body;
      if (std::memcmp(&file[at], "fmt ", 4) == 0) {
        // The fields read below lie in the first 16 bytes of the body, which must be both claimed
        // by the chunk and present in the file.
        if (left < 16 || size < 16) return false;
        // Format tag 1 is plain integer PCM; other encodings are refused.
        if (u16(body) != 1) return false;
        mFormat.channels = u16(body + 2);
        mFormat.rate = u32(body + 4);
        mFormat.bits = u16(body + 14);
      } else if (std::memcmp(&file[at], "data", 4) == 0) {
        if (size > left) return false;
        if (!mFormat.Playable()) return false;
        mData = file.data() + body;
        // A partial block at the end is dropped: with blocks of 4 bytes, 1003 bytes become 1000.
        mSize = size - size % mFormat.BlockAlign();
        return true;
      }
      if (size > left) return false;
      at = body + size;
    }
    return false;
  }
  platform::audio::PcmFormat Format() const override { return mFormat; }
  size_t Decode(uint8_t* out, size_t size) override {
    size_t n = std::min(size, mSize - mPos);
    if (n == 0) return 0;  // an empty "data" chunk has nothing to copy from
    std::memcpy(out, mData + mPos, n);
    mPos += n;
    return n;
  }
  bool Seek(uint64_t byte_offset) override {
    // Rounds down to a block boundary so that channels and sample bytes stay aligned. An offset
    // past the end stops at the end, where Decode returns 0.
    mPos = static_cast<size_t>(std::min<uint64_t>(byte_offset - byte_offset % mFormat.BlockAlign(), mSize));
    return true;
  }

 private:
  platform::audio::PcmFormat mFormat;
  const uint8_t* mData = nullptr;
  size_t mSize = 0;
  size_t mPos = 0;
};

// Feeds vorbisfile from memory through callbacks that receive this object as their data source, so
// the decoder must keep its address while open; the song holds it by pointer.
class OggDecoder : public PcmDecoder {
 public:
  ~OggDecoder() override {
    // mFile holds something to clear only after a successful open.
    if (mOpen) ov_clear(&mFile);
  }
  bool Open(const std::vector<uint8_t>& file) {
    mBytes = &file;
    ov_callbacks callbacks{&OggDecoder::Read, &OggDecoder::SeekCb, nullptr, &OggDecoder::Tell};
    if (ov_open_callbacks(this, &mFile, nullptr, 0, callbacks) != 0) return false;
    // Set before the format checks, so that the destructor also clears a file they turn down.
    mOpen = true;
    vorbis_info* info = ov_info(&mFile, -1);
    if (!info || info->channels <= 0 || info->channels > platform::audio::max_source_channels ||
        info->rate <= 0 || info->rate > static_cast<long>(platform::audio::max_sample_rate))
      return false;
    mFormat.channels = static_cast<uint16_t>(info->channels);
    mFormat.rate = static_cast<uint32_t>(info->rate);
    mFormat.bits = 16;
    return true;
  }
  platform::audio::PcmFormat Format() const override { return mFormat; }
  size_t Decode(uint8_t* out, size_t size) override {
    size_t filled = 0;
    int section = 0;
    while (filled < size) {
      // Asks for little-endian, 16-bit, signed samples, the layout LoadMusic gives the converter.
      // One call may return far less than requested, hence the loop.
      long got = ov_read(&mFile, reinterpret_cast<char*>(out + filled), static_cast<int>(size - filled), 0, 2, 1,
                         &section);
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
    }
    return filled;
  }
  bool Seek(uint64_t byte_offset) override {
    // vorbisfile seeks by sample frame, not by byte: with 4-byte blocks, offset 176400 is frame
    // 44100.
    return ov_pcm_seek(&mFile, static_cast<ogg_int64_t>(byte_offset / mFormat.BlockAlign())) == 0;
  }

 private:
  static size_t Read(void* out, size_t size, size_t count, void* self) {
    auto* d = static_cast<OggDecoder*>(self);
    if (size == 0) return 0;
    // Like fread, hands out whole items only and returns their number, not a byte count.
    size_t n = std::min(count, (d->mBytes->size() - d->mPos) / size);
    // An empty file's vector has no storage to copy from.
    if (n == 0) return 0;
    std::memcpy(out, d->mBytes->data() + d->mPos, n * size);
    d->mPos += n * size;
    return n;
  }
  static int SeekCb(void* self, ogg_int64_t offset, int whence) {
    auto* d = static_cast<OggDecoder*>(self);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(d->mPos)
                                                                : static_cast<int64_t>(d->mBytes->size());
    int64_t to = base + offset;
    // The position just past the last byte is allowed, since seeking to the end is how the file's
    // length is found.
    if (to < 0 || to > static_cast<int64_t>(d->mBytes->size())) return -1;
    d->mPos = static_cast<size_t>(to);
    return 0;
  }
  static long Tell(void* self) { return static_cast<long>(static_cast<OggDecoder*>(self)->mPos); }

  const std::vector<uint8_t>* mBytes = nullptr;
  size_t mPos = 0;
  OggVorbis_File mFile;
  bool mOpen = false;
  platform::audio::PcmFormat mFormat;
};

}  // namespace

// One loaded song and the stream the mixer renders from it.
class MusicSong : public platform::audio::Stream {
 public:
  ~MusicSong() override {
    if (mConvert) SDL_FreeAudioStream(mConvert);
    if (mModule) openmpt_module_destroy(mModule);
  }

  // Returns the stereo frames written; fewer than asked for means the song has run out or the
  // conversion failed.
  size_t Render(int16_t* out, size_t frames) override {
    if (mModule) {
      size_t done = 0;
      while (done < frames) {
        size_t got = openmpt_module_read_interleaved_stereo(mModule, platform::audio::output_rate, frames - done,
                                                            out + done * 2);
        if (got == 0) break;
        done += got;
      }
      return done;
    }
    // Two channels of 16 bits make 4 bytes a frame: 512 frames need 2048 bytes.
    const int want = static_cast<int>(frames * 2 * sizeof(int16_t));
    uint8_t chunk[8192];
    while (SDL_AudioStreamAvailable(mConvert) < want && !mEnded) {
      size_t align = mDecoder->Format().BlockAlign();
      // Decodes whole blocks only, so the converter never gets a split frame: with 6-byte blocks,
      // 8190 of the 8192 bytes are used.
      size_t got = mDecoder->Decode(chunk, sizeof(chunk) - sizeof(chunk) % align);
      if (got == 0) {
        // At the end of a looping song the decoder rewinds and tries again. If that pass also
        // yields nothing, mEmptyPass is still set and the song ends; any decoded samples clear it.
        if (mLoop && mDecoder->Seek(0) && !mEmptyPass) {
          mEmptyPass = true;  // a song with no samples must not spin forever
          continue;
        }
        // Flushing makes the converter release the samples it holds back for resampling; without
        // it the tail of the song would be lost.
        SDL_AudioStreamFlush(mConvert);
        mEnded = true;
        break;
      }
      mEmptyPass = false;
      SDL_AudioStreamPut(mConvert, chunk, static_cast<int>(got));
    }
    int got = SDL_AudioStreamGet(mConvert, out, want);
    return got > 0 ? static_cast<size_t>(got) / (2 * sizeof(int16_t)) : 0;
  }

  // Called with the mixer locked.
  void Restart(uint64_t byte_offset) {
    if (mModule) return;
    mDecoder->Seek(byte_offset);
    // Drops converted samples from the old position, which would otherwise be heard before the new
    // ones.
    SDL_AudioStreamClear(mConvert);
    mEnded = false;
  }
  void SetLoop(bool loop) {
    mLoop = loop;
    // For libopenmpt, -1 repeats forever and 0 plays the module once.
    if (mModule) openmpt_module_set_repeat_count(mModule, loop ? -1 : 0);
  }
  void SetOrder(int order) {
    if (mModule) openmpt_module_set_position_order_row(mModule, order, 0);
  }

  // Declared before mDecoder and so destroyed after it, because the decoder reads from these
  // bytes. Emptied for modules.
  std::vector<uint8_t> mBytes;
  // Set together with mConvert for WAV and Ogg songs; a module song leaves both null and uses
  // mModule.
  std::unique_ptr<PcmDecoder> mDecoder;
  SDL_AudioStream* mConvert = nullptr;
  openmpt_module* mModule = nullptr;
  bool mLoop = true;
  // The decoder is exhausted and the converter flushed, though converted samples may still be
  // waiting in it.
  bool mEnded = false;
  bool mEmptyPass = false;
};

// The playback state of one song. fade is the signed amount Update adds to volume at each call,
// with 0 meaning no fade; max_volume is where a rising fade stops.
struct BassMusicInterface::Song {
  std::unique_ptr<MusicSong> stream;
  bool paused = false;
  double volume = 1.0;
  double fade = 0.0;
  double max_volume = 1.0;
  bool stop_when_faded = false;
};

BassMusicInterface::BassMusicInterface(uint32_t window) {
  if (window != 0) mDevice = platform::audio::SharedDevice();
  // Without a device the songs still play into the mixer, where nobody hears them.
  mMixer = platform::audio::SharedMixer();
}

BassMusicInterface::BassMusicInterface(std::shared_ptr<platform::audio::Mixer> mixer) : mMixer(std::move(mixer)) {}

BassMusicInterface::~BassMusicInterface() { UnloadAllMusic(); }

BassMusicInterface::Song* BassMusicInterface::Find(int song_id) const {
  auto it = mSongs.find(song_id);
  return it == mSongs.end() ? nullptr : it->second.get();
}

// Returns false if the file cannot be read, is empty, or is not accepted by the decoder its
// extension selects. A name without a dot is tried as a module.
bool BassMusicInterface::LoadMusic(int song_id, const std::string& file_name) {
  std::string ext;
  size_t dot = file_name.rfind('.');
  if (dot != std::string::npos) ext = file_name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mp3") return false;
  auto song = std::make_unique<MusicSong>();
  {
    paklib::PakFile* f = paklib::PakOpen(file_name, "rb");
    if (!f) return false;
    // Stays -1, and so fails the load, if the seek to the end does not work.
    int32_t size = -1;
    if (paklib::PakSeek(f, 0, SEEK_END) == 0) size = paklib::PakTell(f);
    paklib::PakSeek(f, 0, SEEK_SET);
    bool ok = size >= 0;
    if (ok) {
      song->mBytes.resize(static_cast<size_t>(size));
      ok = paklib::PakRead(song->mBytes.data(), 1, song->mBytes.size(), f) == song->mBytes.size();
    }
    paklib::PakClose(f);
    if (!ok || song->mBytes.empty()) return false;  // an empty file holds no song
  }
  if (ext == "wav" || ext == "ogg") {
    if (ext == "wav") {
      auto d = std::make_unique<WavDecoder>();
      if (!d->Open(song->mBytes)) return false;
      song->mDecoder = std::move(d);
    } else {
      auto d = std::make_unique<OggDecoder>();
      if (!d->Open(song->mBytes)) return false;
      song->mDecoder = std::move(d);
    }
    platform::audio::PcmFormat f = song->mDecoder->Format();
    song->mConvert = SDL_NewAudioStream(f.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB, static_cast<Uint8>(f.channels),
                                        static_cast<int>(f.rate), AUDIO_S16SYS, platform::audio::output_channels,
                                        platform::audio::output_rate);
    if (!song->mConvert) return false;
  } else {
    song->mModule = openmpt_module_create_from_memory2(song->mBytes.data(), song->mBytes.size(), nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!song->mModule) return false;
    // libopenmpt keeps its own copy of the data, so the file's bytes can go. The swap gives the
    // memory back, which clear() need not do.
    std::vector<uint8_t>().swap(song->mBytes);
  }
  // Checked only after the new file has loaded, so a bad file returns false even for an id in use.
  // The newly loaded song is discarded here.
  if (mSongs.count(song_id)) return true;  // the id keeps its first song
  auto record = std::make_unique<Song>();
  record->stream = std::move(song);
  // The mixer gets a plain pointer; the song stays at this address until Free has removed it.
  mMixer->AddStream(record->stream.get());
  ApplyGain(*record);
  mSongs.emplace(song_id, std::move(record));
  return true;
}

void BassMusicInterface::ApplyGain(Song& song) {
  // The song's volume is cut to whole percents before the global volume applies: 0.567 becomes
  // 0.56, and with a global volume of 0.5 the gain is 0.28. GetChannelGain repeats this formula,
  // so change both together.
  double gain = static_cast<int>(song.volume * 100) / 100.0 * mGlobalVolume;
  mMixer->SetStreamGain(song.stream.get(), gain);
}

double BassMusicInterface::GetChannelGain(int song_id) const {
  Song* song = Find(song_id);
  if (!song) return 0.0;
  return static_cast<int>(song->volume * 100) / 100.0 * mGlobalVolume;
}

bool BassMusicInterface::IsModule(int song_id) const {
  Song* song = Find(song_id);
  return song && song->stream->mModule != nullptr;
}

// Holds the mixer's lock throughout, so that rendering cannot see a song half moved. For sampled
// songs, offset is a byte position in the decoded data, and -1 keeps the current place.
void BassMusicInterface::Start(Song& song, int offset, bool no_loop, bool module_restart) {
  MusicSong* s = song.stream.get();
  mMixer->Locked([&] {
    mMixer->SetStreamPlaying(s, false);
    s->SetLoop(!no_loop);
    if (s->mModule) {
      // The low 16 bits select the order, so 0x20005 starts at order 5.
      s->SetOrder(module_restart ? 0 : (offset & 0xFFFF));
    } else {
      if (offset != -1) s->Restart(0);
      // Restart ignores a failed seek; having gone to 0 first, the song then plays from its
      // beginning if this offset is refused.
      if (offset > 0) s->Restart(static_cast<uint64_t>(offset));
      // Needed for offset -1, which skips Restart: a song that had run out would otherwise never
      // decode again.
      s->mEnded = false;
    }
    song.paused = false;
    mMixer->SetStreamPlaying(s, true);
  });
}

// Cancels a running fade and jumps to the song's maximum volume.
void BassMusicInterface::PlayMusic(int song_id, int offset, bool no_loop) {
  Song* song = Find(song_id);
  if (!song) return;
  song->volume = song->max_volume;
  song->fade = 0.0;
  song->stop_when_faded = no_loop;
  ApplyGain(*song);
  Start(*song, offset, no_loop, false);
}

void BassMusicInterface::StopMusic(int song_id) {
  Song* song = Find(song_id);
  if (!song) return;
  song->volume = 0.0;
  ApplyGain(*song);
  mMixer->SetStreamPlaying(song->stream.get(), false);
  // Keeps ResumeAllMusic from starting a song that was stopped while paused.
  song->paused = false;
}

void BassMusicInterface::PauseMusic(int song_id) {
  Song* song = Find(song_id);
  // Only a playing song is marked paused, so ResumeAllMusic leaves stopped ones alone.
  if (!song || !mMixer->IsStreamPlaying(song->stream.get())) return;
  mMixer->SetStreamPlaying(song->stream.get(), false);
  song->paused = true;
}

void BassMusicInterface::ResumeMusic(int song_id) {
  Song* song = Find(song_id);
  if (!song) return;
  song->paused = false;
  mMixer->SetStreamPlaying(song->stream.get(), true);
}

void BassMusicInterface::StopAllMusic() {
  for (auto& entry : mSongs) StopMusic(entry.first);
}

// Only detaches the stream from the mixer; the memory goes when the caller erases the map entry,
// which must come afterwards.
void BassMusicInterface::Free(Song& song) { mMixer->RemoveStream(song.stream.get()); }

void BassMusicInterface::UnloadMusic(int song_id) {
  Song* song = Find(song_id);
  if (!song) return;
  StopMusic(song_id);
  Free(*song);
  mSongs.erase(song_id);
}

void BassMusicInterface::UnloadAllMusic() {
  StopAllMusic();
  for (auto& entry : mSongs) Free(*entry.second);
  mSongs.clear();
}

void BassMusicInterface::PauseAllMusic() {
  for (auto& entry : mSongs) PauseMusic(entry.first);
}

void BassMusicInterface::ResumeAllMusic() {
  for (auto& entry : mSongs)
    if (entry.second->paused) ResumeMusic(entry.first);
}

// The fade rises from the song's current volume, not from 0. From 0 at speed 0.01, a maximum of
// 1.0 takes about 100 calls of Update.
void BassMusicInterface::FadeIn(int song_id, int offset, double speed, bool no_loop) {
  Song* song = Find(song_id);
  if (!song) return;
  song->fade = speed;
  song->stop_when_faded = no_loop;
  ApplyGain(*song);
  Start(*song, offset, no_loop, offset == -1);
}

// Only records the falling step; Update lowers the volume and, with stop_song, stops the stream
// once it drops below 0.
void BassMusicInterface::FadeOut(int song_id, bool stop_song, double speed) {
  Song* song = Find(song_id);
  if (!song) return;
  song->stop_when_faded = stop_song;
  song->fade = -speed;
}

void BassMusicInterface::FadeOutAll(bool stop_song, double speed) {
  for (auto& entry : mSongs) FadeOut(entry.first, stop_song, speed);
}

void BassMusicInterface::SetSongVolume(int song_id, double volume) {
  Song* song = Find(song_id);
  if (!song) return;
  song->volume = volume;
  ApplyGain(*song);
}

void BassMusicInterface::SetSongMaxVolume(int song_id, double volume) {
  Song* song = Find(song_id);
  if (!song) return;
  song->max_volume = volume;
  // Lowering the limit pulls the current volume down with it; raising it leaves the volume
  // unchanged.
  song->volume = std::min(song->volume, volume);
  ApplyGain(*song);
}

double BassMusicInterface::GetSongVolume(int song_id) {
  Song* song = Find(song_id);
  return song ? song->volume : 0.0;
}

bool BassMusicInterface::IsPlaying(int song_id) {
  Song* song = Find(song_id);
  return song && mMixer->IsStreamPlaying(song->stream.get());
}

void BassMusicInterface::SetVolume(double volume) {
  mGlobalVolume = volume;
  for (auto& entry : mSongs) ApplyGain(*entry.second);
}

void BassMusicInterface::SetSongAmplify(int song_id, double volume) {
  Song* song = Find(song_id);
  if (!song || !song->stream->mModule) return;
  // Amplification 0..100 with 50 as the module's own level, as a gain.
  int amplify = static_cast<int>(volume * 100);
  // 2000 * log10 turns the ratio into hundredths of a decibel: volume 1.0 gives 100 / 50 and so
  // 602, 0.5 gives 0, 0.25 gives -602. Zero has no logarithm, so it and anything below become
  // -10000, or -100 dB.
  int32_t millibels = amplify <= 0 ? -10000 : static_cast<int32_t>(2000.0 * std::log10(amplify / 50.0));
  // The lock keeps the mixer from rendering the module while its parameter changes.
  mMixer->Locked([&] {
    openmpt_module_set_render_param(song->stream->mModule, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, millibels);
  });
}

// Moves each fading song one step per call, so a fade's duration depends on how often this runs.
void BassMusicInterface::Update() {
  for (auto& entry : mSongs) {
    Song& song = *entry.second;
    if (song.fade == 0.0) continue;
    song.volume += song.fade;
    // An overshoot is clamped and ends the fade: 0.95 plus 0.1 with a maximum of 1.0 ends at 1.0.
    // Landing exactly on the limit leaves the fade active until the next call.
    if (song.volume > song.max_volume) {
      song.volume = song.max_volume;
      song.fade = 0.0;
    } else if (song.volume < 0.0) {
      song.volume = 0.0;
      song.fade = 0.0;
      if (song.stop_when_faded) mMixer->SetStreamPlaying(song.stream.get(), false);
    }
    ApplyGain(song);
  }
}

}  // namespace Pax
