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

thread_local int quiet_depth = 0;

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
  std::lock_guard<std::mutex> hold(recorder_lock());
  installed.store(recorder);
}

bool lookups_recorded() { return installed.load() != nullptr; }

void record_lookup(LookupKind kind, const std::string& key, bool found) {
  if (!installed.load(std::memory_order_relaxed) || quiet_depth > 0) return;
  std::lock_guard<std::mutex> hold(recorder_lock());
  if (LookupRecorder* recorder = installed.load()) recorder->on_lookup(kind, key, found);
}

QuietLookups::QuietLookups() { ++quiet_depth; }
QuietLookups::~QuietLookups() { --quiet_depth; }

}  // namespace corva
