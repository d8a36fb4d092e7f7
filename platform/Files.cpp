/*
 * Wraps the POSIX file and folder calls and builds a few larger operations from them. Failure
 * comes back in the return value, and errno holds the cause only until a later call changes it,
 * which is why some paths save or set it after a close. A replacing save writes a temporary file
 * completely before the rename, so the target name never leads to half-written data. Deleting a
 * tree works downwards through open folder descriptors and removes each folder after its contents.
 * Keeping a file aside relies on the errno that the no-replace rename leaves.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

int open_file(const char* path, Access access, Creation creation) {
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::read: flags |= O_RDONLY; break;
    case Access::write: flags |= O_WRONLY; break;
    case Access::read_write: flags |= O_RDWR; break;
  }
  if (access != Access::read) flags |= O_NOFOLLOW;
  if (creation == Creation::open_existing) {
    int fd = ::open(path, flags);
    // A folder opens for reading here, but it is no file.
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      // Set after the close, which could change errno.
      errno = EISDIR;
      return -1;
    }
    return fd;
  }
  // Open an existing file, else create a new one exclusively; repeat when a
  // file appears or disappears between the two steps.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path, flags);
    if (fd >= 0) {
      // ftruncate needs a descriptor open for writing, so create_always on an existing file needs
      // write access. With open_always the contents stay.
      if (creation == Creation::create_always && ::ftruncate(fd, 0) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
      }
      return fd;
    }
    if (errno != ENOENT) return -1;
    // If another process creates the file after the open above, O_EXCL fails with EEXIST and the
    // next round opens that file instead.
    fd = ::open(path, flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // Reached with errno still EEXIST from the last round. A dangling link opened for reading also
  // ends here: opening it gives ENOENT, creating it gives EEXIST.
  return -1;
}

bool close_file(int fd) { return ::close(fd) == 0; }

long long read_file(int fd, void* buffer, std::size_t count) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, count);
    // Only an interrupted call is repeated. A short count goes back to the caller as it is, and 0
    // means the end of the file.
    if (n >= 0 || errno != EINTR) return n;
  }
}

long long write_file(int fd, const void* data, std::size_t count) {
  for (;;) {
    ssize_t n = ::write(fd, data, count);
    // The count may be smaller than asked for; the caller must write the rest.
    if (n >= 0 || errno != EINTR) return n;
  }
}

long long seek_file(int fd, long long offset, int origin) {
  // Any origin other than 0 or 1 counts from the end.
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

long long file_size(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool truncate_file(int fd, long long length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

// EINVAL and EROFS mean that the descriptor does not support syncing, as with a pipe, and count as
// success.
bool sync_file(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

int last_error() { return errno; }
void set_last_error(int code) { errno = code; }

std::string error_text(int code) {
  char buffer[512];
  buffer[0] = 0;
  // The GNU form may return a static text instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

bool path_exists(const char* path) {
  struct stat st{};
  return ::lstat(path, &st) == 0;
}

bool is_directory(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool make_directory(const char* path) { return ::mkdir(path, 0700) == 0; }

bool remove_file(const char* path) {
  struct stat st{};
  // lstat looks at the link itself, so a link to a folder is unlinked while a real folder is
  // refused.
  if (::lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::unlink(path) == 0;
}

bool rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // Only a lack of support leads to the fallback; an existing target (EEXIST) must fail here. link
  // also refuses an existing target, so the fallback keeps the same promise.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: link, then drop the old name.
  if (::link(from, to) != 0) return false;
  // Between the two calls both names lead to the same file, and both remain if this unlink fails.
  return ::unlink(from) == 0;
}

bool rename_replace(const char* from, const char* to) { return ::rename(from, to) == 0; }

std::string keep_aside(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::string();
  // An older kept copy is never replaced: the first free name of ".bad",
  // ".bad.1", ".bad.2" and so on is taken.
  const int most_copies = 1000;
  for (int number = 0; number < most_copies; ++number) {
    const std::string aside = path + ".bad" + (number == 0 ? std::string() : "." + std::to_string(number));
    if (rename_no_replace(path.c_str(), aside.c_str())) return aside;
    // Only a taken name is worth another number.
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

uint64_t write_time(const char* path) {
  struct stat st{};
  if (::stat(path, &st) != 0) return 0;
  // Seconds between 1601-01-01 and 1970-01-01.
  const long long epoch_offset = 11644473600ll;
  long long seconds = static_cast<long long>(st.st_mtim.tv_sec) + epoch_offset;
  // A time before 1601 would wrap to a huge unsigned value.
  if (seconds < 0) return 0;
  // One second is 10000000 units and 100 ns is one: 1 s and 250 ns after the start of 1970 gives
  // 116444736010000002.
  return static_cast<uint64_t>(seconds) * 10000000ull +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100ull;
}

namespace {

// Empties the folder open at dir (taking ownership of the descriptor).
bool remove_contents(int dir) {
  // On success the stream owns dir and closedir closes it, so only the failure path closes it
  // directly.
  DIR* stream = ::fdopendir(dir);
  if (!stream) {
    ::close(dir);
    return false;
  }
  bool all = true;
  // All names are collected before the first deletion, so that removing entries does not disturb
  // the walk.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  int fd = ::dirfd(stream);
  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      all = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // The entry may have become a link since fstatat; O_NOFOLLOW then makes the open fail.
      int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The recursive call closes child in every case. A failure is only noted, so the remaining
      // entries are still deleted.
      if (child < 0 || !remove_contents(child) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
        all = false;
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      all = false;
    }
  }
  ::closedir(stream);
  return all;
}

}  // namespace

bool remove_tree(const char* path) {
  if (!path) return false;
  // Trailing slashes go first, because lstat on "link/" would follow the link. A path of slashes
  // alone becomes empty and is refused below.
  std::string folder = path;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.empty()) {
    errno = EINVAL;  // empty, or the root
    return false;
  }
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;  // also a symbolic link to a folder: never followed
    return false;
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  if (!remove_contents(dir)) return false;
  return ::rmdir(folder.c_str()) == 0;
}

std::string executable_path() {
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer may
    // hold a cut path and is doubled for another try.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir && *dir) ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string app_data_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored and HOME is used instead.
  if (data && data[0] == '/') {
    std::string folder = data;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  std::string folder = home;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/.local/share";
}

int page_size() {
  long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<int>(size) : 4096;
}

namespace {

// A save stopped before its rename (the process killed) leaves its
// temporary "<name>.tmp.XXXXXX" beside the file; the next save of the same
// file removes those an hour old, when no save can still be writing them.
void remove_stale_temporaries(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string folder = slash ? std::string(path, slash + 1) : std::string("./");
  // For "a/b.txt" the folder is "a/" and the prefix "b.txt.tmp."; a plain "b.txt" searches "./".
  const std::string prefix = std::string(slash ? slash + 1 : path) + ".tmp.";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const time_t now = ::time(nullptr);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // With that prefix of 10 characters only names of exactly 16 can match.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool random = true;  // the six characters mkstemp fills in
    for (size_t i = prefix.size(); i < name.size(); ++i)
      random = random && (std::isalnum(static_cast<unsigned char>(name[i])) != 0);
    struct stat st {};
    if (!random || ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    // With now at 10000, files last written at 6400 or earlier go. If the clock cannot be read,
    // none do.
    if (now != static_cast<time_t>(-1) && st.st_mtime <= now - 3600) stale.push_back(name);
  }
  for (const std::string& name : stale) ::unlinkat(::dirfd(dir), name.c_str(), 0);
  ::closedir(dir);
}

}  // namespace

bool write_file_replacing(const char* path, const void* data, size_t size) {
  if (!path || !*path) return false;
  remove_stale_temporaries(path);
  std::vector<char> name(path, path + std::strlen(path));
  const char suffix[] = ".tmp.XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminator
  // The temporary shares the target's folder because rename cannot cross file systems.
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  // Keep the permissions of the file being replaced; new files get 0644.
  struct stat old {};
  // mkstemp creates the file private to the user, and fchmod ignores the umask, so a new file gets
  // exactly 0644. stat follows a link at path, whereas the rename replaces the link itself.
  const mode_t mode = stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (fchmod(fd, mode) != 0) ok = false;
  size_t done = 0;
  while (ok && done < size) {
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // incomplete contents.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(name.data(), path) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

}  // namespace platform
