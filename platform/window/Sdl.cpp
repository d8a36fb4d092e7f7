/*
 * Translates SDL's events into the program's message queue and carries out window, cursor, timer,
 * message box, clipboard and frame requests through SDL. peek_message drives it: it drains SDL
 * through Impl::translate, adds hover and timer messages, delivers finished drops, and then hands
 * out one queued message that the hooks let pass. Two maps tie the program's window ids to SDL
 * windows and back, and must change together. Frames need create_frame_sink first, then go through
 * upload_frame into a texture that present_frame draws. When no visible display can be opened,
 * ok() is false and create_window returns 0, but timers and posted messages still work. The queue
 * and maps have no lock; only the cursor coordinates are atomic.
 */
#include "platform/window/Sdl.h"
#include "platform/window/CursorState.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include <deque>
#include <map>

#include "platform/Clock.h"
#include "platform/window/Hover.h"

static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "ARGB8888 words are stored as bytes B, G, R, A");

namespace platform {

// The constructor uses this to tell a real display from one nobody can see. Null, meaning no
// current driver, is not counted as unseen.
bool is_unseen_video_driver(const char* driver) {
  if (!driver) return false;
  const std::string name = driver;
  return name == "offscreen" || name == "dummy";
}

// Scancodes name key positions, so the result follows the US layout whatever layout is active: the
// key right of Tab gives 'Q' even where it types another letter. Left and right modifiers share
// one code. A result of 0 means no code, and translate then queues no key message.
uint32_t virtual_key_of_scancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + uint32_t(sc - SDL_SCANCODE_A);
  // SDL orders the digits 1 to 9 and then 0, while the character codes start with '0', so 0 needs
  // its own line. The keypad digits below are split for the same reason: keypad 5 gives 0x65 and
  // keypad 0 gives 0x60.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + uint32_t(sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return key::f1 + uint32_t(sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + uint32_t(sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_KP_0: return 0x60;
    // Both Enter keys give one code, so a reader of the message cannot tell them apart.
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return key::enter;
    case SDL_SCANCODE_ESCAPE: return key::escape;
    case SDL_SCANCODE_BACKSPACE: return key::back;
    case SDL_SCANCODE_TAB: return key::tab;
    case SDL_SCANCODE_SPACE: return key::space;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return key::shift;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return key::control;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return key::alt;
    case SDL_SCANCODE_PAUSE: return key::pause;
    case SDL_SCANCODE_CAPSLOCK: return key::caps_lock;
    case SDL_SCANCODE_PAGEUP: return key::page_up;
    case SDL_SCANCODE_PAGEDOWN: return key::page_down;
    case SDL_SCANCODE_END: return key::end;
    case SDL_SCANCODE_HOME: return key::home;
    case SDL_SCANCODE_LEFT: return key::left;
    case SDL_SCANCODE_UP: return key::up;
    case SDL_SCANCODE_RIGHT: return key::right;
    case SDL_SCANCODE_DOWN: return key::down;
    case SDL_SCANCODE_INSERT: return key::insert;
    case SDL_SCANCODE_DELETE: return key::del;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    default: return 0;
  }
}

// Expects a non-null, zero-terminated string. Sequences that cannot be decoded become U+FFFD, and
// decoding goes on after them, so one bad byte does not lose the rest of the text.
std::u16string utf8_to_utf16(const char* text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    uint32_t cp = 0;
    int extra = 0;
    // The lead byte gives the number of bytes to follow and the top bits of the code point. For C3
    // A9 that is one byte and the value 3, and the loop makes (3 << 6) | 0x29 = 0xE9. A byte that
    // cannot lead is replaced and skipped alone.
    if (*s < 0x80) cp = *s;
    else if ((*s >> 5) == 6) { cp = *s & 0x1F; extra = 1; }
    else if ((*s >> 4) == 14) { cp = *s & 0x0F; extra = 2; }
    else if ((*s >> 3) == 30) { cp = *s & 0x07; extra = 3; }
    else { ++s; out.push_back(0xFFFD); continue; }
    ++s;
    bool bad = false;
    for (int i = 0; i < extra; ++i) {
      // The unexpected byte is not consumed, so it is decoded afresh as a possible lead byte. The
      // terminating zero fails this test as well, which keeps a cut-off sequence from reading past
      // the end.
      if ((*s & 0xC0) != 0x80) { bad = true; break; }
      cp = (cp << 6) | (*s & 0x3F);
      ++s;
    }
    // Surrogate values and numbers above the Unicode range have no valid UTF-16 form as single
    // characters.
    if (bad || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { out.push_back(0xFFFD); continue; }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits 0x3D give 0xD83D and the lower ten bits 0x200
      // give 0xDE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// The way back from utf8_to_utf16, used for titles and message boxes. Lone surrogates are
// replaced, so the output stays valid UTF-8 for SDL.
std::string utf16_to_utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i passes over
      // the second half, which would otherwise be read as a lone surrogate.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) out.push_back(char(cp));
    else if (cp < 0x800) { out.push_back(char(0xC0 | (cp >> 6))); out.push_back(char(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) {
      // U+20AC, for instance, becomes E2 82 AC: four bits, then six, then six.
      out.push_back(char(0xE0 | (cp >> 12))); out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18))); out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F))); out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Breaks each line of the text to at most columns UTF-16 units, keeping the line breaks already
// there. Units are counted, not drawn widths. A width of 0 turns wrapping off, as no line could
// ever be short enough.
std::u16string wrap_box_text(const std::u16string& text, size_t columns) {
  if (columns == 0) return text;
  const auto is_low_surrogate = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::u16string out;
  size_t start = 0;
  // Equality is allowed so that text ending in a line break still gets its last, empty line; the
  // break below then ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    while (line.size() > columns) {
      // The last space within the width, else the last place after a path's
      // separator or a punctuation mark, else the width itself (never
      // inside a surrogate pair).
      size_t cut = std::u16string::npos, skip = 0;
      // The search starts one past the last column, since a space there lets a full line stay
      // whole: "hello world" at 5 columns becomes "hello" and "world". It stops before index 0,
      // because a cut there would produce an empty line.
      for (size_t i = columns; i > 0; --i)
        if (line[i] == u' ') {
          cut = i;
          skip = 1;
          break;
        }
      // Here the mark stays at the end of the upper line and nothing is skipped: "ab/cdef" at 4
      // columns becomes "ab/" and "cdef".
      if (cut == std::u16string::npos)
        for (size_t i = columns; i > 1; --i) {
          const char16_t c = line[i - 1];
          if (c == u'/' || c == u'\\' || c == u';' || c == u',' || c == u'-' || c == u'.') {
            cut = i;
            break;
          }
        }
      // Stepping back one unit keeps a surrogate pair together. With a single column that would
      // cut at 0 and never get on, so the pair is split instead.
      if (cut == std::u16string::npos) cut = columns > 1 && is_low_surrogate(line[columns]) ? columns - 1 : columns;
      // Spaces before the cut are left out of the output, but cut itself stays, so they are erased
      // from the line too.
      size_t keep = cut;
      while (keep > 0 && line[keep - 1] == u' ') --keep;
      out.append(line, 0, keep);
      out.push_back(u'\n');
      // cut is at least 1, so the line shrinks on every round and the loop ends.
      line.erase(0, cut + skip);
    }
    out += line;
    if (end == text.size()) break;
    out.push_back(u'\n');
    start = end + 1;
  }
  return out;
}

// All SDL handles live here and are owned by it, along with the message queue that the public
// methods and translate share.
struct SdlWindowSystem::Impl {
  // renderer and texture are null until create_frame_sink makes them; tex_w and tex_h mean
  // something only while there is a texture.
  struct Win {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int tex_w = 0, tex_h = 0;
  };
  struct Timer {
    uint32_t period = 0, last = 0;
  };
  bool ok = false;
  std::map<WindowId, Win> windows;
  // SDL's events carry SDL's own window ids, so each event is looked up here.
  std::map<uint32_t, WindowId> by_sdl_id;
  std::map<std::pair<WindowId, uint32_t>, Timer> timers;
  std::deque<Message> queue;
  WindowId next_id = 1;
  // Written on the main thread from mouse events, read by any thread.
  std::atomic<int> cursor_x{0}, cursor_y{0};
  // The same point relative to the window that the last mouse event belonged to.
  std::atomic<int> client_x{0}, client_y{0};
  // Indexed by the Cursor value and filled on first use, so every value passed to set_cursor other
  // than none must stay below 12.
  SDL_Cursor* cursors[12] = {};
  // Files of a drop in progress (SDL sends one event per file).
  std::vector<std::string> dropped;
  WindowId drop_window = 0;
  // translate only collects drops; peek_message delivers them once SDL's events are drained, so no
  // drop hook runs in the middle of translating.
  std::vector<DropEvent> drops;
  // A hover request: a timer that every motion restarts. The real pointer
  // may be outside the window: a hover comes only where SDL reported it.
  HoverTracker hover{true};
  // The modifiers held as of the last key message queued.
  ModifierTracker modifiers;

  // Gives 0 for a window not made here and for one already destroyed whose events were still
  // waiting in SDL.
  WindowId id_of(uint32_t sdl_id) const {
    auto it = by_sdl_id.find(sdl_id);
    return it == by_sdl_id.end() ? 0 : it->second;
  }
  SDL_Window* sdl(WindowId id) const {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.window;
  }
  // Only key messages carry modifiers; the others get 0. Callers must update the tracker before
  // pushing a key.
  void push(WindowId w, Msg m, uint64_t wp = 0, int64_t lp = 0) {
    queue.push_back(Message{w, m, wp, lp, is_key_message(m) ? modifiers.held() : 0});
  }
  // SDL reports mouse points relative to the client area, so the window's origin is added for the
  // screen position: (20, 10) in a window at (100, 50) is (120, 60).
  void track_cursor(WindowId w, int x, int y) {
    int wx = 0, wy = 0;
    if (SDL_Window* s = sdl(w)) SDL_GetWindowPosition(s, &wx, &wy);
    cursor_x.store(wx + x);
    cursor_y.store(wy + y);
    client_x.store(x);
    client_y.store(y);
  }
  void translate(const SDL_Event& e);
};

// Turns one SDL event into zero or more queued messages. It calls no hooks itself, and events for
// unknown windows queue nothing.
void SdlWindowSystem::Impl::translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // A quit request has no window, so it becomes a close message for the shown window with the
      // lowest id, and for that one only. With none shown nothing is queued.
      for (auto& [id, w] : windows)
        if (SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN) { push(id, Msg::close); break; }
      break;
    case SDL_WINDOWEVENT: {
      const WindowId w = id_of(e.window.windowID);
      if (!w) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: push(w, Msg::activate_app, 1); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: push(w, Msg::activate_app, 0); break;
        case SDL_WINDOWEVENT_CLOSE: push(w, Msg::close); break;
        // These carry no position or state; a receiver has to ask placement for the present one.
        case SDL_WINDOWEVENT_MOVED: case SDL_WINDOWEVENT_MINIMIZED: case SDL_WINDOWEVENT_RESTORED:
          push(w, Msg::move); break;
        // SDL sends this for size changes made by the program as well as by the user, so
        // set_window_rect can lead to it too.
        case SDL_WINDOWEVENT_SIZE_CHANGED: push(w, Msg::size); break;
        case SDL_WINDOWEVENT_EXPOSED: push(w, Msg::paint); break;
        case SDL_WINDOWEVENT_LEAVE:
          hover.leave(w);
          push(w, Msg::mouse_leave);
          break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN: case SDL_KEYUP: {
      const WindowId w = id_of(e.key.windowID);
      const uint32_t vk = virtual_key_of_scancode(e.key.keysym.scancode);
      // The event's own modifiers: SDL's current state may already be past
      // the key when several events wait for one frame.
      modifiers.set(((e.key.keysym.mod & KMOD_SHIFT) ? mod::shift : 0) |
                    ((e.key.keysym.mod & KMOD_CTRL) ? mod::control : 0) |
                    ((e.key.keysym.mod & KMOD_ALT) ? mod::alt : 0));
      // Comes after the modifiers are set, so a key without a code still updates them.
      if (!w || !vk) break;
      // The key itself is tested too because the event that releases Alt may no longer report Alt
      // as held, and its release should match the sys_key_down of its press. F10 counts as a
      // system key even without Alt.
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == key::alt || vk == key::f10;
      const bool down = e.type == SDL_KEYDOWN;
      // Auto-repeat arrives as further SDL_KEYDOWN events, so a held key queues several down
      // messages before one up.
      push(w, down ? (alt ? Msg::sys_key_down : Msg::key_down) : (alt ? Msg::sys_key_up : Msg::key_up), vk);
      // Keys whose characters never arrive as text input.
      if (down && !alt && (vk == key::enter || vk == key::back || vk == key::escape || vk == key::tab))
        push(w, Msg::character, vk);
      // Ctrl with C, V, X or Z types the control character of the letter (3, 22, 24, 26), which
      // the edit and undo commands of the widgets read; text input never carries it.
      if (down && !alt && (e.key.keysym.mod & KMOD_CTRL) &&
          (vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z'))
        push(w, Msg::character, vk - 'A' + 1);
      break;
    }
    case SDL_DROPBEGIN:
      dropped.clear();
      drop_window = id_of(e.drop.windowID);
      break;
    case SDL_DROPFILE:
      // SDL allocated the name for the receiver: it is copied into the list and then must be
      // freed.
      if (e.drop.file) {
        dropped.push_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      // The window is taken from the file event when the begin event named none.
      if (!drop_window) drop_window = id_of(e.drop.windowID);
      break;
    // Dropped text is ignored, but its string still has to be freed.
    case SDL_DROPTEXT:
      if (e.drop.file) SDL_free(e.drop.file);
      break;
    case SDL_DROPCOMPLETE: {
      // SDL tells neither the drag's moves nor its point: the drop is an
      // enter and a drop at the cursor.
      const WindowId w = drop_window ? drop_window : id_of(e.drop.windowID);
      // A drop without a known window or without files is forgotten.
      if (w && !dropped.empty()) {
        int x = 0, y = 0, wx = 0, wy = 0;
        // The pointer position is in screen coordinates; taking off the window's origin makes it a
        // client point.
        SDL_GetGlobalMouseState(&x, &y);
        if (SDL_Window* s = sdl(w)) SDL_GetWindowPosition(s, &wx, &wy);
        DropEvent enter;
        enter.window = w;
        enter.kind = DropEvent::Kind::enter;
        enter.point = Point{x - wx, y - wy};
        enter.names = dropped;
        // The list takes a copy, so the same object can be changed to a drop next with the same
        // point and names.
        drops.push_back(enter);
        enter.kind = DropEvent::Kind::drop;
        drops.push_back(enter);
      }
      // Cleared here as well as at the start, so names do not leak into a drop whose begin event
      // never came.
      dropped.clear();
      drop_window = 0;
      break;
    }
    case SDL_TEXTINPUT: {
      const WindowId w = id_of(e.text.windowID);
      if (!w) break;
      // One message for each UTF-16 unit: a character above U+FFFF arrives as two, high surrogate
      // first.
      for (char16_t unit : utf8_to_utf16(e.text.text)) push(w, Msg::character, unit);
      break;
    }
    case SDL_MOUSEMOTION: {
      const WindowId w = id_of(e.motion.windowID);
      if (!w) break;
      track_cursor(w, e.motion.x, e.motion.y);
      hover.motion(w, e.motion.x, e.motion.y, static_cast<uint32_t>(tick_count_ms()));
      // wparam is SDL's mask of pressed buttons, not a set of modifier keys.
      push(w, Msg::mouse_move, e.motion.state, pack_point(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: {
      const WindowId w = id_of(e.button.windowID);
      if (!w) break;
      // A click may arrive without a motion before it, so the cursor position is brought up to
      // date here too.
      track_cursor(w, e.button.x, e.button.y);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // Exactly two: a third quick click is a plain down again. The middle button has no double
      // form.
      const bool twice = e.button.clicks == 2;
      Msg m = Msg::none;
      if (e.button.button == SDL_BUTTON_LEFT) m = down ? (twice ? Msg::left_double : Msg::left_down) : Msg::left_up;
      else if (e.button.button == SDL_BUTTON_RIGHT) m = down ? (twice ? Msg::right_double : Msg::right_down) : Msg::right_up;
      else if (e.button.button == SDL_BUTTON_MIDDLE) m = down ? Msg::middle_down : Msg::middle_up;
      // Other buttons move the tracked cursor but send no message.
      if (m != Msg::none) push(w, m, 0, pack_point(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      const WindowId w = id_of(e.wheel.windowID);
      if (!w) break;
      int y = e.wheel.y;
      // Systems with reversed scrolling report the opposite sign; this undoes it, so up is
      // positive in both cases.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      // One wheel step counts as 120. A step down is -120 and travels sign-extended as
      // 0xFFFFFFFFFFFFFF88, so a reader must convert wparam back to a signed type.
      push(w, Msg::mouse_wheel, static_cast<uint64_t>(static_cast<int64_t>(y) * 120), 0);
      break;
    }
    default: break;
  }
}

SdlWindowSystem::SdlWindowSystem() : mImpl(new Impl) {
  // With this hint the click that brings a window to the front also arrives as a mouse event
  // instead of being used up by the focus change.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  mImpl->ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // Without a display SDL falls back on a driver that shows nothing: a run
  // nobody can see counts as no display, unless that driver was asked for.
  if (mImpl->ok && is_unseen_video_driver(SDL_GetCurrentVideoDriver())) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked || !*asked) {
      // Given back at once, with ok cleared, so the destructor does not quit the subsystem a
      // second time.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      mImpl->ok = false;
    }
  }
  // Windows take dropped files only while the program has a drop hook.
  SdlWindowSystem::accept_drops(false);
}

SdlWindowSystem::~SdlWindowSystem() {
  // Each texture goes before its renderer and each renderer before its window, and the video
  // subsystem closes last, since all of them depend on it.
  for (auto& [id, w] : mImpl->windows) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
  }
  for (SDL_Cursor* c : mImpl->cursors)
    if (c) SDL_FreeCursor(c);
  if (mImpl->ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindowSystem::ok() const { return mImpl->ok; }

// Keeps the low 32 bits, so the value wraps after about 49.7 days. Compare two times by unsigned
// subtraction, not with less-than.
uint32_t SdlWindowSystem::time_ms() { return static_cast<uint32_t>(tick_count_ms()); }

void SdlWindowSystem::sleep_ms(uint32_t ms) {
  // 1500 ms becomes 1 second and 500000000 nanoseconds; the nanosecond field must stay below one
  // second.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal can end the sleep early. nanosleep then writes the time left into ts, so the loop
  // sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Everything that has come due goes into the queue before the first message is taken. out counts
// only when the result is true, as a message the hooks swallowed is written there too.
bool SdlWindowSystem::peek_message(Message& out) {
  if (mImpl->ok) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) mImpl->translate(e);
  }
  Message hover;
  // Queued behind the messages already waiting, so those are taken first.
  if (mImpl->hover.poll(time_ms(), hover)) mImpl->push(hover.window, hover.msg, hover.wparam, hover.lparam);
  std::vector<DropEvent> drops;
  // Swapped out first: a drop hook may call peek_message again, which must neither deliver these
  // drops twice nor change the list being walked.
  drops.swap(mImpl->drops);
  for (const DropEvent& d : drops) deliver_drop(d);
  const uint32_t now = time_ms();
  for (auto& [k, t] : mImpl->timers) {
    // The unsigned difference stays right when the clock wraps. A period of 0 never fires.
    if (t.period == 0 || now - t.last < t.period) continue;
    // Late timers do not catch up: a 10 ms timer polled after 35 ms fires once and waits another
    // 10 ms from now.
    t.last = now;
    bool waiting = false;
    // At most one message per timer waits at a time, so a program that reads slowly is not
    // flooded.
    for (const Message& m : mImpl->queue)
      if (m.msg == Msg::timer && m.window == k.first && m.wparam == k.second) waiting = true;
    if (!waiting) mImpl->push(k.first, Msg::timer, k.second);
  }
  while (!mImpl->queue.empty()) {
    out = mImpl->queue.front();
    mImpl->queue.pop_front();
    // Posted moves (a script, a demo) restart the hover wait like the real
    // ones, at their own point. A leave taken here ends what the moves
    // queued before it started again: SDL reports the pointer's last point
    // in the window just before it reports the pointer gone.
    if (out.msg == Msg::mouse_move)
      mImpl->hover.motion(out.window, point_x(out.lparam), point_y(out.lparam), time_ms());
    else if (out.msg == Msg::mouse_leave)
      mImpl->hover.leave(out.window);
    // The message has already left the queue, so a hook may post new ones. One it does not pass is
    // dropped, and the next is tried.
    if (pass_event(out)) return true;
  }
  return false;
}

// While these event types are disabled SDL throws them away, so translate sees no part of a drop.
// All four are switched together to keep the begin, file and complete sequence whole.
void SdlWindowSystem::accept_drops(bool on) {
  if (!mImpl->ok) return;
  const int state = on ? SDL_ENABLE : SDL_DISABLE;
  SDL_EventState(SDL_DROPFILE, state);
  SDL_EventState(SDL_DROPTEXT, state);
  SDL_EventState(SDL_DROPBEGIN, state);
  SDL_EventState(SDL_DROPCOMPLETE, state);
}

// Gives the outer edges. SDL's window position and size describe the client area, so the borders
// are added on each side.
Rect SdlWindowSystem::window_rect(WindowId window) {
  SDL_Window* s = mImpl->sdl(window);
  if (!s) return Rect{};
  int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(s, &x, &y);
  SDL_GetWindowSize(s, &w, &h);
  // Some video drivers cannot tell the borders; the window then counts as having none.
  if (SDL_GetWindowBordersSize(s, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  return Rect{x - left, y - top, x + w + right, y + h + bottom};
}

void SdlWindowSystem::set_window_rect(WindowId window, int left, int top, int width, int height) {
  SDL_Window* s = mImpl->sdl(window);
  if (!s) return;
  int bt = 0, bl = 0, bb = 0, br = 0;
  if (SDL_GetWindowBordersSize(s, &bt, &bl, &bb, &br) != 0) bt = bl = bb = br = 0;
  // The size given includes the borders, SDL's does not: 216 wide with 8 on each side leaves 200.
  // SDL needs at least 1, so smaller results are raised to it.
  SDL_SetWindowSize(s, std::max(1, width - bl - br), std::max(1, height - bt - bb));
  SDL_SetWindowPosition(s, left + bl, top + bt);
}

void SdlWindowSystem::post_message(const Message& message) {
  Message m = message;
  // The tracker is the one translate sets from real key events, so posted and real keys share one
  // modifier state.
  mImpl->modifiers.stamp(m);
  mImpl->queue.push_back(m);
}

// Every window is created hidden and appears through show_window. On failure the result is 0,
// which no window has as its id.
WindowId SdlWindowSystem::create_window(const WindowDesc& d) {
  if (!mImpl->ok) return 0;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  int x = d.x, y = d.y, w = d.width, h = d.height;
  if (d.invisible) {
    // A 1 by 1 window is enough where only a window handle is needed.
    w = h = 1;
  } else if (!d.windowed) {
    // This mode covers the desktop at its present resolution, so the size asked for does not
    // change the display mode.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    x = y = SDL_WINDOWPOS_UNDEFINED;
  }
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  SDL_Window* s = SDL_CreateWindow(utf16_to_utf8(d.title).c_str(), x, y, w, h, flags);
  if (!s) return 0;
  // The number is taken only after SDL has made the window, so a failed attempt uses none up.
  const WindowId id = mImpl->next_id++;
  mImpl->windows[id].window = s;
  mImpl->by_sdl_id[SDL_GetWindowID(s)] = id;
  return id;
}

void SdlWindowSystem::destroy_window(WindowId window) {
  auto it = mImpl->windows.find(window);
  if (it == mImpl->windows.end()) return;
  // The texture and renderer belong to the window and must go while it still exists.
  destroy_frame_sink(window);
  // SDL's id has to be read before the window is destroyed.
  mImpl->by_sdl_id.erase(SDL_GetWindowID(it->second.window));
  SDL_DestroyWindow(it->second.window);
  mImpl->windows.erase(it);
  mImpl->hover.leave(window);
  // Timers left behind would keep queuing messages for an id that no longer exists. Messages
  // already in the queue are not removed.
  for (auto t = mImpl->timers.begin(); t != mImpl->timers.end();)
    t = t->first.first == window ? mImpl->timers.erase(t) : std::next(t);
}

void SdlWindowSystem::show_window(WindowId window, Show show) {
  SDL_Window* s = mImpl->sdl(window);
  if (!s) return;
  switch (show) {
    case Show::hide: SDL_HideWindow(s); break;
    case Show::minimize: SDL_MinimizeWindow(s); break;
    case Show::restore: SDL_RestoreWindow(s); break;
    // All remaining values just show the window.
    default: SDL_ShowWindow(s); break;
  }
}

void SdlWindowSystem::set_foreground(WindowId window) {
  if (SDL_Window* s = mImpl->sdl(window)) SDL_RaiseWindow(s);
}

void SdlWindowSystem::move_window(WindowId window, int x, int y) {
  if (SDL_Window* s = mImpl->sdl(window)) SDL_SetWindowPosition(s, x, y);
}

Size SdlWindowSystem::client_size(WindowId window) {
  Size size;
  if (SDL_Window* s = mImpl->sdl(window)) SDL_GetWindowSize(s, &size.width, &size.height);
  return size;
}

Placement SdlWindowSystem::placement(WindowId window) {
  Placement p;
  SDL_Window* s = mImpl->sdl(window);
  if (!s) return p;
  const Uint32 f = SDL_GetWindowFlags(s);
  // Minimized is tested first, because a minimized window can still carry the shown flag.
  p.state = (f & SDL_WINDOW_MINIMIZED) ? Show::minimize : (f & SDL_WINDOW_SHOWN) ? Show::show_normal : Show::hide;
  SDL_GetWindowPosition(s, &p.left, &p.top);
  return p;
}

Point SdlWindowSystem::client_origin(WindowId window) {
  Point p;
  if (SDL_Window* s = mImpl->sdl(window)) SDL_GetWindowPosition(s, &p.x, &p.y);
  return p;
}

// Looks only at the window SDL says is under the mouse, so a point away from the pointer can give
// 0 even where another window of the program lies.
WindowId SdlWindowSystem::window_at(Point screen) {
  SDL_Window* focus = SDL_GetMouseFocus();
  if (!focus) return 0;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(focus, &x, &y);
  SDL_GetWindowSize(focus, &w, &h);
  if (screen.x < x || screen.y < y || screen.x >= x + w || screen.y >= y + h) return 0;
  return mImpl->id_of(SDL_GetWindowID(focus));
}

// Gives 0 while another program has the keyboard.
WindowId SdlWindowSystem::active_window() {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus ? mImpl->id_of(SDL_GetWindowID(focus)) : 0;
}

// The position at the last mouse event, not a fresh query. That is what lets other threads read it
// without calling SDL.
Point SdlWindowSystem::cursor_pos() { return Point{mImpl->cursor_x.load(), mImpl->cursor_y.load()}; }

// The window argument is not used: the point belongs to whichever window had the last mouse event.
Point SdlWindowSystem::cursor_in_client(WindowId) {
  return Point{mImpl->client_x.load(), mImpl->client_y.load()};
}

// SDL captures for the program's focused window and takes no window argument.
void SdlWindowSystem::set_capture(WindowId) { SDL_CaptureMouse(SDL_TRUE); }
void SdlWindowSystem::release_capture() { SDL_CaptureMouse(SDL_FALSE); }

void SdlWindowSystem::set_cursor(Cursor cursor) {
  if (!mImpl->ok) return;
  if (cursor == Cursor::none) {
    SDL_ShowCursor(SDL_DISABLE);
    note_cursor_shown(false);
    return;
  }
  const int index = static_cast<int>(cursor);
  // A reference, so the cursor made below is stored in the table and reused next time.
  SDL_Cursor*& c = mImpl->cursors[index];
  if (!c) {
    SDL_SystemCursor sys = SDL_SYSTEM_CURSOR_ARROW;
    switch (cursor) {
      case Cursor::ibeam: sys = SDL_SYSTEM_CURSOR_IBEAM; break;
      case Cursor::no: sys = SDL_SYSTEM_CURSOR_NO; break;
      case Cursor::size_all: sys = SDL_SYSTEM_CURSOR_SIZEALL; break;
      case Cursor::size_nesw: sys = SDL_SYSTEM_CURSOR_SIZENESW; break;
      case Cursor::size_ns: sys = SDL_SYSTEM_CURSOR_SIZENS; break;
      case Cursor::size_nwse: sys = SDL_SYSTEM_CURSOR_SIZENWSE; break;
      case Cursor::size_we: sys = SDL_SYSTEM_CURSOR_SIZEWE; break;
      case Cursor::wait: sys = SDL_SYSTEM_CURSOR_WAIT; break;
      // The custom cursors show a hand until define_cursor has given them a picture.
      case Cursor::custom_1: case Cursor::custom_2: sys = SDL_SYSTEM_CURSOR_HAND; break;
      default: break;
    }
    c = SDL_CreateSystemCursor(sys);
  }
  // If SDL could not make the cursor, the present shape stays, but the cursor is still made
  // visible.
  if (c) SDL_SetCursor(c);
  SDL_ShowCursor(SDL_ENABLE);
  note_cursor_shown(true);
}

void SdlWindowSystem::show_cursor(bool show) {
  if (!mImpl->ok) return;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  note_cursor_shown(show);
}

// Other cursors are refused so that their cached system shapes are not replaced. The new picture
// is put on screen by the next set_cursor.
void SdlWindowSystem::define_cursor(Cursor which, const uint8_t* image, const uint8_t* mask, int hot_x, int hot_y) {
  if (!mImpl->ok || (which != Cursor::custom_1 && which != Cursor::custom_2)) return;
  SDL_Cursor*& c = mImpl->cursors[static_cast<int>(which)];
  if (c) SDL_FreeCursor(c);
  // image and mask are one bit per pixel, so each must hold 32 * 32 / 8 = 128 bytes. If this fails
  // the entry is null, and set_cursor falls back on the hand.
  c = SDL_CreateCursor(image, mask, 32, 32, hot_x, hot_y);
}

void SdlWindowSystem::set_timer(WindowId window, uint32_t id, uint32_t period_ms) {
  // Setting an existing id again replaces the period and restarts the wait; the first message
  // comes after a full period.
  mImpl->timers[{window, id}] = Impl::Timer{period_ms, time_ms()};
}

void SdlWindowSystem::kill_timer(WindowId window, uint32_t id) { mImpl->timers.erase({window, id}); }

void SdlWindowSystem::track_hover(WindowId window, int hover_ms) { mImpl->hover.arm(window, hover_ms, time_ms()); }

Size SdlWindowSystem::screen_size() {
  SDL_DisplayMode mode{};
  // Display 0 is the one asked about. Without it a fixed size is returned, so callers never get an
  // empty screen.
  if (!mImpl->ok || SDL_GetDesktopDisplayMode(0, &mode) != 0) return Size{640, 480};
  return Size{mode.w, mode.h};
}

int SdlWindowSystem::refresh_rate() {
  SDL_DisplayMode mode{};
  // SDL reports 0 for an unknown rate; 60 replaces it, so the result is always positive.
  if (!mImpl->ok || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return 60;
  return mode.refresh_rate;
}

Rect SdlWindowSystem::work_area() {
  SDL_Rect r{};
  if (!mImpl->ok || SDL_GetDisplayUsableBounds(0, &r) != 0) {
    const Size s = screen_size();
    return Rect{0, 0, s.width, s.height};
  }
  // SDL gives a size, Rect holds edges: y 25 with height 1055 makes bottom 1080.
  return Rect{r.x, r.y, r.x + r.w, r.y + r.h};
}

bool SdlWindowSystem::key_held(uint32_t vk) {
  if (!mImpl->ok) return false;
  const SDL_Keymod mod = SDL_GetModState();
  // Modifiers are asked as a group, so either the left or the right key counts.
  if (vk == key::shift) return (mod & KMOD_SHIFT) != 0;
  if (vk == key::control) return (mod & KMOD_CTRL) != 0;
  if (vk == key::alt) return (mod & KMOD_ALT) != 0;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  // Several keys can share one code, such as the two Enter keys, so the whole keyboard is scanned
  // instead of mapping the code back.
  for (int sc = 0; sc < count; ++sc)
    if (state[sc] && virtual_key_of_scancode(sc) == vk) return true;
  return false;
}

int SdlWindowSystem::message_box(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  // Three is the largest button set below.
  SDL_MessageBoxButtonData buttons[3];
  int count = 1;
  // Stays in place for ok_cancel, which only adds a second button, and for any set not named
  // below.
  buttons[0] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, box::answer_ok, "OK"};
  // The low four bits of flags choose the buttons; the next four choose the icon.
  if ((flags & 0xF) == box::abort_retry_ignore) {
    buttons[0] = SDL_MessageBoxButtonData{0, box::answer_abort, "Abort"};
    buttons[1] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, box::answer_retry, "Retry"};
    buttons[2] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, box::answer_ignore, "Ignore"};
    count = 3;
  } else if ((flags & 0xF) == box::retry_cancel) {
    buttons[0] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, box::answer_retry, "Retry"};
    buttons[1] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, box::answer_cancel, "Cancel"};
    count = 2;
  } else if ((flags & 0xF) == box::yes_no) {
    buttons[0] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, box::answer_yes, "Yes"};
    buttons[1] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, box::answer_no, "No"};
    count = 2;
  } else if ((flags & 0xF) == box::ok_cancel) {
    buttons[1] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, box::answer_cancel, "Cancel"};
    count = 2;
  }
  // SDL's box is as wide as its longest line: long lines are broken so the
  // box stays inside the screen.
  const std::string t = utf16_to_utf8(wrap_box_text(text, box_text_columns)), c = utf16_to_utf8(caption);
  SDL_MessageBoxData data{};
  data.flags = (flags & 0xF0) == box::icon_error     ? SDL_MESSAGEBOX_ERROR
               : (flags & 0xF0) == box::icon_warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
  data.title = c.c_str();
  data.message = t.c_str();
  data.numbuttons = count;
  data.buttons = buttons;
  int answer = 0;
  // A negative answer means the box was closed without a button.
  if (SDL_ShowMessageBox(&data, &answer) != 0 || answer < 0) {
    // No display to ask: the text goes to the error output and the default answer stands.
    SDL_Log("%s: %s", c.c_str(), t.c_str());
    // Each set above marks one button for the Return key, and that one is the default answer.
    for (int i = 0; i < count; ++i)
      if (buttons[i].flags & SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) return buttons[i].buttonid;
    return buttons[0].buttonid;
  }
  return answer;
}

// May be called again at any time: a renderer is kept, and so is a texture of the same size. Only
// a change of size makes a new texture.
bool SdlWindowSystem::create_frame_sink(WindowId window, int width, int height) {
  auto it = mImpl->windows.find(window);
  if (it == mImpl->windows.end() || width <= 0 || height <= 0) return false;
  Impl::Win& w = it->second;
  if (!w.renderer) {
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    // The software renderer is the second choice when no default one can be made.
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) return false;
  }
  if (w.texture && (w.tex_w != width || w.tex_h != height)) {
    SDL_DestroyTexture(w.texture);
    w.texture = nullptr;
  }
  if (!w.texture) {
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    // The renderer stays for a later attempt, while the null texture makes upload_frame refuse
    // frames until then.
    if (!w.texture) return false;
    w.tex_w = width;
    w.tex_h = height;
  }
  return true;
}

void SdlWindowSystem::destroy_frame_sink(WindowId window) {
  auto it = mImpl->windows.find(window);
  if (it == mImpl->windows.end()) return;
  // The texture goes first because it belongs to the renderer. Both pointers are then cleared, so
  // the destructor does not free them again and create_frame_sink can start anew.
  if (it->second.texture) SDL_DestroyTexture(it->second.texture);
  if (it->second.renderer) SDL_DestroyRenderer(it->second.renderer);
  it->second.texture = nullptr;
  it->second.renderer = nullptr;
}

// The size must match the texture, so a change of frame size needs create_frame_sink first. pitch
// is the length of a row in bytes.
bool SdlWindowSystem::upload_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) {
  auto it = mImpl->windows.find(window);
  if (it == mImpl->windows.end() || !it->second.texture || width != it->second.tex_w || height != it->second.tex_h)
    return false;
  return SDL_UpdateTexture(it->second.texture, nullptr, argb, pitch) == 0;
}

bool SdlWindowSystem::present_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) {
  if (!upload_frame(window, argb, width, height, pitch)) return false;
  // upload_frame has just found this window, so the lookup cannot add an empty entry.
  Impl::Win& w = mImpl->windows[window];
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  // After a present the back buffer's content is undefined, so each frame starts from black.
  SDL_RenderClear(w.renderer);
  // Without rectangles the whole texture is stretched over the whole window, whatever their sizes.
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
  return true;
}

bool SdlWindowSystem::set_clipboard_text(const std::string& text) {
  // The text ends at its first zero character, as SDL takes a C string.
  return SDL_SetClipboardText(text.c_str()) == 0;
}

bool SdlWindowSystem::get_clipboard_text(std::string& text) {
  text.clear();
  // An empty clipboard is a success with empty text; only a failed read gives false.
  if (!SDL_HasClipboardText()) return true;
  char* got = SDL_GetClipboardText();
  if (!got) return false;
  text = got;
  SDL_free(got);
  return true;
}

void SdlWindowSystem::set_title(WindowId window, const std::string& utf8) {
  if (SDL_Window* s = mImpl->sdl(window)) SDL_SetWindowTitle(s, utf8.c_str());
}

void SdlWindowSystem::set_icon(WindowId window, const uint32_t* argb, int width, int height, int pitch) {
  SDL_Window* s = mImpl->sdl(window);
  // A pitch shorter than one row of 4-byte pixels is refused, since rows would overlap. The window
  // keeps its earlier icon.
  if (!s || !argb || width <= 0 || height <= 0 || pitch < width * 4) return;
  // SDL copies the picture: the surface only borrows the caller's pixels.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, pitch,
                                                            SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(s, surface);
  // Frees only the surface; the pixels still belong to the caller.
  SDL_FreeSurface(surface);
}

}  // namespace platform
