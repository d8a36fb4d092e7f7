#pragma once
// A private temporary folder for one test, made with mkdtemp and removed with
// everything in it afterwards (also when a test left parts of it read-only),
// with small helpers to write and read whole files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// Writes the bytes as the whole file, creating its folders when missing.
inline void write_file(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-test-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot make a temporary folder";
    if (made) path_ = made;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    make_removable(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const { write_file(file(name), bytes); }
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write_file(file(name), std::string(bytes.begin(), bytes.end()));
  }
  std::string read(const std::string& name) const { return read_file(file(name)); }

  // Number of entries in the folder itself (to see that no temporary file
  // stayed behind).
  size_t entries() const {
    size_t n = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(path_, ignored); it != std::filesystem::directory_iterator();
         it.increment(ignored))
      ++n;
    return n;
  }

 private:
  // Gives the owner full rights on every folder below, so that everything can
  // be removed; symbolic links are not followed.
  static void make_removable(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) make_removable(it->path());
  }

  std::string path_;
};
