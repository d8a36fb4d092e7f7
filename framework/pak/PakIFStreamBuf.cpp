/*
 * Passes stream reads and seeks to the pak layer through one file handle, which open closes before
 * taking another.
 */
#include "framework/pak/PakIFStreamBuf.h"

#include <cstdio>

namespace corva {
namespace fw {

void PakIFStreamBuf::open(const std::string& name) {
  if (mFile) close();
  mFile = paklib::PakOpen(name, "rb");
}

void PakIFStreamBuf::close() {
  if (mFile) paklib::PakClose(mFile);
  mFile = nullptr;
}

std::streamsize PakIFStreamBuf::xsgetn(char* destination, std::streamsize n) {
  if (!mFile || n <= 0) return 0;
  // Asks for one element of n bytes, so the count is 1 or 0: 16 bytes wanted with 10 left gives 0.
  size_t got = paklib::PakRead(destination, static_cast<size_t>(n), 1, mFile);
  return n * static_cast<std::streamsize>(got);
}

PakIFStreamBuf::pos_type PakIFStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode) {
  if (!mFile) return pos_type(off_type(-1));
  int origin = direction == std::ios_base::beg ? SEEK_SET : direction == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  paklib::PakSeek(mFile, static_cast<int32_t>(offset), origin);
  // Read back because archive entries clamp a seek: 50 in a 30-byte entry gives 30.
  return pos_type(off_type(paklib::PakTell(mFile)));
}

}  // namespace fw
}  // namespace corva
