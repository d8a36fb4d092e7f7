/*
 * Builds the exception for each throw function and hands it to raise, which reports it, breaks if
 * asked and throws, so none of them returns.
 */
#include "corva/Throw.h"

#include <stdexcept>

#include "platform/Debugger.h"

namespace corva {

void debug_break() { platform::debug_break(); }

void throw_runtime_error(const SourceLocation& location, const std::string& message) {
  raise(location, std::runtime_error(message));
}

void throw_domain_error(const SourceLocation& location, const std::string& message) {
  raise(location, std::domain_error(message));
}

void throw_logic_error(const SourceLocation& location, const std::string& message) {
  raise(location, std::logic_error(message));
}

void throw_exception(const char* message) {
  // The reported place is this one, not the caller's; the functions that take a location report
  // the caller's own.
  raise(CORVA_LOCATION("corva::throw_exception"), Exception(message));
}

void throw_exception(const std::string& message) { throw_exception(message.c_str()); }

}  // namespace corva

// Registered during static initialisation, so later look-ups by run-time type find these texts
// without demangling.
CORVA_TYPE_NAME(std::runtime_error, "class std::runtime_error");
CORVA_TYPE_NAME(std::domain_error, "class std::domain_error");
CORVA_TYPE_NAME(std::logic_error, "class std::logic_error");
