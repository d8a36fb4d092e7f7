#pragma once
// Replaces the program's operator new and delete with malloc and free so a
// damage test can watch the largest single allocation made while a reader
// runs: a count or length taken from damaged bytes must never turn into a
// huge allocation. Link AllocationWatch.cpp into the test program.

#include <atomic>
#include <cstddef>

namespace corva_test {

// While true, every allocation's size is compared with `largest_allocation`.
extern std::atomic<bool> allocation_tracking;
extern std::atomic<std::size_t> largest_allocation;

}  // namespace corva_test
