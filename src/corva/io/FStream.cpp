#include "corva/io/FStream.h"

namespace corva {
namespace io {

namespace {

// Clears the stream, takes the mask and opens the file; a file that cannot be
// opened fails the stream with its name and the system's reason.
bool open_file(Stream& stream, FileBuf& buffer, const char* name, int mode, int exception_mask) {
  stream.clear(0);
  stream.exceptions(exception_mask);
  if (buffer.open(name, mode)) return true;
  ErrorInfo info;
  info.context = name;
  info.inner = buffer.error_info();
  stream.add_state_unchecked(Stream::fail);
  if (stream.rdstate() & stream.exceptions()) stream.throw_failure_(&info);
  return false;
}

}  // namespace

IFStream::IFStream() { IStream::init(&file_buffer); }

IFStream::IFStream(const char* name, int mode, int exception_mask, bool header) : IFStream() {
  open(name, mode, exception_mask, header);
}

IFStream::~IFStream() { file_buffer.close(); }

void IFStream::open(const char* name, int mode, int exception_mask, bool header) {
  if (file_buffer.is_open()) close();
  const int file_mode = mode | OpenMode::in | OpenMode::binary;
  if (open_file(*this, file_buffer, name, file_mode, exception_mask) && header && !failed()) read_header();
}

void IFStream::close() {
  file_buffer.close();
  reset();
}

OFStream::OFStream() { OStream::init(&file_buffer); }

OFStream::OFStream(const char* name, int mode, int exception_mask, bool header) : OFStream() {
  open(name, mode, exception_mask, header);
}

OFStream::~OFStream() {
  try {
    close();
  } catch (...) {
  }
}

void OFStream::open(const char* name, int mode, int exception_mask, bool header) {
  if (file_buffer.is_open()) close();
  // A save never keeps the stale tail of an older, longer file.
  const int file_mode = mode | OpenMode::out | OpenMode::trunc | OpenMode::binary;
  if (open_file(*this, file_buffer, name, file_mode, exception_mask) && header && !failed()) write_header();
}

bool OFStream::close() {
  if (!file_buffer.is_open()) {
    reset();
    return true;
  }
  const bool ok = file_buffer.close() != nullptr;
  reset();
  if (!ok) setstate(fail);
  return ok;
}

}  // namespace io
}  // namespace corva
