#pragma once
// A replaceable source of raw memory blocks. Allocators form a process-wide
// stack: constructing one makes it current, destroying it restores the one
// before. The bottom is a default allocator over the general heap.

#include <cstddef>

namespace corva {

class Allocator {
 public:
  Allocator();
  virtual ~Allocator();
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  // A block of bytes, null on failure.
  virtual void* malloc(std::size_t bytes);
  virtual void free(void* block);

  // Through the current allocator; a failure is reported and thrown as
  // corva::Exception "Allocator: Memory allocation failed.".
  static void* allocate(std::size_t bytes);
  static void deallocate(void* block);
  static Allocator* current();

  Allocator* next;

 private:
  struct Bottom {};
  explicit Allocator(Bottom);
  friend Allocator& default_allocator();
};

}  // namespace corva
