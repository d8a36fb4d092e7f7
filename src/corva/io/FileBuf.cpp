/*
 * Moves characters between a standard stream and an AbstractFile through a buffer that is in one
 * phase at a time, reading or writing. The first underflow or overflow allocates the arrays and
 * starts the phase; a seek that moves the file, or a close, ends it, and the other direction can
 * start only then. A codecvt facet converts between characters and the file's bytes; when it never
 * converts, the byte array itself serves as the get area. A failed conversion or write empties the
 * buffer and blocks both directions until a seek or a close clears the failure.
 */
#include "corva/io/FileBuf.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace corva {
namespace io {

namespace {

using traits = std::char_traits<char>;

std::size_t page_size() {
  int size = AbstractFile::page_size();
  // The fallback also keeps the divisor in default_buffer_size above zero.
  return size > 0 ? static_cast<std::size_t>(size) : std::size_t(4096);
}

// The smallest multiple of the page size that holds at least 4096 characters.
std::size_t default_buffer_size() {
  std::size_t page = page_size();
  // Rounds up by whole pages: a page of 1024 gives 5119 / 1024 = 4 pages, so 4096; a page of 16384
  // gives one page, so 16384.
  return (4096 + page - 1) / page * page;
}

}  // namespace

BasicFileBuf::BasicFileBuf() { imbue(std::locale()); }

// Frees memory only; it neither flushes nor closes, because the file is not owned here. An array
// given to setbuf stays the caller's.
BasicFileBuf::~BasicFileBuf() {
  if (owns_buffer_) delete[] buffer_;
  delete[] bytes_;
}

// Rebinding neither flushes nor closes the file bound before, so the caller must have ended its
// phase.
void BasicFileBuf::set_file(AbstractFile* file, const char* name) {
  file_ = file;
  buffer_name_ = name ? name : "";
}

int BasicFileBuf::file_mode() const { return file_ ? file_->mode : 0; }

bool BasicFileBuf::is_open() const { return file_mode() != 0; }

const ErrorInfo* BasicFileBuf::error_info() const { return file_ ? &file_->error_info() : nullptr; }

void BasicFileBuf::imbue(const std::locale& locale) {
  // The facet must not change while buffered characters or a conversion state depend on it, so the
  // call is ignored during a phase or after a failure.
  if (reading_ || writing_ || failed_) return;
  codecvt_ = &std::use_facet<Codecvt>(locale);
  max_length_ = std::max(1, codecvt_->max_length());
  always_noconv_ = codecvt_->always_noconv();
  int encoding = codecvt_->encoding();
  // A positive encoding() is the fixed number of bytes per character; zero or less means the width
  // varies. Then width_ is only a stand-by of 1 and fixed_width_ rules out arithmetic on
  // positions.
  width_ = encoding > 0 ? encoding : 1;
  fixed_width_ = encoding > 0;
}

std::streambuf* BasicFileBuf::setbuf(char_type* buffer, std::streamsize count) {
  // Takes effect only before the arrays exist; replacing them later would lose their contents. A
  // null buffer with a count of zero makes the stream unbuffered, and other odd combinations
  // change nothing.
  if (reading_ || writing_ || failed_ || buffer_ || bytes_) return this;
  if (buffer && count > 0) {
    buffer_ = buffer;
    buffer_end_ = buffer + count;
    owns_buffer_ = false;
  } else if (!buffer && count == 0) {
    buffer_ = &one_char_;
    buffer_end_ = buffer_ + 1;
    owns_buffer_ = false;
    unbuffered_ = true;
  }
  return this;
}

// Allocates only what is missing, so arrays survive from phase to phase. If the second allocation
// fails, the first is kept and a later call tries again.
bool BasicFileBuf::make_buffers() {
  if (!buffer_) {
    std::size_t size = default_buffer_size();
    buffer_ = new (std::nothrow) char[size];
    if (!buffer_) return false;
    buffer_end_ = buffer_ + size;
    owns_buffer_ = true;
  }
  if (!bytes_) {
    std::size_t chars = static_cast<std::size_t>(buffer_end_ - buffer_);
    // Room for a full character buffer at fixed width, and never less than one longest character:
    // one character of width 1 with a max_length_ of 4 gets 4 bytes.
    std::size_t size = std::max(chars * static_cast<std::size_t>(width_),
                                static_cast<std::size_t>(max_length_));
    bytes_ = new (std::nothrow) char[size];
    if (!bytes_) return false;
    bytes_end_ = bytes_ + size;
    bytes_next_ = bytes_valid_end_ = bytes_;
  }
  return true;
}

// With both areas null, the next get or put has to enter underflow or overflow, which start a new
// phase. The arrays, the conversion states and failed_ are kept.
void BasicFileBuf::empty_buffers() {
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  bytes_next_ = bytes_valid_end_ = bytes_;
  reading_ = writing_ = putback_ = false;
}

void BasicFileBuf::fail_buffer() {
  empty_buffers();
  failed_ = true;
}

// ---------------------------------------------------------------------------
// Reading

BasicFileBuf::int_type BasicFileBuf::underflow() {
  if (!reading_) {
    // Reading cannot start while a write phase is open: its pending characters must first go out
    // through a seek.
    if (!(file_mode() & OpenMode::in) || writing_ || failed_) return traits::eof();
    if (!make_buffers()) return traits::eof();
    bytes_next_ = bytes_valid_end_ = bytes_;
    read_state_ = state_;
    reading_ = true;
    setg(bytes_, bytes_, bytes_);
  }
  // The pushed-back characters are used up, so reading goes on in the get area that pbackfail set
  // aside.
  if (putback_) {
    setg(saved_get_first_, saved_get_next_, saved_get_end_);
    putback_ = false;
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
  }
  if (gptr() < egptr()) return traits::to_int_type(*gptr());

  // state_ is the conversion state at the first byte of the block and read_state_ the one after
  // its converted part. seekoff needs the former to measure the consumed characters again.
  state_ = read_state_;
  std::size_t left = static_cast<std::size_t>(bytes_valid_end_ - bytes_next_);
  // Bytes of a character cut off at the end of the last block move to the front, so the next read
  // completes it.
  if (left) std::memmove(bytes_, bytes_next_, left);
  bytes_next_ = bytes_;
  bytes_valid_end_ = bytes_ + left;
  std::size_t room = unbuffered_ ? std::size_t(1) : static_cast<std::size_t>(bytes_end_ - bytes_);
  for (;;) {
    std::size_t free = room > left ? room - left : 0;
    // An unbuffered stream reads one byte at first. If that byte is only part of a character, left
    // reaches room and nothing would be free, so the rest of the byte array is opened up.
    if (free == 0 && !always_noconv_) free = static_cast<std::size_t>(bytes_end_ - bytes_valid_end_);
    int n = free ? file_->read(bytes_valid_end_, static_cast<int>(free)) : 0;
    if (n <= 0) return traits::eof();
    bytes_valid_end_ += n;
    if (always_noconv_) {
      bytes_next_ = bytes_valid_end_;
      setg(bytes_, bytes_, bytes_valid_end_);
      return traits::to_int_type(*gptr());
    }
    const char* from_next = bytes_;
    char* to_next = buffer_;
    // Each attempt converts from the first byte with a copy of the state, so an incomplete attempt
    // leaves no trace in read_state_.
    std::mbstate_t state = read_state_;
    auto result = codecvt_->in(state, bytes_, bytes_valid_end_, from_next, buffer_, buffer_end_, to_next);
    if (result == std::codecvt_base::noconv) {
      bytes_next_ = bytes_valid_end_;
      setg(bytes_, bytes_, bytes_valid_end_);
      return traits::to_int_type(*gptr());
    }
    if (result == std::codecvt_base::error) {
      fail_buffer();
      return traits::eof();
    }
    std::ptrdiff_t produced = to_next - buffer_;
    std::ptrdiff_t consumed = from_next - bytes_;
    // Positions are worked out from the consumed bytes, so characters made from no bytes, or a
    // fixed width that does not hold, would make them wrong.
    if ((produced > 0 && consumed == 0) || (fixed_width_ && consumed != produced * width_)) {
      fail_buffer();
      return traits::eof();
    }
    // No character came out yet. More bytes can help only while fewer than max_length_ were
    // consumed and the array has room; otherwise the input is taken as malformed.
    if (produced == 0) {
      if (consumed >= max_length_ || bytes_valid_end_ == bytes_end_) {
        fail_buffer();
        return traits::eof();
      }
      left = static_cast<std::size_t>(bytes_valid_end_ - bytes_);
      continue;
    }
    read_state_ = state;
    bytes_next_ = const_cast<char*>(from_next);
    setg(buffer_, buffer_, to_next);
    return traits::to_int_type(*gptr());
  }
}

// Steps back in the get area when it can, overwriting the character if it differs. Otherwise the
// character goes into putback_area_, which fills from its last slot downwards and holds 8
// characters; the ninth is refused.
BasicFileBuf::int_type BasicFileBuf::pbackfail(int_type c) {
  if (!reading_) return traits::eof();
  if (eback() < gptr()) {
    gbump(-1);
    if (traits::eq_int_type(c, traits::eof()) || traits::eq_int_type(c, traits::to_int_type(*gptr())))
      return traits::to_int_type(*gptr());
    if (putback_ || gptr() < bytes_ || gptr() >= bytes_end_ || !always_noconv_) {
      *gptr() = traits::to_char_type(c);
      return c;
    }
    // The get area is the byte buffer itself: keep the file's bytes intact.
    gbump(1);
  }
  if (traits::eq_int_type(c, traits::eof())) return traits::eof();
  if (!putback_) {
    // underflow and end_phase restore these three pointers, so the real get area must be saved
    // before setg replaces it.
    saved_get_first_ = eback();
    saved_get_next_ = gptr();
    saved_get_end_ = egptr();
    putback_ = true;
    char* last = putback_area_ + sizeof(putback_area_) - 1;
    *last = traits::to_char_type(c);
    setg(last, last, last + 1);
    return c;
  }
  if (eback() == putback_area_) return traits::eof();
  char* first = eback() - 1;
  *first = traits::to_char_type(c);
  setg(first, first, egptr());
  return c;
}

std::streamsize BasicFileBuf::showmanyc() {
  if (!is_open() || writing_ || failed_) return -1;
  if (putback_) return egptr() - gptr();
  // With a variable width the number of characters left cannot be told from the byte count, so 0
  // gives no estimate.
  if (!fixed_width_) return 0;
  std::int64_t size = file_->size();
  std::int64_t at = file_->seek(0, 1);
  if (at >= 0 && at < size) return static_cast<std::streamsize>(size - at);
  return 0;
}

// ---------------------------------------------------------------------------
// Writing

BasicFileBuf::int_type BasicFileBuf::flush_pending(int_type c) {
  char* first = pbase();
  char* next = pptr();
  // overflow is entered with the put area full, and its end lies one slot before the array's end,
  // so the extra character still fits.
  if (!traits::eq_int_type(c, traits::eof())) *next++ = traits::to_char_type(c);
  setp(buffer_, unbuffered_ ? buffer_ : buffer_end_ - 1);
  // A plain flush passes eof as c, so success must return something else; sync and end_phase take
  // eof as failure.
  const int_type ok = traits::eq_int_type(c, traits::eof()) ? 0 : c;
  if (next == first) return ok;
  if (always_noconv_) {
    int count = static_cast<int>(next - first);
    if (file_->write(first, count) != count) {
      fail_buffer();
      return traits::eof();
    }
    return ok;
  }
  const char* from = first;
  // A conversion may stop when bytes_ is full; the loop writes that part and goes on from
  // from_next. A pass that consumes nothing counts as a failure, which also keeps the loop from
  // running for ever.
  while (from < next) {
    const char* from_next = from;
    char* to_next = bytes_;
    auto result = codecvt_->out(state_, from, next, from_next, bytes_, bytes_end_, to_next);
    if (result == std::codecvt_base::noconv) {
      int count = static_cast<int>(next - from);
      if (file_->write(from, count) != count) {
        fail_buffer();
        return traits::eof();
      }
      return ok;
    }
    if (result == std::codecvt_base::error || from_next == from ||
        (fixed_width_ && (to_next - bytes_) != (from_next - from) * width_)) {
      fail_buffer();
      return traits::eof();
    }
    int count = static_cast<int>(to_next - bytes_);
    if (file_->write(bytes_, count) != count) {
      fail_buffer();
      return traits::eof();
    }
    from = from_next;
  }
  return ok;
}

BasicFileBuf::int_type BasicFileBuf::overflow(int_type c) {
  if (!writing_) {
    if (!(file_mode() & OpenMode::out) || reading_ || failed_) return traits::eof();
    if (!make_buffers()) return traits::eof();
    if (file_mode() & OpenMode::app) state_ = std::mbstate_t();
    setp(buffer_, unbuffered_ ? buffer_ : buffer_end_ - 1);
    writing_ = true;
    // The first character is only stored. An unbuffered stream has an empty put area, so it falls
    // through and writes at once.
    if (!traits::eq_int_type(c, traits::eof()) && pptr() < epptr()) {
      *pptr() = traits::to_char_type(c);
      pbump(1);
      return c;
    }
  }
  return flush_pending(c);
}

int BasicFileBuf::sync() {
  if (!writing_) return 0;
  return traits::eq_int_type(overflow(traits::eof()), traits::eof()) ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Positions

bool BasicFileBuf::end_phase() {
  // Clearing the failure first is what lets a seek bring a failed buffer back into use. Pending
  // output goes out before the file moves, and pushed-back characters are dropped so that
  // positions are counted in the real get area.
  failed_ = false;
  if (writing_ && traits::eq_int_type(overflow(traits::eof()), traits::eof())) {
    fail_buffer();
    return false;
  }
  if (putback_) {
    setg(saved_get_first_, saved_get_next_, saved_get_end_);
    putback_ = false;
  }
  return true;
}

BasicFileBuf::pos_type BasicFileBuf::seekoff(off_type offset, std::ios_base::seekdir way,
                                             std::ios_base::openmode) {
  const pos_type invalid = pos_type(off_type(-1));
  if (!is_open()) return invalid;
  const bool binary = (file_mode() & OpenMode::binary) != 0;
  // An offset in characters can be turned into bytes only at a fixed width in binary mode;
  // elsewhere only offset 0 is accepted.
  if (offset != 0 && !(fixed_width_ && binary)) return invalid;
  if (!end_phase()) return invalid;

  if (way == std::ios_base::cur && reading_) {
    // The logical position lies before the bytes read but not yet consumed.
    const char* unread_first;
    if (always_noconv_) {
      unread_first = gptr() ? gptr() : bytes_;
    } else if (fixed_width_) {
      std::ptrdiff_t used = (gptr() - eback()) * width_;
      if (used > bytes_valid_end_ - bytes_) return invalid;
      unread_first = bytes_ + used;
    } else {
      // Measure the bytes of the consumed characters.
      std::mbstate_t state = state_;
      int used = codecvt_->length(state, bytes_, bytes_valid_end_,
                                  static_cast<std::size_t>(gptr() - eback()));
      unread_first = bytes_ + used;
    }
    const char* valid_end = always_noconv_ ? (egptr() ? egptr() : bytes_) : bytes_valid_end_;
    std::int64_t m = file_->disk_length(unread_first, valid_end);
    std::int64_t at = file_->seek(0, 1);
    if (at < 0) return invalid;
    // Asking for the position keeps the get area. With the file at 4096 and 3096 bytes unread, the
    // result is 1000.
    if (offset == 0) {
      std::int64_t result = at - m;
      return result < 0 ? invalid : pos_type(off_type(result));
    }
    // A target inside the get area needs no file access: only the get pointer moves, and the phase
    // goes on.
    if (always_noconv_ && offset >= eback() - gptr() && offset <= egptr() - gptr()) {
      gbump(static_cast<int>(offset));
      std::int64_t result = at - file_->disk_length(gptr(), egptr());
      return pos_type(off_type(result));
    }
    // The file is ahead of the reader by m, so m is taken off: at 4096 with m = 3096, an offset of
    // 5000 moves by 1904 to 6000, which is 1000 + 5000.
    std::int64_t moved = file_->seek(offset * width_ - m, 1);
    empty_buffers();
    return moved < 0 ? invalid : pos_type(off_type(moved));
  }
  const int origin = way == std::ios_base::beg ? 0 : way == std::ios_base::cur ? 1 : 2;
  std::int64_t moved = file_->seek(offset * width_, origin);
  empty_buffers();
  return moved < 0 ? invalid : pos_type(off_type(moved));
}

BasicFileBuf::pos_type BasicFileBuf::seekpos(pos_type position, std::ios_base::openmode) {
  const pos_type invalid = pos_type(off_type(-1));
  if (!is_open() || position == invalid || !end_phase()) return invalid;
  std::int64_t moved = file_->seek(off_type(position), 0);
  empty_buffers();
  if (moved < 0) return invalid;
  // A position carries its conversion state; without it, a state-dependent encoding would be
  // decoded wrongly from here on.
  state_ = position.state();
  read_state_ = state_;
  return position;
}

BasicFileBuf* BasicFileBuf::close() {
  if (!is_open()) return nullptr;
  bool ok = true;
  if (writing_ && traits::eq_int_type(overflow(traits::eof()), traits::eof())) ok = false;
  // The file is closed even when the flush failed, and either failure makes the result null.
  if (!file_->close()) ok = false;
  empty_buffers();
  failed_ = false;
  state_ = read_state_ = std::mbstate_t();
  return ok ? this : nullptr;
}

// ---------------------------------------------------------------------------
// FileBuf

FileBuf::FileBuf() { set_file(&embedded_); }

// Must close here, while embedded_ still exists: it is destroyed before the base destructor runs.
FileBuf::~FileBuf() { close(); }

FileBuf::FileBuf(int descriptor, int mode) : FileBuf() { embedded_.attach(descriptor, mode); }

FileBuf* FileBuf::open(const char* name, int mode) {
  // On failure the file's error stays available through error_info(), from which open_file in
  // FStream.cpp takes the reason.
  if (!embedded_.open(name, mode)) return nullptr;
  // Failures of the streams on this buffer name the file.
  set_file(&embedded_, name);
  return this;
}

}  // namespace io
}  // namespace corva
