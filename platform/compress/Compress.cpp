/*
 * Wraps LZ4 block compression with size checks and counts the calls, failed ones included. The
 * compressed block does not store the original size, so the caller must keep it for Decompress.
 */
#include "platform/compress/Compress.h"

#include <lz4.h>

#include <atomic>
#include <climits>

namespace platform {
namespace compress {
namespace {
std::atomic<uint64_t> compressCalls{0};
std::atomic<uint64_t> decompressCalls{0};
}  // namespace

size_t Compress(const void* source, void* destination, size_t size) {
  ++compressCalls;
  if (size > size_t(LZ4_MAX_INPUT_SIZE)) return 0;
  // LZ4's worst case is size + size/255 + 16, so 400 spare bytes always suffice up to about 98000
  // bytes; larger incompressible data can give 0.
  const size_t room = size + kOverhead;
  const int capacity = room > size_t(INT_MAX) ? INT_MAX : int(room);
  const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                           int(size), capacity);
  return written > 0 ? size_t(written) : 0;
}

bool Decompress(const void* source, size_t size, void* destination, size_t expected) {
  ++decompressCalls;
  if (size > size_t(INT_MAX) || expected > size_t(INT_MAX)) return false;
  const int got = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination), int(size),
                                      int(expected));
  // A valid block that yields fewer bytes than expected also fails.
  return got >= 0 && size_t(got) == expected;
}

uint64_t CompressCount() { return compressCalls.load(); }
uint64_t DecompressCount() { return decompressCalls.load(); }

}  // namespace compress
}  // namespace platform
