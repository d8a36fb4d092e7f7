// The shipped notices of a save that failed or a saved game that cannot be
// read, laid out by the game's message popup in the shipped skin: with the
// longest reason the game shows, every text fits its box whole, lies inside
// the popup's frame with room to spare and clear of the button, and breaks
// only between words.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/App.h"
#include "game/screens/MessageScreen.h"
#include "game/session/GameSession.h"
#include "game/state/StateFiles.h"
#include "platform/window/Headless.h"
#include "tests/content/ShippedApp.h"
#include "tests/content/ShippedContent.h"

using namespace content_test;
using corva::lumbrel::MessageScreen;
using corva::lumbrel::SavedData;

namespace notice_test {

struct Box {
  int left, top, right, bottom;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

bool inside(const Box& inner, const Box& outer, int margin) {
  return inner.left >= outer.left + margin && inner.top >= outer.top + margin &&
         inner.right <= outer.right - margin && inner.bottom <= outer.bottom - margin;
}

struct Notices : ShippedSkin {
  void SetUp() override {
    ShippedSkin::SetUp();
    if (HasFatalFailure()) return;
    start_app(windows, app);
  }
  void TearDown() override {
    stop_app(app, host);
    ShippedSkin::TearDown();
  }
  // The box of the picture's opaque part.
  Box opaque(const std::string& id) {
    const boost::shared_ptr<Pax::Image> image = corva::fw::skin()->find_image(id);
    EXPECT_TRUE(image) << id;
    if (!image) return Box{0, 0, 0, 0};
    const int w = image->GetWidth(), h = image->GetHeight();
    Pax::MemoryImage copy;
    copy.Create(w, h);
    copy.Clear();
    {
      Pax::Graphics g(&copy);
      g.DrawImage(image.get(), 0, 0);
    }
    Box box{w, h, -1, -1};
    const uint32_t* bits = copy.GetBits();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((bits[y * w + x] >> 24) > 200) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
  }

  // The ok button's place on the popup, "x; y".
  std::string ok_position() {
    corva::properties::PropertyManager* m = scope(corva::fw::names::lang_property_manager_id);
    corva::properties::Properties* set = m ? m->properties("root/message_screen/ok") : nullptr;
    corva::properties::Property* p = set ? set->property("position") : nullptr;
    return p ? p->value() : std::string();
  }

  platform::HeadlessWindowSystem windows;
  std::unique_ptr<corva::lumbrel::App> app;
};

// The longest of the system's error texts, as the notice shows it.
std::string longest_system_reason() {
  std::string longest;
  for (int code = 1; code < 134; ++code) {
    const std::string shown = corva::lumbrel::reason_for_player(std::strerror(code));
    if (shown.size() > longest.size()) longest = shown;
  }
  return longest;
}

TEST_F(Notices, SaveNoticesFitTheirBoxInsideTheFrameAndBreakBetweenWords) {
  corva::fw::Skin* skin = corva::fw::skin();
  const std::vector<std::string> reasons = {
      longest_system_reason(),
      // A long reason of the game's own, cut as the notice cuts it.
      corva::lumbrel::reason_for_player(
          "The file holds a game of the mode \"adventure\" written by a newer version of the game"),
  };
  std::vector<std::string> texts;
  for (const SavedData what : {SavedData::progress, SavedData::settings, SavedData::scores, SavedData::players})
    for (const std::string& reason : reasons) texts.push_back(corva::lumbrel::save_failure_text(what, reason));
  texts.push_back(corva::narrow(skin->text("root/messages/@save_damaged")));
  texts.push_back(corva::narrow(skin->text("root/messages/@save_unreadable")));
  for (const char* key : {"users_damaged", "users_damaged_unkept", "users_missing", "users_unlisted",
                          "profile_damaged", "profile_unreadable", "profile_missing"})
    texts.push_back(corva::narrow(skin->text(std::string("root/messages/@") + key)));

  const corva::math::Point2<int> at = skin->position("root/message_screen/text");
  const corva::math::Dimensions2<int> size = skin->dimensions("root/message_screen/text");
  const Box text_box{at.x, at.y, at.x + size.width, at.y + size.height};
  const Box frame = opaque("root/message_screen/background");
  // The frame's border and its inner line lie within 16 pixels of its edge.
  EXPECT_TRUE(inside(text_box, frame, 20)) << text_box << " in " << frame;

  int ok_left = 0, ok_top = 0;
  ASSERT_EQ(std::sscanf(ok_position().c_str(), "%d ; %d", &ok_left, &ok_top), 2) << ok_position();

  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    MessageScreen screen(*app, 0, text, boost::function<void(MessageScreen::ButtonType)>());
    std::string shown;
    for (const std::wstring& line : screen.lines()) shown += "\n  " + corva::narrow(line);
    const corva::math::Dimensions2<int> laid_out = screen.laid_out_size();
    EXPECT_LE(laid_out.width, size.width) << shown;
    EXPECT_LE(laid_out.height, size.height) << "the box cuts the text:" << shown;
    const corva::math::Rect2<int> r = screen.text_rect();
    const Box drawn{r.left, r.top, r.right, r.bottom};
    EXPECT_TRUE(inside(drawn, text_box, 0)) << drawn << " in " << text_box;
    EXPECT_EQ(drawn.bottom - drawn.top, laid_out.height);
    // Clear of the ok button below the box.
    EXPECT_LE(drawn.bottom, ok_top);

    // The lines put back together are the text; each break is at a space
    // or a new line.
    const std::wstring& whole = screen.text();
    const std::vector<std::wstring> lines = screen.lines();
    ASSERT_FALSE(lines.empty());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(whole.compare(pos, lines[i].size(), lines[i]), 0) << "line " << i;
      pos += lines[i].size();
      if (i + 1 == lines.size()) break;
      ASSERT_LT(pos, whole.size());
      EXPECT_TRUE(whole[pos] == L' ' || whole[pos] == L'\n') << "line " << i << " ends inside a word";
      ++pos;
    }
    EXPECT_EQ(pos, whole.size());
  }
}

}  // namespace notice_test
