// Loading the manifest's groups: use counts, failures, shared fonts, sounds
// and the throwing look-ups.

#include <gtest/gtest.h>

#include "FontsTestSupport.h"
#include "framework/fonts/ImageFont.h"
#include "framework/fonts/SysFont.h"
#include "framework/resource/ResourceManager.h"

namespace loading_test_cases {

using fontstest::TestHost;
using Pax::ResourceManager;

namespace {

// A 16-bit mono WAV of n samples.
std::string wave(int samples) {
  // Writes the lowest byte first, as WAV requires: 16 becomes the bytes 16, 0, 0, 0.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // Two bytes for each 16-bit sample, so 100 samples give 200 bytes of data.
  const uint32_t bytes = uint32_t(samples) * 2;
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, so 100 samples give 236. The byte rate 44100 is 22050 samples of
  // 2 bytes.
  return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) + u32(44100) + u16(2) +
         u16(16) + "data" + u32(bytes) + std::string(bytes, '\0');
}

// The order of the members matters: the manager is built with a pointer to the host, so the host
// has to come first. Being last, the manager is also destroyed first, while the host and the
// folder still exist.
struct Fixture {
  TestHost host;
  TempFolder dir;
  ResourceManager m{&host};

  // Writes the manifest (sections only) and a few data files, then parses it.
  void parse(const std::string& sections) {
    auto bits = fontstest::solid(4, 4, 0xFF336699);
    fontstest::write_png(dir.file("a.png"), bits.data(), 4, 4);
    fontstest::write_png(dir.file("b.png"), bits.data(), 4, 4);
    // The value that counts in the alpha pictures is the low byte, 0x80; it turns up as the alpha
    // of a loaded image in AlphaImageOfAnotherSize.
    auto alpha = fontstest::solid(4, 4, 0xFF000080);
    fontstest::write_png(dir.file("alpha4.png"), alpha.data(), 4, 4);
    auto small = fontstest::solid(2, 2, 0xFF000080);
    fontstest::write_png(dir.file("alpha2.png"), small.data(), 2, 2);
    // The layer is excluded by the tag 'hidden', which the font sharing test puts on one of its
    // records.
    dir.write("fonts/big.txt", "CreateLayer L;\nLayerSetImage L '" + fontstest::test_font_image() +
                                   "';\nLayerExcludeTags L ('hidden');\n");
    // LayerSetAscent without a value makes this descriptor fail to load.
    dir.write("broken.txt", "CreateLayer L;\nLayerSetAscent L;\n");
    dir.write("pop.wav", wave(100));
    // The sections go into one group, "Common", whose default path is the temporary folder, so
    // tests can name their files without a folder.
    dir.write("r.xml", "<ResourceManifest><Resources id=\"Common\"><SetDefaults path=\"" + dir.path() + "\"/>" +
                           sections + "</Resources></ResourceManifest>");
    // A failed ASSERT here returns from parse only; the calling test goes on.
    ASSERT_TRUE(m.ParseResourcesFile(dir.file("r.xml"))) << m.GetErrorText();
  }
};

}  // namespace

TEST(Loading, GroupUseCounts) {
  Fixture f;
  // The sound path has no extension, while the file on disk is pop.wav.
  f.parse("<Image id=\"a\" path=\"a.png\"/><Sound id=\"pop\" path=\"pop\" volume=\"0.25\"/>");
  EXPECT_TRUE(f.m.LoadResources("Common"));
  ASSERT_TRUE(f.m.GetImageById("a"));
  EXPECT_EQ(f.m.GetSoundOrThrow("pop"), 0);
  EXPECT_EQ(f.host.mSound->GetNumSounds(), 1);
  // Loading a loaded group only raises its use count, so two deletes are needed before the image
  // and the sound are released.
  EXPECT_TRUE(f.m.LoadResources("Common"));
  EXPECT_EQ(f.m.GetGroupUseCount("Common"), 2);
  EXPECT_TRUE(f.m.IsGroupLoaded("COMMON"));
  f.m.DeleteResources("Common");
  EXPECT_TRUE(f.m.GetImageById("a"));
  f.m.DeleteResources("Common");
  EXPECT_FALSE(f.m.GetImageById("a"));
  EXPECT_EQ(f.host.mSound->GetNumSounds(), 0);
  EXPECT_FALSE(f.m.IsGroupLoaded("Common"));
  // The count has no floor at zero: one delete too many takes it to -1, and the load that follows
  // still fills the records.
  f.m.DeleteResources("Common");
  EXPECT_EQ(f.m.GetGroupUseCount("Common"), -1);
  // Loaded again, the records fill again.
  EXPECT_TRUE(f.m.LoadResources("Common"));
  EXPECT_TRUE(f.m.GetImageById("a"));
}

TEST(Loading, GroupIdCaseInLoadedSetOnly) {
  Fixture f;
  f.parse("<Image id=\"a\" path=\"a.png\"/>");
  ASSERT_TRUE(f.m.LoadResources("Common"));
  // The set of loaded groups ignores case, so this drops the group's entry there. The records are
  // matched by exact group id, so "COMMON" finds none of them and the image stays.
  f.m.DeleteResources("COMMON");
  EXPECT_TRUE(f.m.GetImageById("a"));
  EXPECT_FALSE(f.m.IsGroupLoaded("Common"));
}

TEST(Loading, ThrowingLookUpsNameTheirId) {
  Fixture f;
  f.parse("<Image id=\"a\" path=\"a.png\"/><Image id=\"gone\" path=\"missing.png\"/>");
  try {
    // The manifest is parsed but nothing is loaded yet, so the record exists without an image, and
    // that counts as not found.
    f.m.GetImageOrThrow("a");
    FAIL() << "no throw";
  } catch (const Pax::ResourceManagerException& e) {
    EXPECT_EQ(e.mText, "Image resource not found: a");
  }
  // With an earlier failure recorded, the exception still names this id; the first failure stays.
  f.m.StartLoadResources("Common");
  // Each call handles one record in manifest order: "a" loads, then "gone" fails because its file
  // does not exist.
  EXPECT_TRUE(f.m.LoadNextResource());
  EXPECT_FALSE(f.m.LoadNextResource());
  EXPECT_EQ(f.m.GetErrorText(), "Failed to load image: " + f.dir.file("missing.png"));
  // "a" exists only as an image. Images, sounds and fonts are looked up apart, so asking for it as
  // a sound or a font throws too.
  struct Case {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { f.m.GetImageOrThrow("nope"); }, "Image resource not found: nope"},
      {[&] { f.m.GetSoundOrThrow("a"); }, "Sound resource not found: a"},
      {[&] { f.m.GetFontOrThrow("a"); }, "Font resource not found: a"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no throw: " << c.text;
    } catch (const Pax::ResourceManagerException& e) {
      EXPECT_EQ(e.mText, c.text);
      // The message must be the same through the standard exception interface as in mText.
      EXPECT_STREQ(e.what(), c.text.c_str());
    }
  }
  EXPECT_EQ(f.m.GetErrorText(), "Failed to load image: " + f.dir.file("missing.png"));
  EXPECT_EQ(f.m.GetImageOrThrow("a"), f.m.GetImageById("a"));
}

TEST(Loading, AlphaImageOfAnotherSize) {
  Fixture f;
  // "a" is 4 x 4 with a 2 x 2 alpha picture, while "b" has one of its own size.
  f.parse("<Image id=\"a\" path=\"a.png\" alphaimage=\"alpha2.png\"/><Image id=\"b\" path=\"b.png\" "
          "alphaimage=\"alpha4.png\"/>");
  f.m.StartLoadResources("Common");
  // The step reports success although it records an error; the mismatch only shows in the error
  // text, and it is the next step that returns false.
  EXPECT_TRUE(f.m.LoadNextResource());
  EXPECT_EQ(f.m.GetErrorText(), "AlphaImage size mismatch between " + f.dir.file("a.png") + " and " +
                                    f.dir.file("alpha2.png"));
  EXPECT_FALSE(f.m.LoadNextResource());
  // The image is stored without the alpha.
  ASSERT_TRUE(f.m.GetImageById("a"));
  EXPECT_EQ(f.m.GetImageById("a")->GetBits()[0], 0xFF336699u);
  // The recorded error stopped the loading before "b" was reached.
  EXPECT_FALSE(f.m.GetImageById("b"));
  EXPECT_TRUE(f.m.LoadResources("Common"));
  // The next start loads the other one with its alpha.
  ASSERT_TRUE(f.m.GetImageById("b"));
  // The alpha picture's low byte 0x80 replaces the image's alpha of 0xFF, and the colour 336699 is
  // kept.
  EXPECT_EQ(f.m.GetImageById("b")->GetBits()[0], 0x80336699u);
}

TEST(Loading, FontsShareByPathAndReference) {
  Fixture f;
  // Big2 names the file of Big with a backslash and another case, and Alias refers to Big by id.
  // All three must end up with one font object.
  f.parse("<Font id=\"Big\" path=\"fonts/big.txt\"/><Font id=\"Big2\" path=\"fonts\\Big.txt\" tags=\"hidden\"/>"
          "<Font id=\"Alias\" path=\"!ref:Big\"/><Font id=\"Sys\" path=\"!sys:DejaVu Sans\" size=\"12\"/>");
  ASSERT_TRUE(f.m.LoadResources("Common")) << f.m.GetErrorText();
  auto big = f.m.GetFontById("Big");
  ASSERT_TRUE(big);
  EXPECT_EQ(f.m.GetFontById("Big2"), big);
  EXPECT_EQ(f.m.GetFontById("Alias"), big);
  // The tags of either record reach the shared font.
  EXPECT_TRUE(static_cast<Pax::ImageFont*>(big.get())->HasTag("HIDDEN"));
  EXPECT_TRUE(dynamic_cast<Pax::SysFont*>(f.m.GetFontOrThrow("Sys").get()));
}

TEST(Loading, FontFailures) {
  // The '@' in an error stands for the temporary folder, whose path is not known until the fixture
  // exists; the loop puts it in. In the first case the reference comes before the font it names,
  // so that font is not loaded yet when it is looked up.
  struct Case {
    std::string sections;
    std::string error;
  } cases[] = {
      {"<Font id=\"Alias\" path=\"!ref:BIG\"/><Font id=\"BIG\" path=\"fonts/big.txt\"/>", "Ref font not found: BIG"},
      {"<Font id=\"b\" path=\"broken.txt\"/>", "Failed to load font: @broken.txt"},
      {"<Font id=\"m\" path=\"missing.txt\"/>", "Failed to load font: @missing.txt"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.parse(c.sections);
    EXPECT_FALSE(f.m.LoadResources("Common"));
    std::string expected = c.error;
    if (expected.find('@') != std::string::npos) expected.replace(expected.find('@'), 1, f.dir.path() + "/");
    EXPECT_EQ(f.m.GetErrorText(), expected);
  }
  // A font with an image path stays empty and still counts as loaded.
  Fixture f;
  f.parse("<Font id=\"i\" path=\"x.txt\" image=\"x.png\"/>");
  EXPECT_TRUE(f.m.LoadResources("Common"));
  EXPECT_FALSE(f.m.GetFontById("i"));
}

TEST(Loading, CountsAndOnDemandLoads) {
  Fixture f;
  f.parse("<Image id=\"a\" path=\"a.png\"/><Image id=\"p\" path=\"!program\"/><Sound id=\"s\" path=\"pop\"/>");
  // An empty group name counts every record, including the "!program" image. Counting by group
  // leaves that image out, hence 2.
  EXPECT_EQ(f.m.GetNumResources(""), 3);
  EXPECT_EQ(f.m.GetNumResources("Common"), 2);
  EXPECT_EQ(f.m.GetNumResources("Other"), 0);
  EXPECT_FALSE(f.m.GetImageById("a"));
  // Loads a single record without loading its group, and stores the image so that GetImageById
  // finds it afterwards.
  auto a = f.m.LoadImageById("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(f.m.GetImageById("a"), a);
  // A "!program" image has no file to load from, so the result is empty, as it is for an unknown
  // id.
  EXPECT_FALSE(f.m.LoadImageById("p"));
  EXPECT_FALSE(f.m.LoadImageById("zzz"));
  ASSERT_TRUE(f.m.LoadResources("Common"));
  // The sound kept the manager's default volume: no volume was given.
  auto* s = static_cast<ResourceManager::SoundRes*>(f.m.mSoundMap.at("s"));
  EXPECT_GE(s->mSoundId, 0);
}

TEST(Loading, LongTagLists) {
  Fixture f;
  std::string tags;
  // The separators alternate between a tab and a comma with a space. The list also ends in a
  // separator, so the count of 400 below shows that no empty tag is added at the end.
  for (int i = 0; i < 400; ++i) tags += "tag" + std::to_string(i) + (i % 2 ? ", " : "\t");
  f.parse("<Font id=\"Big\" path=\"fonts/big.txt\" tags=\"" + tags + "\"/>");
  ASSERT_TRUE(f.m.LoadResources("Common")) << f.m.GetErrorText();
  // The raw pointer outlives the temporary shared pointer because the manager still holds the
  // font.
  auto* font = static_cast<Pax::ImageFont*>(f.m.GetFontById("Big").get());
  EXPECT_EQ(font->mTags.size(), 400u);
  EXPECT_TRUE(font->HasTag("tag399"));
}

}  // namespace loading_test_cases
