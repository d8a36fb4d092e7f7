// Runs the game host in a real window under the X server of DISPLAY and
// plays the host's input steps through the server as a player would:
// XTest key presses and clicks. The host's lines pass through to this
// program's output; on "input N COMMAND ARGS" the input is sent, on
// "save N FILE" the window's picture is read back from the server and
// written to FILE.
//   menus_window_driver [--title TITLE] <game_host> <host arguments...>
// The host gets --window first. Exits with the host's status (128 + signal
// when a signal ended it), 1 when the driver could not do its part.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PngFiles.h"
#include "tests/support/X11Windows.h"

namespace {

using corva_test::find_window;
using corva_test::ignore_x_error;
using corva_test::read_window;
using corva_test::write_png;

void pause_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Presses and releases the key, with Shift or Control (modifier) held.
void press(Display* d, KeySym sym, bool shift, KeySym modifier = XK_Shift_L) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  const KeyCode shift_code = XKeysymToKeycode(d, modifier);
  if (shift) XTestFakeKeyEvent(d, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XSync(d, False);
  pause_ms(30);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shift_code, False, CurrentTime);
  XSync(d, False);
  pause_ms(30);
}

// The host's key names ("ctrl+" taken off first): enter, escape, space, a
// letter or f1-f12.
KeySym key_sym(const std::string& name) {
  if (name == "enter") return XK_Return;
  if (name == "escape") return XK_Escape;
  if (name == "space") return XK_space;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return XK_a + (name[0] - 'a');
  if (name.size() >= 2 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    const int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12) return XK_F1 + (n - 1);
  }
  return NoSymbol;
}

class Driver {
 public:
  Driver(Display* d, const char* title) : d_(d), title_(title) {}

  bool window() {
    if (w_) return true;
    // A busy machine may take long to start the game: the wait ends when the
    // window is mapped, and fails only after 100 seconds.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(100);
         !w_ && std::chrono::steady_clock::now() < end;) {
      w_ = find_window(d_, DefaultRootWindow(d_), title_);
      if (!w_) pause_ms(50);
    }
    if (!w_) {
      std::fprintf(stderr, "no window named %s\n", title_);
      return false;
    }
    park_pointer();
    return true;
  }

  // One line of the host; false when the driver failed its part.
  bool handle(const std::string& line) {
    std::istringstream words(line);
    std::string kind, number, command;
    words >> kind >> number >> command;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    if (kind == "input") return input(command, args);
    if (kind == "save") return save(args.empty() ? std::string() : args[0]);
    return true;
  }

 private:
  bool input(const std::string& command, const std::vector<std::string>& args) {
    if (!window()) return false;
    // The keys go to the game's window whatever the pointer's place.
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    XSync(d_, False);
    if (command == "type") {
      for (const std::string& word : args)
        for (const char c : word) {
          const unsigned char u = static_cast<unsigned char>(c);
          const KeySym sym = std::isalpha(u) ? KeySym(std::tolower(u)) : KeySym(u);
          press(d_, sym, std::isupper(u) != 0);
        }
      return true;
    }
    if (command == "key" && !args.empty()) {
      const bool control = args[0].rfind("ctrl+", 0) == 0;
      const KeySym sym = key_sym(control ? args[0].substr(5) : args[0]);
      if (sym == NoSymbol) {
        std::fprintf(stderr, "no key %s\n", args[0].c_str());
        return false;
      }
      press(d_, sym, control, XK_Control_L);
      return true;
    }
    if (command == "click" && args.size() >= 2) {
      Window child;
      int x = 0, y = 0;
      XTranslateCoordinates(d_, w_, DefaultRootWindow(d_), std::atoi(args[0].c_str()), std::atoi(args[1].c_str()), &x,
                            &y, &child);
      XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
      XSync(d_, False);
      pause_ms(100);
      XTestFakeButtonEvent(d_, 1, True, CurrentTime);
      XSync(d_, False);
      pause_ms(50);
      XTestFakeButtonEvent(d_, 1, False, CurrentTime);
      XSync(d_, False);
      return true;
    }
    std::fprintf(stderr, "unknown input %s\n", command.c_str());
    return false;
  }

  bool save(const std::string& file) {
    if (!window() || file.empty()) return false;
    // The frame shown once the host asked: what was presented last.
    pause_ms(200);
    int width = 0, height = 0;
    const std::vector<uint32_t> argb = read_window(d_, w_, width, height);
    const std::string part = file + ".part";
    if (argb.empty() || !write_png(part, argb, width, height) || std::rename(part.c_str(), file.c_str()) != 0) {
      std::fprintf(stderr, "cannot read the window into %s\n", file.c_str());
      return false;
    }
    return true;
  }

  // The server starts the pointer in the middle of the screen, over the
  // window: it goes to a corner of the screen outside the window, as a
  // headless run has it, so that no hover or cursor trail shows in the
  // pictures.
  void park_pointer() {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w_, &a)) return;
    Window child;
    int left = 0, top = 0;
    XTranslateCoordinates(d_, w_, DefaultRootWindow(d_), 0, 0, &left, &top, &child);
    const int sw = DisplayWidth(d_, DefaultScreen(d_)), sh = DisplayHeight(d_, DefaultScreen(d_));
    const int corners[][2] = {{sw - 1, sh - 1}, {0, 0}, {sw - 1, 0}, {0, sh - 1}};
    for (const auto& c : corners) {
      const bool inside = c[0] >= left && c[0] < left + a.width && c[1] >= top && c[1] < top + a.height;
      if (inside) continue;
      XTestFakeMotionEvent(d_, -1, c[0], c[1], CurrentTime);
      XSync(d_, False);
      pause_ms(50);
      return;
    }
  }

  Display* d_;
  const char* title_;
  Window w_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const char* title = "Lumbrel Tales: Wisp Journey";
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "--title") == 0) {
    title = argv[at + 1];
    at += 2;
  }
  if (at >= argc) {
    std::fprintf(stderr, "usage: menus_window_driver [--title TITLE] <game_host> <arguments...>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(ignore_x_error);
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "the X server has no XTEST\n");
    return 1;
  }
  // The pointer waits in a corner of the screen from the start, as a
  // headless run has it: no window comes up under it.
  {
    const int screen = DefaultScreen(d);
    XTestFakeMotionEvent(d, screen, DisplayWidth(d, screen) - 1, DisplayHeight(d, screen) - 1, CurrentTime);
    XSync(d, False);
  }
  int out[2];
  if (pipe(out) != 0) return 1;
  std::vector<char*> child_args{argv[at], const_cast<char*>("--window")};
  for (int i = at + 1; i < argc; ++i) child_args.push_back(argv[i]);
  child_args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(argv[at], child_args.data());
    _exit(127);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  Driver driver(d, title);
  bool ok = true;
  char buffer[4096];
  while (lines && std::fgets(buffer, sizeof buffer, lines)) {
    std::fputs(buffer, stdout);
    std::fflush(stdout);
    std::string line(buffer);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (!driver.handle(line)) ok = false;
  }
  if (lines) std::fclose(lines);
  int status = 0;
  waitpid(child, &status, 0);
  XCloseDisplay(d);
  if (!ok) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}
