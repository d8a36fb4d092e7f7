#pragma once
// A private user-data home for one test process: the data folder, the
// current folder (for the "xml/..." data files) and the user-data postfix are
// set before the first path is computed. The profiles folder then lies in
// <home>/data/Corvanta71/Lumbrel2/testers/profiles.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corva/fw/UserPath.h"
#include "corva/fw/gui/Skin.h"
#include "platform/Debugger.h"
#include "platform/Files.h"

namespace state_test {

class StateHome {
 public:
  StateHome() : owner_(::getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-state-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "cannot make a temporary folder";
    ::setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
    EXPECT_EQ(0, ::chdir(path_.c_str()));
    corva::fw::Skin::set_language("en");
    corva::fw::set_user_postfix("Corvanta71/Lumbrel2/testers");
  }
  // Destroyed after every table of the process saved at exit; a forked child
  // leaves the folder to its parent.
  ~StateHome() {
    if (::getpid() == owner_ && !path_.empty()) platform::remove_tree(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  pid_t owner_;
  std::string path_;
};

inline StateHome& state_home() {
  static StateHome home;
  return home;
}

// The profiles folder as the environment says it must be.
inline std::string expected_profiles() {
  return state_home().path() + "/data/Corvanta71/Lumbrel2/testers/profiles";
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool exists(const std::string& path) { return platform::path_exists(path.c_str()); }

inline int mode_bits(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Little-endian pieces of the expected files.
inline std::string u32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string str(const std::string& text) { return u32(std::uint32_t(text.size())) + text; }
// The object-stream header: the signature and the options word of a file.
inline std::string header() { return std::string("corva::io::Stream") + u32(2); }

inline std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes.at(at + i));
  return v;
}

// Collects what goes to the debugger output while it lives.
class DebugCapture {
 public:
  DebugCapture() { platform::set_debug_output_sink(&DebugCapture::take, this); }
  ~DebugCapture() { platform::set_debug_output_sink(nullptr, nullptr); }
  const std::string& text() const { return text_; }

 private:
  static void take(const char* text, std::size_t length, void* self) {
    static_cast<DebugCapture*>(self)->text_.append(text, length);
  }
  std::string text_;
};

}  // namespace state_test
