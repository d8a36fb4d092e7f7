// Settings kept between runs, the command line, message boxes, URLs and the
// clipboard of the application object.

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>
#include <thread>

#include "framework/app/PaxAppBase.h"
#include "framework/app/CrashHandler.h"
#include "framework/app/Utf16.h"
#include "framework/util/StringUtil.h"
#include "platform/Files.h"
#include "platform/Url.h"
#include "platform/registry/Registry.h"
#include "platform/window/Window.h"

namespace Pax {

namespace {

// Stores and restores settings through a registry key, turns the command line into option calls,
// and wraps message boxes, web addresses and the clipboard. Command-line text goes from
// SetCommandLineArgs or SetCommandLineText into function-local statics. ParseCommandLine then
// strips the program name, ParseCommandLineText splits the rest, and HandleCommandLineParam
// applies each option. RegistryRead and RegistryWrite add their outcome to a demo being recorded
// and take it from the demo during playback, so both runs must make these calls in the same order.
// In screen-saver mode, message boxes become lines in an error log.
std::string& command_line_text() {
  static std::string text;
  return text;
}
// Kept apart from the text so that a command line deliberately set to empty is not replaced by the
// process's own arguments.
bool& command_line_set() {
  static bool set = false;
  return set;
}

// UTF-8 to UTF-16 units (invalid bytes become U+FFFD).
std::u16string utf8_to_u16(const std::string& text) {
  // Decoded into one wide character per code point first, so that wide_to_u16 alone deals with
  // surrogate pairs.
  std::wstring wide;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the number of bytes that follow: 0x41 gives 0, 0xC3 gives
    // 1, 0xE2 gives 2 and 0xF0 gives 3. A stray continuation byte such as 0x80 gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // For plain ASCII the added 1 makes the bounds test fail for every valid index. For longer
    // sequences it catches text that stops too early: a lone 0xC3 at the end has i + 1 equal to
    // the size and becomes one U+FFFD.
    if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
      if (extra != 0) {
        wide.push_back(0xFFFD);
        ++i;
        continue;
      }
    }
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Only the lead byte is given up, so a good character after a broken sequence survives: the
    // bytes C3 41 give U+FFFD and then "A".
    if (!ok) {
      wide.push_back(0xFFFD);
      ++i;
      continue;
    }
    wide.push_back(wchar_t(cp));
    i += size_t(extra) + 1;
  }
  return wide_to_u16(wide);
}

std::string wide_to_utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t w : text) {
    uint32_t cp = static_cast<uint32_t>(w);
    // Surrogates and values past the Unicode range have no UTF-8 form, so they are replaced before
    // encoding. U+20AC, for example, takes the three-byte branch and gives E2 82 AC.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Decides whether -demofile is used as given or placed in the app-data folder. Besides a leading
// slash, a drive form such as C:\demo.dmo counts as absolute.
bool is_absolute(const std::string& path) {
  return (!path.empty() && path[0] == '/') || (path.size() > 1 && path[1] == ':') ||
         (path.size() > 2 && path[2] == '\\');
}

// The first-write flag of the screen-saver error log.
bool screen_saver_log_first = true;

}  // namespace

// ---------------------------------------------------------------------------
// Registry.

namespace {
// The key path and value name of a value name: only the last backslash splits.
void compose_key(const std::string& reg_key, const std::string& name, std::string& key, std::string& value) {
  // With reg_key "Pax\Game" and name "Sub\A\Vol", the key becomes "SOFTWARE\Pax\Game\Sub\A" and
  // the value "Vol". A name without a backslash lies directly under the program's key.
  key = "SOFTWARE\\" + RemoveTrailingSlash(reg_key);
  const size_t cut = name.rfind('\\');
  if (cut == std::string::npos) {
    value = name;
  } else {
    key += "\\" + name.substr(0, cut);
    value = name.substr(cut + 1);
  }
}
}  // namespace

// Returns whether the value was stored. During playback the registry is not touched and the answer
// is the one recorded in the demo.
bool PaxAppBase::RegistryWrite(const std::string& name, uint32_t type, const uint8_t* data, uint32_t length) {
  // This return comes before any demo access, so a recording made with a registry key has to be
  // played back with one too, or the stream falls out of step.
  if (mRegKey.empty()) return false;
  if (IsPlaying()) {
    // Once the user has closed the program during playback, the stream is no longer consumed and
    // the write is simply reported as done.
    if (mClosedByUser) return true;
    ReadDemoTimingBlock();
    mHeaderNeeded = true;
    // The counterpart of the recording branch below, which writes a single result bit after its
    // command.
    return mDemoBuffer.ReadBits(1, false) != 0;
  }
  std::string key, value;
  compose_key(mRegKey, name, key, value);
  bool ok = platform::registry::key_exists(key) || platform::registry::create_key(key);
  // A value that cannot be written is a failure, reported and recorded as one.
  if (ok) ok = platform::registry::set_value(key, value, type, data, length);
  // Only the outcome is recorded, not the data, because playback computes the data again and needs
  // nothing but the answer.
  if (IsRecording()) {
    WriteDemoCommand(12);
    mDemoBuffer.WriteBits(ok ? 1 : 0, 1);
  }
  return ok;
}

// The text is stored without a terminating null, since the length passed is the plain size of the
// string.
bool PaxAppBase::RegistryWriteString(const std::string& name, const std::string& text) {
  return RegistryWrite(name, platform::registry::type_text, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<uint32_t>(text.size()));
}

// On entry *length is the capacity of data, and on success it becomes the size of the value. A
// failed call leaves *type and *length as they were. Each of the three pointers may be null.
bool PaxAppBase::RegistryRead(const std::string& name, uint32_t* type, uint8_t* data, uint32_t* length) {
  if (mRegKey.empty()) return false;
  // Without a length pointer the capacity is 0, so only an empty value can be read successfully.
  const uint32_t capacity = length ? *length : 0;
  if (IsPlaying()) {
    if (mClosedByUser) return false;
    ReadDemoTimingBlock();
    mHeaderNeeded = true;
    if (mDemoBuffer.ReadBits(1, false) == 0) return false;
    // Type, length and bytes come in the order in which the recording branch at the end of this
    // method writes them. Change both together.
    const uint32_t recorded_type = static_cast<uint32_t>(mDemoBuffer.ReadLong());
    const uint32_t recorded_length = static_cast<uint32_t>(mDemoBuffer.ReadLong());
    // The recorded bytes are always taken from the stream so that it stays in
    // step; never more than the caller's capacity is copied.
    const int64_t left = (int64_t(mDemoBuffer.GetDataLen()) * 8 - mDemoBuffer.mReadBitPos) / 8;
    // Limits the recorded length to the whole bytes still in the stream: a length of 100 with 24
    // bits left reads 3 bytes. A negative remainder counts as none.
    const uint32_t present = int64_t(recorded_length) > left ? uint32_t(left < 0 ? 0 : left) : recorded_length;
    for (uint32_t i = 0; i < present; ++i) {
      const uint8_t b = mDemoBuffer.ReadByte();
      if (data && i < capacity) data[i] = b;
    }
    // Tested after the bytes are consumed, so the stream position is right even on failure. By
    // then data may already hold the first capacity bytes.
    if (recorded_length > capacity) return false;
    if (type) *type = recorded_type;
    if (length) *length = recorded_length;
    return true;
  }
  std::string key, value;
  compose_key(mRegKey, name, key, value);
  uint32_t found_type = 0;
  std::vector<uint8_t> bytes;
  bool ok = platform::registry::key_exists(key) && platform::registry::get_value(key, value, found_type, bytes);
  // A value that is too large counts as a failed read and is also recorded as one, so playback
  // gives the same answer.
  if (ok && bytes.size() > capacity) ok = false;  // does not fit the caller's buffer
  if (!ok) {
    if (IsRecording()) {
      WriteDemoCommand(11);
      // A zero bit stands alone: playback returns as soon as it reads it and expects no type or
      // length behind it.
      mDemoBuffer.WriteBits(0, 1);
    }
    return false;
  }
  if (!bytes.empty() && data) std::memcpy(data, bytes.data(), bytes.size());
  if (type) *type = found_type;
  if (length) *length = static_cast<uint32_t>(bytes.size());
  if (IsRecording()) {
    WriteDemoCommand(11);
    mDemoBuffer.WriteBits(1, 1);
    mDemoBuffer.WriteLong(static_cast<int32_t>(found_type));
    mDemoBuffer.WriteLong(static_cast<int32_t>(bytes.size()));
    mDemoBuffer.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  return true;
}

namespace {
// Lowest byte first whatever the byte order of the machine, so 300 becomes 2C 01 00 00. Going
// through unsigned keeps the shift well defined for negative positions.
void dword_bytes(int32_t v, uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
// The inverse of dword_bytes; the two must keep the same byte order.
int32_t dword_of(const uint8_t in[4]) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(in[i]) << (8 * i);
  return static_cast<int32_t>(v);
}
}  // namespace

// Writes zero to InProgress, which ReadRegistrySettings set to 1. The value therefore stays 1 in
// the registry when a run ends without reaching this method.
void PaxAppBase::WriteRegistrySettings() {
  // Volumes are stored as whole hundredths with the rest cut off, so 0.5 becomes 50. Mutes made
  // automatically are subtracted first: with mMuteCount and mAutoMuteCount both 2, the stored flag
  // is 0.
  const int32_t values[] = {
      static_cast<int32_t>(mMusicVolume * 100.0),
      static_cast<int32_t>(mSfxVolume * 100.0),
      (mMuteCount - mAutoMuteCount > 0) ? 1 : 0,
      mPreferredX,
      mPreferredY,
      mCustomCursorsEnabled ? 1 : 0,
      0,
      mWaitForVSync ? 1 : 0,
  };
  // Matched to the values by position, so an entry added to one array needs its partner at the
  // same index in the other.
  const char* names[] = {"MusicVolume", "SfxVolume",     "Muted",      "PreferredX",
                         "PreferredY",  "CustomCursors", "InProgress", "WaitForVSync"};
  // Each write adds a demo record of its own, which makes the order of these names part of the
  // demo format.
  for (int i = 0; i < 8; ++i) {
    uint8_t bytes[4];
    dword_bytes(values[i], bytes);
    RegistryWrite(names[i], platform::registry::type_number, bytes, 4);
  }
}

void PaxAppBase::ReadRegistrySettings() {
  // Set before the key is checked, so it is true even when there is no registry key to read from.
  mRegistryRead = true;
  if (mRegKey.empty()) return;
  {
    // The crash report's server: a setting of its own, not part of a demo.
    std::string key, value;
    compose_key(mRegKey, "CrashReportHost", key, value);
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    if (platform::registry::get_value(key, value, type, bytes) && type == platform::registry::type_text) {
      std::string url(bytes.begin(), bytes.end());
      while (!url.empty() && url.back() == '\0') url.pop_back();
      CrashHandler::SetReportHost(url);
    }
  }
  // The index selects the case in the switch below. InProgress is left out here, so WaitForVSync
  // is entry 6, not 7 as when writing.
  const char* names[] = {"MusicVolume", "SfxVolume",     "Muted",       "PreferredX",
                         "PreferredY",  "CustomCursors", "WaitForVSync"};
  for (int i = 0; i < 7; ++i) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t type = 0, length = 4;
    // A missing value, another type or a size other than four bytes leaves the member at its
    // present setting.
    if (RegistryRead(names[i], &type, bytes, &length) && type == platform::registry::type_number &&
        length == 4) {
      const int32_t v = dword_of(bytes);
      switch (i) {
        case 0: mMusicVolume = v / 100.0; break;
        case 1: mSfxVolume = v / 100.0; break;
        case 2: mMuteCount = v; break;
        // A position no display has is not used, as a value of another type.
        case 3: if (v >= -kMaxWindowPosition && v <= kMaxWindowPosition) mPreferredX = v; break;
        case 4: if (v >= -kMaxWindowPosition && v <= kMaxWindowPosition) mPreferredY = v; break;
        case 5: EnableCustomCursors(v != 0); break;
        case 6: mWaitForVSync = v != 0; break;
      }
    }
    // Runs once the cursor setting has been looked at, whether or not a value was found.
    if (i == 5) UpdateCursor();
  }
  // Marks the run as in progress until WriteRegistrySettings clears it. A screen-saver run does
  // not set the mark.
  if (!mScreenSaverMode) {
    uint8_t one[4];
    dword_bytes(1, one);
    RegistryWrite("InProgress", platform::registry::type_number, one, 4);
  }
}

// ---------------------------------------------------------------------------
// Command line.

void PaxAppBase::SetCommandLineArgs(int argc, const char* const* argv) {
  // Rebuilds a single line that the parser can split again. Arguments that are empty or contain a
  // space are put in quotes, so -demofile=my demo.dmo stays one parameter; a null entry counts as
  // empty.
  std::string text;
  for (int i = 0; i < argc; ++i) {
    if (i) text += ' ';
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg.find(' ') != std::string::npos || arg.empty()) {
      text += '"' + arg + '"';
    } else {
      text += arg;
    }
  }
  SetCommandLineText(text);
}

void PaxAppBase::SetCommandLineText(const std::string& text) {
  command_line_text() = text;
  command_line_set() = true;
}

void PaxAppBase::ParseCommandLine() {
  // Text set beforehand wins over the process's arguments, which are the fallback.
  if (!command_line_set()) {
    // The process's own arguments.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The system separates the arguments in that file by null bytes, hence the delimiter of
    // getline. The pointers in argv refer to the strings in args, so args must be complete before
    // they are collected.
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    SetCommandLineArgs(static_cast<int>(argv.size()), argv.data());
  }
  const std::string line = command_line_text();
  mCommandLineParsed = true;
  // Skips the program name, which may contain spaces when quoted. For "/opt/my game" -play the
  // closing quote is at index 13, the search for a space starts at 14, and "-play" is passed on.
  size_t end = 0;
  if (!line.empty() && line[0] == '"') {
    const size_t close = line.find('"', 1);
    // An unclosed quote around the program name means that no parameters are handled, though the
    // line already counts as parsed.
    if (close == std::string::npos) return;
    end = close + 1;
  }
  const size_t space = line.find(' ', end);
  if (space == std::string::npos) return;
  ParseCommandLineText(line.substr(space + 1));
}

// Splits the text in one pass, collecting into name until an equals sign and into value after it.
// The text -playnum=2 -demofile="my demo.dmo" gives the calls ("-playnum", "2") and ("-demofile",
// "my demo.dmo"). Quotes are dropped and protect the spaces between them.
void PaxAppBase::ParseCommandLineText(const std::string& text) {
  std::string name, value;
  bool quoted = false, after_equals = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool ended = false;
    if (c == '"') {
      if (quoted) ended = true;
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      ended = true;
    } else if (c == '=') {
      after_equals = true;
    } else if (after_equals) {
      value.push_back(c);
    } else {
      name.push_back(c);
    }
    // The last character ends a parameter too, since no space follows it. The test for an empty
    // name skips repeated spaces and the space after a closing quote.
    if ((ended || i + 1 == text.size()) && !name.empty()) {
      HandleCommandLineParam(name, value);
      name.clear();
      value.clear();
      after_equals = false;
    }
  }
}

// Options take effect in the order given, so a later -record overrides an earlier -play. Names
// unknown here are offered to HandleCustomCommandLineParam before they count as errors.
void PaxAppBase::HandleCommandLineParam(const std::string& name, const std::string& value) {
  auto demo_folder = [this]() { return GetAppDataFolder(); };
  if (name == "-play") {
    mPlayingDemo.store(true);
    mRecordingDemo = false;
  } else if (name == "-recnum") {
    // Text that is not a number converts to 0 and so ends up as 5, like a missing value.
    int n = std::atoi(value.c_str());
    if (n <= 0) n = 5;
    const int highest = CleanupDemoFiles(mDemoFileBaseName, n, true);
    // The new recording takes the number after the returned one: with highest at 7 the name ends
    // in 8.dmo.
    mDemoFileName = demo_folder() + mDemoFileBaseName + std::to_string(highest + 1) + ".dmo";
    mRecordingDemo = true;
    mPlayingDemo.store(false);
  } else if (name == "-playnum") {
    // Counts back from the newest recording: with highest at 7, n = 1 plays number 7 and n = 3
    // plays number 5.
    int n = std::atoi(value.c_str());
    if (n < 1) n = 1;
    const int highest = CleanupDemoFiles(mDemoFileBaseName, n - 1, false);
    // Numbered files are searched, recorded and played in the app-data folder.
    mDemoFileName = demo_folder() + mDemoFileBaseName + std::to_string(highest - (n - 1)) + ".dmo";
    mPlayingDemo.store(true);
    mRecordingDemo = false;
  } else if (name == "-record") {
    mRecordingDemo = true;
    mPlayingDemo.store(false);
  } else if (name == "-demofile") {
    mDemoFileName = is_absolute(value) ? value : demo_folder() + value;
  } else if (name == "-crash") {
    // Buffered output is flushed first, because a process killed by a signal does not write it
    // out.
    std::fflush(nullptr);
    ::raise(SIGSEGV);
  } else if (name == "-screensaver") {
    mScreenSaverMode = true;
  } else if (name == "-changedir") {
    mProgramFolder = value;
  } else if (!HandleCustomCommandLineParam(name, value)) {
    std::wstring text = L"Invalid command line parameter: ";
    for (unsigned char c : name) text.push_back(wchar_t(c));
    // Comes before the process ends, so the user sees the reason. In screen-saver mode it goes to
    // the log.
    ShowErrorPopup(text);
    // An unknown option is an error: the exit code says so.
    sEndProcess(1);
  }
}

// ---------------------------------------------------------------------------
// Message boxes and the screen-saver error log.

int PaxAppBase::ShowMessageBox(const std::wstring& text, const std::wstring& caption, uint32_t flags) {
  // No box can be answered in front of a screen saver, so the text is logged and the caller gets 1
  // as the answer.
  if (mScreenSaverMode) {
    LogScreenSaverError(wide_to_utf8(text));
    return 1;
  }
  // Begin and end must stay paired around the box, which holds up this call until it is answered.
  BeginSystemPopup();
  const int answer = platform::window_system().message_box(wide_to_u16(text), wide_to_u16(caption), flags);
  EndSystemPopup();
  return answer;
}

int PaxAppBase::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  if (mScreenSaverMode) {
    LogScreenSaverError(text);
    return 1;
  }
  BeginSystemPopup();
  const int answer = platform::window_system().message_box(utf8_to_u16(text), utf8_to_u16(caption), flags);
  EndSystemPopup();
  return answer;
}

void PaxAppBase::ShowErrorPopup(const std::wstring& text) {
  if (mScreenSaverMode) {
    LogScreenSaverError(wide_to_utf8(text));
    return;
  }
  BeginSystemPopup();
  // Once shutdown has begun the box is left out, but the popup calls around it still run as a
  // pair.
  if (!mShutdown.load()) platform::window_system().message_box(wide_to_u16(text), utf8_to_u16("FATAL ERROR"), platform::box::icon_error);
  EndSystemPopup();
}

void PaxAppBase::ShowErrorPopup(const std::string& text) {
  if (mScreenSaverMode) {
    LogScreenSaverError(text);
    return;
  }
  BeginSystemPopup();
  if (!mShutdown.load()) platform::window_system().message_box(utf8_to_u16(text), utf8_to_u16("FATAL ERROR"), platform::box::icon_error);
  EndSystemPopup();
}

void PaxAppBase::LogScreenSaverError(const std::string& text) {
  // The flag belongs to the process, not the object, so the file is emptied at most once in a run.
  const bool first = screen_saver_log_first;
  screen_saver_log_first = false;
  // Emptied on the first write of the run, appended to after; never opened
  // through a link planted under its name.
  const int fd = platform::open_file("ScrError.txt", platform::Access::write,
                                     first ? platform::Creation::create_always : platform::Creation::open_always);
  // Without a log file the message is dropped silently, as there is nowhere left to report it.
  if (fd < 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  char tick[16];
  std::snprintf(tick, sizeof tick, "%u", static_cast<unsigned>(platform::window_system().time_ms()));
  // Going through c_str cuts the text at an embedded null. A line reads like "text 09:05:07
  // 123456", with the local time and then the millisecond counter.
  const std::string line = text.c_str() + std::string(" ") + clock + " " + tick + "\n";
  // Opening an existing file does not by itself place the position at its end, and if the move
  // fails nothing is written, so earlier lines are not overwritten.
  if (platform::seek_file(fd, 0, 2) >= 0) platform::write_file(fd, line.data(), line.size());
  platform::close_file(fd);
}

// ---------------------------------------------------------------------------
// URLs.

void PaxAppBase::OnUrlOpenFailed(const std::string&) { mUrlOpenPending = false; }

// Follows the wish stored by the OpenUrl call that set the address, and clears the pending mark
// before any shutdown starts.
void PaxAppBase::OnUrlOpened(const std::string&) {
  mUrlOpenPending = false;
  if (mShutdownOnUrlOpen) Shutdown();
}

// Starts the opener; replaced by tests.
bool (*PaxAppBase::sLaunchUrl)(const std::string& url) = &platform::launch_url_opener;

bool PaxAppBase::OpenUrl(const std::string& url, bool shutdown_on_open) {
  // Asking again for the address already being opened succeeds without a second launch, and the
  // shutdown wish of the first call stays in force.
  if (mUrlOpenPending && url == mUrl) return true;
  // All of this is stored before the launch, so OnUrlOpened and OnUrlOpenFailed find the state of
  // this request. A different address replaces the pending one.
  mShutdownOnUrlOpen = shutdown_on_open;
  mUrlOpenPending = true;
  mUrl = url;
  mUrlOpenTime = platform::window_system().time_ms();
  // Only web addresses are opened: a local file or program never is.
  if (platform::is_web_url(url) && sLaunchUrl(url)) return true;
  // A refused address and a failed launch end the same way: the pending mark is cleared, so the
  // same address can be tried again.
  OnUrlOpenFailed(url);
  return false;
}

// ---------------------------------------------------------------------------
// Clipboard.

bool PaxAppBase::CopyToClipboard(const std::string& text) {
  // Playing a demo must not overwrite what the user has on the clipboard at that moment.
  if (IsPlaying()) return false;
  return platform::window_system().set_clipboard_text(text);
}

std::string PaxAppBase::GetClipboard() {
  std::string text;
  // Playback does not look at the real clipboard, and a failed read counts as empty text.
  // DemoSyncString is called in every mode, so no early return may be placed before it.
  if (!IsPlaying() && !platform::window_system().get_clipboard_text(text)) text.clear();
  DemoSyncString(text);
  return text;
}

}  // namespace Pax
