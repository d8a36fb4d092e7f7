#pragma once
// An input object stream over one file of the pak layer.

#include "corva/io/Stream.h"
#include "framework/pak/PakIFStreamBuf.h"

#include <string>

namespace corva {
namespace fw {

class PakIFStream : public io::IStream {
 public:
  // Opens the file and, when it opened, reads the object-stream header. A
  // missing file gives a closed stream, no exception.
  explicit PakIFStream(const std::string& name);
  ~PakIFStream() override;

  void open(const std::string& name);
  bool is_open() const { return buffer_.is_open(); }
  void close() { buffer_.close(); }

 private:
  PakIFStreamBuf buffer_;
};

}  // namespace fw
}  // namespace corva
