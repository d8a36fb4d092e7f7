#pragma once
// The compression kit used to purge and restore image bits, over liblz4.

#include <cstddef>
#include <cstdint>

namespace platform {
namespace compress {

// Room the compressor may need beyond the source size.
constexpr size_t kOverhead = 400;

// Compresses size bytes into destination, which holds at least size + kOverhead
// bytes. Returns the compressed size, or 0 when the data cannot be compressed
// into that room.
size_t Compress(const void* source, void* destination, size_t size);

// Restores exactly expected bytes from size compressed bytes. False when the
// data is damaged or does not give exactly that many bytes.
bool Decompress(const void* source, size_t size, void* destination, size_t expected);

// Call counters, for tests.
uint64_t CompressCount();
uint64_t DecompressCount();

}  // namespace compress
}  // namespace platform
