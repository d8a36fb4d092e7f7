/*
 * Maps Direct3D format codes to pixel type numbers, 0 meaning unlisted; the compressed dxt codes
 * share the number of an uncompressed format with alpha.
 */
#include "c/g/PelFmtType.h"

namespace corva::g::d3d {

int32_t pel_fmt_type(uint32_t format) {
  using namespace format_code;
  switch (format) {
    case r8g8b8: return 1;
    case x8r8g8b8: return 2;
    case a8r8g8b8: return 3;
    case r5g6b5: return 4;
    case x1r5g5b5: return 5;
    case a1r5g5b5: return 6;
    case dxt1: return 6;
    case x4r4g4b4: return 7;
    case a4r4g4b4: return 8;
    case p8: return 9;
    case dxt2: case dxt3: case dxt4: case dxt5: return 3;
    default: return 0;
  }
}

}  // namespace corva::g::d3d
