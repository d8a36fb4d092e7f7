// Loading sound files into the manager's ids, and the cache of decoded copies.

#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/media/Sound.h"
#include "framework/pak/PakInterface.h"
#include "framework/util/StringUtil.h"

namespace Pax {

namespace {

// Largest decoded sound accepted (bytes of PCM).
constexpr uint64_t max_pcm_bytes = 512ull * 1024 * 1024;
// Windows FILETIME of the Unix epoch.
constexpr uint64_t filetime_unix_epoch = 116444736000000000ull;

// Closes the file on each early return of the WAV and AU readers. DecodeOggFile holds a raw
// pointer instead, because there the file passes to libvorbisfile.
struct PakCloser {
  void operator()(paklib::PakFile* f) const {
    if (f) paklib::PakClose(f);
  }
};
using PakHandle = std::unique_ptr<paklib::PakFile, PakCloser>;

// Anything short of n bytes is a failure, so a truncated file stops its reader instead of leaving
// half a value in use.
bool ReadBytes(paklib::PakFile* f, void* out, size_t n) { return paklib::PakRead(out, 1, n, f) == n; }

// Little-endian whatever the host's byte order: bytes 22 56 (hex) give 0x5622, or 22050. On
// failure v is left untouched.
bool ReadU16(paklib::PakFile* f, uint16_t& v) {
  uint8_t b[2];
  if (!ReadBytes(f, b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool ReadU32(paklib::PakFile* f, uint32_t& v) {
  uint8_t b[4];
  if (!ReadBytes(f, b, 4)) return false;
  v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// The AU header stores its numbers high byte first: 00 00 00 18 (hex) gives 24.
bool ReadU32BE(paklib::PakFile* f, uint32_t& v) {
  uint8_t b[4];
  if (!ReadBytes(f, b, 4)) return false;
  v = uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
  return true;
}

// Size of an open file; the position is kept.
int64_t FileSize(paklib::PakFile* f) {
  // A negative result means the size is unknown; both readers test for it before they compare a
  // data length with it.
  int32_t here = paklib::PakTell(f);
  if (here < 0 || paklib::PakSeek(f, 0, SEEK_END) != 0) return -1;
  int32_t size = paklib::PakTell(f);
  paklib::PakSeek(f, here, SEEK_SET);
  return size;
}

// Low byte first, the order ReadU16 and ReadU32 expect when the cached copy is read back.
void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The four callbacks let libvorbisfile read through paklib; source is the PakFile that
// DecodeOggFile hands to ov_open_callbacks.
size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
  return paklib::PakRead(ptr, size, count, static_cast<paklib::PakFile*>(source));
}
int OggSeek(void* source, ogg_int64_t offset, int whence) {
  if (!source) return -1;
  // The paklib seek takes a 32-bit offset. Refusing a larger one keeps the cast below from
  // wrapping to a wrong position.
  if (offset > INT32_MAX || offset < INT32_MIN) return -1;
  return paklib::PakSeek(static_cast<paklib::PakFile*>(source), static_cast<int32_t>(offset), whence);
}
int OggClose(void* source) { return paklib::PakClose(static_cast<paklib::PakFile*>(source)); }
long OggTell(void* source) { return paklib::PakTell(static_cast<paklib::PakFile*>(source)); }

}  // namespace

// Gives the time in 100 ns ticks on the FILETIME scale; a modification time of 1 s and 500 ns
// after the Unix epoch adds 10000005 to the base. For a missing or non-regular file it returns
// false with file_time 0, a value the cache stamp relies on.
bool GetLastWriteFileTime(const std::string& path, uint64_t& file_time) {
  file_time = 0;
  struct stat st;
  if (::stat(Slashes(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int64_t ticks = static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100;
  file_time = filetime_unix_epoch + static_cast<uint64_t>(ticks);
  return true;
}

// Bit 7 holds only the sign, so it is forced on and one set of rows serves both halves. Each row
// is a straight segment whose step doubles as m falls, from 2 up to 256. Code 0x80 gives 40672 -
// 32768 = 7904, times 4 is 31616; code 0x00 gives -31616. Both extremes fit in 16 bits.
int16_t MuLawToLinear(uint8_t code) {
  int m = code | 0x80;
  int magnitude;
  if (m >= 240) magnitude = (255 - m) * 2;
  else if (m >= 224) magnitude = (247 - m) * 4;
  else if (m >= 208) magnitude = (235 - m) * 8;
  else if (m >= 192) magnitude = (221 - m) * 16;
  else if (m >= 176) magnitude = (206 - m) * 32;
  else if (m >= 160) magnitude = 12192 - 64 * m;
  else if (m >= 144) magnitude = 22368 - 128 * m;
  else magnitude = 40672 - 256 * m;  // 0x00 and 0x80 (m = 128) follow this row too
  int sign = code >= 0x80 ? 1 : -1;
  return static_cast<int16_t>(sign * magnitude * 4);
}

// An empty result means the name has no cached copy: LoadSound then skips the cache and
// WriteConvertedWave refuses. Names of one or two characters, rooted names and names with a drive
// letter get none. With the folder "cache", "fx\boom" becomes "cache/fx/boom.wav".
std::string DSoundManager::CachePathFor(const std::string& name) const {
  if (name.size() <= 2 || name[0] == '\\' || name[0] == '/' || name[1] == ':') return "";
  // A ".." component would lead out of the cache folder.
  std::string n = Slashes(name);
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    // Only a whole component counts: "a/../b" is refused while "a..b" passes.
    if (n.compare(start, end - start, "..") == 0 && end - start == 2) return "";
    start = end + 1;
  }
  return Slashes(mCacheFolder) + "/" + n + ".wav";
}

// Tries the cached copy, then .wav, .ogg and .au, and stops at the first that loads. The name
// comes without an extension.
bool DSoundManager::LoadSound(int sound_id, const std::string& name) {
  if (!IsValidId(sound_id)) return false;
  // The old sound goes first, so a failed load leaves the id empty rather than still holding the
  // previous sound.
  ReleaseSound(sound_id);
  // With no mixer the load counts as a success, though no file is opened and no name is recorded.
  if (!mMixer) return true;
  mFileNames[sound_id] = name;
  std::string cache_path = CachePathFor(name);
  if (!cache_path.empty()) {
    // A copy whose stamp no longer matches its source fails here, and the load falls through to
    // the source files.
    if (ReadWaveFile(sound_id, cache_path)) return true;
    // Done before decoding because the fopen in WriteConvertedWave does not create missing
    // folders.
    MakeDirectories(GetFileDirectory(cache_path));
  }
  // A plain .wav needs no decoding, so no converted copy is written for it.
  if (ReadWaveFile(sound_id, name + ".wav")) return true;
  std::string source;
  if (DecodeOggFile(sound_id, name + ".ogg"))
    source = name + ".ogg";
  else if (ReadAuFile(sound_id, name + ".au"))
    source = name + ".au";
  else {
    // A failed load leaves the id free: its name must not make a later load
    // of the same file answer with this empty id.
    mFileNames[sound_id].clear();
    return false;
  }
  // The result is ignored on purpose: the sound is already loaded, and without a copy the next
  // load just decodes the source again.
  WriteConvertedWave(sound_id, cache_path, source);
  return true;
}

// Walks the RIFF chunks until "data", which ends the read, so "fmt ", "dep " and "xor " take
// effect only when they come before it. It serves both ordinary WAV files and the copies made by
// WriteConvertedWave. The id's buffer is replaced only after the data has been read in full.
bool DSoundManager::ReadWaveFile(int sound_id, const std::string& file_name) {
  if (!IsValidId(sound_id)) return false;
  PakHandle f(paklib::PakOpen(file_name, "rb"));
  if (!f) return false;
  const int64_t size = FileSize(f.get());
  char tag[4];
  uint32_t riff_size;
  if (!ReadBytes(f.get(), tag, 4) || std::memcmp(tag, "RIFF", 4) != 0) return false;
  if (!ReadU32(f.get(), riff_size) || !ReadBytes(f.get(), tag, 4) || std::memcmp(tag, "WAVE", 4) != 0) return false;
  // These values stand if "data" arrives with no "fmt " before it.
  platform::audio::PcmFormat format;
  format.bits = 16;
  format.channels = 1;
  format.rate = 22050;
  uint8_t mask = 0;
  for (;;) {
    uint32_t chunk_size;
    if (!ReadBytes(f.get(), tag, 4)) return false;  // the end without "data"
    if (!ReadU32(f.get(), chunk_size)) return false;
    const int64_t start = paklib::PakTell(f.get());
    if (start < 0) return false;
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      uint16_t format_tag, channels, block_align, bits;
      uint32_t rate, per_second;
      if (!ReadU16(f.get(), format_tag) || !ReadU16(f.get(), channels) || !ReadU32(f.get(), rate) ||
          !ReadU32(f.get(), per_second) || !ReadU16(f.get(), block_align) || !ReadU16(f.get(), bits))
        return false;
      // Tag 1 is uncompressed PCM, the only coding accepted here.
      if (format_tag != 1) return false;
      format.channels = channels;
      format.rate = rate;
      format.bits = bits;
    } else if (std::memcmp(tag, "dep ", 4) == 0) {
      uint16_t length;
      if (!ReadU16(f.get(), length)) return false;
      length = std::min<uint16_t>(length, 255);
      std::string source(length, '\0');
      uint32_t low, high;
      if (!ReadBytes(f.get(), &source[0], length) || !ReadU32(f.get(), low) || !ReadU32(f.get(), high)) return false;
      uint64_t now;
      // The return value can be ignored because a failure sets now to 0. A copy stamped 0, its
      // source having had no readable time when it was written, therefore still matches while that
      // remains so.
      GetLastWriteFileTime(source, now);
      // The stamp must be equal, not merely newer: a source replaced by an older file also makes
      // the copy stale.
      if (static_cast<uint32_t>(now) != low || static_cast<uint32_t>(now >> 32) != high) return false;
    } else if (std::memcmp(tag, "xor ", 4) == 0) {
      if (!ReadBytes(f.get(), &mask, 1)) return false;
    } else if (std::memcmp(tag, "data", 4) == 0) {
      // The data must lie inside the file.
      if (size < 0 || static_cast<int64_t>(chunk_size) > size - start) return false;
      // Tested before the buffer is sized, so an unusable format costs no allocation.
      if (!format.Playable()) return false;
      auto buffer = std::make_shared<platform::audio::PcmBuffer>();
      buffer->format = format;
      buffer->bytes.resize(chunk_size);
      if (!ReadBytes(f.get(), buffer->bytes.data(), chunk_size)) return false;
      f.reset();
      // A mask of 0 means the data is stored plain, as in a file with no "xor " chunk.
      if (mask)
        for (auto& b : buffer->bytes) b ^= mask;
      mBuffers[sound_id] = std::move(buffer);
      mDataLengths[sound_id] = chunk_size;
      return true;
    }
    // Summed in 64 bits, since a large chunk size could pass what the 32-bit seek can express.
    if (start + static_cast<int64_t>(chunk_size) > INT32_MAX) return false;
    // The seek counts from the chunk's start, so it does not matter how much a branch consumed: of
    // an 18-byte "fmt " chunk 16 bytes are read and the last 2 are skipped here.
    if (paklib::PakSeek(f.get(), static_cast<int32_t>(start + chunk_size), SEEK_SET) != 0) return false;
  }
}

// Decodes the whole file to 16-bit PCM in memory and stores it only if every expected byte
// arrived.
bool DSoundManager::DecodeOggFile(int sound_id, const std::string& file_name) {
  if (!IsValidId(sound_id)) return false;
  paklib::PakFile* f = paklib::PakOpen(file_name, "rb");
  if (!f) return false;
  ov_callbacks callbacks{OggRead, OggSeek, OggClose, OggTell};
  OggVorbis_File vf;
  if (ov_open_callbacks(f, &vf, nullptr, 0, callbacks) != 0) {
    // When the open fails libvorbisfile leaves the file to the caller. After a success ov_clear
    // closes it through OggClose, so closing it here as well would be a double close.
    paklib::PakClose(f);
    return false;
  }
  // Declared only after the open succeeded, so each return below releases the decoder and the
  // file.
  struct Clear {
    OggVorbis_File* vf;
    ~Clear() { ov_clear(vf); }
  } clear{&vf};
  vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels <= 0 || info->channels > platform::audio::max_source_channels || info->rate <= 0 ||
      info->rate > static_cast<long>(platform::audio::max_sample_rate))
    return false;
  platform::audio::PcmFormat format;
  format.channels = static_cast<uint16_t>(info->channels);
  format.rate = static_cast<uint32_t>(info->rate);
  format.bits = 16;
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  // libvorbisfile reports an error as a negative total, which must not reach the unsigned
  // arithmetic below.
  if (total <= 0) return false;
  // In 64 bits, and bounded: a damaged header cannot ask for endless memory.
  uint64_t length = static_cast<uint64_t>(total) * format.BlockAlign();
  if (length > max_pcm_bytes || length > UINT32_MAX) return false;
  auto buffer = std::make_shared<platform::audio::PcmBuffer>();
  buffer->format = format;
  buffer->bytes.resize(static_cast<size_t>(length));
  size_t filled = 0;
  int section = 0;
  while (filled < length) {
    // One call may return far less than asked, hence the loop; the cap of 1 << 20 keeps the
    // request within an int. The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
    long got = ov_read(&vf, reinterpret_cast<char*>(buffer->bytes.data() + filled),
                       static_cast<int>(std::min<uint64_t>(length - filled, 1 << 20)), 0, 2, 1, &section);
    // Zero is the end of the stream and a negative value an error; either leaves filled short, and
    // the test after the loop rejects the sound.
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled != length) return false;
  mBuffers[sound_id] = std::move(buffer);
  mDataLengths[sound_id] = static_cast<uint32_t>(length);
  return true;
}

// Accepts encoding 1 (mu-law, widened to 16 bits) and encoding 2 (8-bit linear).
bool DSoundManager::ReadAuFile(int sound_id, const std::string& file_name) {
  if (!IsValidId(sound_id)) return false;
  PakHandle f(paklib::PakOpen(file_name, "rb"));
  if (!f) return false;
  const int64_t size = FileSize(f.get());
  char magic[4];
  uint32_t offset, data_size, encoding, rate, channels;
  if (!ReadBytes(f.get(), magic, 4) || std::memcmp(magic, ".snd", 4) != 0) return false;
  if (!ReadU32BE(f.get(), offset) || !ReadU32BE(f.get(), data_size) || !ReadU32BE(f.get(), encoding) ||
      !ReadU32BE(f.get(), rate) || !ReadU32BE(f.get(), channels))
    return false;
  if (encoding != 1 && encoding != 2) return false;
  platform::audio::PcmFormat format;
  format.channels = static_cast<uint16_t>(std::min<uint32_t>(channels, UINT16_MAX));
  format.rate = rate;
  format.bits = encoding == 1 ? 16 : 8;
  // Tests the full 32-bit channel count from the header, not only the narrowed copy in format.
  if (channels > platform::audio::max_source_channels || !format.Playable()) return false;
  // The data must lie inside the file (0xFFFFFFFF, "unknown", never does).
  if (size < 0 || offset > size || static_cast<int64_t>(data_size) > size - static_cast<int64_t>(offset)) return false;
  // The cast cannot wrap: offset is at most size, and size came from a 32-bit tell.
  if (paklib::PakSeek(f.get(), static_cast<int32_t>(offset), SEEK_SET) != 0) return false;
  // Each mu-law byte becomes two output bytes, so 8000 stored bytes need 16000. The 2ull makes the
  // product 64-bit, so the limit below sees the true length.
  uint64_t length = encoding == 1 ? 2ull * data_size : data_size;
  if (length > max_pcm_bytes) return false;
  std::vector<uint8_t> raw(data_size);
  if (!ReadBytes(f.get(), raw.data(), data_size)) return false;
  f.reset();
  auto buffer = std::make_shared<platform::audio::PcmBuffer>();
  buffer->format = format;
  if (encoding == 2) {
    // The 8-bit samples are kept as stored.
    buffer->bytes = std::move(raw);
  } else {
    buffer->bytes.resize(static_cast<size_t>(length));
    for (size_t i = 0; i < raw.size(); ++i) {
      // Made unsigned so the shift yields the plain high byte: code 0x7E decodes to -8, or 0xFFF8,
      // stored as F8 then FF.
      uint16_t s = static_cast<uint16_t>(MuLawToLinear(raw[i]));
      buffer->bytes[2 * i] = static_cast<uint8_t>(s & 0xFF);
      buffer->bytes[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
  }
  mBuffers[sound_id] = std::move(buffer);
  mDataLengths[sound_id] = static_cast<uint32_t>(length);
  return true;
}

// Saves the id's decoded buffer as a WAV that ReadWaveFile can load, so it must run after a
// successful decode. The "dep " and "xor " chunks go before "data" because the reader stops there.
bool DSoundManager::WriteConvertedWave(int sound_id, const std::string& cache_path, const std::string& source_path) {
  if (cache_path.empty() || !IsValidId(sound_id) || !mBuffers[sound_id]) return false;
  const platform::audio::PcmBuffer& buffer = *mBuffers[sound_id];
  uint64_t file_time = 0;
  GetLastWriteFileTime(source_path, file_time);
  std::string head;
  const uint32_t length = mDataLengths[sound_id];
  // ReadWaveFile caps the path length at the same 255.
  const uint16_t n = static_cast<uint16_t>(std::min<size_t>(source_path.size(), 255));
  head += "RIFF";
  PutU32(head, length + 36);
  head += "WAVEfmt ";
  PutU32(head, 16);
  PutU16(head, 1);
  PutU16(head, buffer.format.channels);
  PutU32(head, buffer.format.rate);
  PutU32(head, buffer.format.BytesPerSecond());
  PutU16(head, buffer.format.BlockAlign());
  PutU16(head, buffer.format.bits);
  head += "dep ";
  // The chunk holds a 2-byte length, the path and an 8-byte time: a 14-character path gives 24.
  PutU32(head, n + 10u);
  PutU16(head, n);
  head.append(source_path, 0, n);
  PutU32(head, static_cast<uint32_t>(file_time));
  PutU32(head, static_cast<uint32_t>(file_time >> 32));
  head += "xor ";
  PutU32(head, 1);
  // The mask travels in the file, and the reader uses this stored byte rather than the constant.
  head.push_back(static_cast<char>(paklib::pak_mask));
  head += "data";
  PutU32(head, length);
  // Masks a copy, because the buffer itself stays in use as the loaded sound.
  std::vector<uint8_t> masked(buffer.bytes.begin(), buffer.bytes.begin() + length);
  for (auto& b : masked) b ^= paklib::pak_mask;
  // Written beside and renamed over, so a reader never meets half a copy.
  std::string temp = cache_path + ".tmp";
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
            std::fwrite(masked.data(), 1, masked.size(), out) == masked.size();
  // fclose comes first in the expression so the file is closed even after a failed write. Its own
  // result counts too, since buffered bytes may reach the disk only then.
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), cache_path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace Pax
