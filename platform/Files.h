#pragma once
// Files and folders over POSIX. Paths are UTF-8 with "/" as the separator.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class Access { read, write, read_write };
enum class Creation {
  open_existing,  // fails when the file is missing
  open_always,    // opens the file, creating it when missing
  create_always,  // as open_always, and empties an existing file
};

// Opens a file and returns its descriptor, -1 on failure (errno set).
// Opening for writing never follows a symbolic link in the last component,
// and a file that is created is created exclusively (never an existing one
// that appeared meanwhile). New files get the mode 0644 less the umask. A
// folder is never opened (EISDIR).
int open_file(const char* path, Access access, Creation creation);
bool close_file(int fd);
// Bytes read or written, -1 on failure (errno set).
long long read_file(int fd, void* buffer, std::size_t count);
long long write_file(int fd, const void* data, std::size_t count);
// origin: 0 start, 1 current, 2 end. The new position, -1 on failure.
long long seek_file(int fd, long long offset, int origin);
long long file_size(int fd);  // -1 on failure
bool truncate_file(int fd, long long length);
bool sync_file(int fd);

// The calling thread's last system error, and its text ("" for none).
int last_error();
void set_last_error(int code);
std::string error_text(int code);

bool path_exists(const char* path);  // anything at the path, links not followed
bool is_directory(const char* path);
// A regular file at the path (a link is followed to what it names).
bool is_regular_file(const char* path);
// Creates one folder, private to the user (0700).
bool make_directory(const char* path);
bool remove_file(const char* path);
// Renames; fails when the target exists.
bool rename_no_replace(const char* from, const char* to);
// Renames over an existing target.
bool rename_replace(const char* from, const char* to);
// Keeps a file that could not be loaded: renames it to its name plus ".bad",
// so that nothing written later under its name takes the user's data with
// it. An older kept copy stays: the file then gets the first free name of
// ".bad.1", ".bad.2" and so on. Gives the new name; empty when nothing was
// there to keep (a missing file or a folder) or the rename failed.
std::string keep_aside(const std::string& path);
// Writes the bytes to a temporary file beside path, flushes it to disk and
// renames it over path, keeping the old file's permissions (new files get
// 0644). On failure the temporary file is removed and the old file stays.
// Temporaries of this file left an hour or more ago by a stopped save go.
bool write_file_replacing(const char* path, const void* data, size_t size);
// Last write time in 100-nanosecond units since 1601-01-01 (one epoch for
// every stored time); 0 when it cannot be read.
uint64_t write_time(const char* path);
// Deletes a folder and everything in it without following any symbolic link.
// Refuses a path that is empty, the root, or a symbolic link.
bool remove_tree(const char* path);

// The executable's full path; empty when it cannot be had.
std::string executable_path();
// The temporary folder with a trailing "/" ($TMPDIR, else "/tmp/").
std::string temp_folder();
// The per-user application-data folder ($XDG_DATA_HOME, else
// ~/.local/share), without a trailing "/"; empty when there is no home.
std::string app_data_folder();
// The memory page size, 4096 when the system reports none.
int page_size();

}  // namespace platform
