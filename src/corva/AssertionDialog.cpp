#include "corva/AssertionDialog.h"

#include <atomic>

namespace corva {
namespace {
std::atomic<AssertionHook> hook{nullptr};
}

int show_assertion_message(const SourceLocation& location, const char* message) {
  if (AssertionHook h = hook.load()) return h(location, message);
  return 1;
}

void set_assertion_hook(AssertionHook h) { hook.store(h); }

}  // namespace corva
