#pragma once
// Log channels, log lines and the log stream. A channel has a name, a
// severity and a default level; a line started on it is written only when the
// log settings (the global gate "!", the default "*" and the channel's own
// entry) let it through. Lines carry the prefix "[name] " plus "error: " or
// "warning: "; later lines of one entry are indented under the prefix.

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "corva/File.h"

namespace corva {

enum LogSeverity : int { log_error = 0, log_warning = 1, log_information = 2 };

// Flags word of a channel: bit 1 error, else bit 2 warning, else information.
constexpr int log_severity_of(int flags) { return (flags & 1) ? 0 : (flags & 2) ? 1 : 2; }

// Settings of one entry: a line passes when disabled is not above 0 and the
// maximum level of its severity is not below the line's level.
struct LogSettings {
  std::atomic<int> disabled{0};
  std::atomic<int> max_level[3];

  LogSettings();
  LogSettings(const LogSettings& other);
  LogSettings& operator=(const LogSettings& other);
  bool passes(int severity, int level) const;
};

// The settings store: "!" is the global gate, "*" the default, any other name
// a channel's entry (made as a copy of the default when missing). Entries live
// for the whole run.
LogSettings& log_settings(const std::string& name);
LogSettings& log_gate();
LogSettings& log_default();
// Copies the default over every entry of the table.
void log_copy_default_to_all();

// The log lock over the settings store and the channels' stream look-up.
std::recursive_mutex& log_lock();

// The buffer of a log stream: composes prefixes and indentation and writes
// each finished piece to its file (opened at the first output) and, for
// errors and warnings, to the debugger output when a debugger was attached
// when the buffer was made.
class LogFileBuf : public std::streambuf {
 public:
  LogFileBuf();
  ~LogFileBuf() override;

  // Stores the file name and mode (mode 0 for no name); always true.
  bool open(const char* name, int mode);
  // Empties the file now when its mode asks for that, and has every later
  // write go to the file's end, so text another process appends (the crash
  // reporter's call stack) is neither cut nor overwritten. With `empty`
  // false the file is kept as it is.
  void open_appending(bool empty = true);
  void set_header(const char* channel_name, int severity, int level);
  const std::string& file_name() const { return name_; }

  std::recursive_mutex lock;  // held from the start of a line to its end

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  int_type write_out(int_type c);

  bool debugger_present_;
  File file_;
  int mode_ = 0;
  std::string name_;
  std::vector<char> buffer_;
  std::string channel_name_;
  int severity_ = log_information;
  int level_ = 0;
  std::string prefix_;
  bool prefix_pending_ = true;
  bool line_continues_ = false;
  bool write_failure_reported_ = false;
};

class LogStream : public std::ostream {
 public:
  // Writes through buffer into the named file (the output bit is added).
  LogStream(LogFileBuf* buffer, const char* file_name, int mode);
  // A stream without a file: everything written is dropped.
  explicit LogStream(LogFileBuf* buffer);

  // The per-line lock: holds the stream's guard and its buffer's lock.
  class Sentry {
   public:
    explicit Sentry(LogStream& stream);
    ~Sentry();
    Sentry(const Sentry&) = delete;
    Sentry& operator=(const Sentry&) = delete;
    bool good() const { return good_; }

   private:
    LogStream& stream_;
    std::unique_lock<std::recursive_mutex> lock_;
    std::ostream::sentry guard_;
    bool good_;
  };

  LogFileBuf* buffer;
};

// One line of a channel; copies share the line, which ends with the last one.
// Writes to a disabled line are dropped.
class LogLine {
 public:
  LogLine() = default;
  LogLine(LogStream* stream_, std::shared_ptr<LogStream::Sentry> sentry)
      : stream(stream_), sentry_(std::move(sentry)) {}

  template <class T>
  LogLine& operator<<(const T& value) {
    if (stream) *stream << value;
    return *this;
  }
  LogLine& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    if (stream) manipulator(*stream);
    return *this;
  }
  LogLine& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    if (stream) manipulator(*stream);
    return *this;
  }
  bool enabled() const { return stream != nullptr; }

  LogStream* stream = nullptr;

 private:
  std::shared_ptr<LogStream::Sentry> sentry_;
};

using LogStreamSupplier = LogStream* (*)();
LogStream* global_log_stream_supplier();

class LogChannel {
 public:
  // A named channel on the global log stream.
  LogChannel(const char* name, int flags, int default_level);
  // A named channel on a given stream.
  LogChannel(LogStream* stream, const char* name, int flags, int default_level);
  LogChannel(LogStream& stream, const char* name, int flags, int default_level)
      : LogChannel(&stream, name, flags, default_level) {}
  // An unnamed channel on a given stream, with the default settings.
  LogChannel(LogStream* stream, int flags, int default_level);
  LogChannel(LogStream& stream, int flags, int default_level) : LogChannel(&stream, flags, default_level) {}
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  // An unnamed channel on the global stream with the default settings; needs
  // no construction at run time.
  struct Default {};
  constexpr LogChannel(Default, int flags, int default_level)
      : stream_(nullptr),
        supplier_(&global_log_stream_supplier),
        name_(""),
        settings_(nullptr),
        severity_(log_severity_of(flags)),
        default_level_(default_level) {}

  LogLine line();
  LogLine line_at(int level);
  LogLine subline_default(const char* name);
  LogLine subline(const char* name, int level);
  // The file name of the channel's stream, null until the channel has one.
  const char* file_name() const;

  const char* name() const { return name_; }
  int severity() const { return severity_; }
  int default_level() const { return default_level_; }

 private:
  LogLine begin(const char* name, int level);

  std::atomic<LogStream*> stream_;
  LogStreamSupplier supplier_;
  const char* name_;        // the table key of the name, or ""
  LogSettings* settings_;   // null: the default "*"
  int severity_;
  int default_level_;
};

extern LogChannel error_channel;
extern LogChannel info_channel;

// Starts a line on the channel and writes the text (or character) to it.
LogLine log_text(LogChannel& channel, const char* text);
LogLine log_text(LogChannel& channel, const std::string& text);
LogLine log_text(LogChannel& channel, char c);

// The global log stream, made at the first call; its file is named after the
// executable with ".log" in the log folder (the current folder unless one is
// set), emptied at its first output.
LogStream& log_stream();
const std::string& log_file_name();
// The folder the global log file is written into; set before the first line
// is logged and before the crash handler is installed, which both take the
// file's name.
void set_log_folder(const std::string& folder);
// Prepares the global log file for the crash path: emptied now, appended to
// from then on (see LogFileBuf::open_appending).
void open_log_appending();
// For the processes started for a crash: their log lines go to the end of
// the crashed process's log, which is never emptied.
void continue_log_appending();

// Lowers the maximum of the gate and of the default to level - 1 for each
// severity bit (1 error, 2 warning, 4 information).
void log_limit_levels(int flags, int level);

// Reads the log configuration once per run (at the first line).
void ensure_log_configured();

}  // namespace corva
