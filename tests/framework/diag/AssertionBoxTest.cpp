// The assertion dialog and the error report box, shown through the headless
// window layer's recorded message boxes.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>

#include "corva/AssertionDialog.h"
#include "corva/Exception.h"
#include "corva/Log.h"
#include "framework/diag/ErrorBox.h"
#include "platform/window/Headless.h"

namespace assertion_box_test_cases {

namespace {

namespace box = platform::box;

// Each 16-bit unit is cut down to one char, so the result equals the box text only while that text
// is ASCII, as the expected strings here are.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The dialog flag, the box hook and the window system are process-wide, so the fixture gives each
// test a fresh headless layer and undoes all three afterwards.
class AssertionBox : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_window_system(&ws);
    corva::fw::install_error_box();
  }
  // ws is a member and dies with the fixture, so the global pointer to it has to be cleared here;
  // the flag and the hook are reset because tests change them.
  void TearDown() override {
    corva::assertion_dialog_enabled = false;
    corva::set_error_box_hook(nullptr);
    platform::set_window_system(nullptr);
  }
  // Needs at least one recorded box, since back() on an empty list is undefined.
  std::string last_text() { return narrow(ws.boxes().back().text); }

  platform::HeadlessWindowSystem ws;
};

TEST_F(AssertionBox, AnswersOfTheLocatedReport) {
  corva::assertion_dialog_enabled = true;
  struct Case {
    int box_answer;
    bool breaks;
  } cases[] = {{box::answer_retry, true}, {box::answer_ignore, false}};
  for (const auto& c : cases) {
    // The answer is queued first because the call below shows the box and returns with the
    // decision already taken.
    ws.push_answer(c.box_answer);
    EXPECT_EQ(corva::on_exception_thrown({"f.cpp", 3, "g"}, std::runtime_error("broken")), c.breaks);
    const auto shown = ws.boxes().back();
    EXPECT_EQ(narrow(shown.caption), "Assertion failed!");
    // The low four bits of the flags hold the button set, so they are isolated before the
    // comparison; the default button is tested as a separate bit.
    EXPECT_EQ(shown.flags & 0xF, box::abort_retry_ignore);
    EXPECT_NE(shown.flags & box::default_button2, 0u);
    EXPECT_EQ(last_text().rfind("broken\n\n", 0), 0u);
  }
}

TEST_F(AssertionBox, AbortEndsTheProgramWithSigabrt) {
  // The statement runs in a child process, so the abort ends only that child, and the flag and
  // queued answer set inside it do not reach this process.
  EXPECT_EXIT(
      {
        corva::assertion_dialog_enabled = true;
        ws.push_answer(box::answer_abort);
        corva::on_exception_thrown({"f.cpp", 3, "g"}, std::runtime_error("broken"));
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(AssertionBox, DetailText) {
  struct Case {
    corva::SourceLocation where;
    // A zero line number and a null function leave out their lines, and an empty path leaves out
    // the File line, so the third case goes from the blank line straight to "Line:     5".
    std::string detail;
  } cases[] = {
      {{"src/a", 0, nullptr}, "File:     src/a\n\nPress 'Abort'"},
      {{"src/b.cpp", 12, "f"}, "File:     src/b.cpp\nLine:     12\nFunction: f\n\nPress 'Abort'"},
      {{"", 5, "g"}, "\n\nLine:     5\nFunction: g\n\nPress 'Abort'"},
  };
  for (const auto& c : cases) {
    ws.push_answer(box::answer_ignore);
    // Ignore comes back as 1; the tests below get 0 for Retry and 2 when the box itself fails.
    EXPECT_EQ(corva::show_assertion_message(c.where, "m"), 1);
    const std::string text = last_text();
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    EXPECT_NE(text.find("Press 'Retry'  to debug program\nPress 'Ignore' to continue program execution\n"),
              std::string::npos);
  }
}

TEST_F(AssertionBox, ButtonsOfTheReportBox) {
  struct Case {
    // The expected answer is one bit of the button mask: with 7, Abort gives 1 and Ignore 4; with
    // 3, Cancel gives 1 and Retry 2. Masks 1 and 4 both show a lone OK button, which gives 0.
    int buttons;
    uint32_t kind;
    int box_answer;
    int answer;
  } cases[] = {
      {4, box::ok, box::answer_ok, 0},           {1, box::ok, box::answer_ok, 0},
      {3, box::retry_cancel, box::answer_retry, 2}, {3, box::retry_cancel, box::answer_cancel, 1},
      {7, box::abort_retry_ignore, box::answer_abort, 1}, {7, box::abort_retry_ignore, box::answer_ignore, 4},
  };
  for (const auto& c : cases) {
    ws.push_answer(c.box_answer);
    EXPECT_EQ(corva::report_error("m", "cap", c.buttons, nullptr), c.answer) << c.buttons;
    EXPECT_EQ(ws.boxes().back().flags & 0xF, c.kind) << c.buttons;
    EXPECT_NE(ws.boxes().back().flags & box::icon_error, 0u);
  }
}

// Starts at a value that no report returns, so the test can tell that the inner call really ran.
int nested_answer = -1;
// Raises a second assertion while the first is still inside its hook, then hands the first on to
// the real box.
int nesting_box(const std::string& text, const std::string& caption, int buttons) {
  nested_answer = corva::show_assertion_message({"inner", 1, nullptr}, "again");
  return corva::fw::show_error_box(text, caption, buttons);
}

TEST_F(AssertionBox, SecondReportWhileOpenContinuesWithoutBox) {
  corva::set_error_box_hook(&nesting_box);
  // Only one answer is queued. The inner report must return 1 without using it, so that Retry is
  // left for the outer one, which then returns 0.
  ws.push_answer(box::answer_retry);
  EXPECT_EQ(corva::show_assertion_message({"outer", 1, nullptr}, "first"), 0);
  EXPECT_EQ(nested_answer, 1);
  EXPECT_EQ(ws.boxes().size(), 1u);
}

int throwing_box(const std::string&, const std::string&, int) { throw std::runtime_error("box broke"); }

TEST_F(AssertionBox, FailureInsideTheBoxAbortsAndLeavesLaterBoxesWorking) {
  corva::set_error_box_hook(&throwing_box);
  // The exception must not leave report_error; it turns into 1, the Abort bit of mask 7.
  EXPECT_EQ(corva::report_error("m", "c", 7, nullptr), 1);
  EXPECT_EQ(corva::show_assertion_message({"a", 1, nullptr}, "x"), 2);
  // Puts the working hook back in place of the throwing one. If the failed call had left its "box
  // is open" state set, the next assertion would return 1 without recording a box, which is why
  // the box count is checked as well.
  corva::fw::install_error_box();
  ws.push_answer(box::answer_ignore);
  EXPECT_EQ(corva::show_assertion_message({"a", 2, nullptr}, "y"), 1);
  EXPECT_EQ(ws.boxes().size(), 1u);  // the later report was asked, not taken as nested
}

TEST_F(AssertionBox, RecentLogEntries) {
  // Before any information line the box has no log part.
  if (!corva::info_channel.file_name()) {
    EXPECT_EQ(corva::report_error("m", "c", 0, "d"), 0);
    EXPECT_EQ(last_text(), "m\n\nd");
  }
  // The log has no file name until something is written, so this line must come before the name is
  // read.
  corva::info_channel.line() << "first" << std::endl;
  ASSERT_NE(corva::info_channel.file_name(), nullptr);
  const std::string name = corva::info_channel.file_name();

  struct Case {
    std::string file;
    std::string shown;
  } cases[] = {
      {[] {
         std::string s;
         for (int i = 1; i <= 25; ++i) s += "line " + std::to_string(i) + "\n";
         return s;
       }(),
       [] {
         // Of the 25 lines written, only the last nine, 17 to 25, are expected in the box, oldest
         // first.
         std::string s;
         for (int i = 17; i <= 25; ++i) s += "line " + std::to_string(i) + "\n";
         return s;
       }()},
      {"a\nb\n", "a\nb\n"},
      // A line over 258 characters stops the reading; its start is the newest entry.
      {"a\n" + std::string(300, 'x') + "\nb\n", "a\n" + std::string(258, 'x') + "\n"},
  };
  for (const auto& c : cases) {
    // The temporary stream is closed at the end of this statement, so the new content is on disk
    // before the report reads the log.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << c.file;
    corva::report_error("m", "c", 0, "d");
    EXPECT_EQ(last_text(), "m\n\nRecent log entries (\"" + name + "\"):\n" + c.shown + "\nd");
  }
}

}  // namespace

}  // namespace assertion_box_test_cases
