#pragma once
// Object streams over files: opening reads or writes the stream header, so a
// caller receives a stream ready for records.

#include "corva/io/FileBuf.h"
#include "corva/io/Stream.h"

namespace corva {
namespace io {

class FStreamMixin {
 public:
  FileBuf& rdfilebuf() { return file_buffer; }
  bool is_open() const { return file_buffer.is_open(); }

 protected:
  FileBuf file_buffer;
};

class IFStream : public IStream, public FStreamMixin {
 public:
  IFStream();
  // Opens at once, as `open` does.
  IFStream(const char* name, int mode = 1, int exception_mask = 0, bool header = true);
  ~IFStream() override;

  // Opens the file with the mode plus in and binary, and reads the header
  // (without `header`, the file is taken as records from its first byte).
  void open(const char* name, int mode = 1, int exception_mask = 0, bool header = true);
  void close();
};

class OFStream : public OStream, public FStreamMixin {
 public:
  OFStream();
  // Opens at once, as `open` does; without `header` no header is written.
  OFStream(const char* name, int mode = 18, int exception_mask = 0, bool header = true);
  ~OFStream() override;

  // Opens the file with the mode plus out, trunc and binary, and writes the
  // header.
  void open(const char* name, int mode = 18, int exception_mask = 0, bool header = true);
  // Flushes and closes the file; a failed flush or close sets `fail`.
  bool close();
};

}  // namespace io
}  // namespace corva
