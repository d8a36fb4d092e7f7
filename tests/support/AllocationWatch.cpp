#include "tests/support/AllocationWatch.h"

#include <cstdlib>
#include <new>

namespace corva_test {
std::atomic<bool> allocation_tracking{false};
std::atomic<std::size_t> largest_allocation{0};
}  // namespace corva_test

namespace {
void* allocate(std::size_t n) {
  if (corva_test::allocation_tracking.load(std::memory_order_relaxed)) {
    std::size_t seen = corva_test::largest_allocation.load(std::memory_order_relaxed);
    while (n > seen && !corva_test::largest_allocation.compare_exchange_weak(seen, n)) {
    }
  }
  return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
