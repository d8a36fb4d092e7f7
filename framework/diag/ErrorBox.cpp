/*
 * Puts the core's error report into a platform message box and turns the button pressed back into
 * the core's answer code. Once install_error_box() has set the hook, a report goes through
 * window_system(), which is why that must be in place first.
 */
#include "framework/diag/ErrorBox.h"

#include "corva/AssertionDialog.h"
#include "platform/window/Window.h"

namespace corva::fw {
namespace {

std::u16string widen(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // Remains for a byte that cannot start a sequence or whose sequence would run past the end;
    // such a byte gives one U+FFFD and the loop moves on by one.
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
      cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F), n = 2;
    } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
      cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F), n = 3;
    } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
      cp = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F);
      n = 4;
    }
    i += n;
    // U+1F600 needs a surrogate pair: 0xF600 is left after the subtraction, giving 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace

int show_error_box(const std::string& text, const std::string& caption, int buttons) {
  uint32_t flags = platform::box::icon_error | platform::box::top_most;
  // With three buttons the second one, Retry, is preselected.
  if (buttons == 3) flags |= platform::box::retry_cancel;
  else if (buttons == 7) flags |= platform::box::abort_retry_ignore | platform::box::default_button2;
  switch (platform::window_system().message_box(widen(text), widen(caption), flags)) {
    case platform::box::answer_cancel:
    case platform::box::answer_abort: return report::abort;
    case platform::box::answer_retry: return report::retry;
    case platform::box::answer_ignore: return report::ignore;
    default: return 0;
  }
}

void install_error_box() { set_error_box_hook(&show_error_box); }

}  // namespace corva::fw
