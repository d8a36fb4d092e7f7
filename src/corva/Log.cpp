#include "corva/Log.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "corva/LogConfig.h"
#include "platform/Debugger.h"

namespace corva {
namespace {

// Raised while this thread opens or writes a log file: the file layer's own
// lines (an open or a write that fails) are dropped instead of re-entering the
// log, which would write the same pending text again without end. Only this
// thread is held back, so lines of other threads written meanwhile are not
// lost.
thread_local int using_log_file = 0;

struct SettingsStore {
  LogSettings gate;
  LogSettings fallback;
  std::map<std::string, LogSettings> table;
};

// Process-wide objects are made on first use and kept to the end of the
// process, so that static objects may log while they are destroyed.
SettingsStore& store() {
  static SettingsStore* instance = new SettingsStore;
  return *instance;
}

// Finds or makes the entry of a channel name; under the log lock.
std::pair<const std::string, LogSettings>& entry_of(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  SettingsStore& s = store();
  auto it = s.table.find(name);
  if (it == s.table.end()) it = s.table.emplace(name, s.fallback).first;
  return *it;
}

}  // namespace

// ------------------------------------------------------------ LogSettings

LogSettings::LogSettings() {
  for (auto& level : max_level) level.store(INT_MAX, std::memory_order_relaxed);
}

LogSettings::LogSettings(const LogSettings& other) { *this = other; }

LogSettings& LogSettings::operator=(const LogSettings& other) {
  disabled.store(other.disabled.load(std::memory_order_relaxed), std::memory_order_relaxed);
  for (int i = 0; i < 3; ++i)
    max_level[i].store(other.max_level[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  return *this;
}

bool LogSettings::passes(int severity, int level) const {
  if (severity < 0 || severity > 2) severity = log_information;
  return disabled.load(std::memory_order_relaxed) <= 0 &&
         max_level[severity].load(std::memory_order_relaxed) >= level;
}

std::recursive_mutex& log_lock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

LogSettings& log_gate() { return store().gate; }
LogSettings& log_default() { return store().fallback; }

LogSettings& log_settings(const std::string& name) {
  if (name == "!") return log_gate();
  if (name == "*") return log_default();
  return entry_of(name).second;
}

void log_copy_default_to_all() {
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  SettingsStore& s = store();
  for (auto& entry : s.table) entry.second = s.fallback;
}

void log_limit_levels(int flags, int level) {
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  long long limit = static_cast<long long>(level) - 1;
  if (limit < INT_MIN) limit = INT_MIN;
  for (int severity = 0; severity < 3; ++severity) {
    if (!(flags & (1 << severity))) continue;
    for (LogSettings* s : {&log_gate(), &log_default()}) {
      if (s->max_level[severity].load() > limit) s->max_level[severity].store(static_cast<int>(limit));
    }
  }
}

// ------------------------------------------------------------ LogFileBuf

LogFileBuf::LogFileBuf() : debugger_present_(platform::debugger_present()) {}

LogFileBuf::~LogFileBuf() {
  sync();
  file_.close();
}

bool LogFileBuf::open(const char* name, int mode) {
  name_ = name ? name : "";
  mode_ = name_.empty() ? 0 : mode;
  return true;
}

void LogFileBuf::open_appending(bool empty) {
  if (name_.empty()) return;
  if (file_.is_open()) {
    // Already written to: reopened for appending at the next line.
    file_.close();
  } else if (empty && (mode_ & OpenMode::trunc)) {
    ++using_log_file;
    File emptied;
    emptied.open(name_.c_str(), OpenMode::out | OpenMode::trunc | OpenMode::binary);
    emptied.close();
    --using_log_file;
  }
  mode_ = (mode_ & ~OpenMode::trunc) | OpenMode::app;
}

void LogFileBuf::set_header(const char* channel_name, int severity, int level) {
  const char* new_name = channel_name ? channel_name : "";
  if (pptr() != pbase() && (channel_name_ != new_name || severity_ != severity)) write_out(traits_type::eof());
  channel_name_ = new_name;
  severity_ = severity;
  level_ = level;
  prefix_.clear();
  if (channel_name) {
    prefix_ = "[";
    prefix_ += channel_name;
    prefix_ += "] ";
  }
  if (severity == log_error)
    prefix_ += "error: ";
  else if (severity == log_warning)
    prefix_ += "warning: ";
  prefix_pending_ = true;
  line_continues_ = false;
}

LogFileBuf::int_type LogFileBuf::overflow(int_type c) {
  if (!(mode_ & OpenMode::out)) return traits_type::eof();
  if (buffer_.empty()) {
    buffer_.resize(static_cast<std::size_t>(AbstractFile::page_size()));
    setp(buffer_.data(), buffer_.data() + buffer_.size() - 2);
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  return write_out(c);
}

int LogFileBuf::sync() {
  return traits_type::eq_int_type(write_out(traits_type::eof()), traits_type::eof()) ? -1 : 0;
}

LogFileBuf::int_type LogFileBuf::write_out(int_type c) {
  const bool has_char = !traits_type::eq_int_type(c, traits_type::eof());
  if (has_char && pptr()) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);  // the put area keeps two characters in reserve for this
  }
  const char* first = pbase();
  const char* last = pptr();
  if (first == last) return has_char ? c : 0;

  if (!file_.is_open() && !name_.empty()) {
    ++using_log_file;
    bool opened = file_.open(name_.c_str(), mode_);
    --using_log_file;
    if (!opened) name_.clear();
  }

  const std::string indent(prefix_.size(), ' ');
  std::string text;
  text.reserve(static_cast<std::size_t>(last - first) + prefix_.size() + 16);
  if (prefix_pending_) {
    text += prefix_;
    prefix_pending_ = false;
  } else if (line_continues_) {
    text += indent;
    line_continues_ = false;
  }
  for (const char* p = first; p != last; ++p) {
    text += *p;
    if (*p == '\n' && p + 1 != last) text += indent;
  }
  if (last[-1] == '\n') line_continues_ = true;

  bool delivered = false;
  if (debugger_present_ && (severity_ == log_error || severity_ == log_warning)) {
    platform::debug_output(text.data(), text.size());
    delivered = true;
  }
  if (file_.is_open()) {
    int size = static_cast<int>(text.size());
    ++using_log_file;
    const int written = file_.write(text.data(), size);
    --using_log_file;
    if (written == size) {
      delivered = true;
    } else if (!write_failure_reported_) {
      // The text is lost (the disk is full, the file too large ...); the
      // failure is told once, on the debugger output, since the log file
      // itself cannot take it.
      write_failure_reported_ = true;
      std::ostringstream report;
      report << "[corva.io] error: '" << name_ << "' writing failed: " << file_.error_info() << '\n';
      const std::string line = report.str();
      platform::debug_output(line.data(), line.size());
    }
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size() - 2);
  if (!delivered) return traits_type::eof();
  return has_char ? c : 0;
}

// ------------------------------------------------------------ LogStream

LogStream::LogStream(LogFileBuf* buffer_, const char* file_name, int mode)
    : std::ostream(buffer_), buffer(buffer_) {
  buffer->open(file_name, mode | OpenMode::out);
}

LogStream::LogStream(LogFileBuf* buffer_) : std::ostream(buffer_), buffer(buffer_) {}

namespace {
// A line the file could not take (a full disk) leaves the stream bad; the
// next line tries the file again instead of being dropped for ever.
std::ostream& cleared(std::ostream& stream) {
  stream.clear();
  return stream;
}
}  // namespace

LogStream::Sentry::Sentry(LogStream& stream)
    : stream_(stream), lock_(stream.buffer->lock), guard_(cleared(stream)), good_(static_cast<bool>(guard_)) {}

LogStream::Sentry::~Sentry() = default;

// ------------------------------------------------------------ the global stream

LogStream& log_stream() {
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  static LogStream* stream = [] {
    auto* buffer = new LogFileBuf;
    auto* s = new LogStream(buffer, log_file_name().c_str(), OpenMode::out | OpenMode::trunc);
    // Kept to the end of the process; pending text is written out at exit.
    std::atexit([] { log_stream().flush(); });
    return s;
  }();
  return *stream;
}

LogStream* global_log_stream_supplier() { return &log_stream(); }

void open_log_appending() {
  LogStream& stream = log_stream();
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  stream.buffer->open_appending();
}

void continue_log_appending() {
  LogStream& stream = log_stream();
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  stream.buffer->open_appending(false);
}

namespace {
std::string& log_name_slot() {
  static std::string name = module_file_name(".log");
  return name;
}
}  // namespace

const std::string& log_file_name() {
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  return log_name_slot();
}

void set_log_folder(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> guard(log_lock());
  std::string name = module_file_name(".log");
  if (!folder.empty()) name = folder + (folder.back() == '/' ? "" : "/") + name;
  log_name_slot() = name;
}

// ------------------------------------------------------------ LogChannel

LogChannel::LogChannel(const char* name, int flags, int default_level)
    : LogChannel(static_cast<LogStream*>(nullptr), name, flags, default_level) {
  supplier_ = &global_log_stream_supplier;
}

LogChannel::LogChannel(LogStream* stream, const char* name, int flags, int default_level)
    : LogChannel(stream, flags, default_level) {
  auto& entry = entry_of(name ? name : "");
  name_ = entry.first.c_str();
  settings_ = &entry.second;
}

LogChannel::LogChannel(LogStream* stream, int flags, int default_level)
    : stream_(stream),
      supplier_(nullptr),
      name_(""),
      settings_(nullptr),
      severity_(log_severity_of(flags)),
      default_level_(default_level) {}

LogLine LogChannel::line() { return line_at(default_level_); }

LogLine LogChannel::line_at(int level) {
  ensure_log_configured();
  const LogSettings& own = settings_ ? *settings_ : log_default();
  if (!log_gate().passes(severity_, level) || !own.passes(severity_, level)) return LogLine();
  return begin(name_, level);
}

LogLine LogChannel::subline_default(const char* name) { return subline(name, default_level_); }

LogLine LogChannel::subline(const char* name, int level) {
  ensure_log_configured();
  const LogSettings* own = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(log_lock());
    SettingsStore& s = store();
    auto it = s.table.find(name ? name : "");
    own = it != s.table.end() ? &it->second : &s.fallback;
  }
  if (!log_gate().passes(severity_, level) || !own->passes(severity_, level)) return LogLine();
  return begin(name, level);
}

LogLine LogChannel::begin(const char* name, int level) {
  if (using_log_file > 0) return LogLine();
  LogStream* stream = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(log_lock());
    stream = stream_.load();
    if (!stream) {
      stream = supplier_ ? supplier_() : nullptr;
      if (!stream) return LogLine();
      stream_.store(stream);
    }
  }
  // The line's lock is taken outside the log lock, so that a thread in the
  // middle of a line never waits for the log lock held by a thread that
  // waits for the line.
  auto sentry = std::make_shared<LogStream::Sentry>(*stream);
  if (!sentry->good()) return LogLine();
  stream->buffer->set_header(name, severity_, level);
  return LogLine(stream, std::move(sentry));
}

const char* LogChannel::file_name() const {
  LogStream* stream = stream_.load();
  return stream ? stream->buffer->file_name().c_str() : nullptr;
}

LogChannel error_channel(LogChannel::Default{}, 1, 0);
LogChannel info_channel(LogChannel::Default{}, 4, 0);

LogLine log_text(LogChannel& channel, const char* text) {
  LogLine line = channel.line();
  if (text) line << text;
  return line;
}

LogLine log_text(LogChannel& channel, const std::string& text) { return log_text(channel, text.c_str()); }

LogLine log_text(LogChannel& channel, char c) {
  LogLine line = channel.line();
  line << c;
  return line;
}

// ------------------------------------------------------------ configuration

void ensure_log_configured() {
  // 0 not read, 1 being read, 2 read. The reading thread's own lines (the
  // file layer logs while the file opens) pass through while it is 1; other
  // threads wait for the end of the reading.
  static std::atomic<int> state{0};
  static std::recursive_mutex reading;
  if (state.load(std::memory_order_acquire) == 2) return;
  std::lock_guard<std::recursive_mutex> guard(reading);
  if (state.load() != 0) return;
  state.store(1);
  load_log_config();
  state.store(2, std::memory_order_release);
}

}  // namespace corva
