#pragma once
// A standard stream buffer over one file of the pak layer, without a buffer
// of its own: reads go through xsgetn and relative seeks through seekoff.

#include "framework/pak/PakInterface.h"

#include <streambuf>
#include <string>

namespace corva {
namespace fw {

class PakIFStreamBuf : public std::streambuf {
 public:
  PakIFStreamBuf() = default;
  // The file is not closed here; its owner closes it.
  ~PakIFStreamBuf() override = default;

  void open(const std::string& name);
  void close();
  bool is_open() const { return mFile != nullptr; }

 protected:
  // All n bytes, or 0 when fewer were left (those are consumed).
  std::streamsize xsgetn(char* destination, std::streamsize n) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;

 private:
  paklib::PakFile* mFile = nullptr;
};

}  // namespace fw
}  // namespace corva
