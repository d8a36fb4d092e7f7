/*
 * Creates a uniquely named folder on construction and offers helpers that take paths relative to
 * it, deleting the whole tree on destruction.
 */
#pragma once
// A private temporary folder for one test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corva-fw-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made) mPath = made;
  }
  ~TempDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ec;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
  }
  const std::string& path() const { return mPath; }
  std::string file(const std::string& relative) const { return mPath + "/" + relative; }

  void write(const std::string& relative, const std::string& content) const {
    // Creates missing parent folders first. write_bytes does not, so its target folder must
    // already exist.
    std::filesystem::create_directories(std::filesystem::path(file(relative)).parent_path());
    std::ofstream out(file(relative), std::ios::binary);
    out << content;
  }
  void write_bytes(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(file(relative), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file reads as an empty string.
  std::string read(const std::string& relative) const {
    std::ifstream in(file(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string mPath;
};
