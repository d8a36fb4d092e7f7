#pragma once
// Counted pointers and boost::shared_ptr in object streams.
//
// A counted pointer is stored as the object's record (under the readable name
// of its dynamic class) followed by a raw record "long" of 4 bytes for its
// count block, written as 0. Pointers that shared one object and one block
// when written share them again when read. A shared pointer goes through the
// stream's BoostRegistry, which pairs it with a counted pointer.

#include <type_traits>

#include <boost/shared_ptr.hpp>

#include "corva/Factory.h"
#include "corva/RefPtr.h"
#include "corva/TypeName.h"
#include "corva/io/BoostRegistry.h"
#include "corva/io/Stream.h"

namespace corva {
namespace io {

// Fails the stream for a counted pointer record that does not hold together.
void reject_counted_pointer(IStream& stream, const char* why);

template <class T>
void write_ref(OStream& stream, const RefPtr<T>& pointer) {
  static_assert(std::is_base_of<Object, T>::value, "stored objects implement corva::io::Object");
  const T* object = pointer.get();
  const char* name = object ? dynamic_type_name(*object) : type_name<T>();
  stream.write_object(object, name, false);
  if (!object || !pointer.refs()) {
    stream.write_typed(nullptr, 4, "long", false);
    return;
  }
  int* strong = pointer.refs()->strong_address();
  const int count = *strong;
  *strong = 0;
  stream.write_typed(strong, 4, "long", false);
  *strong = count;
}

// Reads a counted pointer into `pointer`; false when the stream failed.
template <class T>
bool read_ref(IStream& stream, RefPtr<T>& pointer) {
  static_assert(std::is_base_of<Object, T>::value, "stored objects implement corva::io::Object");
  using Factory = RefsIoFactory<T>;
  pointer.reset();
  T* object = read_object_as<T>(stream);
  const bool fresh = stream.last_object_was_new();
  // A new object nobody took is destroyed when its pointer cannot be made.
  auto drop_fresh = [&] {
    if (fresh && object && !stream.counted_block(object)) stream.discard_new_object(object);
  };
  Factory factory(object);
  void* block = nullptr;
  try {
    block = stream.read_raw(&factory);
  } catch (...) {
    drop_fresh();
    throw;
  }
  PtrRefs* refs = block ? PtrRefs::from_strong(static_cast<int*>(block)) : nullptr;
  // A block no pointer has taken yet counts nothing (the stream's own weak
  // reference is taken below).
  const bool fresh_block = refs && refs->weak == 0;
  if (!object) {
    if (!refs) return stream.good();
    if (fresh_block) {
      stream.forget_raw(block);
      refs->destroy();
    }
    reject_counted_pointer(stream, "count block without an object");
    return false;
  }
  const char* why = nullptr;
  if (!refs)
    why = "object without a count block";
  else if (fresh_block && stream.counted_block(object))
    why = "second count block for one object";
  else if (!fresh_block && (static_cast<typename Factory::Refs*>(refs)->object != object || refs->strong <= 0))
    why = "count block of another object";
  if (why) {
    if (fresh_block) {
      stream.forget_raw(block);
      refs->destroy();
    }
    drop_fresh();
    if (stream.good()) reject_counted_pointer(stream, why);
    return false;
  }
  pointer.set(object, refs);
  if (fresh_block) stream.note_counted(object, refs);
  return true;
}

template <class T>
void write_shared(OStream& stream, const boost::shared_ptr<T>& pointer) {
  stream::BoostRegistry& registry = stream.boost_registry();
  RefPtr<T> refs = stream::find_refs(registry, pointer.get());
  if (!refs && pointer) {
    refs = RefPtr<T>(pointer.get());
    registry.add(pointer, refs);
  }
  write_ref(stream, refs);
}

template <class T>
bool read_shared(IStream& stream, boost::shared_ptr<T>& pointer) {
  RefPtr<T> refs;
  const bool ok = read_ref(stream, refs);
  pointer.reset();
  if (!refs) return ok;
  stream::BoostRegistry& registry = stream.boost_registry();
  boost::shared_ptr<T> shared = stream::find_shared(registry, refs.get());
  if (!shared) {
    shared.reset(refs.get());
    registry.add(shared, refs);
  }
  pointer = shared;
  return ok;
}

template <class T>
OStream& operator<<(OStream& stream, const RefPtr<T>& pointer) {
  write_ref(stream, pointer);
  return stream;
}

template <class T>
IStream& operator>>(IStream& stream, RefPtr<T>& pointer) {
  read_ref(stream, pointer);
  return stream;
}

template <class T>
OStream& operator<<(OStream& stream, const boost::shared_ptr<T>& pointer) {
  write_shared(stream, pointer);
  return stream;
}

template <class T>
IStream& operator>>(IStream& stream, boost::shared_ptr<T>& pointer) {
  read_shared(stream, pointer);
  return stream;
}

}  // namespace io
}  // namespace corva
