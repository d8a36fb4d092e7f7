#pragma once
// Runs of the whole game through the script host (game_host.cpp) on a copy
// of the built data folder, with a home folder of each run's own, headless
// or in a real window under a virtual X server (window_driver.cpp); and
// plain readers of what the runs leave: the host's printed lines, saved
// object streams and frames.

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/PngFiles.h"
#include "tests/support/ScratchRuntime.h"
#include "tests/support/TempFolder.h"

namespace host_run {

struct GameRun {
  int code = -1;
  std::string out;
};

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of the data folder with the host in place of the program, so that
// the runs write nothing into the build.
inline std::string make_tree(const TempFolder& folder, const std::string& data, const std::string& host_program) {
  namespace fs = std::filesystem;
  const fs::path tree = folder.file("game");
  fs::create_directories(tree);
  // The folders the build writes; the build's own files (the program, the
  // library) stay behind.
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name == "CMakeFiles" || name == "program") continue;
    fs::copy(entry.path(), tree / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  const fs::path host = tree / "lumbrel";
  std::error_code error;
  fs::create_hard_link(host_program, host, error);
  if (error) fs::copy_file(host_program, host, fs::copy_options::overwrite_existing);
  return host.string();
}

// Puts the locations in place of everything inside the levels file's
// adventure element, the rest of the file as it was; false when the file
// has no adventure element.
inline bool set_adventure(const std::string& levels_path, const std::string& locations) {
  std::string xml = read_file(levels_path);
  const size_t open = xml.find("<adventure ");
  const size_t open_end = open == std::string::npos ? open : xml.find('>', open);
  const size_t close = xml.find("</adventure>");
  if (open_end == std::string::npos || close == std::string::npos || close < open_end) return false;
  xml.replace(open_end + 1, close - open_end - 1, locations);
  write_file(levels_path, xml);
  return true;
}

// Runs the host with the script in a home folder of its own name; with a
// window driver, in a real window under a virtual X server. The extra
// options go to the host as they are.
inline GameRun run(const TempFolder& folder, const std::string& exe, const std::string& script_name,
                   const std::string& script, const std::string& home_name = "home",
                   const std::string& window_driver = std::string(), const std::string& extra = std::string()) {
  folder.write(script_name, script);
  const std::string home = folder.file(home_name);
  const std::string out = folder.file(script_name + ".out");
  // A runtime folder of this run's own, gone after it: the player's game,
  // or another test's, running on the machine does not count as this one,
  // nor this one as them.
  const test_support::ScratchRuntime runtime;
  if (runtime.path().empty()) return GameRun{-1, "cannot make a runtime folder"};
  std::string command = "HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' XDG_CONFIG_HOME='" + home +
                        "/.config' " + runtime.env() + "SDL_AUDIODRIVER=dummy ";
  // The X libraries the real window loads keep memory of their own to the
  // end; the leak check stays on for the headless runs.
  if (!window_driver.empty())
    command +=
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "
        "'-screen 0 1024x768x24' '" +
        window_driver + "' '" + exe + "'";
  else
    command += "SDL_VIDEODRIVER=dummy '" + exe + "'";
  command += " --script '" + folder.file(script_name) + "' --limit 3000 " + extra + " > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  return GameRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out)};
}

// The values of the printed lines "PREFIX VALUE", in order.
inline std::vector<std::string> lines_after(const std::string& out, const std::string& prefix) {
  std::vector<std::string> values;
  const std::regex line("^" + prefix + " (.*)$", std::regex::multiline);
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    values.push_back((*it)[1]);
  return values;
}

// The screens that came on top, in order.
inline std::vector<std::string> screens_shown(const std::string& out) { return lines_after(out, "screen"); }

// A little-endian 32-bit word; all ones past the end.
inline uint32_t u32_at(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size() || at + 4 < at) return 0xFFFFFFFFu;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// The records of a saved object stream: what follows its header, the
// signature "corva::io::Stream" and a 32-bit options word; "<bad>" without
// that header.
inline std::string stream_body(const std::string& bytes) {
  const std::string signature = "corva::io::Stream";
  if (bytes.compare(0, signature.size(), signature) != 0 || bytes.size() < signature.size() + 4) return "<bad>";
  return bytes.substr(signature.size() + 4);
}

// Reads the records of a stream body in order; any read past the end marks
// the reader bad.
struct Reader {
  const std::string& bytes;
  size_t at = 0;
  bool bad = false;

  uint32_t u32() {
    if (at + 4 > bytes.size()) {
      bad = true;
      at = bytes.size();
      return 0;
    }
    const uint32_t v = u32_at(bytes, at);
    at += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint8_t u8() {
    if (at >= bytes.size()) {
      bad = true;
      return 0;
    }
    return static_cast<uint8_t>(bytes[at++]);
  }
  // A 32-bit length, then the bytes.
  std::string text() {
    const uint32_t length = u32();
    if (bad || length > bytes.size() - at) {
      bad = true;
      at = bytes.size();
      return std::string();
    }
    const std::string s = bytes.substr(at, length);
    at += length;
    return s;
  }
  std::vector<std::string> texts() {
    const uint32_t count = u32();
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count && !bad; ++i) out.push_back(text());
    return out;
  }
  bool at_end() const { return !bad && at == bytes.size(); }
};

// The levels done per location that a ".game" body ends with: a count, then
// per location its name and levels done; after them come the camera (two
// words), the bonuses-enabled byte, the local bonuses and the pending
// locations (counted texts) and the level block (a version word and a
// present byte). Found as the first place from `from` on where the rest
// reads exactly to the end with every location named; false when there is
// none. `level_running` is the level block's present byte.
struct LocationLevels {
  std::vector<std::pair<std::string, int32_t>> levels;
  bool level_running = false;
  // Where the count was found.
  size_t at = 0;
};
inline bool read_location_levels(const std::string& body, size_t from, LocationLevels& out) {
  for (; from < body.size(); ++from) {
    Reader tail{body, from};
    const uint32_t count = tail.u32();
    if (count > 16) continue;
    LocationLevels found;
    found.at = from;
    bool named = true;
    for (uint32_t i = 0; i < count && !tail.bad; ++i) {
      const std::string name = tail.text();
      named = named && !name.empty();
      found.levels.emplace_back(name, tail.i32());
    }
    tail.i32();
    tail.i32();
    tail.u8();
    tail.texts();
    tail.texts();
    tail.u32();
    found.level_running = tail.u8() != 0;
    if (tail.at_end() && named) {
      out = found;
      return true;
    }
  }
  return false;
}

// How many pixels of two saved frames differ (all when they cannot be
// compared).
inline size_t differing(const std::string& a, const std::string& b) {
  std::vector<uint32_t> pa, pb;
  int wa = 0, ha = 0, wb = 0, hb = 0;
  if (!corva_test::read_png(a, pa, wa, ha) || !corva_test::read_png(b, pb, wb, hb) || wa != wb || ha != hb)
    return static_cast<size_t>(-1);
  size_t n = 0;
  for (size_t i = 0; i < pa.size(); ++i) n += pa[i] != pb[i];
  return n;
}

// One entry of a high-score table.
struct ScoreEntry {
  std::string name;
  int32_t points = 0;
  bool in_progress = false;
};

// A ".hs" table's bytes: the count (a stored container count, which may
// come after the marker 0xFFFFFFFE), then per entry a version word, the
// name, the points and the in-progress byte. `whole` tells whether the
// records read to their end without running short.
inline std::vector<ScoreEntry> read_score_table(const std::string& bytes, bool* whole = nullptr) {
  const std::string body = stream_body(bytes);
  Reader r{body};
  uint32_t count = r.u32();
  if (count == 0xFFFFFFFEu) count = r.u32();
  std::vector<ScoreEntry> entries;
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    ScoreEntry e;
    r.u32();
    e.name = r.text();
    e.points = r.i32();
    e.in_progress = r.u8() != 0;
    entries.push_back(e);
  }
  if (whole) *whole = !r.bad && r.at_end();
  return entries;
}

}  // namespace host_run
