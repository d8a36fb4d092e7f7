// User-data paths, the language path localiser and the small utilities.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "corva/fw/UserPath.h"
#include "corva/fw/Utility.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkFolder.h"

namespace fw = corva::fw;
namespace fs = std::filesystem;

namespace {

// The executable's folder, read independently of the code under test.
std::string exe_folder() { return fs::read_symlink("/proc/self/exe").parent_path().string() + "/"; }

// Redirects the user-data root to a temporary folder by changing XDG_DATA_HOME and forgets
// remembered paths before and after each test, so that no test sees a folder chosen by another.
class UserPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_home_ = old != nullptr;
    // The value is copied because the pointer from getenv may become invalid once setenv changes
    // the variable.
    if (old) old_home_ = old;
    share_ = temp_.path() + "/share";
    setenv("XDG_DATA_HOME", share_.c_str(), 1);
    fw::reset_user_paths();
  }
  void TearDown() override {
    fw::reset_user_paths();
    // A variable that was unset is removed again instead of being set to an empty string, as the
    // two states differ for code that calls getenv.
    if (had_home_) setenv("XDG_DATA_HOME", old_home_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  TempFolder temp_;
  std::string share_;
  std::string old_home_;
  bool had_home_ = false;
};

TEST_F(UserPaths, WithoutPostfixTheExecutablesFolder) {
  EXPECT_EQ(fw::user_path("grm.dat"), exe_folder() + "grm.dat");
}

// The first user_path() call settles the folder and creates it on disk. From then on the folder is
// fixed until reset_user_paths(), so the postfix has to be set before any path is requested.
TEST_F(UserPaths, PostfixMakesTheFolderOnceAndForAll) {
  fw::set_user_postfix("Corvanta71/Lumbrel2/corvanta71");
  const std::string folder = share_ + "/Corvanta71/Lumbrel2/corvanta71/";
  EXPECT_EQ(fw::user_path("config/config_user.cfg.xml"), folder + "config/config_user.cfg.xml");
  EXPECT_TRUE(fs::is_directory(folder));
  // A later postfix changes nothing of the folder.
  fw::set_user_postfix("Corvanta71/Other/acme");
  EXPECT_EQ(fw::user_path("grm.dat"), folder + "grm.dat");
}

TEST_F(UserPaths, RunWithoutPublisherSharesTheFolderOfLaterRuns) {
  fw::set_user_postfix("Corvanta71/Lumbrel2/");
  const std::string first = fw::user_path("grm.dat");
  // Forgetting the paths stands in for a new run of the program. The first run had an empty
  // publisher part, which was filled with corvanta71, so both runs end in the same folder.
  fw::reset_user_paths();
  fw::set_user_postfix("Corvanta71/Lumbrel2/corvanta71");
  EXPECT_EQ(fw::user_path("grm.dat"), first);
  EXPECT_EQ(first, share_ + "/Corvanta71/Lumbrel2/corvanta71/grm.dat");
}

// The third part of the postfix is used as a folder name and is replaced by corvanta71 when it is
// empty, "..", contains a space or a non-ASCII character, or is too long: 32 characters pass and
// 33 do not. A postfix without three parts, such as "solo" or the empty one, is returned
// unchanged.
TEST(UserPostfix, PublisherPartTable) {
  const struct {
    std::string given, used;
  } cases[] = {
      {"Corvanta71/Lumbrel2/acme", "Corvanta71/Lumbrel2/acme"},
      {"Corvanta71/Lumbrel2/", "Corvanta71/Lumbrel2/corvanta71"},
      {"Corvanta71/Lumbrel2/..", "Corvanta71/Lumbrel2/corvanta71"},
      {"Corvanta71/Lumbrel2/a b", "Corvanta71/Lumbrel2/corvanta71"},
      {"Corvanta71/Lumbrel2/" + std::string(33, 'p'), "Corvanta71/Lumbrel2/corvanta71"},
      {"Corvanta71/Lumbrel2/" + std::string(32, 'p'), "Corvanta71/Lumbrel2/" + std::string(32, 'p')},
      {"Corvanta71/Lumbrel2/\xc3\xa9", "Corvanta71/Lumbrel2/corvanta71"},
      {"solo", "solo"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::checked_user_postfix(c.given), c.used) << c.given;
}

TEST(PathLocalizer, FolderAndLocalizedPathTable) {
  // The test runs in its private work folder.
  fs::create_directories("data-fr");
  // Three spellings of a language folder are accepted: data-fr, data/de and data_es. Each language
  // here has a single one, so the table says nothing about which would win.
  fs::create_directories("data/de");
  fs::create_directories("data_de");
  fs::create_directories("data_es");
  fs::create_directories("data/en");
  // The first "data" followed by a separator is replaced by the language folder, and the rest of
  // the path is kept. "data\levels\a.xml" gets a "/" after data-fr but keeps its later backslash.
  // The match need not begin at the start of the path: "mydata/x.png" becomes "my" + "data/en" +
  // "/x.png". It is case-sensitive, so "Data/x.png" stays as it is, and a language without a
  // folder leaves paths alone.
  const struct {
    std::string language, folder, path, localized;
  } cases[] = {
      {"fr", "data-fr", "data/levels/a.xml", "data-fr/levels/a.xml"},
      {"fr", "data-fr", "data\\levels\\a.xml", "data-fr/levels\\a.xml"},
      {"fr", "data-fr", "images/a.png", "images/a.png"},
      {"de", "data/de", "data/x.png", "data/de/x.png"},
      {"es", "data_es", "data/x.png", "data_es/x.png"},
      {"en", "data/en", "mydata/x.png", "mydata/en/x.png"},
      {"en", "data/en", "Data/x.png", "Data/x.png"},
      {"it", "", "data/x.png", "data/x.png"},
      // Languages that are no plain ids localise nothing, though "data/.."
      // and "data/../data-fr" exist.
      {"..", "", "data/x.png", "data/x.png"},
      {"../data-fr", "", "data/x.png", "data/x.png"},
      {"", "", "data/x.png", "data/x.png"},
  };
  for (const auto& c : cases) {
    fw::PathLocalizer localizer(c.language);
    EXPECT_EQ(localizer.folder(), c.folder) << c.language;
    EXPECT_EQ(localizer.localize(c.path), c.localized) << c.language << " " << c.path;
  }
}

// Both kinds of slash separate folders, and the folder part keeps its last one, so folder plus
// name gives the path again. The base name is cut at the last dot of the name alone: "c.tar.gz"
// gives "c.tar", while the dot in "a.d/c" is ignored.
TEST(FileNames, SplitTable) {
  const struct {
    std::string path, folder, name, base;
  } cases[] = {
      {"a/b/c.png", "a/b/", "c.png", "c"},
      {"a\\b\\c.tar.gz", "a\\b\\", "c.tar.gz", "c.tar"},
      {"c", "", "c", "c"},
      {"a/b/", "a/b/", "", ""},
      {"a.d/c", "a.d/", "c", "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::file_folder(c.path), c.folder) << c.path;
    EXPECT_EQ(fw::file_name(c.path), c.name) << c.path;
    EXPECT_EQ(fw::file_base_name(c.path), c.base) << c.path;
  }
}

TEST(Guid, RegistryTextForm) {
  corva::Guid fixed;
  fixed.data1 = 0x0123ABCD;
  fixed.data2 = 0x00EF;
  fixed.data3 = 0xA;
  // The first two bytes form the fourth group, 1032, and the other six form the last,
  // 547698BADCFE, in array order. The numeric fields are padded with zeros, so 0xA is written as
  // 000A.
  const unsigned char tail[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  for (int i = 0; i < 8; ++i) fixed.data4[i] = tail[i];
  std::ostringstream text;
  corva::write_guid(text, fixed);
  EXPECT_EQ(text.str(), "{0123ABCD-00EF-000A-1032-547698BADCFE}");

  std::set<std::string> seen;
  // "{" 8-4-4-4-12 upper-case hexadecimal digits "}".
  auto registry_form = [](const std::string& t) {
    // 32 digits, four dashes and two braces make 38 characters.
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
      // Index 0 is the brace, so the eight digits of the first group take 1 to 8 and the dash sits
      // at 9. Each following group of four moves the next dash on by five: 14, 19 and 24.
      const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
      const char c = t[i];
      if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
  };
  for (int i = 0; i < 8; ++i) {
    corva::Guid guid;
    ASSERT_TRUE(corva::new_guid(guid));
    std::ostringstream out;
    corva::write_guid(out, guid);
    EXPECT_TRUE(registry_form(out.str())) << out.str();
    // Equal texts would collapse in the set, so a final size of 8 proves that all the generated
    // ids differ.
    seen.insert(out.str());
  }
  EXPECT_EQ(seen.size(), 8u);
}

// Collects the names without regard to the order of the listing. A multiset keeps duplicates, so
// an entry reported twice would make the comparison fail.
std::multiset<std::string> listed(const std::string& pattern, int kinds) {
  std::multiset<std::string> names;
  corva::DirectoryListing listing(pattern, kinds);
  for (const auto& entry : listing) names.insert(entry.name);
  return names;
}

TEST(DirectoryListing, KindsAndPatternsTable) {
  write_file("list/a.png", "a");
  write_file("list/b.txt", "b");
  write_file("list/c.PNG", "c");
  fs::create_directories("list/sub.png");
  fs::create_directories("list/only_dir");
  using corva::DirectoryListing;
  // The kinds are bit flags and can be combined.
  const int both = DirectoryListing::files | DirectoryListing::folders;
  const struct {
    std::string pattern;
    int kinds;
    std::multiset<std::string> names;
  } cases[] = {
      {"list/*.png", DirectoryListing::files, {"a.png"}},
      {"list/*.png", DirectoryListing::folders, {"sub.png"}},
      {"list/*.png", both, {"a.png", "sub.png"}},
      {"list/*", DirectoryListing::files, {"a.png", "b.txt", "c.PNG"}},
      {"list/*", DirectoryListing::folders, {"only_dir", "sub.png"}},
      {"list/only*", DirectoryListing::files, {}},
      {"list/b.*", DirectoryListing::files, {"b.txt"}},
      {"missing/*", both, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.pattern, c.kinds), c.names) << c.pattern << " " << c.kinds;

  // Every finished iterator equals the end.
  DirectoryListing none("list/only*", DirectoryListing::files);
  EXPECT_TRUE(none.begin() == none.end());
}

}  // namespace

#include "corva/fw/DrawTransform.h"

namespace {

// Checks the six vertices of a transformed image rectangle, two triangles that share the edge from
// top right to bottom left. The corners start at the origin with the size of the rectangle, 32 by
// 16; its position, 16 and 8, affects just the texture coordinates.
TEST(DrawImageTransform, VertexTable) {
  corva::math::Matrix4<float> identity;
  corva::math::Matrix4<float> moved;
  // Translation (10, 20) in the last row and a homogeneous w of 2.
  moved(3, 0) = 10;
  moved(3, 1) = 20;
  moved(3, 3) = 2;
  const fw::ImageRect rect{16, 8, 32, 16};
  const uint32_t white = 0xFFFFFFFFu;
  struct Expected {
    float x, y, rhw, u, v, u2, v2;
    uint32_t color;
  };
  // 64 by 32 image: u from 0.25 to 0.75, v from 0.25 to 0.75.
  const Expected plain[6] = {
      {-0.5f, -0.5f, 1, 0.25f, 0.25f, 0, 0, 0},          {31.5f, -0.5f, 1, 0.75f, 0.25f, 0, 0.25f, white},
      {-0.5f, 15.5f, 1, 0.25f, 0.75f, 0, 0, 0},          {31.5f, 15.5f, 1, 0.75f, 0.75f, 0.75f, 0.75f, white},
      {-0.5f, 15.5f, 1, 0.25f, 0.75f, 0, 0, 0},          {31.5f, -0.5f, 1, 0.75f, 0.25f, 0, 0.25f, white},
  };
  // The half pixel is subtracted after the division by w: x is (0 + 10) / 2 - 0.5 = 4.5 and (32 +
  // 10) / 2 - 0.5 = 20.5, y is (0 + 20) / 2 - 0.5 = 9.5 and (16 + 20) / 2 - 0.5 = 17.5. rhw is 1 /
  // 2, and the texture coordinates do not change.
  const Expected shifted[6] = {
      {4.5f, 9.5f, 0.5f, 0.25f, 0.25f, 0, 0, 0},         {20.5f, 9.5f, 0.5f, 0.75f, 0.25f, 0, 0.25f, white},
      {4.5f, 17.5f, 0.5f, 0.25f, 0.75f, 0, 0, 0},        {20.5f, 17.5f, 0.5f, 0.75f, 0.75f, 0.75f, 0.75f, white},
      {4.5f, 17.5f, 0.5f, 0.25f, 0.75f, 0, 0, 0},        {20.5f, 9.5f, 0.5f, 0.75f, 0.25f, 0, 0.25f, white},
  };
  const struct {
    const corva::math::Matrix4<float>* matrix;
    const Expected* expected;
  } cases[] = {{&identity, plain}, {&moved, shifted}};
  for (const auto& c : cases) {
    Pax::TriVertex v[6];
    fw::image_transform_vertices(64, 32, rect, *c.matrix, v);
    for (int i = 0; i < 6; ++i) {
      const Expected& e = c.expected[i];
      EXPECT_FLOAT_EQ(v[i].x, e.x) << i;
      EXPECT_FLOAT_EQ(v[i].y, e.y) << i;
      EXPECT_FLOAT_EQ(v[i].z, 0.0f) << i;
      EXPECT_FLOAT_EQ(v[i].rhw, e.rhw) << i;
      EXPECT_FLOAT_EQ(v[i].u, e.u) << i;
      EXPECT_FLOAT_EQ(v[i].v, e.v) << i;
      EXPECT_FLOAT_EQ(v[i].u2, e.u2) << i;
      EXPECT_FLOAT_EQ(v[i].v2, e.v2) << i;
      EXPECT_EQ(v[i].color, e.color) << i;
    }
  }
}

}  // namespace
