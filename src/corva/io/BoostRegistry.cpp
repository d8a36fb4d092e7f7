/*
 * Drops an entry's holds when add() refills it or the registry ends.
 */
#include "corva/io/BoostRegistry.h"

namespace corva {
namespace io {
namespace stream {

void BoostRegistry::Entry::release() {
  shared.reset();
  if (refs && --refs->weak <= 0) refs->destroy();
  // Cleared so that a second release() cannot lower weak again.
  refs = nullptr;
  object = nullptr;
}

BoostRegistry::~BoostRegistry() {
  for (auto& entry : entries_) entry.second.release();
}

}  // namespace stream
}  // namespace io
}  // namespace corva
