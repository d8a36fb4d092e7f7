#include "corva/io/FStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <exception>

#include "corva/io/Channels.h"
#include "platform/Files.h"

namespace corva {
namespace io {

namespace {

// Clears the stream, takes the mask and opens the file at path; a file that
// cannot be opened fails the stream with its name and the system's reason.
bool open_file(Stream& stream, FileBuf& buffer, const char* name, int mode, int exception_mask,
               const char* path = nullptr) {
  stream.clear(0);
  stream.exceptions(exception_mask);
  if (buffer.open(path ? path : name, mode)) {
    // Failures of the stream name the file the caller asked for.
    buffer.set_file(&buffer.file(), name);
    return true;
  }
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
  // A stream left while an exception is thrown holds an unfinished save.
  if (std::uncaught_exceptions() > unwinding_at_open_) {
    abandon();
    return;
  }
  try {
    close();
  } catch (...) {
  }
}

void OFStream::open(const char* name, int mode, int exception_mask, bool header) {
  if (file_buffer.is_open()) close();
  static std::atomic<unsigned> serial{0};
  target_ = slash_path(name ? name : "");
  temporary_ = target_ + ".tmp-" + base36(static_cast<unsigned>(::getpid())) + "-" + base36(++serial);
  unwinding_at_open_ = std::uncaught_exceptions();
  // A save never keeps the stale tail of an older, longer file.
  const int file_mode = mode | OpenMode::out | OpenMode::trunc | OpenMode::binary;
  if (open_file(*this, file_buffer, name, file_mode, exception_mask, temporary_.c_str()) && header && !failed())
    write_header();
}

void OFStream::abandon() {
  if (file_buffer.is_open()) {
    file_buffer.close();
    platform::remove_file(temporary_.c_str());
  }
  reset();
}

bool OFStream::close() {
  if (!file_buffer.is_open()) {
    reset();
    return true;
  }
  // Only a stream that wrote everything replaces the named file.
  bool ok = (rdstate() & (bad | fail | eof)) == 0;
  if (ok && file_buffer.pubsync() != 0) ok = false;
  File& file = file_buffer.file();
  if (ok) {
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && ::fchmod(file.descriptor(), old.st_mode & 07777) != 0) ok = false;
  }
  if (ok && !file.flush()) ok = false;
  if (file_buffer.close() == nullptr) ok = false;
  if (ok && !platform::rename_replace(temporary_.c_str(), target_.c_str())) {
    io_error_channel().line() << "'" << target_ << "' could not be replaced: "
                              << platform::error_text(platform::last_error()) << std::endl;
    ok = false;
  }
  if (!ok) platform::remove_file(temporary_.c_str());
  reset();
  if (!ok && !(rdstate() & fail)) setstate(fail);
  return ok;
}

}  // namespace io
}  // namespace corva
