/*
 * Wraps platform descriptors in a file class with text and binary modes, and adds the path, UTF-8
 * and folder helpers built around it. Opening goes from AbstractFile::open to do_open, which picks
 * the platform access from the mode bits; the mode is stored only after success, and reads, writes
 * and close then depend on it. Path helpers turn backslashes into slashes before they call the
 * platform. The search functions at the end combine these parts to try several names and folders
 * until a file opens.
 */
#include "corva/File.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "corva/Log.h"
#include "corva/io/Channels.h"
#include "corva/io/FStream.h"
#include "platform/Files.h"

namespace corva {
namespace {

// Zero means not asked yet. Relaxed order is enough, because threads that race here only store the
// platform's page size and no other data hangs on it.
std::atomic<int> process_page_size{0};

std::string normalized(const char* path) { return slash_path(path ? path : ""); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string with_separator(const std::string& folder) {
  // An empty folder stays empty: adding a slash would turn a name relative to the current folder
  // into one under the root.
  if (folder.empty() || is_separator(folder.back())) return folder;
  return folder + "/";
}

}  // namespace

std::string slash_path(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// ------------------------------------------------------------ AbstractFile

AbstractFile::AbstractFile() {
  if (process_page_size.load(std::memory_order_relaxed) == 0)
    process_page_size.store(platform::page_size(), std::memory_order_relaxed);
}

AbstractFile::~AbstractFile() = default;

int AbstractFile::page_size() {
  int size = process_page_size.load(std::memory_order_relaxed);
  if (size == 0) {
    size = platform::page_size();
    process_page_size.store(size, std::memory_order_relaxed);
  }
  return size;
}

bool AbstractFile::open(const char* name, int mode_) {
  if (!do_open(name, mode_)) return false;
  // Set only after success, so a refused open leaves the mode of a file that is already open
  // unchanged.
  mode = mode_;
  return true;
}

bool AbstractFile::close() {
  if (mode == 0) return false;
  if (!do_close()) return false;
  mode = 0;
  return true;
}

long long AbstractFile::disk_length(const char* first, const char* last) const {
  long long length = last - first;
  // In text mode each LF counts twice, as CR LF: "a\nb\n" gives 6, but 4 in binary mode.
  if (!(mode & OpenMode::binary)) length += std::count(first, last, '\n');
  return length;
}

// ------------------------------------------------------------ File

File::File() : error(new SystemErrorInfo(0)) { error->code = 0; }

// Closing has to happen here, since a virtual call made from the base destructor would no longer
// reach File::do_close.
File::~File() { close(); }

// Maps the mode to an access and a creation kind, opens, and takes over the descriptor only when
// every step has worked. A File that already holds a descriptor refuses without touching its
// error.
bool File::do_open(const char* name, int mode_) {
  if (handle >= 0) return false;
  const std::string path = normalized(name);
  platform::Access access;
  platform::Creation creation;
  // ate and binary do not affect how the file is opened, so they are masked out: ate is handled by
  // the seek below, binary by read.
  switch (mode_ & ~(OpenMode::ate | OpenMode::binary)) {
    case OpenMode::in:
      access = platform::Access::read;
      creation = platform::Creation::open_existing;
      break;
    case OpenMode::out:
    // app selects the same access and creation as out alone; its effect comes in write, which
    // seeks to the end before each chunk.
    case OpenMode::out | OpenMode::app:
      access = platform::Access::write;
      creation = platform::Creation::open_always;
      break;
    case OpenMode::out | OpenMode::trunc:
      access = platform::Access::write;
      creation = platform::Creation::create_always;
      break;
    case OpenMode::in | OpenMode::out:
      access = platform::Access::read_write;
      creation = platform::Creation::open_always;
      break;
    case OpenMode::in | OpenMode::out | OpenMode::trunc:
      access = platform::Access::read_write;
      creation = platform::Creation::create_always;
      break;
    default:
      // Assigned directly, because no system call has failed here. Combinations such as trunc
      // without out, or in with app, end up in this branch.
      error->code = EINVAL;
      return false;
  }
  int fd = platform::open_file(path.c_str(), access, creation);
  // Origin 2 is the end of the file. A file that cannot be positioned there counts as not opened.
  if (fd >= 0 && (mode_ & OpenMode::ate) && platform::seek_file(fd, 0, 2) < 0) {
    // Closing may overwrite the thread's last error, so the seek's error is saved and put back for
    // set_code(0) below to pick up.
    int saved = platform::last_error();
    platform::close_file(fd);
    platform::set_last_error(saved);
    fd = -1;
  }
  if (fd < 0) {
    // Captured before logging, which could itself change the thread's last error.
    error->set_code(0);
    LogChannel& channel = (mode_ & OpenMode::in) ? io::io_warning_channel() : io::io_error_channel();
    channel.line_at((mode_ & OpenMode::in) ? 1 : channel.default_level())
        << "'" << (name ? name : "") << "' open failed: " << *error << std::endl;
    return false;
  }
  handle = fd;
  owns_handle = true;
  text_end = false;
  error->code = 0;  // an earlier file's failure is not this one's
  io::io_info_channel().line_at(5) << "'" << (name ? name : "") << "' file opened." << std::endl;
  return true;
}

// Uses a descriptor opened elsewhere. It stays the caller's: do_close forgets it without closing
// it. Refused while this object still has a handle or a mode.
bool File::attach(int descriptor, int mode_) {
  if (handle >= 0 || mode != 0 || descriptor < 0) return false;
  handle = descriptor;
  owns_handle = false;
  text_end = false;
  mode = mode_;
  return true;
}

bool File::do_close() {
  if (handle < 0) return false;
  bool ok = true;
  if (owns_handle && !platform::close_file(handle)) {
    error->set_code(0);
    ok = false;
  }
  // The handle is forgotten even when closing failed, so the same number, which the system may
  // hand out again, is not closed twice.
  handle = -1;
  owns_handle = false;
  text_end = false;
  return ok;
}

// Gives 0 for a closed file and for a failed query too, so 0 does not prove that the file is
// empty.
long long File::size() {
  if (handle < 0) return 0;
  long long size = platform::file_size(handle);
  return size < 0 ? 0 : size;
}

bool File::flush() {
  if (handle < 0) return false;
  if (platform::sync_file(handle)) return true;
  error->set_code(0);
  io::io_error_channel().line() << "flush failed: " << *error << std::endl;
  return false;
}

// Returns the number of characters left in buffer after text conversion. 0 stands alike for the
// end of the data, a failure and unusable arguments; after a failure the cause is in error_info.
int File::read(char* buffer, int count) {
  if (handle < 0 || count <= 0 || !buffer) return 0;
  // A text-mode read that keeps nothing (a lone CR whose LF comes next) is
  // repeated: delivering nothing would read as the end of the file.
  for (;;) {
    if (text_end) return 0;
    long long got = platform::read_file(handle, buffer, static_cast<std::size_t>(count));
    if (got < 0) {
      error->set_code(0);
      io::io_error_channel().line() << "reading failed: " << *error << std::endl;
      return 0;
    }
    int n = static_cast<int>(got);
    if ((mode & OpenMode::binary) || n == 0) return n;
    // Text mode: CR LF becomes LF and the byte 26 ends the data.
    int out = 0;
    // Converts in place: out never passes i, so no unread byte is overwritten. "a\r\nb" comes in
    // as 4 bytes and leaves as the 3 characters "a\nb".
    for (int i = 0; i < n; ++i) {
      char b = buffer[i];
      if (b == 26) {
        // Bytes after the mark in this block are dropped, and later reads return 0 until a
        // successful seek clears the flag.
        text_end = true;
        break;
      }
      if (b == '\r') {
        if (i + 1 < n) {
          // Only the CR is skipped; the next round copies the LF. A CR followed by anything else
          // is kept.
          if (buffer[i + 1] == '\n') continue;
        } else {
          // The CR is the last byte of the block, so one more byte is read to decide and the
          // position is then moved back over it. At the end of the file nothing follows and the CR
          // is kept.
          char next = 0;
          if (platform::read_file(handle, &next, 1) == 1) {
            platform::seek_file(handle, -1, 1);
            if (next == '\n') continue;
          }
        }
      }
      buffer[out++] = b;
    }
    // With count 1 and "\r\n" in the file, the first pass drops the CR and has nothing to deliver,
    // so the loop reads again and returns the LF.
    if (out > 0 || text_end) return out;
  }
}

// Repeats after short writes until all is written or a write fails. A result below count means
// failure, and the bytes counted so far are already with the platform.
int File::write(const char* data, int count) {
  if (handle < 0 || count <= 0 || !data) return 0;
  int written = 0;
  while (written < count) {
    // Repeated for every chunk, so appended data goes to the end even if a read or seek has moved
    // the position since.
    if (mode & OpenMode::app) platform::seek_file(handle, 0, 2);
    long long n = platform::write_file(handle, data + written, static_cast<std::size_t>(count - written));
    if (n <= 0) {
      // A write of 0 bytes leaves no system error to fetch, so EIO is recorded; going on would
      // risk an endless loop.
      error->set_code(n < 0 ? 0 : EIO);
      io::io_error_channel().line() << "writing failed: " << *error << std::endl;
      break;
    }
    written += static_cast<int>(n);
  }
  return written;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. Targets before
// the start are refused up front for 0 and 2, as with offset -11 from the end of a 10-byte file;
// for 1 the platform decides. Arguments refused here leave the stored error as it was.
long long File::seek(long long offset, int origin) {
  if (handle < 0) return -1;
  if (origin == 0) {
    if (offset < 0) return -1;
  } else if (origin == 2) {
    if (size() + offset < 0) return -1;
  } else if (origin != 1) {
    return -1;
  }
  long long position = platform::seek_file(handle, offset, origin);
  if (position < 0) {
    error->set_code(0);
    return -1;
  }
  // The new position may lie before the byte that ended the text, so reading is allowed again.
  text_end = false;
  return position;
}

const ErrorInfo& File::error_info() const { return *error; }

// ------------------------------------------------------------ PathBuffer

PathBuffer& PathBuffer::append(const char* first, const char* last) {
  if (first && last > first) text_.append(first, last);
  return *this;
}

PathBuffer& PathBuffer::append(const char* text) {
  if (text) text_ += text;
  return *this;
}

void PathBuffer::erase(int position, int count) {
  // std::string::erase throws for a position beyond the end; here such a call does nothing. A
  // count that reaches too far is cut by the string itself.
  if (position < 0 || position >= length() || count <= 0) return;
  text_.erase(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
}

void PathBuffer::erase(int position) {
  if (position >= 0 && position < length()) text_.erase(static_cast<std::size_t>(position));
}

// Gives the index just behind the last character from set, or 0 when there is none. For
// "/opt/x/app" and a slash it is 7, so erasing from there leaves "/opt/x/".
int PathBuffer::after_last_of(const char* set) const {
  std::size_t at = text_.find_last_of(set);
  return at == std::string::npos ? 0 : static_cast<int>(at + 1);
}

// ------------------------------------------------------------ paths

void split_path(const char* first, const char* last, PathRange& folder, PathRange& name, PathRange& extension) {
  // The ranges point into the caller's text and live only as long as it does. "a/b.tar.gz" splits
  // into folder "a", name "b.tar" and extension ".gz"; the last separator belongs to no part.
  const char* separator = nullptr;
  for (const char* p = first; p != last; ++p)
    if (is_separator(*p)) separator = p;
  if (separator) {
    folder = {first, separator};
    name = {separator + 1, last};
  } else {
    folder = {first, first};
    name = {first, last};
  }
  const char* dot = nullptr;
  // Only the name is searched, so a dot in a folder, as in "a.b/c", starts no extension. A leading
  // dot does count: ".profile" has an empty name and is all extension.
  for (const char* p = name.first; p != name.last; ++p)
    if (*p == '.' || is_separator(*p)) dot = p;
  if (dot && *dot == '.') {
    extension = {dot, name.last};
    name.last = dot;
  } else {
    extension = {name.last, name.last};
  }
}

SplitPath split_path(const std::string& path) {
  PathRange folder, name, extension;
  split_path(path.data(), path.data() + path.size(), folder, name, extension);
  return SplitPath{folder.str(), name.str(), extension.str()};
}

int module_path(PathBuffer& buffer) {
  buffer = PathBuffer(platform::executable_path());
  return buffer.length();
}

int temp_folder(PathBuffer& buffer) {
  buffer = PathBuffer(platform::temp_folder());
  return buffer.length();
}

PathBuffer short_path(const wchar_t* path) {
  std::string narrow_path;
  // Null, empty and unconvertible text all end as an empty buffer. The path is only converted to
  // UTF-8, not shortened.
  if (!path || to_narrow_cstr(path, narrow_path) < 0) return PathBuffer();
  return PathBuffer(narrow_path);
}

PathBuffer special_folder_path(int folder) {
  if (folder == special_folder_app_data) return PathBuffer(platform::app_data_folder());
  return PathBuffer();
}

PathBuffer app_data_folder() { return special_folder_path(special_folder_app_data); }

std::string module_file_name(const char* extension) {
  std::string path = platform::executable_path();
  // Takes the program's name without folder and extension, so "/opt/tool.bin" with ".log" gives
  // "tool.log". When the platform knows no path, the fixed name stands in.
  std::string name = path.empty() ? std::string("_corva") : split_path(path).name;
  return name + (extension ? extension : "");
}

// ------------------------------------------------------------ text conversion

namespace {

void append_utf8(std::string& out, uint32_t code) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form and are written as the replacement
  // character.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes one UTF-8 sequence at p; an invalid one gives U+FFFD for one byte.
uint32_t decode_utf8(const unsigned char*& p, const unsigned char* end) {
  // The caller must make sure that p is before end, since the first byte is read unchecked.
  unsigned char b = *p++;
  if (b < 0x80) return b;
  int extra;
  uint32_t code, minimum;
  if ((b & 0xE0) == 0xC0) {
    extra = 1, code = b & 0x1F, minimum = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, code = b & 0x0F, minimum = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, code = b & 0x07, minimum = 0x10000;
  } else {
    return 0xFFFD;
  }
  // q runs ahead while p stays just behind the first byte. A broken sequence thus uses up one byte
  // only, and decoding resumes with the byte after it.
  const unsigned char* q = p;
  for (int i = 0; i < extra; ++i, ++q) {
    if (q == end || (*q & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (*q & 0x3F);
  }
  // Rejects codes written with more bytes than they need: C0 80 decodes to 0, below the minimum of
  // 0x80 for two bytes.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  p = q;
  return code;
}

}  // namespace

// A negative count means zero-terminated text. Returns the number of UTF-8 bytes, not characters.
// Null or empty text gives -1 and leaves out untouched, so callers that accept empty text must
// handle that case. The code page has no influence.
int to_narrow(const wchar_t* text, int count, std::string& out, int /*code_page*/) {
  if (!text) return -1;
  std::size_t length = count < 0 ? std::wcslen(text) : static_cast<std::size_t>(count);
  if (length == 0) return -1;
  std::string result;
  result.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    uint32_t code = static_cast<uint32_t>(text[i]);
    // A UTF-16 surrogate pair, when wide text carries one.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length) {
      uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half supplies 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half
        // without its partner falls through and becomes the replacement character.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    append_utf8(result, code);
  }
  out = std::move(result);
  return static_cast<int>(out.size());
}

int to_narrow_cstr(const wchar_t* text, std::string& out, int code_page) {
  return to_narrow(text, -1, out, code_page);
}

// Follows the rules of to_narrow in the other direction: a negative count means terminated text,
// and null or empty text gives -1 without touching out.
int to_wide(const char* text, int count, std::wstring& out) {
  if (!text) return -1;
  std::size_t length = count < 0 ? std::strlen(text) : static_cast<std::size_t>(count);
  if (length == 0) return -1;
  std::wstring result;
  result.reserve(length);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* end = p + length;
  while (p < end) result += static_cast<wchar_t>(decode_utf8(p, end));
  out = std::move(result);
  return static_cast<int>(out.size());
}

std::wstring to_wide(const std::string& text) {
  std::wstring out;
  // The -1 for empty text is no failure here; it simply becomes an empty result.
  if (to_wide(text.data(), static_cast<int>(text.size()), out) < 0) out.clear();
  return out;
}

// ------------------------------------------------------------ file system

bool delete_file(const char* name) { return name && platform::remove_file(normalized(name).c_str()); }

bool move_file(const char* from, const char* to) {
  if (!from || !to) return false;
  const std::string target = normalized(to);
  // The result is not checked: the rename that follows decides whether the move worked.
  create_directories(target);
  return platform::rename_no_replace(normalized(from).c_str(), target.c_str());
}

bool file_exists(const char* name) { return name && *name && platform::path_exists(normalized(name).c_str()); }

uint64_t file_write_time(const char* name) { return name ? platform::write_time(normalized(name).c_str()) : 0; }

// Makes the folders up to the last slash and takes what follows as a file name: "a/b/c.txt" makes
// "a" and "a/b". To have the last part made as well, the path must end in a slash.
bool create_directories(const char* path) {
  if (!path) return false;
  const std::string text = normalized(path);
  std::size_t last = text.find_last_of('/');
  // A bare file name needs no folder, which counts as success.
  if (last == std::string::npos) return true;
  const std::string folder = text.substr(0, last + 1);
  std::string result;
  std::size_t at = 0;
  // An absolute path starts from the root, and repeated leading slashes shrink to one.
  if (folder[0] == '/') {
    result = "/";
    while (at < folder.size() && folder[at] == '/') ++at;
  }
  while (at < folder.size()) {
    std::size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    std::string piece = folder.substr(at, end - at);
    at = end + 1;
    if (piece.empty()) continue;
    if (!result.empty() && result.back() != '/') result += '/';
    result += piece;
    // These steps stay in the path but are not folders to be made.
    if (piece == "." || piece == "..") continue;
    if (!platform::path_exists(result.c_str()) && !platform::make_directory(result.c_str())) {
      // Another process may have made it meanwhile.
      if (!platform::is_directory(result.c_str())) return false;
    }
  }
  return true;
}

bool create_directories(const std::string& path) { return create_directories(path.c_str()); }

bool save_file_replacing(const std::string& path, const std::string& bytes) {
  if (path.empty()) return false;
  return platform::write_file_replacing(normalized(path.c_str()).c_str(), bytes.data(), bytes.size());
}

namespace {

// Reads up to size bytes; the count read, -1 on failure.
long long read_up_to(int fd, char* buffer, std::size_t size) {
  // Short reads are joined, so a count below size means the end of the file. The comparison below
  // needs this, since it expects equal files to give equal blocks.
  std::size_t done = 0;
  while (done < size) {
    const long long n = platform::read_file(fd, buffer + done, size - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

// The two files hold the same bytes.
bool files_hold_same_bytes(const std::string& a, const std::string& b) {
  const int fa = platform::open_file(a.c_str(), platform::Access::read, platform::Creation::open_existing);
  const int fb = platform::open_file(b.c_str(), platform::Access::read, platform::Creation::open_existing);
  // A file that cannot be opened or read counts as different, so a true result means that both
  // were read to the end.
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> ba(16 * 1024), bb(16 * 1024);
  while (same) {
    const long long na = read_up_to(fa, ba.data(), ba.size());
    const long long nb = read_up_to(fb, bb.data(), bb.size());
    // The test for a negative count must come before memcmp, where the cast would turn -1 into a
    // huge size.
    if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) same = false;
    // Reached with 0 when both files end together; same is then still true.
    if (na <= 0) break;
  }
  if (fa >= 0) platform::close_file(fa);
  if (fb >= 0) platform::close_file(fb);
  return same;
}

// Copies the file to a new file at copy, written whole beside it and only
// then put in place: a copy stopped half-way leaves no file under that name.
void copy_whole_file(const std::string& path, const std::string& copy) {
  const int in = platform::open_file(path.c_str(), platform::Access::read, platform::Creation::open_existing);
  if (in < 0) throw std::runtime_error(platform::error_text(platform::last_error()));
  try {
    io::OFStream out(copy.c_str(), OpenMode::out | OpenMode::trunc,
                     io::Stream::bad | io::Stream::fail | io::Stream::skipped, false);
    std::vector<char> buffer(16 * 1024);
    for (;;) {
      const long long n = read_up_to(in, buffer.data(), buffer.size());
      if (n < 0) throw std::runtime_error(platform::error_text(platform::last_error()));
      if (n == 0) break;
      out.write(buffer.data(), static_cast<std::size_t>(n));
    }
    out.close();
  } catch (...) {
    // The descriptor is a plain number that nothing closes by itself, so both ways out of the
    // function close it.
    platform::close_file(in);
    throw;
  }
  platform::close_file(in);
}

}  // namespace

// Tries path.bad, then path.bad.1 up to path.bad.999, and returns the name that holds the copy. On
// failure it returns an empty string and puts the reason into failure, if given.
std::string keep_copy_aside(const std::string& path, std::string* failure) {
  std::string reason = "no free name";
  const int most_copies = 1000;
  for (int number = 0; number < most_copies; ++number) {
    const std::string aside = path + ".bad" + (number == 0 ? std::string() : "." + std::to_string(number));
    if (platform::path_exists(aside.c_str())) {
      // An earlier copy with the same bytes is reused, so repeated calls for an unchanged file do
      // not pile up copies. A name taken by a folder or by other content is passed over.
      if (!platform::is_directory(aside.c_str()) && files_hold_same_bytes(path, aside)) return aside;
      continue;
    }
    try {
      copy_whole_file(path, aside);
      return aside;
    } catch (const std::exception& error) {
      reason = error.what();
    }
    // After a failed copy no further number is tried, and the copy's error text replaces "no free
    // name".
    break;
  }
  if (failure) *failure = reason;
  return std::string();
}

bool remove_tree(const char* path) {
  // An empty path is refused here and never reaches the recursive removal.
  if (!path || !*path) return false;
  return platform::remove_tree(normalized(path).c_str());
}

// ------------------------------------------------------------ search and open

std::string base36(unsigned number) {
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  // The loop runs at least once, so 0 gives "0" and not an empty text; 35 gives "z" and 36 gives
  // "10".
  do {
    text.insert(text.begin(), digits[number % 36]);
    number /= 36;
  } while (number);
  return text;
}

bool open_unique_file(AbstractFile& file, const char* folder, const char* prefix, const char* extension, int mode) {
  const std::string base = with_separator(normalized(folder)) + (prefix ? prefix : "");
  // The number goes between prefix and extension in base 36, so "log_" with ".txt" runs from
  // "log_1.txt" to "log_2s.txt". Any failed open leads to the next number, whatever its cause.
  for (unsigned number = 1; number <= 100; ++number) {
    if (number > 1) info_channel.line() << "can't create unique file, trying again" << std::endl;
    const std::string path = base + base36(number) + (extension ? extension : "");
    if (file.open(path.c_str(), mode)) break;
  }
  return file.is_open();
}

bool open_in_folder(AbstractFile& file, const char* folder, const char* stem, const char* extension, int mode) {
  const std::string dir = with_separator(normalized(folder));
  const std::string s = stem ? stem : "";
  const std::string ext = extension ? extension : "";
  const std::string path = dir + s + ext;
  if ((mode & (OpenMode::out | OpenMode::trunc)) && platform::path_exists(path.c_str())) {
    const std::string backup = dir + s + ".prev" + ext;
    // The older backup has to go first, because the rename does not replace an existing file.
    // "log.txt" is kept as "log.prev.txt", one generation only.
    platform::remove_file(backup.c_str());
    platform::rename_no_replace(path.c_str(), backup.c_str());
  }
  if (file.open(path.c_str(), mode)) return true;
  // A numbered name would be a different file from the one asked for, so modes with in stop here.
  if (mode & OpenMode::in) return false;
  return open_unique_file(file, dir.c_str(), (s + "_").c_str(), ext.c_str(), mode);
}

// A folder in the name is tried first, then the program's own folder. For modes that include in,
// the search ends at the named folder, or at the program's folder if none was named. Other modes
// go on to a folder under the user's application data and at last to the current folder.
bool open_file_in_known_folders(AbstractFile& file, const char* name, int mode) {
  if (file.is_open() || !name) return false;
  const std::string path = normalized(name);
  std::string folder, file_name;
  std::size_t separator = path.find_last_of('/');
  if (separator == std::string::npos) {
    file_name = path;
  } else {
    // For "/x" the folder would come out empty and look like a name without one, so the root is
    // kept as a slash.
    folder = separator == 0 ? std::string("/") : path.substr(0, separator);
    file_name = path.substr(separator + 1);
  }
  std::size_t dot = file_name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot);
  const bool reading = (mode & OpenMode::in) != 0;

  if (!folder.empty()) {
    if (open_in_folder(file, folder.c_str(), stem.c_str(), extension.c_str(), mode)) return true;
    if (reading) return false;
  }
  PathBuffer module;
  if (module_path(module) > 0) {
    // Cuts the program's file name and keeps the trailing separator.
    module.erase(module.after_last_of("/\\"));
    if (open_in_folder(file, module.c_str(), stem.c_str(), extension.c_str(), mode)) return true;
  }
  if (reading) return false;
  // The user's own folder; the shared temporary folder is never used for
  // user files.
  PathBuffer data = app_data_folder();
  if (!data.empty()) {
    const std::string own = with_separator(data.str()) + stem;
    // The slash is needed because create_directories stops at the last one; without it the folder
    // named after the stem would not be made.
    if (create_directories(own + "/") &&
        open_in_folder(file, own.c_str(), stem.c_str(), extension.c_str(), mode))
      return true;
  }
  return open_in_folder(file, "./", stem.c_str(), extension.c_str(), mode);
}

}  // namespace corva
