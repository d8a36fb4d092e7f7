#pragma once
// Pairs, per stream, the counted pointer and the boost::shared_ptr of each
// object stored through both, so that the object is written and read once.

#include <map>

#include <boost/shared_ptr.hpp>

#include "corva/RefPtr.h"

namespace corva {
namespace io {
namespace stream {

class BoostRegistry {
 public:
  BoostRegistry() = default;
  BoostRegistry(const BoostRegistry&) = delete;
  BoostRegistry& operator=(const BoostRegistry&) = delete;

  // Releases every shared pointer, and only the weak count of each counted
  // pointer: its strong reference is never given back, so counted pointers
  // never dispose of an object that a shared pointer owns.
  virtual ~BoostRegistry();

  template <class T>
  RefPtr<T> find_refs(const T* raw) const {
    auto found = entries_.find(raw);
    if (found == entries_.end() || !found->second.refs) return RefPtr<T>();
    return RefPtr<T>(static_cast<T*>(found->second.object), found->second.refs);
  }

  template <class T>
  boost::shared_ptr<T> find_shared(const T* raw) const {
    auto found = entries_.find(raw);
    if (found == entries_.end()) return boost::shared_ptr<T>();
    return boost::static_pointer_cast<T>(found->second.shared);
  }

  template <class T>
  void add(const boost::shared_ptr<T>& shared, const RefPtr<T>& refs) {
    const void* raw = shared.get();
    if (!raw) return;
    Entry& entry = entries_[raw];
    entry.release();
    entry.shared = shared;
    entry.object = refs.get();
    entry.refs = refs.refs();
    if (entry.refs) {
      ++entry.refs->strong;
      ++entry.refs->weak;
    }
  }

 private:
  struct Entry {
    boost::shared_ptr<void> shared;
    void* object = nullptr;
    PtrRefs* refs = nullptr;
    void release();
  };
  std::map<const void*, Entry> entries_;
};

template <class T>
RefPtr<T> find_refs(const BoostRegistry& registry, const T* raw) {
  return registry.find_refs(raw);
}

template <class T>
boost::shared_ptr<T> find_shared(const BoostRegistry& registry, const T* raw) {
  return registry.find_shared(raw);
}

}  // namespace stream
}  // namespace io
}  // namespace corva
