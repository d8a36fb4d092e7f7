#pragma once
// Replaces the program's operator new and delete with malloc and free, to
// watch what a program allocates: a damage test looks at the largest single
// allocation made while a reader runs (a count or length taken from damaged
// bytes must never turn into a huge allocation), a benchmark counts the
// allocations of the work it measures. Link AllocationWatch.cpp into the
// program.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace corva_test {

// While true, every allocation's size is compared with `largest_allocation`.
extern std::atomic<bool> allocation_tracking;
extern std::atomic<std::size_t> largest_allocation;
// Every operator new of the program, counted always.
extern std::atomic<std::uint64_t> allocation_count;

}  // namespace corva_test
