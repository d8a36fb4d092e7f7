#include "corva/io/FStream.h"

namespace corva {
namespace io {

namespace {

constexpr int mode_in = 1;
constexpr int mode_out = 2;
constexpr int mode_trunc = 16;
constexpr int mode_binary = 32;

}  // namespace

IFStream::IFStream() { IStream::init(&file_buffer); }

IFStream::IFStream(const char* name, int mode, int exception_mask, bool header) : IFStream() {
  open(name, mode, exception_mask, header);
}

IFStream::~IFStream() { file_buffer.close(); }

void IFStream::open(const char* name, int mode, int exception_mask, bool header) {
  if (file_buffer.is_open()) close();
  clear(0);
  exceptions(exception_mask);
  if (!file_buffer.open(name, mode | mode_in | mode_binary)) {
    ErrorInfo info;
    info.context = name;
    info.inner = file_buffer.error_info();
    add_state_unchecked(fail);
    if (rdstate() & exceptions()) throw_failure_(&info);
    return;
  }
  if (header && !failed()) read_header();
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
  clear(0);
  exceptions(exception_mask);
  // A save never keeps the stale tail of an older, longer file.
  if (!file_buffer.open(name, mode | mode_out | mode_trunc | mode_binary)) {
    ErrorInfo info;
    info.context = name;
    info.inner = file_buffer.error_info();
    add_state_unchecked(fail);
    if (rdstate() & exceptions()) throw_failure_(&info);
    return;
  }
  if (header && !failed()) write_header();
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
