/*
 * Passes look-ups to one process-wide recorder, one at a time under a mutex. Each thread keeps a
 * depth count per kind; QuietLookups raises counts for its lifetime, and record_lookup drops a
 * look-up whose count is above zero.
 */
#include "corva/Lookups.h"

#include <atomic>
#include <mutex>

namespace corva {

namespace {

std::atomic<LookupRecorder*> installed{nullptr};

std::mutex& recorder_lock() {
  static std::mutex lock;
  return lock;
}

// Per kind, how many quiet scopes of this thread silence it.
thread_local int quiet_depth[9] = {};

unsigned bit(LookupKind kind) { return 1u << static_cast<unsigned>(kind); }

}  // namespace

const char* lookup_kind_name(LookupKind kind) {
  switch (kind) {
    case LookupKind::skin_value: return "skin_value";
    case LookupKind::property: return "property";
    case LookupKind::text: return "text";
    case LookupKind::image: return "image";
    case LookupKind::font: return "font";
    case LookupKind::animation: return "animation";
    case LookupKind::particle: return "particle";
    case LookupKind::sound: return "sound";
    case LookupKind::data_file: return "data_file";
  }
  return "unknown";
}

void set_lookup_recorder(LookupRecorder* recorder) {
  // Waits for a running on_lookup, so the old recorder is no longer in use once this returns.
  std::lock_guard<std::mutex> hold(recorder_lock());
  installed.store(recorder);
}

bool lookups_recorded() { return installed.load() != nullptr; }

void record_lookup(LookupKind kind, const std::string& key, bool found) {
  if (!installed.load(std::memory_order_relaxed) || quiet_depth[static_cast<unsigned>(kind)] > 0) return;
  std::lock_guard<std::mutex> hold(recorder_lock());
  // Read again under the lock, since the recorder may have been removed after the first check.
  // on_lookup must not call set_lookup_recorder, which takes the same lock.
  if (LookupRecorder* recorder = installed.load()) recorder->on_lookup(kind, key, found);
}

QuietLookups::QuietLookups() : mask_(~0u) {
  for (int& depth : quiet_depth) ++depth;
}

QuietLookups::QuietLookups(LookupKind only) : mask_(bit(only)) { ++quiet_depth[static_cast<unsigned>(only)]; }

QuietLookups::~QuietLookups() {
  for (unsigned kind = 0; kind < 9; ++kind)
    if (mask_ & (1u << kind)) --quiet_depth[kind];
}

}  // namespace corva
