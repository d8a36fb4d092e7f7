/*
 * Holds the process-wide host in an atomic pointer, null until set.
 */
#include "framework/graphics/AppHost.h"

#include <atomic>

namespace Pax {
namespace {
std::atomic<AppHost*> host{nullptr};
}
AppHost* GetAppHost() { return host.load(); }
void SetAppHost(AppHost* h) { host.store(h); }
}  // namespace Pax
