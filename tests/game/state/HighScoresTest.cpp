/*
 * Checks the high score table: where an insert places an entry, how its rows travel to and from
 * the ".hs" file, and when the defaults are used instead. Expected tables are written as plain
 * rows, which one helper turns into a table by inserting them and another into the bytes the file
 * must hold. A table gets its path when a mode is loaded, and from then on inserts and finished
 * entries save it, so the file cases load or fetch by mode first. Cases that load a table write
 * the default-scores file beforehand, since a mode without a usable score file falls back on it.
 */
#include "game/state/HighScores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "corva/File.h"
#include "game/state/GamePaths.h"
#include "tests/game/state/StateHome.h"
#include "tests/support/AllocationWatch.h"

using namespace corva::lumbrel;
using namespace state_test;

namespace {

struct Row {
  std::string name;
  int points;
  bool in_progress;
  // Lets whole vectors of rows be compared, so a mismatch in order, points or the in-progress flag
  // fails the check.
  bool operator==(const Row& o) const { return name == o.name && points == o.points && in_progress == o.in_progress; }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Row.
void PrintTo(const Row& r, std::ostream* os) { *os << "{" << r.name << ", " << r.points << ", " << r.in_progress << "}"; }

std::vector<Row> rows(const HighScoreTable& table) {
  std::vector<Row> out;
  for (int i = 0; i < table.size(); ++i) out.push_back({table.entry(i).name, table.entry(i).points, table.entry(i).in_progress});
  return out;
}

// A table filled with the rows in the given order, kept in memory only.
HighScoreTable table_of(const std::vector<Row>& given) {
  HighScoreTable table;
  // Goes through insert, so the placing rules apply here too: rows given out of order come back
  // sorted, and a second game in progress of one name replaces the first.
  for (const Row& r : given) table.insert(HighScoreEntry(r.name, r.points, r.in_progress));
  return table;
}

// Ten entries 100, 90, ... 10.
std::vector<Row> ten_rows() {
  std::vector<Row> out;
  for (int i = 0; i < 10; ++i) out.push_back({"p" + std::to_string(i), 100 - 10 * i, false});
  return out;
}

// The ".hs" bytes of the rows, as the file format lays them out.
std::string hs_bytes(const std::vector<Row>& given) {
  std::string bytes = header() + u32(uint32_t(given.size()));
  // Each record is a zero word, the name, the points and one flag byte. Negative points wrap to 32
  // bits, so -7 is stored as 0xFFFFFFF9.
  for (const Row& r : given) bytes += u32(0) + str(r.name) + u32(uint32_t(r.points)) + std::string(1, r.in_progress ? '\1' : '\0');
  return bytes;
}

// The default-scores file of the test language.
void write_defaults(const std::string& mode_elements) {
  // The argument goes inside <scores> as one element per mode, named after the mode; an empty
  // string leaves the modes without defaults.
  put_file("xml/en/default_scores_en.xml",
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n<scores>\n" + mode_elements + "</scores>\n</root>\n");
}

class HighScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_home();
    // Score files left by an earlier test would be loaded in place of the defaults, and the check
    // that no folder gets created needs it gone at the start.
    platform::remove_tree(profiles_folder().c_str());
  }
};

}  // namespace

// Place is the index the entry lands on, or -1 when it does not get in. A full table takes only
// more points than its tenth entry: with 10 at the bottom, 10 is refused and 11 lands at index 9.
// The user's own game in progress is removed first, even for a worse result: "me" with 60 goes,
// nine rows remain, and the new 5 fits at index 9.
TEST_F(HighScoresTest, InsertPlacesEntries) {
  const std::vector<Row> ten = ten_rows();
  std::vector<Row> own = ten;
  own[4] = {"me", 60, true};  // the same user's game in progress among the ten
  const struct {
    const char* label;
    std::vector<Row> before;
    Row added;
    int place;
    std::vector<Row> after;
  } cases[] = {
      {"below the tenth", ten, {"x", 5, false}, -1, ten},
      {"equal to the tenth", ten, {"x", 10, false}, -1, ten},
      {"in progress below the tenth", ten, {"x", 9, true}, -1, ten},
      {"just above the tenth", ten, {"x", 11, false}, 9,
       {ten[0], ten[1], ten[2], ten[3], ten[4], ten[5], ten[6], ten[7], ten[8], {"x", 11, false}}},
      {"at the top", ten, {"x", 500, false}, 0,
       {{"x", 500, false}, ten[0], ten[1], ten[2], ten[3], ten[4], ten[5], ten[6], ten[7], ten[8]}},
      {"own game in progress makes room", own, {"me", 5, false}, 9,
       {ten[0], ten[1], ten[2], ten[3], ten[5], ten[6], ten[7], ten[8], ten[9], {"me", 5, false}}},
      {"equal points go below", {{"a", 50, false}, {"b", 50, false}}, {"c", 50, false}, 2,
       {{"a", 50, false}, {"b", 50, false}, {"c", 50, false}}},
      {"final result replaces the game in progress", {{"a", 80, false}, {"me", 40, true}}, {"me", 70, false}, 1,
       {{"a", 80, false}, {"me", 70, false}}},
      {"final entries of the same name stay", {{"me", 80, false}, {"me", 40, true}}, {"me", 90, true}, 0,
       {{"me", 90, true}, {"me", 80, false}}},
      {"another user's game in progress stays", {{"a", 40, true}}, {"b", 30, true}, 1,
       {{"a", 40, true}, {"b", 30, true}}},
      {"names are compared byte for byte", {{"Me", 40, true}}, {"me", 30, false}, 1,
       {{"Me", 40, true}, {"me", 30, false}}},
      {"into an empty table", {}, {"x", -5, false}, 0, {{"x", -5, false}}},
  };
  for (const auto& c : cases) {
    HighScoreTable table = table_of(c.before);
    // Setting up uses insert as well, so this confirms that the starting rows came through
    // unchanged before the insert under test.
    ASSERT_EQ(rows(table), c.before) << c.label;
    EXPECT_EQ(table.insert(HighScoreEntry(c.added.name, c.added.points, c.added.in_progress)), c.place) << c.label;
    EXPECT_EQ(rows(table), c.after) << c.label;
  }
}

// Finishing clears the in-progress flag of the named user's entries and moves nothing; a name
// without entries changes nothing. The setup also shows that a game in progress does not replace a
// final entry of the same name.
TEST_F(HighScoresTest, FinishEntriesKeepsTheOrder) {
  HighScoreTable table = table_of({{"a", 70, false}, {"a", 90, true}, {"b", 80, true}});
  ASSERT_EQ(rows(table), (std::vector<Row>{{"a", 90, true}, {"b", 80, true}, {"a", 70, false}}));
  table.finish_entries("a");
  EXPECT_EQ(rows(table), (std::vector<Row>{{"a", 90, false}, {"b", 80, true}, {"a", 70, false}}));
  table.finish_entries("nobody");
  EXPECT_EQ(rows(table), (std::vector<Row>{{"a", 90, false}, {"b", 80, true}, {"a", 70, false}}));
}

TEST_F(HighScoresTest, EntryOutsideTheTableThrows) {
  HighScoreTable table = table_of({{"a", 1, false}});
  // With one entry, 1 is the first index past the end; -1 must throw as well rather than wrap to
  // some element.
  for (int index : {1, 2, -1}) {
    try {
      table.entry(index);
      ADD_FAILURE() << index;
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
  }
}

TEST_F(HighScoresTest, FileBytesAndReadBack) {
  write_defaults("");
  const std::string cyrillic = "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0";
  HighScoreTable& table = high_score_table("adventure");
  EXPECT_EQ(table.size(), 0);
  EXPECT_EQ(table.path(), expected_profiles() + "/adventure.hs");
  table.insert(HighScoreEntry("Ann", 1200, false));
  table.insert(HighScoreEntry(cyrillic, 3400, true));
  // An empty name and negative points are valid and must survive the round trip.
  table.insert(HighScoreEntry("", -7, false));
  const std::vector<Row> expected{{cyrillic, 3400, true}, {"Ann", 1200, false}, {"", -7, false}};
  EXPECT_EQ(file_bytes(table.path()), hs_bytes(expected));
  EXPECT_EQ(mode_bits(profiles_folder()), 0700);
  EXPECT_EQ(&high_score_table("adventure"), &table);  // one table per mode

  // A separate table object has nothing in memory, so its rows can come only from the file.
  HighScoreTable again;
  again.load("adventure");
  EXPECT_EQ(rows(again), expected);
}

// Loading neither sorts nor trims: twelve rows with rising points stay twelve, in file order. The
// default entry "d" is there to show up if a readable file, even one with no entries, were wrongly
// passed over for the defaults.
TEST_F(HighScoresTest, FileIsTakenAsItIs) {
  write_defaults("<other><e name=\"d\" points=\"1\"/></other>");
  std::vector<Row> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back({"r" + std::to_string(i), i * 3, i == 5});
  const struct {
    const char* label;
    std::string bytes;
    std::vector<Row> loaded;
  } cases[] = {
      {"no entries", header() + u32(0), {}},
      {"more than ten, in file order", hs_bytes(twelve), twelve},
      {"escaped count", header() + u32(0xFFFFFFFEu) + hs_bytes({{"a", 5, false}}).substr(21), {{"a", 5, false}}},
      {"no stream header", hs_bytes({{"a", 5, true}}).substr(21), {{"a", 5, true}}},
  };
  for (const auto& c : cases) {
    put_file(high_scores_path("other"), c.bytes);
    HighScoreTable table;
    table.load("other");
    EXPECT_EQ(rows(table), c.loaded) << c.label;
    // A ".bad" copy would mean that the file had been treated as damaged.
    EXPECT_FALSE(exists(high_scores_path("other") + ".bad")) << c.label;
  }
  put_file(high_scores_path("other"), hs_bytes(twelve));
  HighScoreTable table;
  table.load("other");
  ASSERT_EQ(table.size(), 12);
  // The limit of ten is applied on insert: thirteen candidates are cut to ten, and the new -1 is
  // not among them.
  table.insert(HighScoreEntry("low", -1, false));
  EXPECT_EQ(table.size(), 10);
}

TEST_F(HighScoresTest, DefaultsGiveTheBestTen) {
  // Eleven scored children, one without points and one without a name.
  const std::vector<Row> given{{"Ann", 500, false}, {"Bob", 700, false}, {"Cid", 500, false}, {"Dee", 100, false},
                               {"Eve", 900, false}, {"Fay", 500, false}, {"Gus", 50, false},  {"Hal", 700, false},
                               {"Ivy", 300, false}, {"Jon", 200, false}, {"Kim", 20, false}};
  std::string elements = "<adventure>\n";
  for (const Row& r : given) {
    elements += "<entry name=\"" + r.name + "\" points=\"" + std::to_string(r.points) + "\"/>\n";
    // Both extra children must be skipped. The nameless one has 9999 points, so it would head the
    // table if it were taken.
    if (r.name == "Dee") elements += "<entry name=\"NoPoints\"/>\n<x points=\"9999\"/>\n";
  }
  // Points are read as far as the digits go: "12abc" gives 12 and "none" gives 0. Text that is no
  // number still makes an entry, unlike a missing points attribute.
  elements += "</adventure>\n<survival><a name=\"S\" points=\"12abc\"/><b name=\"T\" points=\"none\"/></survival>\n";
  write_defaults(elements);

  // The model: a stable sort by points, best first, cut to ten.
  std::vector<Row> best = given;
  // Stability matters because insert puts equal points below the older ones: Ann, Cid and Fay, all
  // with 500, keep their file order. Kim, with 20, is the eleventh and drops out.
  std::stable_sort(best.begin(), best.end(), [](const Row& a, const Row& b) { return a.points > b.points; });
  best.resize(10);

  HighScoreTable& table = high_score_table("adventure");
  EXPECT_EQ(rows(table), best);
  // The defaults are saved as they are inserted.
  EXPECT_EQ(file_bytes(high_scores_path("adventure")), hs_bytes(best));
  EXPECT_EQ(rows(high_score_table("survival")), (std::vector<Row>{{"S", 12, false}, {"T", 0, false}}));
  // A mode without an element starts empty.
  EXPECT_EQ(high_score_table("puzzle").size(), 0);
}

// A mode name that would lead out of the profiles folder gets an empty path. The table still takes
// entries, but in memory, and not even the folder is created.
TEST_F(HighScoresTest, ModeThatIsNoPlainNameWritesNoFile) {
  write_defaults("");
  HighScoreTable& table = high_score_table("../escape");
  EXPECT_EQ(table.path(), "");
  EXPECT_EQ(table.insert(HighScoreEntry("a", 1, false)), 0);
  EXPECT_FALSE(exists(profiles_folder()));
  EXPECT_FALSE(exists("escape.hs"));
}

TEST_F(HighScoresTest, FailedSaveKeepsTheTableAndTriesAgain) {
  write_defaults("");
  // A folder where the file should be: the save cannot put the file in place.
  const std::string path = high_scores_path("blocked");
  ASSERT_TRUE(corva::create_directories(path + "/"));
  DebugCapture capture;
  HighScoreTable table;
  table.load("blocked");
  // A failed save is reported in the debug output and not to the caller: insert still returns the
  // place, and the row stays.
  EXPECT_EQ(table.insert(HighScoreEntry("a", 10, false)), 0);
  EXPECT_EQ(rows(table), (std::vector<Row>{{"a", 10, false}}));
  EXPECT_NE(capture.text().find("The high scores were not saved"), std::string::npos) << capture.text();
  EXPECT_TRUE(platform::is_directory(path.c_str()));
  platform::remove_tree(path.c_str());
  // The entry is already final, so no flag changes here, yet the call saves the whole table,
  // including the row that could not be written before.
  table.finish_entries("a");
  EXPECT_EQ(file_bytes(path), hs_bytes({{"a", 10, false}}));
}

TEST_F(HighScoresTest, TablesSaveOnceMoreAtExit) {
  write_defaults("");
  const std::string path = high_scores_path("atexit");
  // The block runs in a child process. Insert has already saved the file there, so it is deleted
  // before std::exit; the file the parent then finds must have been written during the exit.
  EXPECT_EXIT(
      {
        high_score_table("atexit").insert(HighScoreEntry("late", 42, true));
        platform::remove_file(path.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(file_bytes(path), hs_bytes({{"late", 42, true}}));
}

TEST_F(HighScoresTest, DamagedFileIsKeptAsideBeforeTheDefaults) {
  write_defaults("<damaged><e name=\"Def\" points=\"77\"/></damaged>");
  const std::vector<Row> good{{"Ann", 300, true}, {"Bob", 200, false}};
  const std::string whole = hs_bytes(good);
  struct Damage {
    std::string label, bytes;
  };
  std::vector<Damage> copies;
  // Takes each proper prefix of the file, from 0 bytes up to one byte short, so the data ends once
  // inside each field.
  for (size_t cut = 0; cut < whole.size(); ++cut) copies.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut)});
  // The stream header takes 21 bytes and the count 4, so the first record starts at 25. It holds
  // the zero word, the name length, the 3 letters of "Ann", the points and the flag, 16 bytes in
  // all, which puts the second at 41.
  const size_t first = 25, second = first + 4 + 4 + 3 + 4 + 1;
  // These are offsets of 4-byte lengths: the count at 21, and the name lengths at 29 and 45, each
  // after its record's zero word. Changing the layout or the names in the good rows shifts them.
  const std::pair<const char*, size_t> fields[] = {
      {"count", 21}, {"first name", first + 4}, {"second name", second + 4}};
  for (const auto& f : fields)
    for (uint32_t huge : {0xFFFFFFFEu, 0x7FFFFFFFu, 0x00FFFFFFu, uint32_t(whole.size())}) {
      std::string bytes = whole;
      bytes.replace(f.second, 4, u32(huge));
      copies.push_back({std::string(f.first) + " = " + std::to_string(huge), bytes});
    }
  copies.push_back({"escaped huge count", header() + u32(0xFFFFFFFEu) + u32(0xFFFFFFF0u) + whole.substr(25)});
  copies.push_back({"bytes after the last record", whole + "x"});
  copies.push_back({"empty file", ""});

  const std::string path = high_scores_path("damaged");
  for (const Damage& d : copies) {
    put_file(path, d.bytes);
    // Removes the copy set aside in the previous round, so the check below sees what this load
    // kept.
    platform::remove_file((path + ".bad").c_str());
    DebugCapture capture;
    HighScoreTable table;
    corva_test::largest_allocation = 0;
    // Tracking covers the load alone, so the test's own strings do not count. The bound of 64 KiB
    // fails a reader that reserves memory for a declared length before checking it against the
    // bytes present.
    corva_test::allocation_tracking = true;
    table.load("damaged");
    corva_test::allocation_tracking = false;
    EXPECT_LT(corva_test::largest_allocation.load(), size_t(64 * 1024)) << d.label;
    EXPECT_EQ(rows(table), (std::vector<Row>{{"Def", 77, false}})) << d.label;
    // The damaged bytes must be kept unchanged under ".bad", because saving the defaults then
    // overwrites the original path.
    EXPECT_EQ(file_bytes(path + ".bad"), d.bytes) << d.label;
    EXPECT_EQ(file_bytes(path), hs_bytes({{"Def", 77, false}})) << d.label;
    EXPECT_NE(capture.text().find("damaged.hs"), std::string::npos) << d.label;
  }
}
