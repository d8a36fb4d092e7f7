/*
 * Checks how GroupResourceManager writes and reads its groups file, down to single bytes. A test
 * either lets a manager save a file and inspects it, or builds one with Bytes on top of the header
 * that header_bytes takes from a real save, and has a manager read it. The body has a fixed order:
 * version, stamp, load times, then groups with their descriptors and delays. The later tests
 * damage such files at the offsets Bytes noted, cut them at successive lengths, and make a save
 * fail in a child process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "resources/GroupResourceManager.h"
#include "tests/resources/ResourcesSupport.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/TempFolder.h"

using corva::resources::GroupPtr;
using corva::resources::GroupResourceManager;
using corva::resources::ResourceDesc;
using resources_test::FakeLoader;

namespace {

// Folds the bytes from the highest down, so 07 00 00 00 gives 7. Without the cast to unsigned
// char, a byte of 0x80 or more could be sign-extended and spoil the upper bits. The caller makes
// sure that offset + 3 lies inside the string.
std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// Writes the file's fields by hand (little-endian), noting where each count,
// text length and block version lies.
struct Bytes {
  std::string data;
  std::vector<std::size_t> counts, lengths, versions;

  // Shifting puts the lowest byte first whatever the host's byte order: 120 becomes 78 00 00 00.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void i64(std::int64_t v) {
    for (int i = 0; i < 8; ++i) data += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
  }
  // The offset is taken before writing, so it points at the field's lowest byte, where DamageTable
  // starts overwriting.
  void count(std::uint32_t v) {
    counts.push_back(data.size());
    u32(v);
  }
  void version(std::uint32_t v) {
    versions.push_back(data.size());
    u32(v);
  }
  // A text is its byte length and then the bytes, with no terminator, so an empty one is just four
  // zero bytes. The noted offset is that of the length.
  void text(const std::string& t) {
    lengths.push_back(data.size());
    u32(static_cast<std::uint32_t>(t.size()));
    data += t;
  }
};

// A manager started on the file with no worker threads.
struct Reader {
  // The worker count has to be set before start, which creates the threads by it. With 0 workers,
  // jobs wait until a test calls do_job, so results don't depend on timing.
  Reader(const std::string& path, std::uint32_t stamp, const std::string& fallback = "") {
    manager.set_worker_count(0);
    manager.start(path, fallback, stamp);
  }
  GroupResourceManager manager;
};

// Taking the header from a real save keeps the hand-built files in step with the stream. The 21
// bytes are the 17 characters of its name and four more, so the file's own version starts at
// offset 21.
std::string header_bytes(const TempFolder& folder) {
  // The object-stream header as the stream writes it: the first 21 bytes of
  // any saved file.
  Reader empty(folder.file("empty/grm.dat"), 0);
  empty.manager.save_groups_file();
  return folder.read("empty/grm.dat").substr(0, 21);
}

// The file of a known state: stamp 7, two load times, groups "a" (two
// descriptors, delays) and "b" (one descriptor, no delays).
Bytes known_file(const std::string& header) {
  Bytes b;
  b.data = header;
  b.version(1);
  b.u32(7);
  b.count(2);
  b.text("t_f?_data/a.png_o?_");
  b.i64(15);
  b.text("t_f?_data/b.png_o?_x");
  b.i64(0);
  b.count(2);
  b.text("a");
  // The record inside a group entry starts with its version and then repeats the name the group is
  // listed under.
  b.version(1);
  b.text("a");
  b.count(2);
  b.version(0);
  b.text("t");
  b.text("data/a.png");
  b.text("");
  b.version(0);
  b.text("t");
  b.text("data/b.png");
  b.text("x");
  b.count(2);
  b.text("t_f?_data/a.png_o?_");
  b.i64(120);
  b.text("t_f?_data/b.png_o?_x");
  b.i64(3600);
  b.text("b");
  b.version(1);
  b.text("b");
  b.count(1);
  b.version(0);
  b.text("t");
  b.text("data/c.png");
  b.text("");
  b.count(0);
  return b;
}

std::vector<std::string> keys_of(const GroupPtr& group) {
  std::vector<std::string> keys;
  for (const ResourceDesc& desc : group->descriptors()) keys.push_back(desc.key);
  return keys;
}

TEST(GroupsFile, SavedLayoutFromTheHeaderOn) {
  TempFolder folder;
  const std::string header = header_bytes(folder);
  Reader r(folder.file("user/grm.dat"), 7);
  r.manager.group("menu")->add("t", "data/a.png", "o");
  r.manager.save_groups_file();
  const std::string saved = folder.read("user/grm.dat");
  ASSERT_GE(saved.size(), 29u);
  EXPECT_EQ(saved.substr(0, 17), "corva::io::Stream");

  Bytes expected;
  expected.data = header;
  expected.u32(1);
  expected.u32(7);
  expected.u32(0);  // no load times: nothing was loaded
  expected.u32(3);  // "", "#not_load#", "menu"
  // Both groups exist after start without being asked for, and come before "menu" because groups
  // are written sorted by name. The two zeros are their descriptor and delay counts.
  for (const char* name : {"", "#not_load#"}) {
    expected.text(name);
    expected.u32(1);
    expected.text(name);
    expected.u32(0);
    expected.u32(0);
  }
  expected.text("menu");
  expected.u32(1);
  expected.text("menu");
  expected.u32(1);
  expected.u32(0);
  expected.text("t");
  expected.text("data/a.png");
  expected.text("o");
  expected.u32(1);
  expected.text("t_f?_data/a.png_o?_o");
  expected.i64(0);  // the timer of a group never shown reads 0
  EXPECT_EQ(saved, expected.data);

  Reader zero(folder.file("zero/grm.dat"), 0);
  zero.manager.save_groups_file();
  const std::string plain = folder.read("zero/grm.dat");
  EXPECT_EQ(u32_at(plain, 21), 1u);
  EXPECT_EQ(u32_at(plain, 25), 0u);
}

TEST(GroupsFile, ReadBackRestoresTimesGroupsDescriptorsAndDelays) {
  TempFolder folder;
  const std::string path = folder.file("user/grm.dat");
  std::map<std::string, std::int64_t> times;
  std::map<std::string, std::vector<std::string>> keys;
  std::map<std::string, std::map<std::string, std::int64_t>> delays;
  {
    Reader r(path, 3);
    auto loader = std::make_shared<FakeLoader>();
    r.manager.register_loader("t", loader);
    r.manager.push_group("menu");
    r.manager.group("menu")->restart_timer();
    r.manager.load("t", "data/a.png", "");
    r.manager.load("t", "data/b.png", "x");
    r.manager.push_group("level");
    r.manager.load("t", "data/c.png", "");
    r.manager.save_groups_file();
    times = r.manager.measured_load_times();
    for (const auto& named : r.manager.groups()) {
      keys[named.first] = keys_of(named.second);
      delays[named.first] = named.second->delays();
    }
  }
  EXPECT_TRUE(keys["#not_load#"].empty());
  Reader back(path, 3);
  EXPECT_EQ(back.manager.load_times(), times);
  // Compared before the loop, because operator[] on keys adds an entry for an unknown name and
  // would then hide an extra group.
  EXPECT_EQ(back.manager.groups().size(), keys.size());
  for (const auto& named : back.manager.groups()) {
    SCOPED_TRACE(named.first);
    EXPECT_EQ(keys_of(named.second), keys[named.first]);
    EXPECT_EQ(named.second->delays(), delays[named.first]);
  }
  EXPECT_EQ(keys["menu"].size(), 2u);
  EXPECT_TRUE(back.manager.group("#not_load#")->descriptors().empty());
  EXPECT_EQ(back.manager.groups_file_error(), "");
}

TEST(GroupsFile, KnownFileReadsAsWritten) {
  TempFolder folder;
  Bytes b = known_file(header_bytes(folder));
  folder.write("grm.dat", b.data);
  Reader r(folder.file("grm.dat"), 7);
  EXPECT_EQ(r.manager.load_times(), (std::map<std::string, std::int64_t>{{"t_f?_data/a.png_o?_", 15},
                                                                          {"t_f?_data/b.png_o?_x", 0}}));
  EXPECT_EQ(keys_of(r.manager.group("a")),
            (std::vector<std::string>{"t_f?_data/a.png_o?_", "t_f?_data/b.png_o?_x"}));
  EXPECT_EQ(r.manager.group("a")->delay("t_f?_data/b.png_o?_x"), 3600);
  EXPECT_EQ(keys_of(r.manager.group("b")), (std::vector<std::string>{"t_f?_data/c.png_o?_"}));

  // A load time of 0 weighs 1.
  r.manager.wait_group("a");
  corva::resources::LoadingInfo info;
  r.manager.set_worker_count(1);
  r.manager.begin_loading(&info);
  // 15 for a.png plus 1 for b.png, whose stored time of 0 would otherwise add nothing.
  EXPECT_EQ(info.expected_ms, 16u);

  Reader other(folder.file("grm.dat"), 8);  // another stamp: ignored
  EXPECT_TRUE(other.manager.load_times().empty());
  EXPECT_EQ(other.manager.groups().size(), 2u);  // only those of start
}

// A job weighs the load time its key has when a worker takes it: read again
// between the start of a load and the taking of its jobs, the table counts
// with its new times.
TEST(GroupsFile, JobsTakenAfterTheTableIsReadAgainWeighItsNewTimes) {
  TempFolder folder;
  folder.write("grm.dat", known_file(header_bytes(folder)).data);
  // No file lies at this path, so the manager starts with no load times. The stamp is the one
  // known_file carries.
  Reader r(folder.file("none/grm.dat"), 7);
  r.manager.register_loader("t", std::make_shared<FakeLoader>());
  r.manager.group("g")->add("t", "data/a.png", "");
  r.manager.group("g")->add("t", "data/b.png", "x");
  r.manager.wait_group("g");
  r.manager.begin_loading(nullptr);  // two jobs never timed: 1 each
  r.manager.read_groups_file(folder.file("grm.dat"));  // a 15, b 0
  ASSERT_TRUE(r.manager.do_job());
  // The total stays at the 2 fixed by begin_loading while the loaded part grows by the new
  // weights, so progress can pass 1. The numbers rely on jobs being taken in the order they were
  // added: b.png first would give 1 / 2.
  EXPECT_FLOAT_EQ(r.manager.progress(), 7.5f);  // 15 of 2
  ASSERT_TRUE(r.manager.do_job());
  EXPECT_FLOAT_EQ(r.manager.progress(), 8.0f);  // 15 + 1 of 2
}

TEST(GroupsFile, VersionZeroHasNoStampAndGroupVersionZeroNoDelays) {
  TempFolder folder;
  Bytes b;
  b.data = header_bytes(folder);
  b.u32(0);  // no stamp follows
  b.u32(0);
  b.u32(1);
  b.text("old");
  b.u32(0);  // group record without delays
  b.text("old");
  b.u32(2);
  for (int i = 0; i < 2; ++i) {  // the same descriptor twice
    b.u32(0);
    b.text("t");
    b.text("data/a.png");
    b.text("");
  }
  folder.write("grm.dat", b.data);
  Reader r(folder.file("grm.dat"), 0);
  ASSERT_NE(r.manager.find_group("old"), nullptr);
  // Descriptors with equal keys are held once, so two identical records leave one.
  EXPECT_EQ(r.manager.find_group("old")->size(), 1u);
  EXPECT_TRUE(r.manager.find_group("old")->delays().empty());
}

TEST(GroupsFile, NewerVersionsStopTheReading) {
  TempFolder folder;
  const std::string header = header_bytes(folder);
  Bytes fallback = known_file(header);
  folder.write("data/grm.dat", fallback.data);

  // "grm_version" 2: nothing is taken and the fallback is read.
  Bytes newer = known_file(header);
  // Changing one byte is enough, since the lowest comes first: 01 00 00 00 becomes 02 00 00 00.
  newer.data[newer.versions[0]] = 2;
  folder.write("user/grm.dat", newer.data);
  Reader first(folder.file("user/grm.dat"), 7, folder.file("data/grm.dat"));
  EXPECT_EQ(keys_of(first.manager.group("b")).size(), 1u);
  EXPECT_EQ(first.manager.load_times().size(), 2u);

  // "grm_group" 2 in the second group: the first stays.
  Bytes group = known_file(header);
  group.data[group.versions[4]] = 2;  // versions: file, a, a's two descriptors, b
  folder.write("group.dat", group.data);
  Reader second(folder.file("group.dat"), 7);
  EXPECT_EQ(keys_of(second.manager.group("a")).size(), 2u);
  // Asked through find_group, because group would create "b" and hide that it was not read.
  EXPECT_EQ(second.manager.find_group("b"), nullptr);
  EXPECT_EQ(second.manager.groups_file_error(),
            "Attempt to load a newer version (2) of io-block grm_group. The maximum supported loadable version: 1");
}

TEST(GroupsFile, OnlyRelativeDataPathsAreKept) {
  TempFolder folder;
  Bytes b;
  b.data = header_bytes(folder);
  b.u32(1);
  b.u32(0);
  b.u32(0);
  b.u32(1);
  b.text("g");
  b.u32(1);
  b.text("g");
  // Only the first is kept. The others are absolute, climb out with "..", or don't begin with
  // "data/"; "data/a/..png" is dropped too, although its ".." only starts a file name.
  const char* paths[] = {"data/ok.png", "/etc/passwd", "data/../../home/x", "levels/a.xml", "data/a/..png", "./data/x"};
  b.u32(6);
  for (const char* path : paths) {
    b.u32(0);
    b.text("t");
    b.text(path);
    b.text("");
  }
  b.u32(0);
  folder.write("grm.dat", b.data);
  Reader r(folder.file("grm.dat"), 0);
  EXPECT_EQ(keys_of(r.manager.group("g")), (std::vector<std::string>{"t_f?_data/ok.png_o?_"}));
}

// Damaged files: whatever was read stays and matches the intact file, no
// error escapes, and no allocation grows past the file's bytes.
TEST(GroupsFile, DamageTable) {
  TempFolder folder;
  const Bytes intact = known_file(header_bytes(folder));
  folder.write("intact.dat", intact.data);
  Reader whole(folder.file("intact.dat"), 7);
  const auto all_times = whole.manager.load_times();
  const auto all_groups = whole.manager.groups();

  struct Damage {
    std::string name;
    std::string bytes;
  };
  std::vector<Damage> damages;
  // Takes each shorter length from the empty file up, so cuts fall inside the header, numbers and
  // texts as well as between fields.
  for (std::size_t cut = 0; cut < intact.data.size(); ++cut)
    damages.push_back({"cut at " + std::to_string(cut), intact.data.substr(0, cut)});
  auto patched = [&intact](std::size_t offset, std::uint32_t value) {
    std::string bytes = intact.data;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  // 0x7FFFFFFF is the largest signed 32-bit number, and 0xFFFFFFF0 is -16 when taken as signed, so
  // the table has both a huge and a negative-looking value.
  for (std::size_t offset : intact.counts)
    for (std::uint32_t huge : {0x7FFFFFFFu, 0xFFFFFFF0u})
      damages.push_back({"count at " + std::to_string(offset), patched(offset, huge)});
  for (std::size_t offset : intact.lengths)
    for (std::uint32_t huge : {0x7FFFFFFFu, 0xFFFFFFF0u})
      damages.push_back({"length at " + std::to_string(offset), patched(offset, huge)});
  for (std::size_t offset : intact.versions)
    damages.push_back({"version 2 at " + std::to_string(offset), patched(offset, 2)});

  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    folder.write("damaged.dat", damage.bytes);
    GroupResourceManager manager;
    manager.set_worker_count(0);
    // Reset first and tracked only around the read, so the test's own strings don't count.
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    manager.read_groups_file(folder.file("damaged.dat"));
    corva_test::allocation_tracking = false;
    // 64 KiB leaves room for ordinary buffers, while reserving memory by a patched count or
    // length, at least 2147483647, would exceed it.
    EXPECT_LE(corva_test::largest_allocation.load(), std::size_t(64 * 1024));
    for (const auto& entry : manager.load_times()) {
      ASSERT_TRUE(all_times.count(entry.first)) << entry.first;
      EXPECT_EQ(all_times.at(entry.first), entry.second);
    }
    for (const auto& named : manager.groups()) {
      ASSERT_TRUE(all_groups.count(named.first)) << named.first;
      EXPECT_EQ(keys_of(named.second), keys_of(all_groups.at(named.first)));
      EXPECT_EQ(named.second->delays(), all_groups.at(named.first)->delays());
    }
  }
}

// A file cut anywhere keeps exactly the load times and the groups that were
// complete before the cut: the model is where each entry and group ends.
TEST(GroupsFile, CutFileKeepsWhatWasCompleteBeforeTheCut) {
  TempFolder folder;
  Bytes b;
  b.data = header_bytes(folder);
  b.u32(1);
  b.u32(0);
  std::vector<std::pair<std::size_t, std::string>> time_ends;  // end offset, key
  b.u32(3);
  for (const char* path : {"data/t1.png", "data/t2.png", "data/t3.png"}) {
    const std::string key = "t_f?_" + std::string(path) + "_o?_";
    b.text(key);
    b.i64(40);
    // Noted after the entry's last byte, so it is the smallest cut that still holds the whole
    // entry. The first one ends at 21 + 4 + 4 + 4 + 24 + 8 = 65: a cut at 65 keeps it, one at 64
    // loses it.
    time_ends.push_back({b.data.size(), key});
  }
  std::vector<std::pair<std::size_t, std::string>> group_ends;  // end offset, name
  const char* names[] = {"g1", "g2", "g3", "g4"};
  b.u32(4);
  for (const char* name : names) {
    b.text(name);
    b.u32(1);
    b.text(name);
    b.u32(2);
    for (const char* file : {"/a.png", "/b.png"}) {
      b.u32(0);
      b.text("t");
      b.text(std::string("data/") + name + file);
      b.text("");
    }
    b.u32(1);
    b.text(std::string("t_f?_data/") + name + "/a.png_o?_");
    b.i64(5);
    group_ends.push_back({b.data.size(), name});
  }
  ASSERT_EQ(group_ends.back().first, b.data.size());

  // Starts where the header is just complete, and includes the full length as the case in which
  // nothing is lost.
  for (std::size_t cut = 21; cut <= b.data.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    folder.write("cut.dat", b.data.substr(0, cut));
    // This manager is not started, so "" and "#not_load#" are not added and the group lists can be
    // compared exactly.
    GroupResourceManager manager;
    manager.set_worker_count(0);
    manager.read_groups_file(folder.file("cut.dat"));
    std::vector<std::string> expected_times, expected_groups, times, groups;
    for (const auto& end : time_ends)
      if (end.first <= cut) expected_times.push_back(end.second);
    for (const auto& end : group_ends)
      if (end.first <= cut) expected_groups.push_back(end.second);
    for (const auto& entry : manager.load_times()) times.push_back(entry.first);
    for (const auto& named : manager.groups()) {
      groups.push_back(named.first);
      // A group cut between its descriptors and its delay must not appear half filled, so each one
      // found needs both descriptors and the delay.
      EXPECT_EQ(named.second->size(), 2u) << named.first;
      EXPECT_EQ(named.second->delays().size(), 1u) << named.first;
    }
    // Order counts here; t1 to t3 and g1 to g4 are named so that file order is also sorted order.
    EXPECT_EQ(times, expected_times);
    EXPECT_EQ(groups, expected_groups);
  }
}

TEST(GroupsFile, FailedSaveKeepsTheOldFile) {
  TempFolder folder;
  const std::string path = folder.file("user/grm.dat");
  folder.write("user/grm.dat", "old contents");
  // The save runs in a child whose files may not grow past 30 bytes, so its
  // writes fail whoever runs the test (permissions do not stop root).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write returns an error instead, and that is the case wanted here.
    signal(SIGXFSZ, SIG_IGN);
    // Even a file without load times needs more: header, version and stamp take 29 bytes, and the
    // load time count ends at 33.
    const rlimit limit{30, 30};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    GroupResourceManager manager;
    manager.set_worker_count(0);
    manager.start(path, "", 0);
    manager.save_groups_file();
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which could repeat the parent's output.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(folder.read("user/grm.dat"), "old contents");
  for (const auto& entry : std::filesystem::directory_iterator(folder.file("user")))
    EXPECT_EQ(entry.path().filename(), "grm.dat");

  // The limit held only in the child, so the same save succeeds here and replaces the old
  // contents.
  Reader r(path, 0);
  r.manager.save_groups_file();
  EXPECT_EQ(folder.read("user/grm.dat").substr(0, 17), "corva::io::Stream");
  // No temporary file stays beside it.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file("user"))) {
    EXPECT_EQ(entry.path().filename(), "grm.dat");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

}  // namespace
