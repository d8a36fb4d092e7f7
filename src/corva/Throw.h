#pragma once
// The throw-site protocol: report the exception with its location, break into
// the debugger when the report asks for it, then throw a copy.

#include <string>
#include <type_traits>

#include "corva/Exception.h"

// A SourceLocation of the current file and line with the given function name.
#define CORVA_LOCATION(function) (::corva::SourceLocation{__FILE__, __LINE__, function})

namespace corva {

// Executes a breakpoint when a debugger is attached.
void debug_break();

template <class E>
[[noreturn]] void raise(const SourceLocation& location, const E& e) {
  bool stop;
  if constexpr (std::is_base_of<std::exception, E>::value)
    stop = on_exception_thrown(location, e);
  else
    stop = on_unknown_exception(location);
  if (stop) debug_break();
  throw e;
}

[[noreturn]] void throw_runtime_error(const SourceLocation& location, const std::string& message);
[[noreturn]] void throw_domain_error(const SourceLocation& location, const std::string& message);
[[noreturn]] void throw_logic_error(const SourceLocation& location, const std::string& message);

// Throws a corva::Exception carrying the message (after the report).
[[noreturn]] void throw_exception(const char* message);
[[noreturn]] void throw_exception(const std::string& message);

}  // namespace corva
