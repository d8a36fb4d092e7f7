// The titles of the shipped boxes: in every language of the data folder,
// every line of the title of every popup that has one (the end screens, the
// options, the players' list, the new player's name and the high scores), as
// its screen lays it out and the real font draws it, lies inside the frame of
// the box's picture with a margin to spare and above the rule the picture
// draws under the title; the lines of a box keep clear of each other. The
// boxes with their titles are written as content-titles-LANG.png.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/gui/StringSpot.h"
#include "framework/app/PaxAppBase.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/App.h"
#include "game/screens/AdventureCompleteScreen.h"
#include "game/screens/GameOverScreen.h"
#include "game/screens/HighScoresScreen.h"
#include "game/screens/OptionsScreen.h"
#include "game/screens/SelectUserScreen.h"
#include "game/session/GameSession.h"
#include "game/stat/GameStat.h"
#include "platform/window/Headless.h"
#include "tests/content/ShippedApp.h"
#include "tests/content/ShippedContent.h"

using namespace content_test;

namespace titles_test {

// Left and top inclusive, right and bottom exclusive.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// Room kept between a title and the frame's inner line, as between the frame's
// border and that line.
const double margin = 8;

// What a box's picture draws around its title, read from its drawing in
// content/pictures: the frame's inner line (the one rectangle drawn unfilled)
// with its rounded corners, and the rules (horizontal lines).
struct Frame {
  Box inner;          // inside the inner line
  double radius = 0;  // of the inner line's corners, inside
  struct Rule {
    double left, right, top;  // the top of its stroke
  };
  std::vector<Rule> rules;
  bool found = false;
};

double number(const pugi::xml_node& node, const char* name, double fallback = 0) {
  const pugi::xml_attribute a = node.attribute(name);
  return a ? a.as_double() : fallback;
}

Frame read_frame(const std::string& svg_file) {
  Frame frame;
  pugi::xml_document svg;
  if (!svg.load_file(svg_file.c_str())) return frame;
  const std::regex horizontal_path("\\s*M\\s*([-0-9.]+)[\\s,]+([-0-9.]+)\\s*H\\s*([-0-9.]+)\\s*");
  for (const pugi::xml_node node : svg.document_element().children()) {
    const std::string kind = node.name();
    const double stroke = number(node, "stroke-width", 1);
    if (kind == "rect" && std::string(node.attribute("fill").value()) == "none") {
      const double x = number(node, "x"), y = number(node, "y");
      frame.inner = Box{x + stroke / 2, y + stroke / 2, x + number(node, "width") - stroke / 2,
                        y + number(node, "height") - stroke / 2};
      frame.radius = std::max(0.0, number(node, "rx") - stroke / 2);
      frame.found = true;
    } else if (kind == "line" && number(node, "y1") == number(node, "y2") && number(node, "x1") != number(node, "x2")) {
      const double x1 = number(node, "x1"), x2 = number(node, "x2");
      frame.rules.push_back({std::min(x1, x2), std::max(x1, x2), number(node, "y1") - stroke / 2});
    } else if (kind == "path") {
      std::smatch m;
      const std::string d = node.attribute("d").value();
      if (std::regex_match(d, m, horizontal_path)) {
        const double x1 = std::stod(m[1]), x2 = std::stod(m[3]);
        frame.rules.push_back({std::min(x1, x2), std::max(x1, x2), std::stod(m[2]) - stroke / 2});
      }
    }
  }
  return frame;
}

// Whether the point lies inside the rounded rectangle shrunk by the margin.
bool inside_rounded(const Box& r, double radius, double x, double y) {
  const Box in{r.left + margin, r.top + margin, r.right - margin, r.bottom - margin};
  const double rad = std::max(0.0, radius - margin);
  if (x < in.left || x > in.right || y < in.top || y > in.bottom) return false;
  const double cx = std::clamp(x, in.left + rad, in.right - rad), cy = std::clamp(y, in.top + rad, in.bottom - rad);
  return std::hypot(x - cx, y - cy) <= rad + 1e-9;
}

// The source drawing of a picture of the manifest: data/images/NAME.png is
// made from content/pictures/NAME.svg.
std::string picture_source(const std::string& id) {
  pugi::xml_document manifest;
  if (!manifest.load_file("xml/resource.xml")) return std::string();
  const std::string query = "//Image[@id='" + id + "']";
  const pugi::xpath_node image = manifest.select_node(query.c_str());
  if (!image) return std::string();
  std::string path = image.node().attribute("path").value();
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos) path.erase(dot);
  return std::string(CORVA_SOURCE_DIR) + "/content/pictures/" + path + ".svg";
}

// One line of a title as its spot draws it: the spot's picture starts at its
// position, or half its width left of it when centred, and holds the text 10
// pixels in, its baseline the font's ascent down from the spot's top. The
// line's extent is the union of the boxes of the glyphs the font draws there.
Box line_box(const corva::fw::StringSpot& spot) {
  Box box{1e9, 1e9, -1e9, -1e9};
  Pax::ImageFont* font = dynamic_cast<Pax::ImageFont*>(spot.font().get());
  if (!font) return box;
  const corva::math::Rect2<int>& r = spot.rect();
  const int width = std::min(spot.dimensions().width, spot.text_dimensions().width);
  const int x = (spot.is_centered() ? r.left - width / 2 : r.left) + 10;
  Pax::MemoryImage scratch;
  scratch.Create(1, 1);
  Pax::Graphics g(&scratch);
  std::list<Pax::Rect> glyphs;
  font->DrawLayeredString(&g, x, r.top + font->GetAscent(), spot.text(), spot.color(), Pax::Rect(), &glyphs, nullptr);
  for (const Pax::Rect& glyph : glyphs) {
    if (glyph.mWidth <= 0 || glyph.mHeight <= 0) continue;
    box.left = std::min(box.left, double(glyph.mX));
    box.top = std::min(box.top, double(glyph.mY));
    box.right = std::max(box.right, double(glyph.mX + glyph.mWidth));
    box.bottom = std::max(box.bottom, double(glyph.mY + glyph.mHeight));
  }
  return box;
}

// A box with a title: its screen, its picture and the spots of its title's lines.
struct Titled {
  std::string name;
  std::string picture;
  std::vector<const corva::fw::StringSpot*> lines;
};

struct Titles : ShippedSkin {
  void SetUp() override {
    ShippedSkin::SetUp();
    saved_settings = corva::fw::ConfigStore::user();
  }
  void TearDown() override {
    close_game();
    corva::fw::ConfigStore::user() = saved_settings;
    ShippedSkin::TearDown();
  }
  // The application and its session over the language's skin, as the game has
  // them when its popups open.
  void open_game() {
    start_app(windows, app);
    if (HasFatalFailure()) return;
    session.reset(new corva::lumbrel::GameSession(*app));
  }
  void close_game() {
    session.reset();
    stop_app(app, host);
  }

  // Checks every titled box of the language open now and draws them, side by
  // side, into a picture for a person to look at.
  void check_language(const std::string& lang) {
    open_game();
    if (HasFatalFailure()) return;
    corva::lumbrel::GameStat stat;
    corva::lumbrel::GameOverScreen game_over(*app, stat);
    corva::lumbrel::AdventureCompleteScreen complete(*session);
    corva::lumbrel::OptionsScreen options(*session);
    corva::lumbrel::SelectUserScreen players(*session, false);
    corva::lumbrel::NewUserScreen new_player(nullptr, session.get(), false);
    corva::lumbrel::HighScoresScreen scores(*app, std::string(), -1, -1);
    const std::vector<Titled> boxes = {
        {"game over", "root/game_over/background", {&game_over.header()}},
        {"adventure complete", "root/adventure_complete_screen/background",
         {&complete.header_1(), &complete.header_2()}},
        {"options", "root/options/background", {&options.title()}},
        {"players' list", "root/select_user/background", {&players.header()}},
        {"new player", "root/new_user/background", {&new_player.header()}},
        {"high scores", "root/highscores/background", {&scores.adventure_header(), &scores.survival_header()}},
    };

    const int sheet_w = 1300, sheet_h = 1400;
    Pax::MemoryImage sheet;
    sheet.Create(sheet_w, sheet_h);
    sheet.Clear();
    int sheet_x = 0, sheet_y = 0, row_h = 0;

    for (const Titled& box : boxes) {
      SCOPED_TRACE(lang + ", " + box.name);
      const std::string source = picture_source(box.picture);
      const Frame frame = read_frame(source);
      ASSERT_TRUE(frame.found) << "no frame line in " << source;
      ASSERT_FALSE(frame.rules.empty()) << "no rule in " << source;
      const boost::shared_ptr<Pax::Image> picture = corva::fw::skin()->find_image(box.picture);
      ASSERT_TRUE(picture) << box.picture;

      std::vector<Box> drawn;
      for (const corva::fw::StringSpot* line : box.lines) {
        const std::string text = corva::narrow(line->text());
        ASSERT_FALSE(text.empty());
        ASSERT_TRUE(dynamic_cast<Pax::ImageFont*>(line->font().get())) << text;
        const Box b = line_box(*line);
        ASSERT_LT(b.left, b.right) << "\"" << text << "\" has no glyphs";
        drawn.push_back(b);

        // The line's letters, drawn by the spot on a clear ground, lie in its glyph boxes.
        const int pad = 200, w = picture->GetWidth() + 2 * pad, h = picture->GetHeight() + 2 * pad;
        Pax::MemoryImage ground;
        ground.Create(w, h);
        ground.Clear();
        {
          Pax::Graphics g(&ground);
          g.Translate(pad, pad);
          const_cast<corva::fw::StringSpot*>(line)->draw(&g);
        }
        Box ink{1e9, 1e9, -1e9, -1e9};
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (ground.GetBits()[y * w + x] >> 24) {
              ink.left = std::min(ink.left, double(x - pad));
              ink.top = std::min(ink.top, double(y - pad));
              ink.right = std::max(ink.right, double(x - pad + 1));
              ink.bottom = std::max(ink.bottom, double(y - pad + 1));
            }
        ASSERT_LT(ink.left, ink.right) << "\"" << text << "\" draws nothing";
        EXPECT_TRUE(ink.left >= b.left && ink.top >= b.top && ink.right <= b.right && ink.bottom <= b.bottom)
            << "\"" << text << "\" drawn at " << ink << ", its glyph boxes " << b;

        // Inside the frame, the margin in from its inner line, corners included.
        for (const double x : {b.left, b.right})
          for (const double y : {b.top, b.bottom})
            EXPECT_TRUE(inside_rounded(frame.inner, frame.radius, x, y))
                << "\"" << text << "\" " << b << " leaves the frame's inner line " << frame.inner << " (corners of "
                << frame.radius << ") less " << margin;
      }

      // Above the rule beneath the title, the highest the picture draws.
      const Frame::Rule* under = nullptr;
      for (const Frame::Rule& rule : frame.rules)
        if (!under || rule.top < under->top) under = &rule;
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_LE(drawn[i].bottom, under->top)
            << "\"" << corva::narrow(box.lines[i]->text()) << "\" " << drawn[i] << " reaches the rule at y "
            << under->top;
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
          EXPECT_FALSE(drawn[i].overlaps(drawn[j]))
              << "\"" << corva::narrow(box.lines[i]->text()) << "\" " << drawn[i] << " and \""
              << corva::narrow(box.lines[j]->text()) << "\" " << drawn[j];
      }

      // The box on the sheet, its titles over it.
      if (sheet_x + picture->GetWidth() > sheet_w) {
        sheet_x = 0;
        sheet_y += row_h;
        row_h = 0;
      }
      Pax::Graphics g(&sheet);
      g.Translate(sheet_x, sheet_y);
      g.DrawImage(picture.get(), 0, 0);
      for (const corva::fw::StringSpot* line : box.lines) const_cast<corva::fw::StringSpot*>(line)->draw(&g);
      sheet_x += picture->GetWidth();
      row_h = std::max(row_h, picture->GetHeight());
    }
    fontstest::write_png(previous + "/content-titles-" + lang + ".png", sheet.GetBits(), sheet_w, sheet_h);
    close_game();
  }

  platform::HeadlessWindowSystem windows;
  std::unique_ptr<corva::lumbrel::App> app;
  std::unique_ptr<corva::lumbrel::GameSession> session;
  corva::fw::ConfigStore saved_settings;
};

TEST_F(Titles, EveryTitleLiesInsideItsBoxAboveItsRule) {
  const std::vector<std::string> languages = shipped_languages();
  ASSERT_FALSE(languages.empty());
  for (const std::string& lang : languages) {
    close_language();
    open_language(lang);
    check_language(lang);
  }
}

}  // namespace titles_test
