// The application's resource-manifest manager: counts of a group loaded item
// by item, the thrown error of a failed item, localised sound paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "corva/Log.h"
#include "corva/fw/app/ResourceManager.h"
#include "corva/fw/gui/Skin.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkFolder.h"

namespace fw = corva::fw;
using Manifest = Pax::ResourceManager;

namespace {

// Items load without files: images and fonts count as loaded when asked.
class CountingManager : public fw::ResourceManager {
 public:
  // The null argument means there is no application behind the manager.
  CountingManager() : fw::ResourceManager(nullptr) {}
  // The resources belong to owned, which is destroyed before the base class and its group map.
  // Clearing the groups first keeps the map from holding dangling pointers at that point.
  ~CountingManager() override {
    for (auto& group : mResGroupMap) group.second.clear();
  }
  bool DoLoadImage(ImageRes*) override {
    ++loads;
    return true;
  }
  bool DoLoadFont(FontRes*) override {
    ++loads;
    return true;
  }
  // Creates a resource of type R, keeps ownership in owned and lists the raw pointer under its
  // group. The name maps, such as mImageMap, are not filled.
  template <class R>
  R* add(const std::string& group) {
    owned.push_back(std::make_unique<R>());
    R* res = static_cast<R*>(owned.back().get());
    res->mResGroup = group;
    mResGroupMap[group].push_back(res);
    return res;
  }
  int loads = 0;
  std::vector<std::unique_ptr<BaseRes>> owned;
};

// The whole process log so far.
std::string log_text() {
  // Lines still buffered in the stream would be missing from the file, so it is flushed before
  // reading.
  corva::log_stream().flush();
  std::ifstream in(corva::log_file_name(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Adapter : public ::testing::Test {
 protected:
  // The lazy flag and the language are static settings of Skin and would otherwise leak into the
  // next test.
  void TearDown() override {
    fw::Skin::set_lazy_resources(false);
    fw::Skin::set_language("");
  }
};

TEST_F(Adapter, TotalCountsOnlyWhatIsNotLoaded) {
  CountingManager m;
  m.add<Manifest::ImageRes>("g");
  m.add<Manifest::FontRes>("g");
  m.add<Manifest::SoundRes>("g")->mSoundId = 4;  // loaded
  // An image marked as coming from the program is left out of the total, as is the sound with a
  // nonzero id. Of the four items in the group, one image and one font remain, hence 2.
  m.add<Manifest::ImageRes>("g")->mFromProgram = true;
  m.add<Manifest::SoundRes>("done")->mSoundId = 2;
  m.start_loading("g");
  EXPECT_EQ(m.total_count(), 2);
  EXPECT_EQ(m.loaded_count(), 0);
  // Item by item until the group is recorded as loaded.
  EXPECT_TRUE(m.load_next());
  EXPECT_TRUE(m.load_next());
  EXPECT_EQ(m.loaded_count(), 2);
  EXPECT_FALSE(m.IsGroupLoaded("g"));
  // Two calls load the two items, but the group is recorded as loaded by the third, which finds
  // nothing left and returns false. A loop over load_next() must therefore run until it gets
  // false.
  EXPECT_FALSE(m.load_next());
  EXPECT_TRUE(m.IsGroupLoaded("g"));
  EXPECT_EQ(m.loaded_count(), m.total_count());
  EXPECT_EQ(m.loads, 2);

  m.start_loading("done");
  EXPECT_EQ(m.total_count(), 0);
  EXPECT_EQ(m.loaded_count(), 0);
  EXPECT_FALSE(m.load_next());
}

TEST_F(Adapter, LazyResourcesLoadNothing) {
  CountingManager m;
  m.add<Manifest::ImageRes>("g");
  m.add<Manifest::ImageRes>("g");
  m.start_loading("g");
  // The flag is set after start_loading(), so load_next() has to read it at the time of the call.
  // One call then counts both images as loaded without invoking DoLoadImage.
  fw::Skin::set_lazy_resources(true);
  EXPECT_TRUE(m.load_next());
  EXPECT_EQ(m.loaded_count(), 2);
  EXPECT_EQ(m.loads, 0);
}

TEST_F(Adapter, FailedItemThrowsWithTheManagersText) {
  fw::ResourceManager m(nullptr);
  auto* image = new Manifest::ImageRes;
  image->mPath = "images/none.png";
  m.mImageMap["none"] = image;
  m.mResGroupMap["g"].push_back(image);
  m.start_loading("g");
  EXPECT_EQ(m.total_count(), 1);
  // The log is shared by the whole process, so its length is noted here and just the text added
  // after it is searched.
  const std::size_t log_before = log_text().size();
  try {
    m.load_next();
    FAIL() << "no error thrown";
  } catch (const std::runtime_error& e) {
    ASSERT_FALSE(m.GetErrorText().empty());
    // The manager's error text is appended directly to the prefix, with no separator in between.
    EXPECT_EQ(std::string(e.what()), "Can't load resources" + m.GetErrorText());
  }
  // Reported at the adapter's fixed place, whatever file and line built it.
  const std::string report = log_text().substr(log_before);
  const std::size_t at = report.find(" ..\\src\\corva\\fw\\ResourceManager(73) : corva::fw::ResourceManager::load_next : \n");
  ASSERT_NE(at, std::string::npos) << report;
  // The search starts at the place line found above, so the message has to follow it.
  EXPECT_NE(report.find(" Can't load resources" + m.GetErrorText() + "\n", at), std::string::npos) << report;
  EXPECT_FALSE(m.IsGroupLoaded("g"));
  // A new start clears the error.
  m.start_loading("other");
  EXPECT_FALSE(m.HadError());
}

TEST_F(Adapter, SoundsTakeTheLanguagesFileWhenThereIsOne) {
  write_file("data/de/sounds/click.ogg", "x");
  write_file("data/de/sounds/exact.wav", "x");
  fw::Skin::set_language("de");
  const struct {
    std::string path, kept;
  } cases[] = {
      {"data/sounds/click", "data/de/sounds/click"},
      {"data/sounds/click.ogg", "data/de/sounds/click.ogg"},
      {"Data/Sounds/Click.ogg", "data/de/sounds/click.ogg"},
      {"data/sounds/exact.ogg", "data/sounds/exact.ogg"},
      {"data/sounds/none", "data/sounds/none"},
  };
  for (const auto& c : cases) {
    fw::ResourceManager m(nullptr);
    Manifest::SoundRes sound;
    sound.mPath = c.path;
    // Without an application the framework cannot load it; the path is set
    // before that.
    EXPECT_FALSE(m.DoLoadSound(&sound));
    EXPECT_EQ(sound.mPath, c.kept) << c.path;
  }
}

// Without an extension, "found/a" is satisfied by a.ogg, but "found/a.wav" is not. Folders do not
// count as files, even one named dir.ogg. pak_file_found takes the exact name, so "found/a" fails
// there.
TEST_F(Adapter, DiskFileFoundTable) {
  write_file("found/a.ogg", "x");
  std::filesystem::create_directories("found/dir.ogg");
  std::filesystem::create_directories("found/folder");
  const struct {
    std::string path;
    bool found;
  } cases[] = {
      {"found/a.ogg", true}, {"found/a", true},       {"found/a.wav", false},     {"found/dir.ogg", false},
      {"found/folder", false}, {"found/b", false},    {"missing/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::disk_file_found(c.path), c.found) << c.path;
  EXPECT_TRUE(fw::pak_file_found("found/a.ogg"));
  EXPECT_FALSE(fw::pak_file_found("found/a"));
}

}  // namespace
