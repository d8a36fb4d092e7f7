#pragma once
// The file layer through which every data file is opened: entries of
// read-only pak archives mapped into memory first, plain files otherwise.
//
// Archive format: every byte is XOR-ed with pak_mask. After unmasking, all
// integers are little-endian: magic 0xBAC04AC0, version 0, then directory
// records {flags u8, name length u8, name, size u32, file time u64} ended by
// a flags byte with bit 0x80 set, then the entries' data back to back.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace paklib {

constexpr uint32_t pak_magic = 0xBAC04AC0u;
constexpr uint32_t pak_version = 0;
constexpr uint8_t pak_mask = 0xF7;
constexpr uint8_t pak_end_of_directory = 0x80;
// Longest name a directory record can hold.
constexpr size_t pak_max_name = 255;

constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// One match of a find. Times are Windows FILETIME values (100 ns units
// since 1601-01-01 UTC).
struct PakFindData {
  uint32_t file_attributes = 0;
  uint64_t creation_time = 0;
  uint64_t last_access_time = 0;
  uint64_t last_write_time = 0;
  uint32_t file_size_high = 0;
  uint32_t file_size_low = 0;
  std::string file_name;
};

struct PakArchive;
struct PakFile;
struct PakFind;

struct PakEntry {
  PakArchive* archive = nullptr;
  std::string name;
  uint64_t file_time = 0;
  int32_t offset = 0;
  int32_t size = 0;
};

class PakInterfaceBase {
 public:
  virtual ~PakInterfaceBase() = default;
  virtual PakFile* FOpen(const std::string& name, const char* mode) = 0;
  virtual int FClose(PakFile* file) = 0;
  virtual int FSeek(PakFile* file, int32_t offset, int origin) = 0;
  virtual int32_t FTell(PakFile* file) = 0;
  virtual size_t FRead(void* buffer, size_t element_size, size_t count, PakFile* file) = 0;
  virtual int FGetC(PakFile* file) = 0;
  virtual uint16_t FGetWC(PakFile* file) = 0;
  virtual int UnGetC(int c, PakFile* file) = 0;
  virtual char* FGetS(char* buffer, int length, PakFile* file) = 0;
  virtual int FEof(PakFile* file) = 0;
  virtual bool FileExists(const std::string& name) = 0;
  virtual bool EntryExists(const std::string& name) = 0;
  virtual bool EntryBaseNameExists(const std::string& name) = 0;
  virtual PakFind* FindFirstFile(const std::string& pattern, PakFindData* data) = 0;
  virtual bool FindNextFile(PakFind* find, PakFindData* data) = 0;
  virtual bool FindClose(PakFind* find) = 0;
};

class PakInterface : public PakInterfaceBase {
 public:
  // The first interface made in the process becomes the one the global
  // functions use.
  PakInterface();
  ~PakInterface() override;
  PakInterface(const PakInterface&) = delete;
  PakInterface& operator=(const PakInterface&) = delete;

  // Maps an archive and enters its directory; a name defined again by a
  // later archive is served from that archive. False when the file cannot
  // be mapped, its magic or version is wrong or its directory is damaged.
  bool AddPakFile(const std::string& path);

  PakFile* FOpen(const std::string& name, const char* mode) override;
  int FClose(PakFile* file) override;
  int FSeek(PakFile* file, int32_t offset, int origin) override;
  int32_t FTell(PakFile* file) override;
  size_t FRead(void* buffer, size_t element_size, size_t count, PakFile* file) override;
  int FGetC(PakFile* file) override;
  uint16_t FGetWC(PakFile* file) override;
  int UnGetC(int c, PakFile* file) override;
  char* FGetS(char* buffer, int length, PakFile* file) override;
  int FEof(PakFile* file) override;
  bool FileExists(const std::string& name) override;
  bool EntryExists(const std::string& name) override;
  bool EntryBaseNameExists(const std::string& name) override;
  PakFind* FindFirstFile(const std::string& pattern, PakFindData* data) override;
  bool FindNextFile(PakFind* find, PakFindData* data) override;
  bool FindClose(PakFind* find) override;

 private:
  bool FindNextInArchive(PakFind* find, PakFindData* data);
  const PakEntry* Lookup(const std::string& name) const;

  std::vector<std::unique_ptr<PakArchive>> mArchives;
  std::map<std::string, PakEntry> mEntries;
};

// The process-wide interface (null once it has been deleted).
PakInterface* GetPakInterface();

// Upper-cases ASCII letters.
std::string upper_case_copy(const std::string& text);
// Cuts the extension when its "." lies after the last separator.
std::string strip_extension(const std::string& name);
// The archive key of a name: the working folder prefix dropped, separators
// made single "\", ".." folded, letters upper-cased. False when the result
// would be longer than an archive name can be.
bool normalize_pak_name(const std::string& name, std::string& out);

// A parsed directory record.
struct PakRecord {
  std::string name;
  uint64_t file_time = 0;
  int32_t offset = 0;  // from the start of the archive file
  int32_t size = 0;
};

// Reads the header and directory of archive bytes (masked, as stored). False
// with a reason for a wrong magic or version, a directory cut short, or data
// that would lie past the end of the bytes.
bool parse_pak_directory(const uint8_t* bytes, size_t size, std::vector<PakRecord>& records,
                         std::string* error);

// Global functions used by every caller; they go to the process-wide
// interface, or straight to the runtime library when there is none.
PakFile* PakOpen(const std::string& name, const char* mode);
int PakClose(PakFile* file);
int PakSeek(PakFile* file, int32_t offset, int origin);
int32_t PakTell(PakFile* file);
size_t PakRead(void* buffer, size_t element_size, size_t count, PakFile* file);
uint16_t PakGetWC(PakFile* file);
int PakGetC(PakFile* file);
int PakUnGetC(int c, PakFile* file);
char* PakGetLine(char* buffer, int length, PakFile* file);
int PakEof(PakFile* file);
bool PakFileExists(const std::string& name);
PakFind* PakFindFirstFile(const std::string& pattern, PakFindData* data);
bool PakFindNextFile(PakFind* find, PakFindData* data);
bool PakFindClose(PakFind* find);

}  // namespace paklib
