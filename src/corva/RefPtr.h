#pragma once
// The library's counted pointer. A RefPtr holds an object and a count block;
// every copy counts one strong and one weak reference in the block. The last
// strong reference disposes of the object, the last weak one deletes the block.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace corva {

struct PtrRefsData {
  int strong = 0;
  int weak = 0;
};

// A count block. Object streams store and identify it by the address of its
// strong count, so the counts live in a standard-layout base.
class PtrRefs : public PtrRefsData {
 public:
  virtual void dispose() = 0;  // deletes the counted object
  virtual void destroy() = 0;  // deletes this block
  virtual ~PtrRefs() = default;

  // The block whose strong count lies at `strong`.
  static PtrRefs* from_strong(int* strong) {
    return static_cast<PtrRefs*>(reinterpret_cast<PtrRefsData*>(strong));
  }
  int* strong_address() { return &static_cast<PtrRefsData*>(this)->strong; }
};

template <class T>
struct CheckedDeleter {
  void operator()(T* object) const {
    static_assert(sizeof(T) > 0, "deleting an incomplete type");
    delete object;
  }
};

template <class P, class D>
class PtrRefsImpl;

template <class T, class D>
class PtrRefsImpl<T*, D> : public PtrRefs {
 public:
  explicit PtrRefsImpl(T* p, int count = 0) : object(p) {
    strong = count;
    weak = count;
  }
  void dispose() override {
    D()(object);
    object = nullptr;
  }
  void destroy() override { delete this; }

  T* object;
};

template <class T>
class RefPtr {
 public:
  using element_type = T;
  using Refs = PtrRefsImpl<T*, CheckedDeleter<T>>;

  RefPtr() = default;
  explicit RefPtr(T* p) { set(p, nullptr); }
  RefPtr(T* p, PtrRefs* refs) { set(p, refs); }
  RefPtr(const RefPtr& other) : object_(other.object_), refs_(other.refs_) { add_ref(); }
  RefPtr(RefPtr&& other) noexcept : object_(other.object_), refs_(other.refs_) {
    other.object_ = nullptr;
    other.refs_ = nullptr;
  }
  ~RefPtr() { reset(); }

  RefPtr& operator=(const RefPtr& other) {
    if (this != &other) {
      RefPtr copy(other);
      swap(copy);
    }
    return *this;
  }
  RefPtr& operator=(RefPtr&& other) noexcept {
    if (this != &other) {
      reset();
      swap(other);
    }
    return *this;
  }

  // Drops this reference: the strong count first (disposing of the object at
  // 0 or below), then the weak count (deleting the block at 0 or below).
  void reset() {
    PtrRefs* refs = refs_;
    object_ = nullptr;
    refs_ = nullptr;
    if (!refs) return;
    if (--refs->strong <= 0) refs->dispose();
    if (--refs->weak <= 0) refs->destroy();
  }

  // Takes `p` with the block `refs`, counting one more reference in it; with
  // no block, a new block counts this one reference.
  void set(T* p, PtrRefs* refs) {
    reset();
    if (!p) return;
    if (refs) {
      object_ = p;
      refs_ = refs;
      add_ref();
    } else {
      refs_ = new Refs(p, 1);
      object_ = p;
    }
  }

  void swap(RefPtr& other) noexcept {
    std::swap(object_, other.object_);
    std::swap(refs_, other.refs_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  PtrRefs* refs() const { return refs_; }
  int use_count() const { return refs_ ? refs_->strong : 0; }

 private:
  void add_ref() {
    if (refs_) {
      ++refs_->strong;
      ++refs_->weak;
    }
  }

  T* object_ = nullptr;
  PtrRefs* refs_ = nullptr;
};

template <class T, class U>
bool operator==(const RefPtr<T>& a, const RefPtr<U>& b) {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const RefPtr<T>& a, const RefPtr<U>& b) {
  return a.get() != b.get();
}
template <class T, class U>
bool operator<(const RefPtr<T>& a, const RefPtr<U>& b) {
  return a.get() < b.get();
}

}  // namespace corva
