/*
 * Checks how an application object stores its settings in a file-backed registry, and how that
 * store behaves on odd or damaged input. The tests set mRegKey on a TestApp, call its registry
 * methods, then look at the result through the platform::registry functions, or go the other way
 * by planting values there first. Demo recording shares this path: results of registry calls go
 * into mDemoBuffer while recording and come back from it during playback, so reads have to follow
 * the recorded order. SettingsFixture gives the tests a store folder of their own.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "SettingsSupport.h"
#include "framework/d3d/D3DInterface.h"

namespace registry_test_cases {

using namespace settingstest;
namespace reg = platform::registry;

using Registry = SettingsFixture;

namespace {
const char* kKey = "SOFTWARE\\Corvanta71\\Lumbrel2";

// Joins four bytes, lowest first, so {0x55, 0, 0, 0} gives 85. Data of another size gives 0xDEAD,
// which matches no number expected here, so a wrong length fails the comparison instead of reading
// out of bounds.
uint32_t dword(const std::vector<uint8_t>& b) {
  return b.size() == 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0xDEAD;
}
// The inverse of dword: 258 becomes {2, 1, 0, 0}.
std::vector<uint8_t> le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Plants a value straight in the store, past the application, so nothing is recorded in a demo
// buffer. A failed ASSERT_TRUE returns only from this helper; the calling test is marked failed
// but runs on.
void put(const std::string& key, const std::string& name, uint32_t type, const std::vector<uint8_t>& b) {
  ASSERT_TRUE(reg::create_key(key));
  ASSERT_TRUE(reg::set_value(key, name, type, b.data(), uint32_t(b.size())));
}
}  // namespace

// mRegKey is left unset here. Reading the settings still sets mRegistryRead, but single reads and
// writes return false, no bits reach the demo buffer although recording is on, and the store
// folder is not even created.
TEST_F(Registry, EmptyKeyNameReadsAndWritesNothing) {
  apptest::TestApp app;
  app.mRecordingDemo = true;
  app.ReadRegistrySettings();
  EXPECT_TRUE(app.mRegistryRead);
  uint8_t b[4] = {1, 2, 3, 4};
  uint32_t type = 0, len = 4;
  EXPECT_FALSE(app.RegistryWrite("MusicVolume", reg::type_number, b, 4));
  EXPECT_FALSE(app.RegistryRead("MusicVolume", &type, b, &len));
  app.WriteRegistrySettings();
  EXPECT_EQ(app.mDemoBuffer.GetDataLen(), 0);
  EXPECT_FALSE(platform::path_exists(reg::store_folder().c_str()));
  EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85);
}

// The part of the name before its last backslash extends the key and the rest names the value:
// "A\B\C" goes to subkey "A\B" as value "C". A forward slash does not split. The second row adds a
// trailing backslash to mRegKey and looks the value up in another case, so neither may matter.
TEST_F(Registry, ValueNameSplitsAtItsLastBackslash) {
  struct Case {
    const char* reg_key;
    const char* name;
    const char* key;
    const char* value;
  } cases[] = {
      {"Corvanta71\\Lumbrel2", "Test3D\\RuntimeError", "SOFTWARE\\Corvanta71\\Lumbrel2\\Test3D", "RuntimeError"},
      {"Corvanta71\\Lumbrel2\\", "Test3D\\RuntimeError", "software\\corvanta71\\lumbrel2\\TEST3D", "runtimeerror"},
      {"Corvanta71\\Lumbrel2", "A\\B\\C", "SOFTWARE\\Corvanta71\\Lumbrel2\\A\\B", "C"},
      {"Corvanta71\\Lumbrel2", "x/y", "SOFTWARE\\Corvanta71\\Lumbrel2", "x/y"},
  };
  for (const Case& c : cases) {
    apptest::TestApp app;
    app.mRegKey = c.reg_key;
    // The key must be absent beforehand, or finding it later would not prove that this write
    // created it.
    EXPECT_FALSE(reg::key_exists(c.key)) << c.name;
    ASSERT_TRUE(app.RegistryWriteString(c.name, "boom")) << c.name;
    uint32_t type = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(reg::get_value(c.key, c.value, type, got)) << c.name;
    EXPECT_EQ(type, reg::type_text);
    EXPECT_EQ(std::string(got.begin(), got.end()), "boom");
    // The first two rows name the same key in different case, so the store is emptied for the
    // check at the top of the next round.
    platform::remove_tree(reg::store_folder().c_str());
  }
}

TEST_F(Registry, SettingsAreWrittenAndReadAsTheTableSays) {
  {
    apptest::TestApp app;
    app.mRegKey = "Corvanta71\\Lumbrel2";
    // Volumes are stored as whole percentages with the fraction dropped: 0.857 is stored as 85,
    // not 86, and is read back as 0.85.
    app.mMusicVolume = 0.857;
    app.mSfxVolume = 0.3;
    app.mMuteCount = 3;
    app.mPreferredX = -1;
    app.mPreferredY = 77;
    app.mWaitForVSync = true;
    app.WriteRegistrySettings();
  }
  // The stored numbers are unsigned, so the position -1 appears as 0xFFFFFFFF. The mute count of 3
  // is reduced to 1 on writing, as "Muted" only tells whether the count is nonzero here.
  struct Expect {
    const char* name;
    uint32_t value;
  } expected[] = {{"MusicVolume", 85}, {"SfxVolume", 30},    {"Muted", 1},         {"PreferredX", 0xFFFFFFFF},
                  {"PreferredY", 77},  {"CustomCursors", 0}, {"InProgress", 0},    {"WaitForVSync", 1}};
  for (const Expect& e : expected) {
    uint32_t type = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(reg::get_value(kKey, e.name, type, got)) << e.name;
    EXPECT_EQ(type, reg::type_number) << e.name;
    EXPECT_EQ(dword(got), e.value) << e.name;
  }
  // A 3 is planted because the application's own write would store 1. Reading keeps the full
  // number in mMuteCount, while the write at the end of the test brings it down to 1 again.
  put(kKey, "Muted", reg::type_number, le(3));
  apptest::TestApp app;
  app.mRegKey = "Corvanta71\\Lumbrel2";
  app.ReadRegistrySettings();
  EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85);
  EXPECT_DOUBLE_EQ(app.mSfxVolume, 0.30);
  EXPECT_EQ(app.mMuteCount, 3);
  EXPECT_EQ(app.mPreferredX, -1);
  EXPECT_EQ(app.mPreferredY, 77);
  EXPECT_TRUE(app.mWaitForVSync);
  // A run is marked in progress until the settings are written at the end.
  uint32_t type = 0;
  std::vector<uint8_t> got;
  ASSERT_TRUE(reg::get_value(kKey, "InProgress", type, got));
  EXPECT_EQ(dword(got), 1u);
  app.WriteRegistrySettings();
  ASSERT_TRUE(reg::get_value(kKey, "Muted", type, got));
  EXPECT_EQ(dword(got), 1u);
}

// "MusicVolume" holds the text "50", which is neither converted nor used, so the volume stays at
// 0.85. In screen saver mode the read leaves "InProgress" at 0, where an ordinary read sets it to
// 1.
TEST_F(Registry, ValueOfAnotherTypeIsIgnoredAndScreenSaverLeavesInProgress) {
  put(kKey, "MusicVolume", reg::type_text, {'5', '0'});
  put(kKey, "InProgress", reg::type_number, le(0));
  apptest::TestApp app;
  app.mRegKey = "Corvanta71\\Lumbrel2";
  app.mScreenSaverMode = true;
  app.ReadRegistrySettings();
  EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85);
  uint32_t type = 0;
  std::vector<uint8_t> got;
  ASSERT_TRUE(reg::get_value(kKey, "InProgress", type, got));
  EXPECT_EQ(dword(got), 0u);
}

// A stored window position no display has is not used, as a value of another
// type is not: the window is placed as without one, inside the work area.
// Positions up to 100000 either way are used.
TEST_F(Registry, PreferredPositionBeyondAnyDisplayIsNotUsed) {
  // The stored numbers are read as signed, so 0x80000000 is the lowest 32-bit integer. A rejected
  // coordinate reads as -1, and the two axes are judged separately: in the first row x is dropped
  // while y stays 5. The rows with 100001 and 100000 sit on both sides of the limit.
  const struct {
    uint32_t x, y;
    int read_x, read_y;
  } cases[] = {
      {0x7FFFFFFFu, 5, -1, 5},
      {5, 0x7FFFFFFFu, 5, -1},
      {0x80000000u, 0x80000000u, -1, -1},
      {100001, uint32_t(-100001), -1, -1},
      {100000, uint32_t(-100000), 100000, -100000},
      {300, 200, 300, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    put(kKey, "PreferredX", reg::type_number, le(c.x));
    put(kKey, "PreferredY", reg::type_number, le(c.y));
    ws.set_work_area({0, 0, 1024, 768});
    apptest::TestApp app;
    app.mRegKey = "Corvanta71\\Lumbrel2";
    app.mWidth = 640;
    app.mHeight = 480;
    app.Init();
    EXPECT_EQ(app.mPreferredX, c.read_x);
    EXPECT_EQ(app.mPreferredY, c.read_y);
    const auto w = ws.window(app.mMainWindow.load());
    // The window has to keep 4 pixels from the edges of the work area, which allows x from 4 to
    // 380 and y from 4 to 284. An accepted 100000 therefore stays in mPreferredX, yet the window
    // itself is still placed inside.
    EXPECT_GE(w.desc.x, 4);
    EXPECT_LE(w.desc.x + 640, 1024 - 4);
    EXPECT_GE(w.desc.y, 4);
    EXPECT_LE(w.desc.y + 480, 768 - 4);
    app.Shutdown();
  }
}

// A reported 3D failure is kept as the text "<context>: <error name>" in the
// value "RuntimeError" of the subkey "Test3D"; the latest one wins. Success
// codes write nothing.
TEST_F(Registry, DirectXFailureIsKeptAsTheRuntimeError) {
  apptest::TestApp app;
  app.mRegKey = "Corvanta71\\Lumbrel2";
  // CheckDXError is not handed the application, yet the key expected here is built from the
  // application's mRegKey, so the object must exist and have its key before a failure is reported.
  const std::string key = std::string(kKey) + "\\Test3D";
  EXPECT_FALSE(Pax::CheckDXError(0, "Lock Texture"));
  EXPECT_FALSE(reg::key_exists(key));
  // The rows share one value and run without clearing it, so each round also shows that the newer
  // text replaces the older. An empty context still leaves the separator, giving ":
  // E_OUTOFMEMORY".
  struct Case {
    int32_t result;
    const char* context;
    const char* text;
  } cases[] = {
      {int32_t(0x8876086Cu), "Lock Texture", "Lock Texture: D3DERR_INVALIDCALL"},
      {int32_t(0x8007000Eu), "", ": E_OUTOFMEMORY"},
      {int32_t(0x88760868u), "Texture Unlock", "Texture Unlock: D3DERR_DEVICELOST"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Pax::CheckDXError(c.result, c.context)) << c.text;
    uint32_t type = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(reg::get_value(key, "RuntimeError", type, got)) << c.text;
    EXPECT_EQ(type, reg::type_text);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.text);
  }
}

TEST_F(Registry, WriteThatCannotBeDoneFailsAndIsRecordedAsFailure) {
  // A file where the store folder should be: no key can be created.
  mkdir((root + "/config").c_str(), 0700);
  mkdir((root + "/config/corva").c_str(), 0700);
  write_file(root + "/config/corva/registry", "in the way");
  apptest::TestApp app;
  app.mRegKey = "Corvanta71\\Lumbrel2";
  app.mRecordingDemo = true;
  EXPECT_FALSE(app.RegistryWriteString("Name", "x"));
  Pax::Buffer& b = app.mDemoBuffer;
  b.ResetRead();
  // The buffer has no field markers, so the record must be read with these widths in this order:
  // 4, 1, 5 and 1 bits, 11 in all.
  EXPECT_EQ(b.ReadBits(4, false), 0);
  EXPECT_EQ(b.ReadBits(1, false), 0);
  EXPECT_EQ(b.ReadBits(5, false), 12);
  EXPECT_EQ(b.ReadBits(1, false), 0);
}

// Records a failed read, two good reads and a write, then replays them against a store that has
// changed since. The replay must give the recorded results, not what the store now holds.
TEST_F(Registry, PlaybackReturnsTheRecordedResults) {
  Pax::Buffer recorded;
  {
    apptest::TestApp app;
    app.mRegKey = "Corvanta71\\Lumbrel2";
    app.mRecordingDemo = true;
    uint8_t buf[16];
    uint32_t type = 0, len = sizeof buf;
    EXPECT_FALSE(app.RegistryRead("Missing", &type, buf, &len));  // recorded as a failure
    put(kKey, "Eight", reg::type_bytes, {1, 2, 3, 4, 5, 6, 7, 8});
    // The length is both input and output: it carries the buffer's capacity in and the size of the
    // value out, so it is set again before the next read.
    len = sizeof buf;
    EXPECT_TRUE(app.RegistryRead("Eight", &type, buf, &len));
    len = sizeof buf;
    EXPECT_TRUE(app.RegistryRead("Eight", &type, buf, &len));
    EXPECT_TRUE(app.RegistryWriteString("Written", "y"));
    recorded = app.mDemoBuffer;
  }
  // The value now exists, and another value is in the store.
  put(kKey, "Missing", reg::type_number, le(9));
  apptest::TestApp app;
  app.mRegKey = "Corvanta71\\Lumbrel2";
  app.mPlayingDemo.store(true);
  app.mDemoBuffer = recorded;
  // The read position is moved to the start so that playback begins with the first record.
  app.mDemoBuffer.ResetRead();
  uint8_t buf[16];
  // The 0xAA filling makes a byte written past the stated capacity visible in the checks below.
  std::memset(buf, 0xAA, sizeof buf);
  uint32_t type = 0, len = sizeof buf;
  EXPECT_FALSE(app.RegistryRead("Missing", &type, buf, &len));
  // A recorded length above the capacity copies nothing past it and fails.
  len = 4;
  EXPECT_FALSE(app.RegistryRead("Eight", &type, buf, &len));
  EXPECT_EQ(buf[3], 4);
  EXPECT_EQ(buf[4], 0xAA);
  // The stream stays in step: the next record is the second read.
  len = sizeof buf;
  type = 0;
  EXPECT_TRUE(app.RegistryRead("Eight", &type, buf, &len));
  EXPECT_EQ(type, reg::type_bytes);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(buf[7], 8);
  // The record taken here was made for the name "Written", so success comes from the stream
  // whatever name is passed, and nothing reaches the store.
  EXPECT_TRUE(app.RegistryWriteString("Fresh", "y"));
  EXPECT_TRUE(app.mDemoBuffer.AtEnd());
  std::vector<uint8_t> none;
  EXPECT_FALSE(reg::get_value(kKey, "Fresh", type, none)) << "playback wrote";
}

TEST_F(Registry, PlaybackAfterCloseTouchesNoRecord) {
  apptest::TestApp app;
  app.mRegKey = "Corvanta71\\Lumbrel2";
  app.mPlayingDemo.store(true);
  app.mClosedByUser = true;
  // Ten set bits give playback something to consume; the read position staying at 0 shows that
  // neither call took any. With the application closed by the user, a write reports success and a
  // read reports failure.
  app.mDemoBuffer.WriteBits(0x3FF, 10);
  uint8_t buf[4];
  uint32_t type = 0, len = 4;
  EXPECT_TRUE(app.RegistryWriteString("A", "b"));
  EXPECT_FALSE(app.RegistryRead("A", &type, buf, &len));
  EXPECT_EQ(app.mDemoBuffer.mReadBitPos, 0);
}

TEST_F(Registry, StoreFilesCutOrInflatedLoadAsEmptyKeys) {
  std::vector<reg::Value> values = {{"Name", reg::type_text, {'a', 'b'}}, {"N", reg::type_number, le(7)}};
  const std::string good = reg::encode_key(values);
  std::vector<reg::Value> back;
  ASSERT_TRUE(reg::decode_key(good, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].data, le(7));
  // Every proper prefix must be refused, from the empty string to the file lacking just its last
  // byte.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(reg::decode_key(good.substr(0, cut), back)) << cut;
  // Huge counts and lengths at each count field.
  const size_t fields[] = {4, 8, 20, 26};
  for (size_t at : fields) {
    std::string bad = good;
    // Four 0xFF bytes turn the field into 0xFFFFFFFF, far more than the file can hold.
    bad[at] = bad[at + 1] = bad[at + 2] = bad[at + 3] = char(0xFF);
    EXPECT_FALSE(reg::decode_key(bad, back)) << at;
  }
  // A damaged key file is set aside and the key reads as empty.
  ASSERT_TRUE(reg::create_key(kKey));
  write_file(reg::key_file(kKey), good.substr(0, good.size() - 1));
  uint32_t type = 0;
  std::vector<uint8_t> got;
  EXPECT_FALSE(reg::get_value(kKey, "Name", type, got));
  EXPECT_EQ(read_file(reg::key_file(kKey) + ".bad"), good.substr(0, good.size() - 1));
}

TEST_F(Registry, KeyFileHoldingANameTwiceReadsAndWritesOneValue) {
  // The fuzzing reproducer: two values, both with the empty name, no data.
  const std::string reproducer = std::string("CRG1\x02\0\0\0", 8) + std::string(24, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    std::string name;            // the name written and read
    std::vector<uint8_t> first;  // what a read finds before the write
    bool other = false;          // "N" = 9 is held too and must stay
  } cases[] = {
      {"fuzzed file", reproducer, "", {}},
      {"same name in two cases",
       reg::encode_key({{"Volume", reg::type_number, le(1)}, {"N", reg::type_number, le(9)}, {"VOLUME", reg::type_number, le(2)}}),
       "volume", le(1), true},
      {"three copies",
       reg::encode_key({{"a", reg::type_text, {'x'}}, {"A", reg::type_text, {'y'}}, {"a", reg::type_text, {'z'}}}), "A",
       {'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(reg::create_key(kKey));
    write_file(reg::key_file(kKey), c.bytes);
    uint32_t type = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(reg::get_value(kKey, c.name, type, got));
    // Among copies of a name the first one is read: "volume" gives 1, not the later 2.
    EXPECT_EQ(got, c.first);
    // The value written is the value read back, and the saved file holds the
    // name once.
    ASSERT_TRUE(reg::set_value(kKey, c.name, reg::type_number, le(42).data(), 4));
    ASSERT_TRUE(reg::get_value(kKey, c.name, type, got));
    EXPECT_EQ(type, reg::type_number);
    EXPECT_EQ(got, le(42));
    std::vector<reg::Value> saved;
    // The file is decoded directly, because a lookup by name returns one value and would not show
    // a second copy.
    ASSERT_TRUE(reg::decode_key(read_file(reg::key_file(kKey)), saved));
    size_t held = 0;
    for (const reg::Value& v : saved) held += strcasecmp(v.name.c_str(), c.name.c_str()) == 0;
    EXPECT_EQ(held, 1u);
    // Other values stay.
    if (c.other) {
      ASSERT_TRUE(reg::get_value(kKey, "N", type, got));
      EXPECT_EQ(got, le(9));
    }
    std::remove(reg::key_file(kKey).c_str());
  }
}

TEST_F(Registry, KeyFilesStayInsideTheStore) {
  const std::string folder = reg::store_folder();
  for (const char* key : {"..\\..\\etc", "../../x", "SOFTWARE\\a/../b", ".hidden"}) {
    const std::string file = reg::key_file(key);
    // These checks count on store_folder() ending in its separator, so that the character at
    // folder.size() is the first one of the file name. No further slash may follow and the name
    // may not start with a dot, so a key maps to one visible file directly in the folder.
    EXPECT_EQ(file.compare(0, folder.size(), folder), 0) << key;
    EXPECT_EQ(file.find('/', folder.size()), std::string::npos) << key;
    EXPECT_NE(file[folder.size()], '.') << key;
  }
  EXPECT_EQ(reg::key_file("SOFTWARE\\ABC"), reg::key_file("software\\abc"));
}

}  // namespace registry_test_cases
