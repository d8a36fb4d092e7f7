#pragma once
// Record helpers shared by the readers of the animation library.

#include <cstdint>
#include <vector>

#include "corva/Log.h"
#include "corva/io/Stream.h"

namespace corva {
namespace fw {
namespace a3d {

// Reads a container count and checks that the bytes left can hold `count`
// items of at least `item_bytes` each, before anything is allocated. A count
// refused fails the stream. False when nothing may be read.
bool read_item_count(io::IStream& stream, std::uint32_t& count, std::uint32_t item_bytes);

// Reads a counted vector: clears it, reads the count, then items while the
// stream stays good.
template <class T, class ReadItem>
bool read_vector(io::IStream& stream, std::vector<T>& items, std::uint32_t item_bytes, ReadItem read_item) {
  items.clear();
  std::uint32_t count = 0;
  if (!read_item_count(stream, count, item_bytes)) return false;
  for (std::uint32_t i = 0; i < count && stream.good(); ++i) {
    T item{};
    read_item(stream, item);
    if (!stream.good()) break;
    items.push_back(item);
  }
  return stream.good();
}

// A line on the sub-channel "animationA3d" of the library's log.
LogLine a3d_log();

}  // namespace a3d
}  // namespace fw
}  // namespace corva
