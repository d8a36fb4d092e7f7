/*
 * Builds error texts in fixed-size buffers and reports exceptions as they are thrown. An ErrorInfo
 * writes its own text first and then lets format_tail append the inner error and the context;
 * Exception keeps the result in its message array. The two on_ functions show the dialog if it is
 * enabled, write to the exception channel and turn the dialog's answer into a break decision
 * through should_break.
 */
#include "corva/Exception.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "corva/AssertionDialog.h"
#include "corva/Log.h"
#include "platform/Files.h"

namespace corva {
namespace {

// Copies at most size - 1 characters of text into out and terminates it;
// returns the count copied.
int copy_cut(char* out, int size, const char* text, std::size_t length) {
  if (size <= 0) return 0;
  std::size_t room = static_cast<std::size_t>(size - 1);
  std::size_t n = length < room ? length : room;
  // Skipping the copy for a zero length also keeps a null text away from memcpy.
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
  return static_cast<int>(n);
}

LogChannel& exception_channel() {
  // Built on first use, so reporting does not depend on the order of static initialisation.
  static LogChannel channel("exception", 1, 0);
  return channel;
}

}  // namespace

std::atomic<bool> assertion_dialog_enabled{false};

// ---------------------------------------------------------------- ErrorInfo

int ErrorInfo::format(char* out, int size) const {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  // The base class has no text of its own, so its output is the tail alone.
  return format_tail(out, size);
}

int ErrorInfo::format_tail(char* out, int size) const {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  int n = inner ? inner->format(out, size) : 0;
  if (n < 0) n = 0;
  // An overriding format may return any count; the clamps keep out + n inside the buffer with room
  // for the terminator.
  if (n > size - 1) n = size - 1;
  int appended = 0;
  if (context && *context) {
    int room = size - n;
    int wanted = std::snprintf(out + n, static_cast<std::size_t>(room), " ('%s')", context);
    // snprintf returns the length it wanted, not what it wrote: the context abc needs 8
    // characters, so a room of 8 receives 7 and the terminator.
    if (wanted > 0) appended = wanted < room ? wanted : room - 1;
  }
  return n + appended;
}

int TextualErrorInfo::format(char* out, int size) const {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  int n = text ? copy_cut(out, size, text, std::strlen(text)) : 0;
  // copy_cut returns at most size - 1, so the tail has at least one byte left. The text "open
  // failed" with the context a.txt gives "open failed ('a.txt')".
  return n + format_tail(out + n, size - n);
}

SystemErrorInfo::SystemErrorInfo(uint32_t code_) { set_code(code_); }

void SystemErrorInfo::set_code(uint32_t code_) {
  // Zero selects the platform's last error, so it cannot be stored as a code of its own.
  code = code_ ? code_ : static_cast<uint32_t>(platform::last_error());
}

int SystemErrorInfo::format(char* out, int size) const {
  if (!out || size <= 0) return 0;
  // Line breaks at the end are removed below so that the tail continues on the same line.
  std::string text = platform::error_text(static_cast<int>(code));
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  int n = copy_cut(out, size, text.data(), text.size());
  return n + format_tail(out + n, size - n);
}

std::ostream& operator<<(std::ostream& out, const ErrorInfo& info) {
  char buffer[4096];
  info.format(buffer, sizeof buffer);
  return out << buffer;
}

// ---------------------------------------------------------------- Exception

Exception::Exception() noexcept { message[0] = 0; }

Exception::Exception(const char* text) noexcept { set_message(text); }

Exception::Exception(const std::string& text) noexcept { set_message(text.c_str()); }

Exception::Exception(const ErrorInfo& info) noexcept {
  message[0] = 0;
  info.format(message, message_size);
}

Exception::Exception(const Exception& other) noexcept : std::exception(other) {
  // An empty message stays empty in the copy, which makes its own default text when what() is
  // called.
  std::memcpy(message, other.message, sizeof message);
}

Exception& Exception::operator=(const Exception& other) noexcept {
  if (this != &other) std::memcpy(message, other.message, sizeof message);
  return *this;
}

Exception::~Exception() = default;

void Exception::set_message(const char* text) noexcept {
  message[0] = 0;
  if (text) copy_cut(message, message_size, text, std::strlen(text));
}

const char* Exception::what() const noexcept {
  // The default is made this late because typeid within the base constructor would still name
  // Exception and not the derived class.
  if (!message[0]) default_message(message);
  return message;
}

void Exception::default_message(char* buffer) const {
  const char* name = readable_type_name(typeid(*this));
  copy_cut(buffer, message_size, name, std::strlen(name));
}

// ---------------------------------------------------------------- the report

std::string location_text(const SourceLocation& location) {
  std::string text;
  if (location.file && *location.file) {
    text += location.file;
    text += '(';
    text += std::to_string(location.line);
    text += ") : ";
  }
  if (location.function && *location.function) {
    text += location.function;
    text += " : ";
  }
  return text;
}

bool should_break(int answer) {
  if (answer == 0) return true;
  if (answer == 1) return false;
  // Any answer other than 0 or 1 ends the process; abort takes over if a SIGABRT handler returns.
  std::raise(SIGABRT);
  std::abort();
}

bool on_exception_thrown(const SourceLocation& location, const std::exception& e) {
  // Without the dialog the answer stays 1, so the exception is logged and no break is requested.
  int answer = 1;
  if (assertion_dialog_enabled.load()) answer = show_assertion_message(location, e.what());
  exception_channel().line() << readable_type_name(typeid(e)) << '\n'
                             << "    " << location_text(location) << '\n'
                             << "    " << e.what() << std::endl;
  // Evaluated after the log line is flushed, because this call may not return.
  return should_break(answer);
}

bool on_unknown_exception(const SourceLocation& location) {
  int answer = 1;
  // There is no exception object to ask, so a fixed text replaces the type name and the message.
  if (assertion_dialog_enabled.load()) answer = show_assertion_message(location, "Unknown Exception");
  exception_channel().line() << "Unknown Exception: " << "    " << location_text(location) << "..."
                             << std::endl;
  return should_break(answer);
}

}  // namespace corva
