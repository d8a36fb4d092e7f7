#pragma once
// Building, listing and unpacking pak archives (the pak tool and the content
// build use these).

#include <cstdint>
#include <string>
#include <vector>

namespace paklib {

struct PakWriterEntry {
  std::string name;  // relative path with "\" separators
  std::vector<uint8_t> data;
  uint64_t file_time = 0;  // FILETIME
};

// The masked archive bytes. False with a reason for a name longer than 255
// bytes, two entries with the same name, or more than 2 GB of data.
bool encode_pak(const std::vector<PakWriterEntry>& entries, std::vector<uint8_t>& out,
                std::string* error);
bool write_pak_file(const std::string& path, const std::vector<PakWriterEntry>& entries,
                    std::string* error);
// Every file below the folder, sorted by name, with "\" separators.
bool collect_folder(const std::string& folder, std::vector<PakWriterEntry>& entries,
                    std::string* error);
// Decodes every entry of an archive file.
bool read_pak_file(const std::string& path, std::vector<PakWriterEntry>& entries,
                   std::string* error);
// Writes the entries below the folder; names that would leave it (absolute,
// "..") are refused.
bool extract_entries(const std::vector<PakWriterEntry>& entries, const std::string& folder,
                     std::string* error);

}  // namespace paklib
