/*
 * Keeps a process-wide stack of allocators, linked through next, and sends the static allocate and
 * deallocate calls to the one on top. The bottom one is created on first use.
 */
#include "corva/Allocator.h"

#include <new>

#include "corva/Throw.h"

namespace corva {
namespace {
Allocator* top = nullptr;
}  // namespace

Allocator& default_allocator() {
  static Allocator* instance = new Allocator(Allocator::Bottom{});
  return *instance;
}

Allocator* Allocator::current() {
  default_allocator();
  return top;
}

void* Allocator::allocate(std::size_t bytes) {
  void* block = current()->malloc(bytes);
  if (!block)
    raise(SourceLocation{"src/corva/Allocator.cpp", 25, "corva::Allocator::allocate"},
          Exception("Allocator: Memory allocation failed."));
  return block;
}

void Allocator::deallocate(void* block) { current()->free(block); }

// Must not call current(), which would re-enter the static initialisation in default_allocator
// that is still running.
Allocator::Allocator(Bottom) : next(nullptr) { top = this; }

Allocator::Allocator() : next(current()) { top = this; }

Allocator::~Allocator() {
  if (next) top = next;
}

void* Allocator::malloc(std::size_t bytes) { return ::operator new(bytes); }

void Allocator::free(void* block) { ::operator delete(block); }

}  // namespace corva
