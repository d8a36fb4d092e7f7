#include "corva/AssertionDialog.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "corva/Log.h"

namespace corva {
namespace {

std::atomic<AssertionHook> hook{nullptr};
std::atomic<ErrorBoxHook> box_hook{nullptr};

// Only one dialog at a time in the process; the same thread may come back in
// through the box's own message handling, which the nesting count catches.
std::recursive_mutex& dialog_lock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}
int nesting = -1;

LogChannel& assertion_channel() {
  static LogChannel channel("assertion", 1, 1);
  return channel;
}

// The last lines of the log file: a ring of 10 slots of up to 258 characters,
// so at most the nine newest complete lines (plus a cut line that stopped the
// reading) appear.
void append_recent_log(std::ostream& out, const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return;
  out << "Recent log entries (\"" << name << "\"):\n";
  constexpr int slots = 10, width = 259;
  char ring[slots][width] = {};
  int next = 0;
  for (;;) {
    char* slot = ring[next];
    slot[0] = 0;
    if (!in.getline(slot, width)) break;
    next = (next + 1) % slots;
  }
  // The failed read left what it took in the current slot (the cut line or
  // nothing); it counts as the newest entry.
  next = (next + 1) % slots;
  for (int i = 0; i < slots; ++i) {
    const char* slot = ring[(next + i) % slots];
    if (slot[0]) out << slot << '\n';
  }
  out << '\n';
}

}  // namespace

void set_assertion_hook(AssertionHook h) { hook.store(h); }
void set_error_box_hook(ErrorBoxHook h) { box_hook.store(h); }

int report_error(const char* message, const char* caption, int buttons, const char* detail) {
  try {
    if (!(buttons & (report::retry | report::ignore))) buttons &= ~report::abort;
    std::ostringstream text;
    if (message) text << message << "\n\n";
    if (const char* name = info_channel.file_name()) append_recent_log(text, name);
    if (detail) text << detail;
    const int kind = buttons == 3 ? 3 : buttons == 7 ? 7 : 0;
    ErrorBoxHook show = box_hook.load();
    if (!show) return 0;
    const int answer = show(text.str(), caption ? caption : "", kind);
    return answer == report::abort || answer == report::retry || answer == report::ignore ? answer : 0;
  } catch (const std::exception& e) {
    error_channel.line() << "c::report_error() failed with std::exception: " << e.what() << std::endl;
  } catch (...) {
    error_channel.line() << "c::report_error() failed" << std::endl;
  }
  return 1;
}

int show_assertion_message(const SourceLocation& location, const char* message) {
  if (AssertionHook h = hook.load()) return h(location, message);
  // With no window layer to ask, the program goes on.
  if (!box_hook.load()) return 1;
  std::lock_guard<std::recursive_mutex> guard(dialog_lock());
  if (++nesting > 0) {
    --nesting;
    assertion_channel().line() << "Nested failed assertion: \n"
                               << "    " << location_text(location) << (message ? message : "") << std::endl;
    return 1;
  }
  int answer = 2;
  try {
    std::string detail;
    if (location.file && *location.file) detail += std::string("File:     ") + location.file + "\n";
    if (location.line != 0) detail += "Line:     " + std::to_string(location.line) + "\n";
    if (location.function) detail += std::string("Function: ") + location.function + "\n";
    detail +=
        "\nPress 'Abort'  to stop program execution\nPress 'Retry'  to debug program\n"
        "Press 'Ignore' to continue program execution\n";
    const int box = report_error(message, "Assertion failed!", 7, detail.c_str());
    answer = box == report::ignore ? 1 : box == report::retry ? 0 : 2;
  } catch (...) {
    assertion_channel().line() << "\n    " << location_text(location) << "\n"
                               << "    Unexpected exception within c::show_assertion_message()" << std::endl;
    answer = 2;
  }
  // Restored on every path, so a failure inside one box does not silence all
  // later ones.
  --nesting;
  return answer;
}

}  // namespace corva
