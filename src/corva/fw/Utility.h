#pragma once
// Small helpers of the application layer: file-name splitting, the registry
// text form of a GUID, and a listing of folder entries matching a pattern.

#include <dirent.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace corva {

namespace fw {

// The part after the last "\" or "/", extension included.
std::string file_name(const std::string& path);
// The path without its file name, so with its trailing separator; empty
// without a separator.
std::string file_folder(const std::string& path);
// The file name without its extension (from its last ".").
std::string file_base_name(const std::string& path);

}  // namespace fw

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// A GUID of 16 random bytes from the system (the first four little-endian as
// data1, then data2 and data3); false when the system gave none.
bool new_guid(Guid& guid);
// Writes the registry text form: "{" 8-4-4-4-12 upper-case hexadecimal
// digits "}".
void write_guid(std::ostream& stream, const Guid& guid);

// The entries of a folder whose names match a pattern ("folder/*.png";
// fnmatch rules on the last part). "." and ".." are never listed.
class DirectoryListing {
 public:
  enum Kind { folders = 1, files = 2 };

  struct Entry {
    std::string name;
    bool is_folder = false;
  };

  class iterator {
   public:
    iterator() = default;
    const Entry& operator*() const { return entry_; }
    const Entry* operator->() const { return &entry_; }
    iterator& operator++();
    // Any two finished iterators are equal.
    bool operator==(const iterator& other) const { return valid_ == other.valid_; }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    friend class DirectoryListing;
    explicit iterator(DirectoryListing* listing);
    DirectoryListing* listing_ = nullptr;
    Entry entry_;
    bool valid_ = false;
  };

  // kinds: a combination of folders and files.
  DirectoryListing(const std::string& pattern, int kinds);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // Walks the folder once; begin on a listing that found nothing is end.
  iterator begin();
  iterator end() { return iterator(); }
  // The folder part of the pattern, with its trailing "/" (empty: current).
  const std::string& folder() const { return folder_; }

 private:
  // The next matching name of any kind; false when the folder is done.
  bool next_match(Entry& entry);
  bool accepted(const Entry& entry) const;

  std::string folder_;
  std::string name_pattern_;
  int kinds_;
  DIR* dir_ = nullptr;
  Entry first_;
  bool has_first_ = false;
};

}  // namespace corva
