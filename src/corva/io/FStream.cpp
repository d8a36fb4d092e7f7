#include "corva/io/FStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>
#include <set>
#include <vector>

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

// The temporary files this process is writing now, by file name (the
// serial in the name makes it unique in the process).
std::mutex& temporaries_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& temporaries_in_use() {
  static std::set<std::string> names;
  return names;
}

// The value of 1 to 7 base-36 digits as base36 writes them (no leading
// zero); false for anything else.
bool parse_base36(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 7 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 10;
    else
      return false;
    value = value * 36 + static_cast<std::uint64_t>(digit);
  }
  return value <= 0xFFFFFFFFull;
}

// The process id in a name of the temporary files' shape, "<name>.tmp-<pid
// in base 36>-<serial in base 36>"; 0 for a name of any other shape.
long temporary_owner(const std::string& name) {
  const std::size_t mark = name.rfind(".tmp-");
  if (mark == std::string::npos || mark == 0) return 0;
  const std::string rest = name.substr(mark + 5);
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos) return 0;
  std::uint64_t pid = 0, serial = 0;
  if (!parse_base36(rest.substr(0, dash), pid) || !parse_base36(rest.substr(dash + 1), serial)) return 0;
  if (pid == 0 || serial == 0 || pid > 0x7FFFFFFFull) return 0;
  return static_cast<long>(pid);
}

// How long a temporary file must have stood unchanged before it counts as
// left behind. A process id says nothing of a copy of the program in another
// process namespace or on another machine sharing the folder, which may be
// writing it now: only a file that nothing has written for this long is
// surely nobody's save in progress.
constexpr time_t leftover_age_seconds = 60 * 60;

// Removes the temporary files that saves into the folder of target left
// behind when they were stopped half-way: plain files of the temporaries'
// shape, unchanged for an hour, whose process is gone, or is this one and is
// not writing them. A file of another shape, a folder or a link, a file
// written within the hour, and the files of a running process (another copy
// of the program saving now) stay.
void remove_leftover_temporaries(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  if (folder.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (temporary_owner(name) != 0) names.push_back(name);
  }
  const int fd = ::dirfd(dir);
  const long self = static_cast<long>(::getpid());
  const time_t now = ::time(nullptr);
  std::lock_guard<std::mutex> lock(temporaries_mutex());
  for (const std::string& name : names) {
    const long owner = temporary_owner(name);
    if (owner == self) {
      if (temporaries_in_use().count(name)) continue;
    } else if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM) {
      continue;
    }
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file dated in the future (a clock set back) counts as fresh.
    if (now == static_cast<time_t>(-1) || st.st_mtim.tv_sec > now - leftover_age_seconds) continue;
    ::unlinkat(fd, name.c_str(), 0);
  }
  ::closedir(dir);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void forget_temporary(const std::string& path) {
  std::lock_guard<std::mutex> lock(temporaries_mutex());
  temporaries_in_use().erase(file_name_of(path));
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
  {
    std::lock_guard<std::mutex> lock(temporaries_mutex());
    temporaries_in_use().insert(file_name_of(temporary_));
  }
  remove_leftover_temporaries(target_);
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
  forget_temporary(temporary_);
  reset();
}

bool OFStream::close() {
  if (!file_buffer.is_open()) {
    forget_temporary(temporary_);
    reset();
    return true;
  }
  // Only a stream that wrote everything replaces the named file.
  bool ok = (rdstate() & (bad | fail | eof)) == 0;
  // The system's error of the step that failed, for the failure's text.
  int error = 0;
  const auto failed_step = [&error, &ok] {
    error = platform::last_error();
    ok = false;
  };
  if (ok && file_buffer.pubsync() != 0) failed_step();
  File& file = file_buffer.file();
  if (ok) {
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && ::fchmod(file.descriptor(), old.st_mode & 07777) != 0) failed_step();
  }
  if (ok && !file.flush()) failed_step();
  if (file_buffer.close() == nullptr && ok) failed_step();
  if (ok && !platform::rename_replace(temporary_.c_str(), target_.c_str())) {
    failed_step();
    io_error_channel().line() << "'" << target_ << "' could not be replaced: " << platform::error_text(error)
                              << std::endl;
  }
  if (!ok) platform::remove_file(temporary_.c_str());
  forget_temporary(temporary_);
  reset();
  if (!ok && !(rdstate() & fail)) {
    if (error != 0 && (exceptions() & fail)) {
      // The failure names the file and the system's reason.
      add_state_unchecked(fail);
      SystemErrorInfo cause(static_cast<uint32_t>(error));
      ErrorInfo info(target_.c_str(), &cause);
      throw_failure_(&info);
    }
    setstate(fail);
  }
  return ok;
}

}  // namespace io
}  // namespace corva
