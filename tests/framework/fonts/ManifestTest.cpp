// The resource manifest: ids, paths, groups and the parse's messages.

#include <gtest/gtest.h>

#include "FontsTestSupport.h"
#include "framework/resource/ResourceManager.h"

namespace manifest_test_cases {

using fontstest::TestHost;
using Pax::ResourceManager;

namespace {

// Puts the XML declaration and the root element around the sections, so that a case only spells
// out what it tests.
std::string manifest(const std::string& sections) {
  return "<?xml version=\"1.0\"?>\n<ResourceManifest>\n" + sections + "</ResourceManifest>\n";
}

struct Parsed {
  bool ok;
  std::string error;
};

// Writes the text to a file in the folder and parses it, taking the error text right after the
// call. The name can be set so that one test can feed several files to the same manager.
Parsed parse(ResourceManager& manager, TempFolder& dir, const std::string& text, const std::string& name = "r.xml") {
  dir.write(name, text);
  const bool ok = manager.ParseResourcesFile(dir.file(name));
  return {ok, manager.GetErrorText()};
}

// Uses find so that looking for an unknown id gives null and adds no entry to the map. The maps
// hold base records, hence the cast.
ResourceManager::ImageRes* image(ResourceManager& m, const std::string& id) {
  auto it = m.mImageMap.find(id);
  return it == m.mImageMap.end() ? nullptr : static_cast<ResourceManager::ImageRes*>(it->second);
}

}  // namespace

TEST(Manifest, DefaultsMakeIdsAndPaths) {
  // Without an id, the file name less its extension is used, after the prefix: "ball.png" gives
  // IMAGE_ball. A slash or backslash at the end of a default is dropped, so "images", "images/"
  // and "images\" give the same path and the prefix "P\" gives "Px". "!program" is a marker and
  // not a file, so no default path is put before it.
  struct Case {
    std::string defaults;
    std::string element;
    std::string id;
    std::string path;
  } cases[] = {
      {"<SetDefaults path=\"images/\" idprefix=\"IMAGE_\"/>", "<Image path=\"ball.png\"/>", "IMAGE_ball",
       "images/ball.png"},
      {"<SetDefaults path=\"images\" idprefix=\"IMAGE_\"/>", "<Image path=\"ball.png\"/>", "IMAGE_ball",
       "images/ball.png"},
      {"<SetDefaults path=\"images\\\" idprefix=\"P\\\"/>", "<Image id=\"x\" path=\"ball\"/>", "Px", "images/ball"},
      // An empty default path is no default path, never the root.
      {"<SetDefaults path=\"\"/>", "<Image path=\"ball.png\"/>", "ball", "ball.png"},
      {"<SetDefaults path=\"/\"/>", "<Image path=\"ball.png\"/>", "ball", "ball.png"},
      {"<SetDefaults path=\"a/\"/>", "<Image path=\"!program\"/>", "!program", "!program"},
  };
  for (const Case& c : cases) {
    // Each case gets a new manager because ids such as IMAGE_ball recur and would count as
    // duplicates in a shared one.
    TestHost host;
    TempFolder dir;
    ResourceManager m(&host);
    Parsed p = parse(m, dir, manifest("<Resources id=\"G\">" + c.defaults + c.element + "</Resources>\n"));
    EXPECT_TRUE(p.ok) << p.error;
    auto* res = image(m, c.id);
    // Asserted because the checks below read through the pointer.
    ASSERT_NE(res, nullptr) << c.id;
    EXPECT_EQ(res->mPath, c.path);
    EXPECT_EQ(res->mResGroup, "G");
  }
}

TEST(Manifest, DuplicateIdNamesLineAndFile) {
  TestHost host;
  ResourceManager m(&host);
  std::string text = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n<Resources id=\"G\">\n";
  for (int line = 4; line < 12; ++line) text += "<Sound id=\"s" + std::to_string(line) + "\" path=\"x\"/>\n";
  text += "<Sound id=\"s4\" path=\"y\"/>\n</Resources>\n</ResourceManifest>\n";
  // A fixed relative path instead of a temporary folder, so the whole message, file name included,
  // can be compared with a literal.
  write_file("xml/resource.xml", text);
  EXPECT_FALSE(m.ParseResourcesFile("xml/resource.xml"));
  EXPECT_EQ(m.GetErrorText(), "Resource already defined. on Line 12 in File 'xml/resource.xml'");
  // The first record stays.
  EXPECT_EQ(m.mSoundMap.at("s4")->mPath, "x");
}

TEST(Manifest, AnimationTypes) {
  // The names are matched without regard to case. The -1 of the last case is not compared, since
  // that case only checks the error.
  struct Case {
    std::string anim;
    int type;
    std::string error;
  } cases[] = {
      {"none", 0, ""}, {"Once", 1, ""}, {"PingPong", 2, ""}, {"LOOP", 3, ""}, {"bounce", -1, "Invalid animation type."},
  };
  for (const Case& c : cases) {
    TestHost host;
    TempFolder dir;
    ResourceManager m(&host);
    Parsed p = parse(m, dir,
                     manifest("<Resources id=\"G\"><Image id=\"a\" path=\"a.png\" anim=\"" + c.anim +
                              "\" cols=\"3\" framedelay=\"5\"/></Resources>"));
    if (c.error.empty()) {
      EXPECT_TRUE(p.ok) << p.error;
      EXPECT_EQ(image(m, "a")->mAnimInfo.mAnimType, c.type) << c.anim;
    } else {
      // Only the start is compared, because the message goes on with the line and the file.
      EXPECT_EQ(p.error.substr(0, c.error.size()), c.error);
    }
  }
}

TEST(Manifest, ImageAttributes) {
  TestHost host;
  TempFolder dir;
  ResourceManager m(&host);
  Parsed p = parse(m, dir,
                   manifest("<Resources id=\"G\"><SetDefaults path=\"d\"/>"
                            "<Image id=\"a\" path=\"a\" noalpha=\"\" a8r8g8b8=\"\" alphaimage=\"a_.png\" "
                            "alphacolor=\"ff8000\" rows=\" 2x\" cols=\"-\" variant=\"v\" alphagrid=\"g.png\" "
                            "anim=\"once\" framedelay=\"7\" perframedelay=\"100,,50\" /></Resources>"));
  ASSERT_TRUE(p.ok) << p.error;
  auto* a = image(m, "a");
  // An attribute that is present but empty still counts as set: noalpha="" turns off the search
  // for an alpha picture, and a8r8g8b8="" turns its flag on.
  EXPECT_FALSE(a->mAutoFindAlpha);
  EXPECT_TRUE(a->mA8R8G8B8);
  EXPECT_FALSE(a->mA4R4G4B4);
  // The default path is applied to the alpha pictures as well as to the image itself.
  EXPECT_EQ(a->mAlphaImage, "d/a_.png");
  EXPECT_EQ(a->mAlphaGridImage, "d/g.png");
  // The colour is read as hexadecimal without any prefix.
  EXPECT_EQ(a->mAlphaColor, 0xFF8000u);
  // Numbers are read leniently: " 2x" skips the space and stops at the letter, giving 2, and "-"
  // has no digits and gives 0.
  EXPECT_EQ(a->mRows, 2);
  EXPECT_EQ(a->mCols, 0);
  EXPECT_EQ(a->mVariant, "v");
  EXPECT_EQ(a->mAnimInfo.mFrameDelay, 7);
  // The text parses to 100, 0, 50. The empty middle entry takes the frame delay of 7, and the list
  // is cut to two entries, so 50 is gone.
  EXPECT_EQ(a->mAnimInfo.mPerFrameDelay, (std::vector<int32_t>{100, 7}));

  std::vector<int32_t> list;
  Pax::ParseIntList(L"100,,50", list);
  EXPECT_EQ(list, (std::vector<int32_t>{100, 0, 50}));
  // The list still holds three numbers here, so the result shows that each call replaces the
  // contents. Empty text counts as one empty entry and gives a single 0.
  Pax::ParseIntList(L"", list);
  EXPECT_EQ(list, (std::vector<int32_t>{0}));
}

TEST(Manifest, SectionsAccumulate) {
  TestHost host;
  TempFolder dir;
  ResourceManager m(&host);
  // The same manager parses all the files of this test, so groups and ids carry over from one to
  // the next.
  EXPECT_TRUE(parse(m, dir, manifest("<Resources id=\"G\"><Image id=\"a\" path=\"a\"/></Resources>"
                                     "<Resources id=\"H\"><Image id=\"b\" path=\"b\"/></Resources>"), "1.xml").ok);
  EXPECT_TRUE(parse(m, dir, manifest("<Resources id=\"G\"><Sound id=\"a\" path=\"s\" volume=\"0.5\" pan=\"-3\"/>"
                                     "<Font id=\"f\" path=\"!sys:DejaVu Sans\" size=\"12\" bold=\"false\"/>"
                                     "</Resources>"), "2.xml").ok);
  // Image "a" from the first file plus sound "a" and font "f" from the second. The image and the
  // sound may share an id because ids only have to be unique within their kind.
  EXPECT_EQ(m.mResGroupMap["G"].size(), 3u);
  auto* s = static_cast<ResourceManager::SoundRes*>(m.mSoundMap.at("a"));
  // 0.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(s->mVolume, 0.5);
  EXPECT_EQ(s->mPanning, -3);
  auto* f = static_cast<ResourceManager::FontRes*>(m.mFontMap.at("f"));
  EXPECT_TRUE(f->mSysFont);
  // Being present is what counts: even bold="false" sets the flag.
  EXPECT_TRUE(f->mBold);
  // The "!sys:" marker is turned into the mSysFont flag and cut from the path.
  EXPECT_EQ(f->mPath, "DejaVu Sans");
  // A duplicate image id fails across sections.
  Parsed p = parse(m, dir, manifest("<Resources id=\"H\"><Image id=\"a\" path=\"c\"/></Resources>"), "3.xml");
  // The first 25 characters are exactly the sentence; the line and the file follow it.
  EXPECT_EQ(p.error.substr(0, 25), "Resource already defined.");
}

TEST(Manifest, ParseFailures) {
  // The message is only the expected beginning of the error text, and the name tells the cases
  // apart in the output, since several share a message.
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty file", "", "Expecting ResourceManifest tag"},
      {"no start tag", "<?xml version=\"1.0\"?>\n", "Expecting ResourceManifest tag"},
      {"other root", "<Manifest/>", "Expecting ResourceManifest tag"},
      {"no id", manifest("<Resources><Image path=\"a\"/></Resources>"), "No id specified."},
      {"other section", manifest("<X id=\"a\"/>"), "Invalid Section 'X'"},
      {"other element", manifest("<Resources id=\"G\"><Picture path=\"a\"/></Resources>"), "Invalid Section 'Picture'"},
      {"nested image", manifest("<Resources id=\"G\"><Image path=\"a\"><Image path=\"b\"/></Image></Resources>"),
       "Unexpected element found."},
      {"no path", manifest("<Resources id=\"G\"><Image id=\"a\"/></Resources>"), "No path specified."},
      {"text", manifest("<Resources id=\"G\">words</Resources>"), "Element Not Expected 'words'"},
      {"system font without size", manifest("<Resources id=\"G\"><Font path=\"!sys:X\" size=\"0\"/></Resources>"),
       "SysFont needs point size"},
  };
  for (const Case& c : cases) {
    TestHost host;
    TempFolder dir;
    ResourceManager m(&host);
    Parsed p = parse(m, dir, c.text);
    EXPECT_FALSE(p.ok) << c.name;
    EXPECT_EQ(p.error.substr(0, c.message.size()), c.message) << c.name;
    // Every message carries the file it came from.
    EXPECT_NE(p.error.find(" in File '" + dir.file("r.xml") + "'"), std::string::npos) << c.name << ": " << p.error;
    // The parser must be gone after a failure too, leaving no pointer behind for the next parse.
    EXPECT_EQ(m.mXMLParser, nullptr);
  }
  TestHost host;
  ResourceManager m(&host);
  // A file that cannot be opened has a message of its own, which names the path directly and has
  // no line or file part after it, so it is compared whole.
  EXPECT_FALSE(m.ParseResourcesFile("no/such/file.xml"));
  EXPECT_EQ(m.GetErrorText(), "Resource file not found: no/such/file.xml");
}

}  // namespace manifest_test_cases
