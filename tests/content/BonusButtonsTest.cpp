// The bonus buttons beside the board as shipped: each button answers the
// mouse over its whole picture (its target is its own rectangle in window
// coordinates, in every language's properties), and the black count the
// button writes centred in its target reads on every bonus picture, enabled
// or disabled, with at least the 4.5 : 1 contrast of the WCAG relative
// luminance over the darkest pixel beneath the count's glyph box.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/content/ShippedContent.h"

using namespace content_test;

namespace {

namespace fs = std::filesystem;

const char* const panel_path = "root/select_bonus_control";
const char* const select_pictures = "root/bonuses/select/";

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// "x; y" as two numbers; false when it is not that.
bool pair_of(const std::string& text, int& a, int& b) { return std::sscanf(text.c_str(), "%d ; %d", &a, &b) == 2; }

bool rect_of(const pugi::xml_node& node, Rect& r) {
  return pair_of(node.attribute("position").value(), r.x, r.y) &&
         pair_of(node.attribute("dimensions").value(), r.width, r.height);
}

// The WCAG relative luminance of an sRGB colour.
double channel(unsigned c) {
  const double s = c / 255.0;
  return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double luminance(uint32_t argb) {
  return 0.2126 * channel((argb >> 16) & 0xFF) + 0.7152 * channel((argb >> 8) & 0xFF) + 0.0722 * channel(argb & 0xFF);
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The panel's buttons of one properties file: each button's rectangle in
// window coordinates (the panel's position plus its own) and its target.
struct Button {
  std::string name;
  Rect window, target;
  bool has_target = false;
};
std::vector<Button> buttons_of(const std::string& properties_file) {
  std::vector<Button> buttons;
  pugi::xml_document doc;
  if (!doc.load_file(properties_file.c_str())) return buttons;
  const pugi::xml_node panel = doc.first_child().child("select_bonus_control");
  int px = 0, py = 0;
  if (!panel || !pair_of(panel.attribute("position").value(), px, py)) return buttons;
  for (int i = 0;; ++i) {
    const std::string name = "b" + std::to_string(i);
    const pugi::xml_node node = panel.child(name.c_str());
    if (!node) break;
    Button b;
    b.name = name;
    if (!rect_of(node, b.window)) break;
    b.window.x += px;
    b.window.y += py;
    b.has_target = rect_of(node.child("target"), b.target);
    buttons.push_back(b);
  }
  return buttons;
}

// Every properties file of a language in the data folder.
std::vector<std::string> language_properties() {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator("xml"))
    if (entry.is_directory())
      for (const auto& file : fs::directory_iterator(entry.path()))
        if (file.path().filename().string().rfind("properties_", 0) == 0) files.push_back(file.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The panel holds the four buttons of the level's bonuses, and each button's
// target, where it answers the mouse, is its own picture's rectangle: a
// click anywhere on the picture is the button's.
TEST_F(InGameFolder, EveryBonusButtonAnswersOverItsWholePicture) {
  const std::vector<std::string> files = language_properties();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    const std::vector<Button> buttons = buttons_of(file);
    EXPECT_EQ(buttons.size(), 4u) << file;
    for (const Button& b : buttons) {
      ASSERT_TRUE(b.has_target) << file << " " << b.name;
      EXPECT_EQ(b.target.x, b.window.x) << file << " " << b.name;
      EXPECT_EQ(b.target.y, b.window.y) << file << " " << b.name;
      EXPECT_EQ(b.target.width, b.window.width) << file << " " << b.name;
      EXPECT_EQ(b.target.height, b.window.height) << file << " " << b.name;
    }
  }
}

// The count, "0" to "99", is written in black with the bonus font centred in
// the button's target: its glyph box (the text's width by the font's height)
// lies on the picture, and every pixel beneath it, the picture drawn over
// black (a clear pixel shows the dark panel) or the red progress line that
// crosses it at some progress, is light enough for 4.5 : 1. So for every
// bonus picture the skin has, normal and disabled, on every button.
TEST_F(ShippedSkin, BonusCountsReadOnEveryBonusPicture) {
  Skin* skin = corva::fw::skin();
  ASSERT_TRUE(skin);
  skin->load_resources("Common");
  const boost::shared_ptr<Pax::Font> font = skin->font(std::string(select_pictures) + "font");
  ASSERT_TRUE(font);

  // The bonus pictures: every image id of the manifest under the select path.
  pugi::xml_document manifest;
  ASSERT_TRUE(manifest.load_file("xml/resource.xml"));
  std::vector<std::string> ids;
  for (pugi::xpath_node image : manifest.select_nodes("//Image[@id]")) {
    const std::string id = image.node().attribute("id").value();
    if (id.rfind(select_pictures, 0) == 0) ids.push_back(id);
  }
  for (const char* name : {"cut", "whirl", "heal_all", "heal_all_ill"})
    for (const std::string suffix : {"", "/disabled"})
      EXPECT_NE(std::find(ids.begin(), ids.end(), select_pictures + std::string(name) + suffix), ids.end())
          << name << suffix;

  const std::vector<Button> buttons = buttons_of("xml/en/properties_en.xml");
  ASSERT_EQ(buttons.size(), 4u);
  const double red_line = luminance(0xFFFF0000u);

  for (const std::string& id : ids) {
    const boost::shared_ptr<Pax::Image> image = skin->find_image(id);
    ASSERT_TRUE(image) << id;
    const int w = image->GetWidth(), h = image->GetHeight();
    Pax::MemoryImage ground(nullptr);
    ground.SetBits(std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFF000000u).data(), w, h, true);
    {
      Pax::Graphics g(&ground);
      g.DrawImage(image.get(), 0, 0);
    }
    const uint32_t* bits = ground.GetBits();
    for (const Button& b : buttons) {
      // The target relative to the button's picture.
      const int ox = b.target.x - b.window.x, oy = b.target.y - b.window.y;
      for (int count = 0; count <= 99; ++count) {
        const std::string text = std::to_string(count);
        const int width = font->StringWidth(std::wstring(text.begin(), text.end()));
        const int x0 = (b.target.width - width) / 2 + ox;
        const int y0 = (b.target.height - font->GetHeight()) / 2 + oy;
        const std::string where = id + " on " + b.name + ", count " + text;
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x0 + width <= w && y0 + font->GetHeight() <= h)
            << where << ": the count's box " << x0 << ", " << y0 << " " << width << " x " << font->GetHeight()
            << " leaves the " << w << " x " << h << " picture";
        double darkest = red_line;
        int dx = -1, dy = -1;
        for (int y = y0; y < y0 + font->GetHeight(); ++y)
          for (int x = x0; x < x0 + width; ++x) {
            const double l = luminance(bits[y * w + x]);
            if (l < darkest) {
              darkest = l;
              dx = x;
              dy = y;
            }
          }
        const double ratio = contrast(0.0, darkest);
        EXPECT_GE(ratio, 4.5) << where << ": " << ratio << " : 1 over the darkest ground, which "
                              << (dx < 0 ? std::string("is the red line")
                                         : "lies at " + std::to_string(dx) + ", " + std::to_string(dy));
        if (ratio < 4.5) break;
      }
    }
  }
}
