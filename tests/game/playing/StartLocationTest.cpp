// A talk location's dialogue page: which picture it shows, the phrase
// buttons and the closing button page by page, the registry of read pages,
// what Escape and Enter do, and the hint balloons over the arrows.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "corva/fw/gui/Tooltip.h"
#include "game/tutorials/BaloonTimeDelayShower.h"
#include "tests/game/playing/MapFixture.h"

using namespace map_test;

namespace {

const int key_escape = session_test::key_escape, key_enter = session_test::key_enter;

struct StartLocation : MapScene {
  void SetUp() override {
    MapScene::SetUp();
    if (HasFatalFailure()) return;
    log_in();
    session().impl()->loader->new_game("adventure");
  }
  // Sets the texts of the location's page; an empty text removes the key.
  void page(int p, const std::vector<std::wstring>& phrases, const std::wstring& image = L"",
            const std::vector<std::wstring>& phrase_images = {}) {
    corva::fw::Skin* s = corva::fw::skin();
    const std::string base = "root/start_location/prehistory/p" + std::to_string(p) + "/@";
    s->remove_text(base + "text");
    for (int k = 0; k < 5; ++k) {
      s->remove_text(base + "ph" + std::to_string(k));
      s->remove_text(base + "image" + std::to_string(k));
    }
    s->remove_text(base + "image");
    for (size_t k = 0; k < phrases.size(); ++k) s->set_text(base + "ph" + std::to_string(k), phrases[k]);
    for (size_t k = 0; k < phrase_images.size(); ++k)
      if (!phrase_images[k].empty()) s->set_text(base + "image" + std::to_string(k), phrase_images[k]);
    if (!image.empty()) s->set_text(base + "image", image);
    if (phrases.empty()) s->set_text(base + "text", L"Long ago");
  }
  boost::shared_ptr<StartLocationScreen> make(int p = 0, bool choice = false) {
    return boost::make_shared<StartLocationScreen>(session(), "prehistory", p, &seen, choice);
  }
  // The screen pushed over the menu and arrived.
  boost::shared_ptr<StartLocationScreen> shown(int p = 0) {
    boost::shared_ptr<StartLocationScreen> screen = make(p);
    screens()->push_popup(screen);
    settle();
    EXPECT_EQ(screen, top<StartLocationScreen>());
    return screen;
  }
  StartLocationScreen::SeenPages seen;
};

// The current phrase's image wins over the page's, the page's over the
// location's own picture; an id the skin lacks leaves no picture.
TEST_F(StartLocation, PhraseImageBeatsPageImage) {
  const struct {
    const wchar_t* page_image;
    const wchar_t* phrase_image;
    const char* expected;
  } cases[] = {
      {L"cave", L"fire", "root/start_location/fire"},
      {L"cave", L"", "root/start_location/cave"},
      {L"", L"fire", "root/start_location/fire"},
      {L"", L"", "root/start_location/prehistory"},
      {L"nowhere", L"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expected ? c.expected : "none"));
    page(0, {L"One", L"Two"}, c.page_image, {c.phrase_image});
    const boost::shared_ptr<StartLocationScreen> screen = make();
    const boost::shared_ptr<Pax::Image> expected =
        c.expected ? loaders->images.at(c.expected) : boost::shared_ptr<Pax::Image>();
    EXPECT_EQ(expected, screen->picture().image());
    if (expected)
      EXPECT_EQ(Dimensions2<int>(expected->GetWidth(), expected->GetHeight()), screen->picture().dimensions());
    // The second phrase has no image of its own: the page's, else the location's.
    screen->next_phrase();
    const char* second = *c.page_image ? (std::wstring(c.page_image) == L"cave" ? "root/start_location/cave" : nullptr)
                                       : "root/start_location/prehistory";
    EXPECT_EQ(second ? loaders->images.at(second) : boost::shared_ptr<Pax::Image>(), screen->picture().image());
  }
}

// What a page shows at once: with one phrase both arrows are visible and
// disabled, OK shows, the next hint is armed and the page is recorded; with
// no phrases the arrows are hidden, OK shows, no hint is armed and nothing
// is recorded; with three phrases only the next arrow works and OK waits.
TEST_F(StartLocation, PageStartByItsPhrases) {
  const struct {
    std::vector<std::wstring> phrases;
    bool arrows_visible, prev_enabled, next_enabled, ok, hint, recorded;
  } cases[] = {
      {{L"Only"}, true, false, false, true, true, true},
      {{}, false, false, false, true, false, false},
      {{L"A", L"B", L"C"}, true, false, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phrases.size());
    seen.clear();
    page(0, c.phrases);
    const boost::shared_ptr<StartLocationScreen> screen = make();
    EXPECT_EQ(c.arrows_visible, screen->prev_button().is_visible());
    EXPECT_EQ(c.arrows_visible, screen->next_button().is_visible());
    if (c.arrows_visible) {
      EXPECT_EQ(c.prev_enabled, screen->prev_button().is_enabled());
      EXPECT_EQ(c.next_enabled, screen->next_button().is_enabled());
    }
    EXPECT_EQ(c.ok, screen->ok_button().is_visible());
    EXPECT_FALSE(screen->accept_button().is_visible());
    EXPECT_FALSE(screen->decline_button().is_visible());
    EXPECT_EQ(c.hint, screen->next_hint() != nullptr);
    EXPECT_EQ(c.recorded, StartLocationScreen::page_seen(&seen, "prehistory", 0));
    EXPECT_EQ(c.phrases.empty() ? std::wstring(L"Long ago") : c.phrases[0], screen->text().text());
  }
}

// Stepping through three phrases: the arrows follow the phrase, the last
// one shows OK and records the page; a later visit shows OK at once. In
// choice mode the page ends with accept and decline instead.
TEST_F(StartLocation, LastPhraseShowsTheClosingButtonAndIsRemembered) {
  page(1, {L"A", L"B", L"C"});
  const boost::shared_ptr<StartLocationScreen> screen = make(1);
  screen->next_phrase();
  EXPECT_TRUE(screen->prev_button().is_enabled());
  EXPECT_TRUE(screen->next_button().is_enabled());
  EXPECT_FALSE(screen->ok_button().is_visible());
  EXPECT_EQ(L"B", screen->text().text());
  screen->next_phrase();
  EXPECT_FALSE(screen->next_button().is_enabled());
  EXPECT_TRUE(screen->ok_button().is_visible());
  EXPECT_TRUE(StartLocationScreen::page_seen(&seen, "prehistory", 1));
  EXPECT_FALSE(StartLocationScreen::page_seen(&seen, "prehistory", 0));
  screen->prev_phrase();
  EXPECT_EQ(L"B", screen->text().text());
  EXPECT_TRUE(screen->ok_button().is_visible());

  const boost::shared_ptr<StartLocationScreen> again = make(1);
  EXPECT_TRUE(again->ok_button().is_visible());
  EXPECT_EQ(0, again->phrase());

  seen.clear();
  const boost::shared_ptr<StartLocationScreen> choice = make(1, true);
  choice->next_phrase();
  choice->next_phrase();
  EXPECT_TRUE(choice->accept_button().is_visible());
  EXPECT_TRUE(choice->decline_button().is_visible());
  EXPECT_FALSE(choice->ok_button().is_visible());
}

// Escape and Enter do nothing while phrases remain; once OK shows, Escape
// closes, and Enter starts the page's level (none for a talk location) and
// closes.
TEST_F(StartLocation, EscapeAndEnterWaitForTheClosingButton) {
  const struct {
    int key;
  } cases[] = {{key_escape}, {key_enter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    seen.clear();
    page(0, {L"A", L"B"});
    const boost::shared_ptr<StartLocationScreen> screen = shown();
    key(c.key);
    settle();
    EXPECT_EQ(screen, top<StartLocationScreen>());
    screen->next_phrase();
    key(c.key);
    settle();
    EXPECT_EQ(menu, screens()->top_screen());
    EXPECT_FALSE(game().level());
  }
  // In choice mode Escape closes at once.
  page(0, {L"A", L"B"});
  const boost::shared_ptr<StartLocationScreen> choice = make(0, true);
  screens()->push_popup(choice);
  settle();
  key(key_escape);
  settle();
  EXPECT_EQ(menu, screens()->top_screen());
}

// The next hint comes after 2.0 s (60 s once "dialog_page" is recorded),
// records the id, and points at the next arrow. Using the next arrow before
// it came arms the previous hint; after it came, it does not.
TEST_F(StartLocation, NextHintThenPreviousHint) {
  const struct {
    bool wait_for_hint;
    bool prev_armed;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait_for_hint);
    session().user()->shown_tutorials.clear();
    page(0, {L"A", L"B", L"C"});
    set_step(0.01f);
    const boost::shared_ptr<StartLocationScreen> screen = shown();
    ASSERT_TRUE(screen->next_hint());
    EXPECT_EQ(2.0f, screen->next_hint()->delay());
    if (c.wait_for_hint) {
      set_step(0.25f);
      for (int i = 0; i < 8 && !screen->next_hint()->shown(); ++i) frame();
      const boost::shared_ptr<corva::fw::TextTooltip> balloon =
          boost::dynamic_pointer_cast<corva::fw::TextTooltip>(screen->next_hint()->shown());
      ASSERT_TRUE(balloon);
      EXPECT_EQ(L"Next", balloon->text());
      EXPECT_EQ(1u, session().user()->shown_tutorials.count("dialog_page"));
      const Point2<int> c0 = screen->control()->position();
      const Dimensions2<int> size = balloon->dimensions();
      EXPECT_EQ(Point2<int>(c0.x + dialog_next_at.x + arrow_size.width / 2 + balloon->padding_left() - size.width,
                            c0.y + dialog_next_at.y - size.height),
                balloon->position());
    }
    screen->next_phrase();
    EXPECT_FALSE(screen->next_hint());
    EXPECT_EQ(c.prev_armed, screen->prev_hint() != nullptr);
    if (c.prev_armed) {
      screen->prev_phrase();
      EXPECT_FALSE(screen->prev_hint());
    }
    screens()->pop_current_screen();
    settle();
  }
  // Once recorded, a new page waits 60 s.
  page(0, {L"A", L"B"});
  EXPECT_EQ(60.0f, make()->next_hint()->delay());
}

}  // namespace
