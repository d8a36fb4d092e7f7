#pragma once
// A soft round spark for particle benchmarks: premultiplied white whose
// alpha falls from the centre to nothing at the edge.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "framework/graphics/MemoryImage.h"

namespace bench_support {

inline boost::shared_ptr<Pax::MemoryImage> spark_picture(int size = 16) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(size, size);
  uint32_t* bits = image->GetBits();
  const float centre = (float(size) - 1.0f) / 2.0f, radius = float(size) / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = float(x) - centre, dy = float(y) - centre;
      const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / radius);
      const uint32_t v = uint32_t(a * 255.0f);
      bits[y * size + x] = v << 24 | v << 16 | v << 8 | v;
    }
  image->OnBitsChanged();
  return image;
}

}  // namespace bench_support
