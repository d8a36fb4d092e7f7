// Sound files and the cache of decoded copies.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <memory>

#include "MediaTestSupport.h"
#include "framework/media/Sound.h"
#include "framework/pak/PakInterface.h"
#include "framework/util/StringUtil.h"

namespace sound_load_test_cases {

namespace {

using namespace mediatest;

// The casts through uint8_t keep bytes of 0x80 and above from being sign-extended into the higher
// bits. The string must hold four bytes from "at" on; nothing checks this.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t Le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// PCM of an Ogg file decoded by a bare libvorbisfile loop.
std::string DecodeOgg(const std::string& path) {
  OggVorbis_File vf;
  EXPECT_EQ(ov_fopen(path.c_str(), &vf), 0);
  std::string out;
  char buf[4096];
  int section;
  // ov_read is asked for little-endian, two-byte, signed samples, the layout the loaded buffers
  // are compared with. It returns 0 at the end and a negative value on an error, and either one
  // stops the loop.
  long got;
  while ((got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0) out.append(buf, size_t(got));
  ov_clear(&vf);
  return out;
}

// Gives the modification time in units of 100 ns on top of a fixed offset: 2 s and 500 ns past the
// Unix epoch add 20,000,005. A file that cannot be read gives 0, so callers can tell failure from
// a real time.
uint64_t FileTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return 116444736000000000ull + uint64_t(st.st_mtim.tv_sec) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
}

class SoundLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterTestFolder();
    mixer = std::make_shared<platform::audio::Mixer>();
    manager = std::make_unique<Pax::DSoundManager>(mixer);
    // The test's folder outlives the run, so copies and sources of an earlier run are cleared
    // here. Otherwise a load could be answered from an old copy.
    Pax::DeleteFolderTree("cache");
    Pax::DeleteFolderTree("snd");
    Pax::MakeDirectories("snd");
    manager->SetCacheFolder("cache");
  }
  std::shared_ptr<platform::audio::Mixer> mixer;
  std::unique_ptr<Pax::DSoundManager> manager;
};

// Checks the copy byte by byte. After the 36 bytes of RIFF and format come "dep " (8 + n + 10),
// "xor " (8 + 1) and the "data" header (8), which makes 71 + n before the samples. For "snd/x.ogg"
// n is 9, so the samples start at byte 80.
TEST_F(SoundLoadTest, DecodedOggIsCachedAsAMaskedWave) {
  WriteFile("snd/x.ogg", OggBytes(Sine(440, 22050, 5000, 9000), 22050));
  ASSERT_TRUE(manager->LoadSound(7, "snd/x"));
  std::string pcm = DecodeOgg("snd/x.ogg");
  const std::string copy = ReadFile("cache/snd/x.wav");
  const std::string source = "snd/x.ogg";
  const size_t n = source.size();
  ASSERT_EQ(copy.size(), 71 + n + pcm.size());
  EXPECT_EQ(copy.substr(0, 4), "RIFF");
  // The RIFF size is that of a plain wave with these samples; the "dep " and "xor " chunks are not
  // counted in it.
  EXPECT_EQ(Le32(copy, 4), pcm.size() + 36);
  EXPECT_EQ(copy.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(copy, 16), 16u);
  EXPECT_EQ(Le16(copy, 20), 1);
  EXPECT_EQ(Le16(copy, 22), 1);
  EXPECT_EQ(Le32(copy, 24), 22050u);
  EXPECT_EQ(Le32(copy, 28), 44100u);
  EXPECT_EQ(Le16(copy, 32), 2);
  EXPECT_EQ(Le16(copy, 34), 16);
  EXPECT_EQ(copy.substr(36, 4), "dep ");
  // The 10 extra bytes are a two-byte name length before the name and an eight-byte source time
  // after it, low half first.
  EXPECT_EQ(Le32(copy, 40), n + 10);
  EXPECT_EQ(Le16(copy, 44), n);
  EXPECT_EQ(copy.substr(46, n), source);
  uint64_t time = FileTime("snd/x.ogg");
  EXPECT_NE(time, 0u);
  EXPECT_EQ(Le32(copy, 46 + n), uint32_t(time));
  EXPECT_EQ(Le32(copy, 50 + n), uint32_t(time >> 32));
  EXPECT_EQ(copy.substr(54 + n, 4), "xor ");
  EXPECT_EQ(Le32(copy, 58 + n), 1u);
  EXPECT_EQ(uint8_t(copy[62 + n]), paklib::pak_mask);
  EXPECT_EQ(copy.substr(63 + n, 4), "data");
  EXPECT_EQ(Le32(copy, 67 + n), pcm.size());
  bool masked = true;
  // Each stored sample byte is the decoded one XORed with the mask, so a second XOR restores it.
  // The results are gathered in one flag, so a wrong mask gives one failure instead of thousands.
  for (size_t i = 0; i < pcm.size(); ++i) masked &= uint8_t(copy[71 + n + i]) == (uint8_t(pcm[i]) ^ paklib::pak_mask);
  EXPECT_TRUE(masked);
  // The loaded samples are the plain decode.
  auto buffer = manager->GetSoundBuffer(7);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(std::string(buffer->bytes.begin(), buffer->bytes.end()), pcm);
}

TEST_F(SoundLoadTest, ASecondLoadReadsTheCopyUntilTheSourceChanges) {
  WriteFile("snd/x.ogg", OggBytes(Sine(440, 22050, 5000, 9000), 22050));
  ASSERT_TRUE(manager->LoadSound(7, "snd/x"));
  std::string first = ReadFile("cache/snd/x.wav");
  // Damage the source but keep its time: a load that decoded would fail.
  struct stat st;
  // The times must be read before the file is overwritten, since writing sets a new modification
  // time.
  ASSERT_EQ(stat("snd/x.ogg", &st), 0);
  WriteFile("snd/x.ogg", "not an ogg file at all");
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "snd/x.ogg", times, 0), 0);
  // A fresh id makes the manager load again, and the source can no longer be decoded, so success
  // with an equal length shows that the samples came from the copy.
  ASSERT_TRUE(manager->LoadSound(8, "snd/x"));
  EXPECT_EQ(manager->GetSoundDataLength(8), manager->GetSoundDataLength(7));
  // A new source time makes the copy stale: the new source is decoded.
  WriteFile("snd/x.ogg", OggBytes(Sine(440, 22050, 3000, 9000), 22050));
  // Ten seconds ahead of the time stored in the copy, so the two differ however fast the test
  // runs. The new sound is also shorter, 3000 samples against 5000, so its length tells the
  // sources apart.
  times[1].tv_sec += 10;
  ASSERT_EQ(utimensat(AT_FDCWD, "snd/x.ogg", times, 0), 0);
  ASSERT_TRUE(manager->LoadSound(9, "snd/x"));
  EXPECT_EQ(manager->GetSoundDataLength(9), DecodeOgg("snd/x.ogg").size());
  EXPECT_NE(ReadFile("cache/snd/x.wav"), first);
}

TEST_F(SoundLoadTest, NamesThatLeaveTheCacheGetNoCopy) {
  const std::string ogg = OggBytes(Sine(440, 22050, 2000, 9000), 22050);
  WriteFile("snd/up.ogg", ogg);
  // Through ".." the copy would land beside the cache folder, outside it.
  std::string here = Pax::GetFileName(Pax::RemoveTrailingSlash(Pax::GetWorkingDirectory()));
  // The path steps out of the test's folder and back in by name, so it reaches the same
  // snd/up.ogg. The load must succeed even though no copy may be written.
  ASSERT_TRUE(manager->LoadSound(1, "../" + here + "/snd/up"));
  EXPECT_FALSE(Pax::FileExists(here));
  EXPECT_FALSE(Pax::FileExists("cache"));
  // An empty path means that no copy is made. It is expected for a ".." component with either
  // slash, for a leading slash or backslash and for a drive letter; dots inside a longer name, as
  // in "a..b", are harmless.
  EXPECT_EQ(manager->CachePathFor("../x"), "");
  EXPECT_EQ(manager->CachePathFor("a/../../x"), "");
  EXPECT_EQ(manager->CachePathFor("a\\..\\x"), "");
  EXPECT_EQ(manager->CachePathFor("/abs/x"), "");
  EXPECT_EQ(manager->CachePathFor("\\abs\\x"), "");
  EXPECT_EQ(manager->CachePathFor("c:x"), "");
  EXPECT_EQ(manager->CachePathFor("a..b/x"), "cache/a..b/x.wav");
  EXPECT_EQ(manager->CachePathFor("snd\\x"), "cache/snd/x.wav");
}

TEST_F(SoundLoadTest, WavesWithOddChunksOrNoFormat) {
  // An odd-sized chunk with no pad byte before "data".
  std::string odd = WavBytes({100, -100, 200}, 1, 11025);
  // Byte 36 is where the format chunk ends. The 11 inserted bytes are an 8-byte chunk header with
  // size 3 and its 3 bytes, so "data" starts at the odd offset 47. The explicit length keeps the
  // zero bytes of the literal.
  odd.insert(36, std::string("junk\x03\0\0\0abc", 11));
  WriteFile("snd/odd.wav", odd);
  ASSERT_TRUE(manager->LoadSound(2, "snd/odd"));
  EXPECT_EQ(manager->GetSoundDataLength(2), 6u);
  EXPECT_EQ(manager->GetSoundBuffer(2)->format.rate, 11025u);
  // No "fmt ": 16-bit mono at 22050 Hz.
  std::string bare = "RIFF";
  // 16 is 4 for "WAVE", 8 for the data chunk's header and 4 for its two samples.
  put32(bare, 16);
  bare += "WAVEdata";
  put32(bare, 4);
  bare += std::string("\x01\x02\x03\x04", 4);
  WriteFile("snd/bare.wav", bare);
  ASSERT_TRUE(manager->LoadSound(3, "snd/bare"));
  auto format = manager->GetSoundBuffer(3)->format;
  EXPECT_EQ(format.bits, 16);
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.rate, 22050u);
  // No cache copy is made of a plain wave.
  EXPECT_FALSE(Pax::FileExists("cache/snd/odd.wav"));
}

// The pairs show that the top bit holds the sign: set is positive, clear is negative, and both
// 0xFF and 0x7F are silence. The last case works out as 128 * 144 = 18432, 22368 - 18432 = 3936,
// times 4 = 15744.
TEST(MuLawTest, CodesExpandByTheTable) {
  struct Case {
    uint8_t code;
    int16_t sample;
  } cases[] = {{0xFF, 0}, {0x7F, 0}, {0xF0, 120}, {0x70, -120}, {0x81, 30592}, {0x01, -30592},
               {0x80, 31616}, {0x00, -31616}, {0xE0, 368}, {0x90, 4 * (22368 - 128 * 144)}};
  for (const Case& c : cases) EXPECT_EQ(Pax::MuLawToLinear(c.code), c.sample) << int(c.code);
}

// Writes a 24-byte header of big-endian words: magic, data offset, data size, encoding, rate at
// byte 16 and channels at byte 20. Later cases patch those offsets. The size is a parameter of its
// own, so that it can disagree with the data.
std::string AuBytes(uint32_t encoding, uint32_t size_field, const std::string& data) {
  std::string s = ".snd";
  for (uint32_t v : {24u, size_field, encoding, 8000u, 1u})
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
  return s + data;
}

TEST_F(SoundLoadTest, SunAudioLoadsAndIsCached) {
  WriteFile("snd/mu.au", AuBytes(1, 3, std::string("\xF0\x70\x81", 3)));
  ASSERT_TRUE(manager->LoadSound(4, "snd/mu"));
  auto buffer = manager->GetSoundBuffer(4);
  ASSERT_EQ(buffer->bytes.size(), 6u);
  EXPECT_EQ(int16_t(buffer->bytes[0] | buffer->bytes[1] << 8), 120);
  // The cast brings the sign back: bytes 0x88 and 0xFF join to 65416, which is -120 as a 16-bit
  // value.
  EXPECT_EQ(int16_t(buffer->bytes[2] | buffer->bytes[3] << 8), -120);
  EXPECT_EQ(int16_t(buffer->bytes[4] | buffer->bytes[5] << 8), 30592);
  EXPECT_TRUE(Pax::FileExists("cache/snd/mu.wav"));
  WriteFile("snd/lin.au", AuBytes(2, 2, "\x10\x20"));
  ASSERT_TRUE(manager->LoadSound(5, "snd/lin"));
  EXPECT_EQ(manager->GetSoundBuffer(5)->format.bits, 8);
  WriteFile("snd/other.au", AuBytes(3, 2, "\x10\x20"));
  EXPECT_FALSE(manager->LoadSound(6, "snd/other"));
}

// Sets a byte range inside the first Ogg page and its checksum again, so that
// only the header it holds is changed.
std::string PatchFirstOggPage(std::string bytes, size_t body_offset, const std::string& patch) {
  unsigned char* data = reinterpret_cast<unsigned char*>(&bytes[0]);
  ogg_page page;
  page.header = data;
  // Byte 26 of an Ogg page header counts the segments, and one length byte for each follows the 27
  // fixed bytes. The body's size is the sum of those length bytes.
  page.header_len = 27 + data[26];
  page.body = data + page.header_len;
  page.body_len = 0;
  for (int i = 0; i < data[26]; ++i) page.body_len += data[27 + i];
  // Overwrites in place without a bounds check, so the offset plus the patch's size must stay
  // within the body. The string was taken by value, and the caller's copy is unchanged.
  std::memcpy(page.body + body_offset, patch.data(), patch.size());
  // With the old checksum libogg would drop the page, and the load would fail for that reason
  // instead of the patched field.
  ogg_page_checksum_set(&page);
  return bytes;
}

std::string Le32Bytes(uint32_t v) {
  std::string s;
  put32(s, v);
  return s;
}

// Headers that would reach the mixer with formats it cannot convert: each is
// refused by its loader, and a refused id stays free.
TEST_F(SoundLoadTest, UnplayableFormatsAreRefused) {
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    bool loads;
  };
  std::string wav = WavBytes(Sine(300, 8000, 100, 5000), 1, 8000);
  // Patches a copy of the wave without changing its length: channels are at byte 22, rate at 24,
  // bits at 34. A literal such as "\x09\x00" arrives as one byte, since the conversion stops at
  // the zero; the high byte it leaves alone is already 0.
  auto wav_with = [&](size_t at, const std::string& patch) { return std::string(wav).replace(at, patch.size(), patch); };
  const std::string ogg = OggBytes(Sine(440, 8000, 1000, 9000), 8000);
  // Vorbis identification header: the rate is at byte 12 of its packet.
  std::string ogg_rate = PatchFirstOggPage(ogg, 12, Le32Bytes(9000000));
  // The cases for 200000 Hz (0x30D40) and 200001 Hz (0x30D41) pin the highest accepted rate from
  // both sides.
  Case cases[] = {
      // A Sun audio file of one byte at 16,264,849 Hz (found by fuzzing).
      {"au rate 16 MHz", "snd/s.au", std::string("\x2e\x73\x6e\x64\0\0\0\x18\0\0\0\x01\0\0\0\x02\0\xf8\x2e\x91\0\0\0\x01\x80", 25),
       false},
      {"au rate 200001 Hz", "snd/s.au", AuBytes(2, 2, "\x10\x20").replace(16, 4, "\x00\x03\x0d\x41", 4), false},
      {"au rate 200000 Hz", "snd/s.au", AuBytes(2, 2, "\x10\x20").replace(16, 4, "\x00\x03\x0d\x40", 4), true},
      {"au 9 channels", "snd/s.au", AuBytes(2, 2, "\x10\x20").replace(20, 4, "\x00\x00\x00\x09", 4), false},
      // 65535 channels of 65535 bits, and an empty "data" chunk.
      {"wav block align overflow", "snd/s.wav",
       std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\xff\xff\x40\x1f\0\0\x40\x1f\0\0\x01\0\xff\xff"
                   "data\0\0\0\0",
                   44),
       false},
      {"wav rate 9 MHz", "snd/s.wav", wav_with(24, Le32Bytes(9000000)), false},
      {"wav 9 channels", "snd/s.wav", wav_with(22, "\x09\x00"), false},
      {"wav 24 bits", "snd/s.wav", wav_with(34, "\x18\x00"), false},
      {"wav rate 44100 Hz", "snd/s.wav", wav_with(24, Le32Bytes(44100)), true},
      {"ogg rate 9 MHz", "snd/s.ogg", ogg_rate, false},
  };
  for (const Case& c : cases) {
    WriteFile(c.file, c.bytes);
    // Id 9 serves every case, so a refusal that follows a successful load must also leave nothing
    // of the earlier sound: its length is expected to be 0.
    const bool loaded = manager->LoadSound(9, "snd/s");
    EXPECT_EQ(loaded, c.loads) << c.what;
    if (loaded) {
      // What loads also plays.
      Pax::DSoundInstance* instance = manager->GetSoundInstance(9);
      ASSERT_NE(instance, nullptr) << c.what;
      EXPECT_TRUE(instance->Play(false, true)) << c.what;
      // Pulling output makes the mixer convert the sound, so an accepted format is exercised
      // beyond its header.
      platform::audio::MemorySink(mixer).Pull(256);
      instance->Release();
    } else {
      EXPECT_EQ(manager->GetSoundDataLength(9), 0u) << c.what;
    }
    // The cases share the stem "snd/s", so a file left behind with another extension, or a cached
    // copy of it, could answer the next load.
    std::remove(c.file);
    Pax::DeleteFolderTree("cache");
  }
}

// libvorbisfile refuses this stream (found by fuzzing); the refusal leaks
// nothing of ours.
TEST_F(SoundLoadTest, RefusedOggStreamFailsTheLoad) {
  WriteFile("snd/refused.ogg", ReadFile(std::string(CORVA_TEST_DATA_DIR) + "/sound/refused-ogg-leak.ogg"));
  EXPECT_FALSE(manager->LoadSound(4, "snd/refused"));
  EXPECT_EQ(manager->GetSoundDataLength(4), 0u);
}

// Every prefix of a file, and its huge size fields, fail the load cleanly.
TEST_F(SoundLoadTest, DamagedFilesFailTheirLoad) {
  struct Kind {
    const char* name;
    std::string bytes;
  };
  std::string wav = WavBytes(Sine(300, 8000, 200, 5000), 1, 8000);
  std::string au = AuBytes(1, 200, std::string(200, '\x33'));
  WriteFile("snd/conv.ogg", OggBytes(Sine(440, 8000, 1000, 9000), 8000));
  ASSERT_TRUE(manager->LoadSound(1, "snd/conv"));
  // This copy joins the kinds below, so that cuts also fall inside its "dep " and "xor " chunks.
  // It is loaded from snd as an ordinary wave.
  std::string converted = ReadFile("cache/snd/conv.wav");
  manager->SetCacheFolder("nocache");
  Kind kinds[] = {{"wav", wav}, {"au", au}, {"wav", converted}};
  for (const Kind& kind : kinds) {
    // The cut stops one byte short of the whole file, so each of these loads has to fail. The
    // plain wave, 44 + 400 bytes, gives 444 cuts.
    for (size_t cut = 0; cut < kind.bytes.size(); ++cut) {
      WriteFile(std::string("snd/cut.") + kind.name, kind.bytes.substr(0, cut));
      EXPECT_FALSE(manager->LoadSound(2, "snd/cut")) << kind.name << " cut at " << cut;
      std::remove((std::string("snd/cut.") + kind.name).c_str());
    }
  }
  // Huge sizes: a "data" chunk and a ".au" size far past the file.
  std::string huge_wav = wav;
  // Byte 40 holds the size of the data chunk; the patch reads as 0xFFFFFFF0 in little-endian
  // order.
  huge_wav.replace(40, 4, "\xF0\xFF\xFF\xFF", 4);
  WriteFile("snd/huge.wav", huge_wav);
  EXPECT_FALSE(manager->LoadSound(3, "snd/huge"));
  std::remove("snd/huge.wav");
  WriteFile("snd/huge.au", AuBytes(1, 0xFFFFFFFFu, std::string(100, '\x33')));
  EXPECT_FALSE(manager->LoadSound(3, "snd/huge"));
  // Here the size stays at 24 and the data offset at byte 4 becomes 0xFFFFFFF0. Added in 32 bits
  // the two would wrap round to 8, which looks like a position inside the file.
  WriteFile("snd/huge.au", AuBytes(1, 24, std::string(100, '\x33')).replace(4, 4, "\xFF\xFF\xFF\xF0", 4));
  EXPECT_FALSE(manager->LoadSound(3, "snd/huge"));
  std::remove("snd/huge.au");

  // A cut Ogg stream either fails or yields no more than the whole stream.
  std::string ogg = OggBytes(Sine(440, 8000, 1000, 9000), 8000);
  // Unlike the kinds above, a cut stream may still load from its whole pages. The limit of 2000 is
  // 1000 mono samples of two bytes.
  for (size_t cut = 0; cut < ogg.size(); cut += 7) {
    WriteFile("snd/cut.ogg", ogg.substr(0, cut));
    if (manager->LoadSound(2, "snd/cut")) EXPECT_LE(manager->GetSoundDataLength(2), 2000u) << cut;
  }
  std::remove("snd/cut.ogg");
}

}  // namespace

}  // namespace sound_load_test_cases
