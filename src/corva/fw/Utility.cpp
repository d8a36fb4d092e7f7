/*
 * Splits paths by text search alone, makes and prints 16-byte identifiers, and walks a folder
 * through one open directory stream. A listing reads ahead: its constructor fetches the first name
 * that fits the pattern, begin hands that entry to an iterator, and each increment pulls further
 * names from the same stream. Iterators therefore share the listing's position and must not be
 * advanced after it is destroyed. The kinds filter is applied by the iterator, not by the
 * read-ahead.
 */
#include "corva/fw/Utility.h"

#include <fnmatch.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdio>

namespace corva {

namespace fw {

namespace {
size_t last_separator(const std::string& path) { return path.find_last_of("\\/"); }
}  // namespace

std::string file_name(const std::string& path) {
  const size_t at = last_separator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string file_folder(const std::string& path) {
  const size_t at = last_separator(path);
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// The folder goes first, so a dot in it cannot cut the name: "v1.2/readme" gives "readme".
// "a.tar.gz" gives "a.tar", and ".profile" gives an empty name.
std::string file_base_name(const std::string& path) {
  std::string name = file_name(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace fw

bool new_guid(Guid& guid) {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked, so the rest is requested again. The GUID is
  // untouched on failure.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  // Each byte is widened before its shift, as a shift by 24 could overflow a signed int. Bytes 78
  // 56 34 12 give 0x12345678.
  guid.data1 = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  guid.data2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  guid.data3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  for (int i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
  return true;
}

void write_guid(std::ostream& stream, const Guid& guid) {
  // The text takes 38 characters and a terminating zero.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  stream << text;
}

DirectoryListing::DirectoryListing(const std::string& pattern, int kinds) : kinds_(kinds) {
  const size_t slash = pattern.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  name_pattern_ = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  dir_ = ::opendir(folder_.empty() ? "." : folder_.c_str());
  if (!dir_) return;
  has_first_ = next_match(first_);
  if (!has_first_) {
    ::closedir(dir_);
    dir_ = nullptr;
  }
}

DirectoryListing::~DirectoryListing() {
  if (dir_) ::closedir(dir_);
}

bool DirectoryListing::next_match(Entry& entry) {
  if (!dir_) return false;
  while (const dirent* d = ::readdir(dir_)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (::fnmatch(name_pattern_.c_str(), name.c_str(), 0) != 0) continue;
    bool folder = d->d_type == DT_DIR;
    // stat follows links, so a link to a folder counts as a folder; a broken link counts as a
    // file.
    if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
      struct stat st;
      folder = ::stat((folder_ + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entry.name = name;
    entry.is_folder = folder;
    return true;
  }
  return false;
}

bool DirectoryListing::accepted(const Entry& entry) const {
  return entry.is_folder ? (kinds_ & folders) != 0 : (kinds_ & files) != 0;
}

DirectoryListing::iterator DirectoryListing::begin() {
  if (!has_first_) return iterator();
  return iterator(this);
}

DirectoryListing::iterator::iterator(DirectoryListing* listing) : listing_(listing) {
  entry_ = listing->first_;
  // The first entry is handed out once, so a second begin equals end.
  listing->has_first_ = false;
  valid_ = true;
  // The read-ahead ignores kinds, so an unwanted first entry is skipped here; valid_ must already
  // be true or the increment returns at once.
  if (!listing_->accepted(entry_)) ++*this;
}

DirectoryListing::iterator& DirectoryListing::iterator::operator++() {
  if (!valid_) return *this;
  // Cleared before the search, so running out of names leaves the iterator equal to end.
  valid_ = false;
  Entry next;
  while (listing_->next_match(next)) {
    if (listing_->accepted(next)) {
      entry_ = next;
      valid_ = true;
      break;
    }
  }
  return *this;
}

}  // namespace corva
