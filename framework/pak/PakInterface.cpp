/*
 * Opens files by name from mapped archives first and from disk otherwise, and lists both through
 * wildcard finds. AddPakFile maps an archive, decodes its directory and merges the records into
 * mEntries, whose keys FOpen and the finds search with normalized names. A PakFile either points
 * into a mapping or wraps a FILE, and the F methods branch on is_entry() to treat the two. The
 * global Pak functions forward to the one registered PakInterface and work on plain files when
 * there is none. Archives must stay mapped while handles to their entries are in use.
 */
#include "framework/pak/PakInterface.h"
#include "corva/File.h"

#include "framework/util/StringUtil.h"
#include "platform/Files.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paklib {

// Owns the mapping and unmaps it on destruction. Entries and open handles keep raw pointers into
// it.
struct PakArchive {
  std::string path;
  const uint8_t* view = nullptr;
  size_t size = 0;

  ~PakArchive() {
    if (view) munmap(const_cast<uint8_t*>(view), size);
  }
};

struct PakFile {
  // Archive entry: data points into the mapped view.
  const uint8_t* data = nullptr;
  int32_t size = 0;
  // Stays between 0 and size; the reads subtract it from size without a further check.
  int32_t pos = 0;
  // Plain file.
  FILE* fp = nullptr;
  // Applies to plain files; entry reads do not look at it.
  bool text = false;

  bool is_entry() const { return fp == nullptr; }
};

// State of one search, which runs through the archive entries first and then through one disk
// folder.
struct PakFind {
  // Archive phase.
  bool archive_phase = true;
  // Key of the entry reported last; the search resumes behind it. Empty means start at the first
  // entry.
  std::string last_key;
  std::string pattern;
  // Folders already met, so one that holds many entries is reported once.
  std::set<std::string> reported_dirs;
  // Disk phase.
  DIR* dir = nullptr;
  std::string dir_path;
  std::string name_pattern;
};

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Turns "\" into "/" and, where a component does not exist with the exact
// letter case, takes the first one in its folder that differs only in case.
std::string resolve_disk_path(const std::string& name) {
  // The system would cut a name at a NUL byte and find another file: such a
  // name finds nothing (the empty path opens and exists nowhere).
  if (name.find('\0') != std::string::npos) return std::string();
  std::string p = corva::slash_path(name);
  struct stat st;
  // An exact match needs no folder scan. lstat also accepts a link whose target is missing.
  if (p.empty() || lstat(p.c_str(), &st) == 0) return p;
  std::string out;
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  }
  bool resolving = true;
  // Builds the path one component at a time, so each folder scan uses the corrected spelling of
  // the parents: "Data/Maps/A.txt" becomes "data/maps/a.txt" if that is what the disk holds.
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string component = p.substr(i, j - i);
    if (resolving && !component.empty() && component != "." && component != "..") {
      std::string full = out + component;
      if (lstat(full.c_str(), &st) != 0) {
        bool found = false;
        if (DIR* d = opendir(out.empty() ? "." : out.c_str())) {
          while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, component.c_str()) == 0) {
              component = e->d_name;
              found = true;
              break;
            }
          }
          closedir(d);
        }
        // From the first missing component on, the rest is copied as given. A file about to be
        // created thus keeps its own spelling below the folders that were found.
        if (!found) resolving = false;
      }
    }
    out += component;
    if (j < p.size()) out += '/';
    i = j + 1;
  }
  return out;
}

// Other modes, such as "r+" or "w", make FOpen skip the archives, which are mapped read-only.
bool read_mode(const char* mode) {
  return strcasecmp(mode, "r") == 0 || strcasecmp(mode, "rb") == 0 || strcasecmp(mode, "rt") == 0;
}

// ---- plain files ----------------------------------------------------------

PakFile* plain_open(const std::string& name, const char* mode) {
  std::string path = resolve_disk_path(name);
  struct stat st;
  // A folder is no file, as on the system the data was made for.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  FILE* fp = std::fopen(path.c_str(), mode);
  if (!fp) return nullptr;
  PakFile* file = new PakFile;
  file->fp = fp;
  // Text mode reads a CR LF pair as one LF in the character and line reads,
  // as data written on Windows expects. Block reads give every byte as it
  // is, like an archive entry's, so a parser sees the same bytes from disk
  // and from an archive (a CR LF pair inside UTF-16 text is no line end).
  file->text = std::strchr(mode, 'b') == nullptr && std::strchr(mode, 'B') == nullptr;
  return file;
}

int plain_getc(PakFile* file) {
  int c = std::fgetc(file->fp);
  if (c == '\r' && file->text) {
    // A CR is dropped only in front of LF; the character read ahead is otherwise put back and the
    // CR returned.
    int next = std::fgetc(file->fp);
    if (next == '\n') return next;
    if (next != EOF) std::ungetc(next, file->fp);
  }
  return c;
}

int plain_close(PakFile* file) {
  int rc = std::fclose(file->fp);
  delete file;
  return rc;
}

size_t plain_read(void* buffer, size_t element_size, size_t count, PakFile* file) {
  if (element_size == 0 || count == 0) return 0;
  // Caps the count so that element_size times count fits in size_t.
  if (count > SIZE_MAX / element_size) count = SIZE_MAX / element_size;
  return std::fread(buffer, element_size, count, file->fp);
}

uint16_t plain_getwc(PakFile* file) {
  // Builds a little-endian unit: bytes 41 00 give 0x0041. End of file before either byte gives
  // 0xFFFF.
  int lo = std::fgetc(file->fp);
  if (lo == EOF) return 0xFFFF;
  int hi = std::fgetc(file->fp);
  if (hi == EOF) return 0xFFFF;
  return static_cast<uint16_t>(lo | (hi << 8));
}

char* plain_gets(char* buffer, int length, PakFile* file) {
  if (length <= 0) return nullptr;
  // Binary files need no line-end conversion; text files go through plain_getc below to get it.
  if (!file->text) return std::fgets(buffer, length, file->fp);
  int n = 0;
  bool ended = false;
  while (n < length - 1) {
    int c = plain_getc(file);
    if (c == EOF) {
      ended = true;
      break;
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // Null means the file ended before a character was read. A length of 1 stores just the
  // terminator and returns the buffer.
  if (n == 0 && ended) return nullptr;
  buffer[n] = 0;
  return buffer;
}

int32_t plain_tell(PakFile* file) {
  // A position beyond 31 bits is reported as INT32_MAX; ftell's -1 on failure passes through.
  long pos = std::ftell(file->fp);
  if (pos > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(pos);
}

// ---- disk finds -------------------------------------------------------------

bool wildcard_match(const char* pattern, const char* name) {
  // "*" any run, "?" one character, letters compared without case.
  while (*pattern) {
    if (*pattern == '*') {
      ++pattern;
      if (!*pattern) return true;
      // Tries the rest of the pattern at each position of the name: for "a*.txt" and "ab.txt",
      // ".txt" fails at "b.txt" and matches at the next character.
      for (const char* n = name; *n; ++n)
        if (wildcard_match(pattern, n)) return true;
      // The star may also swallow the whole name, which succeeds if the rest of the pattern
      // matches nothing, as a second "*" does.
      return wildcard_match(pattern, "");
    }
    if (!*name) return false;
    if (*pattern != '?' &&
        std::toupper(static_cast<unsigned char>(*pattern)) != std::toupper(static_cast<unsigned char>(*name)))
      return false;
    ++pattern;
    ++name;
  }
  return *name == 0;
}

bool disk_next(PakFind* find, PakFindData* data) {
  if (!find->dir) return false;
  while (dirent* e = readdir(find->dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!wildcard_match(find->name_pattern.c_str(), name.c_str())) continue;
    std::string full = find->dir_path.empty() ? name : find->dir_path + "/" + name;
    struct stat st;
    // Skips a name whose details cannot be read, such as a link without a target, and goes on with
    // the next.
    if (stat(full.c_str(), &st) != 0) continue;
    PakFindData d;
    d.file_attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    d.creation_time = d.last_access_time = d.last_write_time = platform::write_time(full.c_str());
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // Splits the size into 32-bit halves: 5,368,709,120 bytes give high 1 and low 1,073,741,824.
    d.file_size_low = static_cast<uint32_t>(size);
    d.file_size_high = static_cast<uint32_t>(size >> 32);
    d.file_name = name;
    // Without a place for the data the search still moves on by one match.
    if (data) *data = d;
    return true;
  }
  return false;
}

bool disk_first(PakFind* find, const std::string& pattern, PakFindData* data) {
  if (pattern.find('\0') != std::string::npos) return false;
  std::string p = corva::slash_path(pattern);
  // Wildcards work in the last component only; what stands before the last slash is taken as a
  // folder name.
  size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // A pattern such as "/a*" has an empty text before its slash but means the root folder.
  if (slash == 0) folder = "/";
  // By Windows custom "*.*" means all names, including those without a dot.
  if (name == "*.*") name = "*";
  if (name.empty()) return false;
  find->dir_path = folder.empty() ? std::string() : resolve_disk_path(folder);
  find->name_pattern = name;
  find->dir = opendir(find->dir_path.empty() ? "." : find->dir_path.c_str());
  if (!find->dir) return false;
  // The folder stays open in find even when nothing matches, so the caller must still close it.
  return disk_next(find, data);
}

// Both have constant initial values, so they are valid even when another file's static initializer
// asks for the interface before this file's have run.
PakInterface* g_interface = nullptr;
bool g_interface_made = false;

// The PakInterface constructor stores itself in g_interface, so the result of new is not lost. The
// separate flag keeps a destroyed interface from being made again; GetPakInterface then returns
// null.
void make_interface() {
  if (!g_interface_made) {
    g_interface_made = true;
    new PakInterface();
  }
}

// Made before main so that every caller sees the same archives.
struct MakeInterfaceAtStart {
  MakeInterfaceAtStart() { make_interface(); }
} g_make_interface_at_start;

}  // namespace

// ---- names --------------------------------------------------------------------

std::string upper_case_copy(const std::string& text) {
  std::string out(text);
  // toupper takes values of unsigned char; a negative char passed directly would be undefined.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string strip_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  size_t sep = name.find_last_of("/\\");
  // The last dot belongs to a folder name here: "maps.v2/readme" stays whole, while "maps/a.txt"
  // becomes "maps/a".
  if (sep != std::string::npos && sep > dot) return name;
  return name.substr(0, dot);
}

// Gives the form used for keys: upper case, single "\" separators and ".." resolved, so
// "images//ui/../Logo.png" becomes "IMAGES\LOGO.PNG". False, with out empty, means the name cannot
// be an entry.
bool normalize_pak_name(const std::string& name, std::string& out) {
  out.clear();
  if (name.find('\0') != std::string::npos) return false;  // names no entry
  size_t start = 0;
  if (!name.empty() && is_sep(name[0])) {
    // An absolute name inside the working folder becomes relative to it.
    std::string cwd = Pax::GetWorkingDirectory();
    // The closing separator makes the match end at a folder boundary, so the folder "/game" does
    // not claim "/gamedata/a.txt".
    if (!cwd.empty() && !is_sep(cwd.back())) cwd.push_back('/');
    if (cwd.size() > 1 && name.size() >= cwd.size()) {
      bool match = true;
      for (size_t i = 0; i < cwd.size() && match; ++i) {
        char a = cwd[i], b = name[i];
        if (is_sep(a) && is_sep(b)) continue;
        match = std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
      }
      if (match) start = cwd.size();
    }
  }
  for (size_t i = start; i < name.size(); ++i) {
    char c = name[i];
    if (is_sep(c)) {
      if (out.empty() || out.back() != '\\') out.push_back('\\');
      continue;
    }
    // Two dots count as a parent step only as a whole component behind a separator. At the very
    // start there is nothing to drop, and they are kept.
    bool after_sep = i > start && is_sep(name[i - 1]);
    if (c == '.' && after_sep && i + 1 < name.size() && name[i + 1] == '.' &&
        (i + 2 == name.size() || is_sep(name[i + 2]))) {
      // Drop the last component copied, with its separator.
      if (!out.empty() && out.back() == '\\') out.pop_back();
      size_t prev = out.rfind('\\');
      out.erase(prev == std::string::npos ? 0 : prev + 1);
      i += 1;
      while (i + 1 < name.size() && is_sep(name[i + 1])) ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (out.size() > pak_max_name) {
    out.clear();
    return false;
  }
  return true;
}

// ---- archives -------------------------------------------------------------------

bool parse_pak_directory(const uint8_t* bytes, size_t size, std::vector<PakRecord>& records,
                         std::string* error) {
  // The directory is a row of records ended by a flag byte, and the data of the entries follows it
  // in the same order. Offsets are therefore sums of the sizes before: with sizes 10 and 20 and a
  // directory that ends at byte 60, the entries start at 60 and 70.
  records.clear();
  auto fail = [&](const char* why) {
    if (error) *error = why;
    records.clear();
    return false;
  };
  // Sizes and offsets are kept as int32_t, so this limit lets the casts below keep their values.
  if (size > static_cast<size_t>(INT32_MAX)) return fail("archive larger than 2 GB");
  size_t pos = 0;
  auto take = [&](void* out, size_t n) {
    // pos does not pass size, so the subtraction cannot wrap; comparing this way also avoids an
    // overflow in pos + n.
    if (size - pos < n) return false;
    uint8_t* o = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < n; ++i) o[i] = bytes[pos + i] ^ pak_mask;
    pos += n;
    return true;
  };
  auto take_u32 = [&](uint32_t& v) {
    uint8_t b[4];
    if (!take(b, 4)) return false;
    // Little-endian: 01 02 00 00 gives 513. The cast keeps the top byte from being shifted into
    // the sign bit of an int.
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  };
  uint32_t magic = 0, version = 0;
  if (!take_u32(magic) || magic != pak_magic) return fail("not a pak archive (wrong magic)");
  if (!take_u32(version)) return fail("archive cut short in its header");
  // Lower version numbers are read with the same layout.
  if (version > pak_version) return fail("unsupported archive version");
  uint64_t running = 0;
  for (;;) {
    uint8_t flags;
    if (!take(&flags, 1)) return fail("archive directory cut short");
    if (flags & pak_end_of_directory) break;
    uint8_t length;
    if (!take(&length, 1)) return fail("archive directory cut short");
    PakRecord record;
    record.name.resize(length);
    uint32_t entry_size = 0, lo = 0, hi = 0;
    if (!take(&record.name[0], length) || !take_u32(entry_size) || !take_u32(lo) || !take_u32(hi))
      return fail("archive directory cut short");
    record.file_time = (static_cast<uint64_t>(hi) << 32) | lo;
    // Checked while still unsigned, since a larger value would turn negative in record.size.
    if (entry_size > static_cast<uint32_t>(INT32_MAX)) return fail("archive entry size past the end");
    record.size = static_cast<int32_t>(entry_size);
    record.offset = static_cast<int32_t>(running);  // data start added below
    running += entry_size;
    // Checked after each record, so the running offset stays within the archive size and fits in
    // 31 bits.
    if (running > size) return fail("archive entry size past the end");
    records.push_back(std::move(record));
  }
  // The data must also fit behind the directory. FOpen relies on this when it forms pointers into
  // the mapping without a check of its own.
  if (pos + running > size) return fail("archive entry data past the end");
  for (PakRecord& r : records) r.offset += static_cast<int32_t>(pos);
  return true;
}

PakInterface::PakInterface() {
  // The first instance becomes the one the global functions use; a later one leaves it in place.
  if (!g_interface) g_interface = this;
}

PakInterface::~PakInterface() {
  if (g_interface == this) g_interface = nullptr;
  // The entries point to the archives, so they go first.
  mEntries.clear();
  mArchives.clear();
}

PakInterface* GetPakInterface() {
  make_interface();
  return g_interface;
}

bool PakInterface::AddPakFile(const std::string& path) {
  std::string disk = resolve_disk_path(path);
  int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Empty files are refused too, because mmap does not accept a length of 0.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > INT32_MAX) {
    ::close(fd);
    return false;
  }
  size_t size = static_cast<size_t>(st.st_size);
  // The mapping remains valid after the descriptor is closed.
  void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (view == MAP_FAILED) return false;
  // From here the archive object owns the mapping, so a directory that cannot be parsed unmaps it
  // on return.
  auto archive = std::make_unique<PakArchive>();
  archive->path = path;
  archive->view = static_cast<const uint8_t*>(view);
  archive->size = size;

  std::vector<PakRecord> records;
  if (!parse_pak_directory(archive->view, size, records, nullptr)) return false;
  // Moving the owning pointer does not move the archive itself, so entries can keep this address.
  PakArchive* a = archive.get();
  mArchives.push_back(std::move(archive));
  for (PakRecord& r : records) {
    // A name that is already present is overwritten, so the archive added last wins. Only the case
    // is changed here: a stored name must already use single "\" separators to be found by Lookup.
    PakEntry& e = mEntries[upper_case_copy(r.name)];
    e.archive = a;
    e.name = r.name;
    e.file_time = r.file_time;
    e.offset = r.offset;
    e.size = r.size;
  }
  return true;
}

const PakEntry* PakInterface::Lookup(const std::string& name) const {
  std::string key;
  if (!normalize_pak_name(name, key)) return nullptr;
  auto it = mEntries.find(key);
  return it == mEntries.end() ? nullptr : &it->second;
}

PakFile* PakInterface::FOpen(const std::string& name, const char* mode) {
  if (read_mode(mode)) {
    // An archive entry hides a disk file of the same name.
    if (const PakEntry* e = Lookup(name)) {
      PakFile* file = new PakFile;
      // fp stays null, which marks the handle as an entry. Address and size are copied, so
      // replacing the entry later does not affect an open handle.
      file->data = e->archive->view + e->offset;
      file->size = e->size;
      return file;
    }
  }
  return plain_open(name, mode);
}

int PakInterface::FClose(PakFile* file) {
  if (!file) return EOF;
  if (!file->is_entry()) return plain_close(file);
  delete file;
  return 0;
}

int PakInterface::FSeek(PakFile* file, int32_t offset, int origin) {
  if (!file->is_entry()) return std::fseek(file->fp, offset, origin);
  // Computed in 64 bits so the sum cannot overflow, then clamped: in a 100-byte entry, -10 from
  // the end gives 90, and 50 further from there gives 100. An unknown origin leaves the position
  // unchanged.
  int64_t pos = file->pos;
  if (origin == SEEK_SET) pos = offset;
  else if (origin == SEEK_CUR) pos += offset;
  else if (origin == SEEK_END) pos = static_cast<int64_t>(file->size) + offset;
  if (pos < 0) pos = 0;
  if (pos > file->size) pos = file->size;
  file->pos = static_cast<int32_t>(pos);
  return 0;
}

int32_t PakInterface::FTell(PakFile* file) {
  if (!file->is_entry()) return plain_tell(file);
  return file->pos;
}

size_t PakInterface::FRead(void* buffer, size_t element_size, size_t count, PakFile* file) {
  if (!file->is_entry()) return plain_read(buffer, element_size, count, file);
  if (element_size == 0) return 0;
  size_t remaining = static_cast<size_t>(file->size - file->pos);
  // Compared by division, so element size x count cannot overflow.
  size_t bytes = count <= remaining / element_size ? element_size * count : remaining;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const uint8_t* in = file->data + file->pos;
  // Entry data is stored masked and decoded on the way out, since the mapping is read-only.
  for (size_t i = 0; i < bytes; ++i) out[i] = in[i] ^ pak_mask;
  file->pos += static_cast<int32_t>(bytes);
  // A partial last element is copied and consumed but not counted: with 10 bytes left, five
  // elements of 4 move 10 bytes and return 2.
  return bytes / element_size;
}

int PakInterface::FGetC(PakFile* file) {
  if (!file->is_entry()) return plain_getc(file);
  for (;;) {
    if (file->pos >= file->size) return EOF;
    uint8_t c = file->data[file->pos++] ^ pak_mask;
    // Entries drop each CR, while a plain text file drops it only before LF.
    if (c != '\r') return c;
  }
}

uint16_t PakInterface::FGetWC(PakFile* file) {
  if (!file->is_entry()) return plain_getwc(file);
  for (;;) {
    if (file->size - file->pos < 2) {
      // A lone last byte is consumed and ends the data.
      file->pos = file->size;
      return 0xFFFF;
    }
    uint16_t lo = file->data[file->pos] ^ pak_mask;
    uint16_t hi = file->data[file->pos + 1] ^ pak_mask;
    file->pos += 2;
    uint16_t unit = static_cast<uint16_t>(lo | (hi << 8));
    // Compared as a whole unit, so a 0D byte inside another character is kept.
    if (unit != 0x000D) return unit;
  }
}

int PakInterface::UnGetC(int c, PakFile* file) {
  if (!file->is_entry()) return std::ungetc(c, file->fp);
  // Steps back one byte and ignores c, as the mapping cannot be written. After CR LF has been read
  // as LF, this lands on the LF, which is then read again.
  if (file->pos > 0) --file->pos;
  return c;
}

char* PakInterface::FGetS(char* buffer, int length, PakFile* file) {
  if (!file->is_entry()) return plain_gets(buffer, length, file);
  if (length <= 0) return nullptr;
  int n = 0;
  bool ended = false;
  while (n < length - 1) {
    if (file->pos >= file->size) {
      ended = true;
      break;
    }
    uint8_t c = file->data[file->pos++] ^ pak_mask;
    // A skipped CR takes no room in the buffer. "AB\r\nC" yields "AB\n", then "C", then null.
    if (c == '\r') continue;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0 && (ended || file->pos >= file->size)) return nullptr;
  buffer[n] = 0;
  return buffer;
}

int PakInterface::FEof(PakFile* file) {
  if (!file->is_entry()) return std::feof(file->fp);
  // True as soon as the last byte is consumed, whereas feof on a plain file needs a read that ran
  // into the end.
  return file->pos >= file->size ? 1 : 0;
}

bool PakInterface::FileExists(const std::string& name) {
  if (Lookup(name)) return true;
  struct stat st;
  // A folder on disk counts as existing too, although FOpen does not open one.
  return stat(resolve_disk_path(name).c_str(), &st) == 0;
}

bool PakInterface::EntryExists(const std::string& name) { return Lookup(name) != nullptr; }

bool PakInterface::EntryBaseNameExists(const std::string& name) {
  std::string base;
  if (!normalize_pak_name(strip_extension(name), base)) return false;
  auto it = mEntries.lower_bound(base);
  if (it == mEntries.end()) return false;
  return strip_extension(it->first) == base;
}

bool PakInterface::FindNextInArchive(PakFind* find, PakFindData* data) {
  auto it = mEntries.begin();
  if (!find->last_key.empty()) {
    it = mEntries.find(find->last_key);
    if (it == mEntries.end()) return false;
    ++it;
  }
  size_t star = find->pattern.find('*');
  // A pattern without a star is left to the disk search.
  if (star == std::string::npos) return false;
  // For "MAPS\L*.TXT" the prefix is "MAPS\L", the tail ".TXT" and the name prefix "L". The key
  // "MAPS\LEVEL1.TXT" leaves "EVEL1.TXT", which contains the tail, and is reported as
  // "LEVEL1.TXT".
  std::string prefix = find->pattern.substr(0, star);
  std::string tail = find->pattern.substr(star + 1);
  size_t folder_end = prefix.rfind('\\');
  std::string name_prefix = folder_end == std::string::npos ? prefix : prefix.substr(folder_end + 1);
  for (; it != mEntries.end(); ++it) {
    const std::string& key = it->first;
    if (key.compare(0, prefix.size(), prefix) != 0 || key.size() < prefix.size()) continue;
    std::string candidate = key.substr(prefix.size());
    bool is_dir = false;
    size_t sep = candidate.find('\\');
    // A separator in the remainder means the entry lies deeper, so its folder is reported instead:
    // "MAPS\LAVA\A.TXT" gives "LAVA" for the prefix "MAPS\L".
    if (sep != std::string::npos) {
      candidate.erase(sep);
      if (!find->reported_dirs.insert(candidate).second) continue;
      is_dir = true;
    }
    // ".*" accepts names without a dot as well, like "*.*" on disk.
    if (!(tail.empty() || tail == ".*" || candidate.find(tail) != std::string::npos)) continue;
    if (data) {
      data->file_attributes = is_dir ? FILE_ATTRIBUTE_DIRECTORY : 0;
      data->file_name = name_prefix + candidate;
      data->file_size_low = static_cast<uint32_t>(it->second.size);
      data->creation_time = data->last_access_time = data->last_write_time = it->second.file_time;
    }
    find->last_key = key;
    return true;
  }
  return false;
}

PakFind* PakInterface::FindFirstFile(const std::string& pattern, PakFindData* data) {
  PakFind* find = new PakFind;
  if (normalize_pak_name(pattern, find->pattern)) {
    if (FindNextInArchive(find, data)) return find;
  } else {
    // A name too long for an archive key may still match on disk, so the pattern is used as given.
    find->pattern = pattern;
  }
  find->archive_phase = false;
  // The normalized pattern is in upper case, which still finds disk names because folder lookup
  // and wildcard match ignore case.
  if (!disk_first(find, find->pattern, data)) {
    FindClose(find);
    return nullptr;
  }
  return find;
}

bool PakInterface::FindNextFile(PakFind* find, PakFindData* data) {
  if (!find) return false;
  if (!find->archive_phase) return disk_next(find, data);
  if (FindNextInArchive(find, data)) return true;
  // The archives are used up, and the disk search starts with its first match. A name present in
  // both places is reported by each.
  find->archive_phase = false;
  return disk_first(find, find->pattern, data);
}

bool PakInterface::FindClose(PakFind* find) {
  if (!find) return false;
  if (find->dir) closedir(find->dir);
  delete find;
  return true;
}

// ---- global functions -------------------------------------------------------------

PakFile* PakOpen(const std::string& name, const char* mode) {
  // The interface is null once it has been destroyed; names are then looked for on disk alone.
  if (PakInterface* pak = GetPakInterface()) return pak->FOpen(name, mode);
  return plain_open(name, mode);
}

int PakClose(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->FClose(file);
  // A null handle gives EOF, the same answer as FClose.
  return file ? plain_close(file) : EOF;
}

int PakSeek(PakFile* file, int32_t offset, int origin) {
  if (PakInterface* pak = GetPakInterface()) return pak->FSeek(file, offset, origin);
  return std::fseek(file->fp, offset, origin);
}

int32_t PakTell(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->FTell(file);
  return plain_tell(file);
}

size_t PakRead(void* buffer, size_t element_size, size_t count, PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->FRead(buffer, element_size, count, file);
  return plain_read(buffer, element_size, count, file);
}

uint16_t PakGetWC(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->FGetWC(file);
  return plain_getwc(file);
}

int PakGetC(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->FGetC(file);
  return plain_getc(file);
}

int PakUnGetC(int c, PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->UnGetC(c, file);
  return std::ungetc(c, file->fp);
}

char* PakGetLine(char* buffer, int length, PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->FGetS(buffer, length, file);
  return plain_gets(buffer, length, file);
}

int PakEof(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->FEof(file);
  return std::feof(file->fp);
}

bool PakFileExists(const std::string& name) {
  if (PakInterface* pak = GetPakInterface()) return pak->FileExists(name);
  struct stat st;
  return stat(resolve_disk_path(name).c_str(), &st) == 0;
}

PakFind* PakFindFirstFile(const std::string& pattern, PakFindData* data) {
  if (PakInterface* pak = GetPakInterface()) return pak->FindFirstFile(pattern, data);
  PakFind* find = new PakFind;
  // There are no archives to search here, so the find starts in its disk phase.
  find->archive_phase = false;
  if (!disk_first(find, pattern, data)) {
    // The folder may have been opened although nothing in it matched.
    if (find->dir) closedir(find->dir);
    delete find;
    return nullptr;
  }
  return find;
}

bool PakFindNextFile(PakFind* find, PakFindData* data) {
  if (PakInterface* pak = GetPakInterface()) return pak->FindNextFile(find, data);
  return find ? disk_next(find, data) : false;
}

bool PakFindClose(PakFind* find) {
  if (PakInterface* pak = GetPakInterface()) return pak->FindClose(find);
  if (!find) return false;
  if (find->dir) closedir(find->dir);
  delete find;
  return true;
}

}  // namespace paklib
