/*
 * Turns a set of named fields into a particle record, either as raw bytes or as parsed info.
 * info() runs the output of bytes() through the real parser, so tests that use it exercise parsing
 * too. put_f32 instead patches a finished record in place, which lets a test plant a value such as
 * NaN at a chosen offset.
 */
#pragma once
// ".psi" records written byte by byte for the particle tests: 128 bytes,
// little-endian, speeds and accelerations in pixels per second.

#include <cstdint>
#include <cstring>
#include <string>

#include "corva/fw/gui/ParticleSystemInfo.h"

namespace particle_test {

struct Record {
  int32_t emission = 0;
  // The default lifetime of -1 gives an endless system.
  float lifetime = -1, life_min = 1, life_max = 1, direction = 0, spread = 0;
  uint8_t relative = 0;
  float speed_min = 0, speed_max = 0, gravity_min = 0, gravity_max = 0;
  float radial_min = 0, radial_max = 0, tangential_min = 0, tangential_max = 0;
  float size_start = 1, size_end = 1, size_variation = 0;
  float spin_start = 0, spin_end = 0, spin_variation = 0;
  float color_start[4] = {1, 1, 1, 1};
  float color_end[4] = {1, 1, 1, 1};
  float color_variation = 0, alpha_variation = 0;

  std::string bytes() const {
    std::string out;
    auto u32 = [&out](uint32_t v) {
      // Shifting puts the low byte first whatever the host's byte order.
      for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto f32 = [&u32](float f) {
      uint32_t v;
      std::memcpy(&v, &f, sizeof v);
      u32(v);
    };
    u32(0xDEADBEEFu);  // the image slot, never read
    u32(uint32_t(emission));
    for (float f : {lifetime, life_min, life_max, direction, spread}) f32(f);
    out.push_back(char(relative));
    // The flag sits at offset 28, so three filler bytes bring speed_min to offset 32.
    out.append("\xAA\xBB\xCC", 3);
    for (float f : {speed_min, speed_max, gravity_min, gravity_max, radial_min, radial_max,
                    tangential_min, tangential_max, size_start, size_end, size_variation,
                    spin_start, spin_end, spin_variation})
      f32(f);
    for (float f : color_start) f32(f);
    for (float f : color_end) f32(f);
    f32(color_variation);
    f32(alpha_variation);
    return out;
  }

  corva::fw::ParticleSystemInfo info() const {
    const std::string b = bytes();
    // The parser gets a bare pointer without a length, so b must stay alive until it returns.
    return corva::fw::parse_particle_record(reinterpret_cast<const uint8_t*>(b.data()));
  }
};

// Puts a float's bits at a byte offset of a record.
inline void put_f32(std::string& record, int offset, float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  // Overwrites existing bytes only: offset + 3 must lie inside the record.
  for (int i = 0; i < 4; ++i) record[size_t(offset + i)] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace particle_test
