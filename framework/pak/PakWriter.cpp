/*
 * Turns folders on disk into masked pak archives and back, with a vector of PakWriterEntry as the
 * form in between. Packing runs from collect_folder, which walks the tree and loads each regular
 * file, to write_pak_file, which has encode_pak build the whole archive in memory before the
 * output is opened. Unpacking runs from read_pak_file, which relies on parse_pak_directory for the
 * layout, to extract_entries. Failures come back as false with a reason in the caller's optional
 * error string.
 */
#include "framework/pak/PakWriter.h"

#include "framework/pak/PakInterface.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace paklib {

namespace {

// The result is false in both cases, so a caller can record the reason and fail in one return
// statement; a null error just drops the text.
bool set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

void put(std::vector<uint8_t>& out, uint8_t b) { out.push_back(b ^ pak_mask); }

// Lowest byte goes first: pak_magic 0xBAC04AC0 is emitted as C0 4A C0 BA, which the mask turns
// into 37 BD 37 4D.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) put(out, static_cast<uint8_t>(v >> (8 * i)));
}

bool read_whole(const std::string& path, std::vector<uint8_t>& data) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  data.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0) data.insert(data.end(), buffer, buffer + n);
  // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
  // apart, and before fclose ends the stream.
  bool ok = !std::ferror(fp);
  std::fclose(fp);
  return ok;
}

// `open` holds the folders being walked (device and inode), so that a
// symbolic link back to one of them is refused instead of walked forever.
bool walk(const std::string& root, const std::string& relative, std::vector<PakWriterEntry>& entries,
          std::vector<std::pair<dev_t, ino_t>>& open, std::string* error) {
  std::string folder = relative.empty() ? root : root + "/" + relative;
  struct stat self;
  if (stat(folder.c_str(), &self) != 0) return set_error(error, "cannot read folder " + folder);
  // stat follows symbolic links, so a link to a folder yields the identity of its target, which is
  // what makes the comparison with the open folders work.
  const std::pair<dev_t, ino_t> id(self.st_dev, self.st_ino);
  if (std::find(open.begin(), open.end(), id) != open.end())
    return set_error(error, "folder links back into itself: " + folder);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return set_error(error, "cannot read folder " + folder);
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the entry order within a folder repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string rel = relative.empty() ? name : relative + "/" + name;
    std::string full = root + "/" + rel;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) return set_error(error, "cannot read " + full);
    if (S_ISDIR(st.st_mode)) {
      // Only the chain of parents stays in the list, so two sibling links to one folder are both
      // walked, while a link to a parent is refused.
      open.push_back(id);
      const bool ok = walk(root, rel, entries, open, error);
      open.pop_back();
      if (!ok) return false;
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    PakWriterEntry entry;
    entry.name = rel;
    std::replace(entry.name.begin(), entry.name.end(), '/', '\\');
    entry.file_time = platform::write_time(full.c_str());
    if (!read_whole(full, entry.data)) return set_error(error, "cannot read " + full);
    entries.push_back(std::move(entry));
  }
  return true;
}

// Creates each parent of a file path but not its last part: "out/a/b.txt" makes "out", then
// "out/a". Results are ignored because mkdir also fails for a folder that already exists; a parent
// that is really absent shows up when the caller opens the file.
void make_folders(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

}  // namespace

bool encode_pak(const std::vector<PakWriterEntry>& entries, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  std::set<std::string> keys;
  uint64_t total = 0;
  for (const PakWriterEntry& e : entries) {
    if (e.name.size() > pak_max_name)
      return set_error(error, "name longer than 255 bytes: " + e.name);
    // Archive keys are upper-cased, so "a.txt" and "A.TXT" count as the same name.
    if (!keys.insert(upper_case_copy(e.name)).second)
      return set_error(error, "name stored twice: " + e.name);
    total += e.data.size();
  }
  put_u32(out, pak_magic);
  put_u32(out, pak_version);
  for (const PakWriterEntry& e : entries) {
    put(out, 0);
    put(out, static_cast<uint8_t>(e.name.size()));
    for (char c : e.name) put(out, static_cast<uint8_t>(c));
    put_u32(out, static_cast<uint32_t>(e.data.size()));
    put_u32(out, static_cast<uint32_t>(e.file_time));
    put_u32(out, static_cast<uint32_t>(e.file_time >> 32));
  }
  put(out, pak_end_of_directory);
  // Readers hold offsets and sizes as int32_t, so header, directory and data together must stay
  // within 0x7FFFFFFF bytes. The 64-bit total keeps the sum from wrapping, and the check comes
  // before any data is copied.
  if (total + out.size() > 0x7FFFFFFFull) {
    out.clear();
    return set_error(error, "archive would be larger than 2 GB");
  }
  for (const PakWriterEntry& e : entries)
    for (uint8_t b : e.data) put(out, b);
  return true;
}

bool write_pak_file(const std::string& path, const std::vector<PakWriterEntry>& entries, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!encode_pak(entries, bytes, error)) return false;
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return set_error(error, "cannot write " + path);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also flushes, so it can report a late failure.
  ok = std::fclose(fp) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    return set_error(error, "cannot write " + path);
  }
  return true;
}

bool collect_folder(const std::string& folder, std::vector<PakWriterEntry>& entries, std::string* error) {
  entries.clear();
  // Trailing slashes go so that joined paths get a single separator; a lone "/" is kept.
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::vector<std::pair<dev_t, ino_t>> open;
  return walk(root, std::string(), entries, open, error);
}

bool read_pak_file(const std::string& path, std::vector<PakWriterEntry>& entries, std::string* error) {
  entries.clear();
  std::vector<uint8_t> bytes;
  if (!read_whole(path, bytes)) return set_error(error, "cannot read " + path);
  std::vector<PakRecord> records;
  if (!parse_pak_directory(bytes.data(), bytes.size(), records, error)) return false;
  for (const PakRecord& r : records) {
    PakWriterEntry e;
    e.name = r.name;
    e.file_time = r.file_time;
    e.data.resize(static_cast<size_t>(r.size));
    // Offsets count from the start of the archive, and the parser has already rejected data lying
    // past its end. XOR with the same mask undoes itself: 0x41 is stored as 0xB6 and comes back as
    // 0x41.
    for (int32_t i = 0; i < r.size; ++i) e.data[i] = bytes[r.offset + i] ^ pak_mask;
    entries.push_back(std::move(e));
  }
  return true;
}

bool extract_entries(const std::vector<PakWriterEntry>& entries, const std::string& folder, std::string* error) {
  for (const PakWriterEntry& e : entries) {
    std::string rel = e.name;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    bool bad = rel.empty() || rel[0] == '/' || rel.back() == '/';
    size_t start = 0;
    // Checks the name part by part: "a/../b" is refused at its second part, while "a..b" passes
    // because only a whole ".." counts. After the last part, start becomes size + 1, which ends
    // the loop.
    while (!bad && start <= rel.size()) {
      size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      std::string part = rel.substr(start, end - start);
      if (part.empty() || part == "..") bad = true;
      start = end + 1;
    }
    if (bad) return set_error(error, "entry name leaves the folder: " + e.name);
    std::string path = folder + "/" + rel;
    make_folders(path);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return set_error(error, "cannot write " + path);
    bool ok = std::fwrite(e.data.data(), 1, e.data.size(), fp) == e.data.size();
    ok = std::fclose(fp) == 0 && ok;
    if (!ok) return set_error(error, "cannot write " + path);
  }
  return true;
}

}  // namespace paklib
