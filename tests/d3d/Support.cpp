/*
 * Gives the device tests a private working folder, marks on log files and a clean layer around
 * each test. The folder is entered while static objects are constructed, so relative log names
 * resolve inside it by the time tests run.
 */
#include "Support.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace d3d_test {

namespace {

// Moves the process into a private folder before any test runs.
struct WorkFolder {
  std::string path;
  WorkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-d3d-XXXXXX").string();
    // mkdtemp writes the real name into pattern. The path is kept only if both steps succeed, and
    // an empty path tells the destructor to remove nothing.
    if (mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0) path = pattern;
  }
  ~WorkFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
} work_folder;

// A file that does not exist reads as empty, so a mark can be made before the log is first
// written.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string process_log() {
  char buffer[PATH_MAX] = {};
  // readlink adds no terminator, so the returned length decides where the name ends.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string exe = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("test_d3d");
  return std::filesystem::path(exe).filename().string() + ".log";
}

}  // namespace

// Relies on path being declared before size: the member is filled first and then read to measure
// the file.
FileMark::FileMark(std::string path_) : path(std::move(path_)), size(read_all(path).size()) {}

std::string FileMark::text() const {
  const std::string all = read_all(path);
  // A file now shorter than the mark was started afresh, so all of it is new: marked at 500 and
  // now 120 bytes long, it yields all 120.
  return all.size() >= size ? all.substr(size) : all;
}

ReportMark::ReportMark() : FileMark(process_log()) {}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // Continues after the whole match, so "aa" occurs once in "aaa". The searched text must not be
  // empty, or the position would never advance.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

platform::softdev::AdapterConfig hardware_tl_adapter() {
  auto a = platform::softdev::default_adapter();
  a.hal.caps.dev_caps |= platform::softdev::devcaps_hw_transform_and_light | platform::softdev::devcaps_pure_device;
  a.hal.caps.vertex_processing_caps = 0x7B;
  a.hal.caps.max_active_lights = 8;
  a.hal.caps.vertex_shader_version = 0xFFFE0101u;
  return a;
}

void Layer::SetUp() {
  platform::softdev::reset_test_config();
  platform::softdev::reset_counters();
}

void Layer::TearDown() {
  // The layer must let go of its objects before they are counted. A derived fixture releases its
  // own device before calling this.
  corva::g::d3d::exit();
  platform::softdev::reset_test_config();
  EXPECT_EQ(platform::softdev::live_objects(), 0) << "device objects left alive";
}

}  // namespace d3d_test
