#pragma once
// The library's exception, chained error descriptions and the located report
// that every throw site of the library makes before it throws.

#include <atomic>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

#include "corva/TypeName.h"

namespace corva {

// Where a throw happens: the source file as the build spells it, the line,
// and the qualified function name as written at the site. Any may be empty.
struct SourceLocation {
  const char* file;
  int line;
  const char* function;
};

// A description of a failure: a context text and an inner description, both
// borrowed (not owned). Descriptions are built on the stack at the failure
// site and formatted at once into an exception's message.
class ErrorInfo {
 public:
  ErrorInfo() = default;
  explicit ErrorInfo(const char* context_text, const ErrorInfo* inner_info = nullptr)
      : context(context_text), inner(inner_info) {}
  virtual ~ErrorInfo() = default;

  // Writes the description into out (at most size characters including the
  // terminator) and returns the number of characters written.
  virtual int format(char* out, int size) const;

  const char* context = nullptr;
  const ErrorInfo* inner = nullptr;

 protected:
  // The inner description and then the context in brackets, into out.
  int format_tail(char* out, int size) const;
};

// A description with its own text, followed by the inner description and the
// context.
class TextualErrorInfo : public ErrorInfo {
 public:
  TextualErrorInfo() = default;
  explicit TextualErrorInfo(const char* text_, const char* context_text = nullptr,
                            const ErrorInfo* inner_info = nullptr)
      : ErrorInfo(context_text, inner_info), text(text_) {}

  int format(char* out, int size) const override;

  const char* text = nullptr;
};

// A description of a system error code (an errno value). The code 0 stands
// for the calling thread's last error at the moment it is set.
class SystemErrorInfo : public ErrorInfo {
 public:
  explicit SystemErrorInfo(uint32_t code_ = 0);

  void set_code(uint32_t code_);
  int format(char* out, int size) const override;

  uint32_t code = 0;
};

// Formats the description into a buffer of 4096 characters and writes it.
std::ostream& operator<<(std::ostream& out, const ErrorInfo& info);

// The library's exception: a standard exception whose text lives in a fixed
// buffer, so that building, copying and throwing it never allocates.
class Exception : public std::exception {
 public:
  static constexpr int message_size = 2048;

  Exception() noexcept;
  explicit Exception(const char* text) noexcept;
  explicit Exception(const std::string& text) noexcept;
  explicit Exception(const ErrorInfo& info) noexcept;
  Exception(const Exception& other) noexcept;
  Exception& operator=(const Exception& other) noexcept;
  ~Exception() override;

  // The message; an empty one is first filled by default_message.
  const char* what() const noexcept override;

 protected:
  // Writes the text used when no message was given: the readable name of the
  // dynamic type. Derived classes compose their own texts here.
  virtual void default_message(char* buffer) const;

  // Copies text into the message, cut to 2047 characters.
  void set_message(const char* text) noexcept;

  mutable char message[message_size];
};

// Process-wide switch: while false (the default) no dialog is shown by the
// located report.
extern std::atomic<bool> assertion_dialog_enabled;

// The located report: writes the exception's type name, the location and the
// message to the error channel "exception"; true asks the throw site to break
// into the debugger.
bool on_exception_thrown(const SourceLocation& location, const std::exception& e);
// The same for a thrown value that is not a standard exception.
bool on_unknown_exception(const SourceLocation& location);
// Maps an assertion-dialog answer: 0 debug (true), 1 continue (false), any
// other value aborts the program.
bool should_break(int answer);

// The location text: file "(" line ") : " and function " : ", each part only
// when given.
std::string location_text(const SourceLocation& location);

}  // namespace corva

CORVA_TYPE_NAME(corva::Exception, "class corva::Exception");
