/*
 * Connects a pak file buffer to an object stream, reading the stream header once the file has
 * opened.
 */
#include "framework/pak/PakIFStream.h"

namespace corva {
namespace fw {

PakIFStream::PakIFStream(const std::string& name) {
  init_plain(&buffer_, nullptr);
  open(name);
}

PakIFStream::~PakIFStream() {
  if (buffer_.is_open()) buffer_.close();
}

void PakIFStream::open(const std::string& name) {
  buffer_.open(name);
  if (buffer_.is_open()) read_header();
}

}  // namespace fw
}  // namespace corva
