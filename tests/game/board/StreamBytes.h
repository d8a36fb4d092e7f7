#pragma once
// Byte-exact checks of blocks written through object streams held in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>

#include "corva/io/Stream.h"

namespace corva {
namespace lumbrel {

// Little-endian 32-bit values and raw text, appended in order.
struct Bytes {
  std::string data;
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    data += s;
    return *this;
  }
  Bytes& i32s(std::initializer_list<int32_t> values) {
    for (int32_t v : values) i32(v);
    return *this;
  }
};

template <class Writer>
std::string written(Writer write) {
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  io::OStream stream(&buffer);
  write(stream);
  EXPECT_TRUE(stream.good());
  return buffer.str();
}

// Reads from the bytes; returns the stream state after the read.
template <class Reader>
int read_back(const std::string& bytes, Reader read, int mask = 0) {
  std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
  io::IStream stream(&buffer);
  stream.exceptions(mask);
  read(stream);
  return stream.rdstate();
}

}  // namespace lumbrel
}  // namespace corva
