/*
 * Each replaced operator new goes through one of two helpers, which add to the shared counter
 * before asking for memory. Each operator delete ends in std::free, which accepts blocks from both
 * malloc and posix_memalign, so the size and alignment arguments go unused.
 */
#include "tests/support/AllocationWatch.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace corva_test {
// Constant-initialised, so allocations made by other files' static constructors already find valid
// values.
std::atomic<bool> allocation_tracking{false};
std::atomic<std::size_t> largest_allocation{0};
std::atomic<std::uint64_t> allocation_count{0};
}  // namespace corva_test

namespace {
void* allocate(std::size_t n) {
  corva_test::allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (corva_test::allocation_tracking.load(std::memory_order_relaxed)) {
    std::size_t seen = corva_test::largest_allocation.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`: with n 500 and seen 100, if another thread stores 800
    // first, the loop ends and 800 stays.
    while (n > seen && !corva_test::largest_allocation.compare_exchange_weak(seen, n)) {
    }
  }
  // malloc(0) may return null, which the callers would take for failure.
  return std::malloc(n ? n : 1);
}
void* allocate_aligned(std::size_t n, std::align_val_t align) {
  corva_test::allocation_count.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  // posix_memalign rejects alignments below a pointer's size, so 4 becomes 8 on a 64-bit system.
  const std::size_t a = std::max(sizeof(void*), static_cast<std::size_t>(align));
  if (posix_memalign(&p, a, n ? n : 1) != 0) throw std::bad_alloc();
  return p;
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
// The nothrow forms hand the null of a failed malloc to the caller.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(std::size_t n, std::align_val_t align) { return allocate_aligned(n, align); }
void* operator new[](std::size_t n, std::align_val_t align) { return allocate_aligned(n, align); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
