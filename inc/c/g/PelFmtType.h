// Pixel type code of a device surface format.
#pragma once

#include <cstdint>

namespace corva::g::d3d {

// Surface format numbers, as the device layer numbers them.
namespace format_code {
constexpr uint32_t four_cc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t unknown = 0;
constexpr uint32_t r8g8b8 = 20;
constexpr uint32_t a8r8g8b8 = 21;
constexpr uint32_t x8r8g8b8 = 22;
constexpr uint32_t r5g6b5 = 23;
constexpr uint32_t x1r5g5b5 = 24;
constexpr uint32_t a1r5g5b5 = 25;
constexpr uint32_t a4r4g4b4 = 26;
constexpr uint32_t x4r4g4b4 = 30;
constexpr uint32_t p8 = 41;
constexpr uint32_t l8 = 50;
constexpr uint32_t dxt1 = four_cc('D', 'X', 'T', '1');
constexpr uint32_t dxt2 = four_cc('D', 'X', 'T', '2');
constexpr uint32_t dxt3 = four_cc('D', 'X', 'T', '3');
constexpr uint32_t dxt4 = four_cc('D', 'X', 'T', '4');
constexpr uint32_t dxt5 = four_cc('D', 'X', 'T', '5');
}  // namespace format_code

// The pixel type code (0 to 9) of a surface format; 0 for formats without one.
int32_t pel_fmt_type(uint32_t format);

}  // namespace corva::g::d3d
