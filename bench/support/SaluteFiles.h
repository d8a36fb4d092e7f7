#pragma once
// What a level's salute reads: its two ".psi" particle records (the rocket's
// trail and its burst) and soft round spots for their particles.

#include <sys/stat.h>

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"

namespace bench_support {

inline void put_float(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A ".psi" record: emission, lifetime, particle life, spread, speeds, sizes,
// colours fading out.
inline void write_psi(const std::string& path, int32_t emission, float lifetime, float life_min, float life_max,
                      float spread, float speed_min, float speed_max, float gravity, float size_start,
                      float size_end) {
  std::vector<uint8_t> b(128, 0);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(uint32_t(emission) >> (8 * i));
  put_float(b, 8, lifetime);
  put_float(b, 12, life_min);
  put_float(b, 16, life_max);
  put_float(b, 24, spread);
  put_float(b, 32, speed_min);
  put_float(b, 36, speed_max);
  put_float(b, 40, gravity);
  put_float(b, 44, gravity);
  put_float(b, 64, size_start);
  put_float(b, 68, size_end);
  put_float(b, 72, 0.5f);
  const float start[4] = {1.0f, 0.9f, 0.5f, 1.0f}, end[4] = {1.0f, 0.3f, 0.1f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    put_float(b, 88 + 4 * i, start[i]);
    put_float(b, 104 + 4 * i, end[i]);
  }
  put_float(b, 120, 0.2f);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), 128);
}

// "data/particles/salute_shoot.psi" and "salute_explosion.psi" under the
// folder: the trail, a stream while the rocket flies; the burst, about 300
// particles thrown out at once, falling and fading over a second.
inline void write_salute_files(const std::string& folder) {
  mkdir((folder + "/data").c_str(), 0700);
  mkdir((folder + "/data/particles").c_str(), 0700);
  write_psi(folder + "/data/particles/salute_shoot.psi", 150, 0.7f, 0.2f, 0.4f, 0.6f, 20, 40, 0, 0.6f, 0.1f);
  write_psi(folder + "/data/particles/salute_explosion.psi", 3000, 0.1f, 0.8f, 1.2f, 6.2831853f, 80, 220, 120,
            1.0f, 0.3f);
}

// A soft round spot of the size, white with alpha falling to the edge.
inline boost::shared_ptr<Pax::MemoryImage> spot_picture(int size) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(size, size);
  uint32_t* bits = image->GetBits();
  const float r = size / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
      const int a = d >= 1 ? 0 : int((1 - d) * 255);
      bits[y * size + x] = uint32_t(a) << 24 | 0xFFFFFFu;
    }
  image->OnBitsChanged();
  return image;
}

}  // namespace bench_support
