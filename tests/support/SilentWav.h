// A silent 16-bit mono WAVE file at 22,050 Hz of the given number of frames,
// for tests that need a sound file on disk.
#pragma once

#include <cstdint>
#include <string>

namespace corva_test {

inline std::string silent_wav(std::uint32_t frames) {
  std::string s;
  auto put16 = [&s](std::uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); };
  auto put32 = [&s](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
  };
  const std::uint32_t data = frames * 2;
  s += "RIFF";
  put32(36 + data);
  s += "WAVEfmt ";
  put32(16);
  put16(1), put16(1), put32(22050), put32(44100), put16(2), put16(16);
  s += "data";
  put32(data);
  s += std::string(data, '\0');
  return s;
}

}  // namespace corva_test
