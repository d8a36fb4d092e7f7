#pragma once
// The library's file layer: the file interface and its implementation, the
// search-and-open routine with its backups and unique names, path helpers and
// file-system utilities. Paths are UTF-8; "\" in a path is taken as "/".

#include <cstdint>
#include <memory>
#include <string>

#include "corva/Exception.h"

namespace corva {

// Open mode bits (the values of the standard stream open modes).
struct OpenMode {
  enum : int { in = 1, out = 2, ate = 4, app = 8, trunc = 16, binary = 32 };
};

// An open file: open with a mode, close, size, flush, read, write, seek and
// the description of the last failure. Without the binary bit a file is in
// text mode: reads turn CR LF into LF and stop at the byte 26.
class AbstractFile {
 public:
  AbstractFile();
  virtual ~AbstractFile();
  AbstractFile(const AbstractFile&) = delete;
  AbstractFile& operator=(const AbstractFile&) = delete;

  bool open(const char* name, int mode_);
  bool open(const std::string& name, int mode_) { return open(name.c_str(), mode_); }
  bool close();
  bool is_open() const { return mode != 0; }

  // Bytes that the characters [first, last) occupy in the file: one more per
  // line feed in text mode.
  long long disk_length(const char* first, const char* last) const;

  virtual bool do_open(const char* name, int mode_) = 0;
  virtual bool do_close() = 0;
  virtual long long size() = 0;
  virtual bool flush() = 0;
  virtual int read(char* buffer, int count) = 0;
  virtual int write(const char* data, int count) = 0;
  // origin 0 start, 1 current, 2 end; the new position, -1 on failure.
  virtual long long seek(long long offset, int origin) = 0;
  virtual const ErrorInfo& error_info() const = 0;

  // The process page size, read by the first file constructed.
  static int page_size();

  int mode = 0;
};

// A file over a system file descriptor.
class File : public AbstractFile {
 public:
  File();
  ~File() override;

  bool do_open(const char* name, int mode_) override;
  bool do_close() override;
  long long size() override;
  bool flush() override;
  int read(char* buffer, int count) override;
  int write(const char* data, int count) override;
  long long seek(long long offset, int origin) override;
  const ErrorInfo& error_info() const override;

  // Takes a descriptor opened elsewhere without owning it.
  bool attach(int descriptor, int mode_);
  int descriptor() const { return handle; }

  bool owns_handle = false;

 private:
  int handle = -1;
  bool text_end = false;  // a text-mode read met the byte 26
  std::unique_ptr<SystemErrorInfo> error;
};

// A path string that grows as needed (never cut).
class PathBuffer {
 public:
  PathBuffer() = default;
  explicit PathBuffer(const char* text) : text_(text ? text : "") {}
  explicit PathBuffer(std::string text) : text_(std::move(text)) {}

  const char* c_str() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  int length() const { return static_cast<int>(text_.size()); }
  bool empty() const { return text_.empty(); }

  PathBuffer& append(const char* first, const char* last);
  PathBuffer& append(const char* text);
  PathBuffer& append(const std::string& text) { return append(text.data(), text.data() + text.size()); }
  void erase(int position, int count);
  void erase(int position);
  // The position just after the last character that is in set; 0 when none is.
  int after_last_of(const char* set) const;
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// A range of characters inside a path text.
struct PathRange {
  const char* first = nullptr;
  const char* last = nullptr;
  std::string str() const { return first ? std::string(first, last) : std::string(); }
  bool empty() const { return first == last; }
};

// Splits a path into its folder (before the last separator), name and
// extension (from the name's last dot, dot included).
void split_path(const char* first, const char* last, PathRange& folder, PathRange& name,
                PathRange& extension);
struct SplitPath {
  std::string folder, name, extension;
};
SplitPath split_path(const std::string& path);

// The executable's full path; its length, 0 (and an empty buffer) on failure.
int module_path(PathBuffer& buffer);
// The system's temporary folder with its trailing separator; its length.
int temp_folder(PathBuffer& buffer);
// The short form of a wide path; here paths have no short form, so the path
// itself in UTF-8.
PathBuffer short_path(const wchar_t* path);

// Special folders.
enum SpecialFolder : int { special_folder_app_data = 26 };
PathBuffer special_folder_path(int folder);
PathBuffer app_data_folder();

// A file name in the current folder after the executable: its bare name plus
// extension, or "_corva" plus extension when the executable's path is unknown.
std::string module_file_name(const char* extension);

// UTF-8 conversions; the code page argument is accepted and ignored (text in
// memory is always UTF-8). Results: the unit count, -1 on failure or for an
// empty text (out untouched).
constexpr int code_page_ansi = 0;
constexpr int code_page_utf8 = 65001;
int to_narrow(const wchar_t* text, int count, std::string& out, int code_page = code_page_ansi);
int to_narrow_cstr(const wchar_t* text, std::string& out, int code_page = code_page_ansi);
int to_wide(const char* text, int count, std::wstring& out);
std::wstring to_wide(const std::string& text);

bool delete_file(const char* name);
inline bool delete_file(const std::string& name) { return delete_file(name.c_str()); }
// Creates the folders of to, then moves; an existing target is not replaced.
bool move_file(const char* from, const char* to);
bool file_exists(const char* name);
inline bool file_exists(const std::string& name) { return file_exists(name.c_str()); }
// 100-nanosecond units since 1601-01-01; 0 when unknown.
uint64_t file_write_time(const char* name);
// The path with every "\\" turned into "/" (the one separator of this system).
std::string slash_path(std::string path);

// Creates every missing folder of the folder part of path (the last
// component counts as a file name unless the path ends with a separator).
bool create_directories(const char* path);
bool create_directories(const std::string& path);
// Saves bytes safely: writes a temporary file beside path, flushes it to disk
// and renames it over path, keeping the old file's permissions (new files get
// 0644). On failure the temporary file is removed, the old file stays as it
// was, and the result is false.
bool save_file_replacing(const std::string& path, const std::string& bytes);
// Keeps a copy of the file at path beside it, under the first free name of
// path + ".bad", ".bad.1" and so on (an older copy is never replaced). The
// copy is written whole under a temporary name and only then put in place;
// the file itself stays where it is. A copy kept earlier with the same bytes
// serves again. Gives the copy's name; empty when no copy could be kept, with
// the reason in failure when it is given.
std::string keep_copy_aside(const std::string& path, std::string* failure = nullptr);
// Deletes a folder with everything in it. Symbolic links are removed, never
// followed; an empty path, the root or a link to a folder is refused.
bool remove_tree(const char* path);
inline bool remove_tree(const std::string& path) { return remove_tree(path.c_str()); }

// Opens name in the first usable folder: the folder in the name, the
// executable's folder, the user's application-data folder (in a sub-folder
// named after the stem), the current folder. Reads look only in the first
// two. A write keeps an existing file as stem.prev.ext and, when the file
// cannot be opened, falls back to stem_1.ext ... stem_2s.ext.
bool open_file_in_known_folders(AbstractFile& file, const char* name, int mode);
bool open_in_folder(AbstractFile& file, const char* folder, const char* stem, const char* extension,
                    int mode);
bool open_unique_file(AbstractFile& file, const char* folder, const char* prefix,
                      const char* extension, int mode);
// The number in base 36 (0-9, a-z), without padding.
std::string base36(unsigned number);

}  // namespace corva
