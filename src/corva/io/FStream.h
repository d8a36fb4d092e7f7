#pragma once
// Object streams over files: opening reads or writes the stream header, so a
// caller receives a stream ready for records.

#include <string>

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

// The output stream writes a temporary file beside the named one; a close of
// a stream that did not fail flushes it to disk and renames it over the named
// file. A save that fails, or a stream destroyed while an exception is
// thrown, removes the temporary file and leaves the old file as it was.
// Opening removes the temporary files that saves stopped half-way left in the
// folder: those of a process that is gone and unchanged for an hour.
class OFStream : public OStream, public FStreamMixin {
 public:
  OFStream();
  // Opens at once, as `open` does; without `header` no header is written.
  OFStream(const char* name, int mode = 18, int exception_mask = 0, bool header = true);
  ~OFStream() override;

  // Opens the file with the mode plus out, trunc and binary, and writes the
  // header.
  void open(const char* name, int mode = 18, int exception_mask = 0, bool header = true);
  // Flushes and closes the file and puts it in place; false (and `fail`
  // set) when the stream had failed or the file could not be completed, in
  // which case the named file is left untouched.
  bool close();

 private:
  // Closes the file and removes it without touching the named file.
  void abandon();

  std::string target_;     // the named file
  std::string temporary_;  // the file written, beside it
  int unwinding_at_open_ = 0;
};

}  // namespace io
}  // namespace corva
