#pragma once
// Recorded games: each folder under tests/data/replay/ holds the input
// script a game is recorded from ("script.txt"), the recording itself
// ("demo.dmo", once scripts/record-games made it), the files laid over the game's data folder for it ("tree/",
// such as settings and test levels), the player's files it started from
// ("home/", optional) and what it left ("expected/": the player's files
// under "profiles/", the last frame "last_frame.png", the screens and hint
// balloons that came on top, "screens.txt", and the pictures the script
// asked for with "shot NAME": "shots/NAME.png", each taken after the update
// step "shots.txt" gives it, one "U NAME" a line). Here: laying out
// a run, recording and playing back through the script host, and comparing
// what two runs left.
//
// The player's files hold the absolute path of the user-data folder; they
// are kept with "@DATA@" in its place (the string's length word adjusted),
// so that a recording does not depend on the folder it was made in.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/PngFiles.h"
#include "tests/support/TempFolder.h"

namespace replay {

namespace fs = std::filesystem;

constexpr const char* data_mark = "@DATA@";
// The frame limit of a playback: a recording that does not end by itself
// stops there and fails.
constexpr int max_frames = 20000;

inline std::string recordings_root() { return REPLAY_DATA_DIR; }
inline std::string recording_dir(const std::string& name) { return recordings_root() + "/" + name; }

// The recordings, in name order: the folders that hold a script, and with
// `recorded` only those that also hold the recording made from it (a
// script not recorded yet waits for scripts/record-games).
inline std::vector<std::string> recording_names(bool recorded = true) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(recordings_root(), error))
    if (entry.is_directory() && fs::exists(entry.path() / "script.txt") &&
        (!recorded || fs::exists(entry.path() / "demo.dmo")))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The user-data folder of a home, and the player's profiles below it.
inline std::string user_data(const std::string& home) { return home + "/.local/share"; }
inline std::string profiles(const std::string& home) {
  return user_data(home) + "/Corvanta71/Lumbrel2/corvanta71/profiles";
}

// Every occurrence of `from` becomes `to`. Where the occurrence starts a
// string stored with its 32-bit little-endian length in front (the length
// covers the occurrence), the length follows the change.
inline std::string swap_text(const std::string& bytes, const std::string& from, const std::string& to) {
  if (from.empty()) return bytes;
  std::string out;
  size_t at = 0;
  for (size_t found; (found = bytes.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(bytes, at, found - at);
    if (found >= 4 && out.size() >= 4) {
      const uint32_t length = host_run::u32_at(bytes, found - 4);
      if (length >= from.size() && length <= bytes.size() - found) {
        const uint32_t changed = static_cast<uint32_t>(length - from.size() + to.size());
        for (int i = 0; i < 4; ++i) out[out.size() - 4 + i] = static_cast<char>((changed >> (8 * i)) & 0xFF);
      }
    }
    out += to;
  }
  out.append(bytes, at, std::string::npos);
  return out;
}

// Every file below a folder by its path relative to it ("/" separated).
inline std::map<std::string, std::string> files_below(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path().string());
  return files;
}

// The player's files a run left, with the user-data folder marked.
inline std::map<std::string, std::string> player_files(const std::string& home) {
  std::map<std::string, std::string> files = files_below(profiles(home));
  for (auto& file : files) file.second = swap_text(file.second, user_data(home), data_mark);
  return files;
}

// The recording's start files in the home, the mark turned into the home's
// own user-data folder.
inline void lay_home(const std::string& recording, const std::string& home) {
  fs::create_directories(home);
  for (const auto& file : files_below(recording + "/home"))
    write_file(home + "/" + file.first, swap_text(file.second, data_mark, user_data(home)));
}

#ifdef MENUS_GAME_DATA
// The built data folder with the host as the program and the recording's
// own files laid over it; the host's path.
inline std::string make_game_tree(const TempFolder& folder, const std::string& recording) {
  const std::string exe = host_run::make_tree(folder, MENUS_GAME_DATA, MENUS_GAME_HOST);
  for (const auto& file : files_below(recording + "/tree")) write_file(folder.file("game/" + file.first), file.second);
  return exe;
}
#endif

// What one run left.
struct Run {
  int code = -1;
  std::string out;
  double seconds = 0;
  int frames = 0;
  int updates = 0;
  std::map<std::string, std::string> files;
  std::string frame;  // the last frame's PNG file
  std::string shown;  // what came on top, one line each (see shown_lines)
  // The pictures taken, by name: their PNG files; and the steps they were
  // taken at, "U NAME" a line in order.
  std::map<std::string, std::string> shots;
  std::string shot_steps;
};

// The clocks a playback can run on: the test clock that only the game's
// sleeping moves; one three times slower than the game's frame rate needs
// (every sleep lasts three times as long: about three update steps pass
// between two drawn frames); the machine's own clock.
enum class Clock { test, slow, real };

inline std::string clock_option(Clock clock) {
  switch (clock) {
    case Clock::slow: return " --slow-clock 3";
    case Clock::real: return " --real-clock";
    default: return std::string();
  }
}

// The screens that came on top and the hint balloons over the level that
// came and went, in order, as the script host printed them: "screen NAME",
// "hint shown", "hint gone", one a line.
inline std::string shown_lines(const std::string& out) {
  std::string lines;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.rfind("screen ", 0) == 0 || line.rfind("hint ", 0) == 0) lines += line + "\n";
    at = end + 1;
  }
  return lines;
}

inline Run finish(const host_run::GameRun& game, double seconds, const std::string& home, const std::string& frame,
                  const std::string& shot_folder) {
  Run run;
  run.code = game.code;
  run.out = game.out;
  run.seconds = seconds;
  const std::vector<std::string> frames = host_run::lines_after(game.out, "frames");
  run.frames = frames.empty() ? 0 : std::atoi(frames.back().c_str());
  const std::vector<std::string> updates = host_run::lines_after(game.out, "updates");
  run.updates = updates.empty() ? 0 : std::atoi(updates.back().c_str());
  run.files = player_files(home);
  run.frame = frame;
  run.shown = shown_lines(game.out);
  for (const std::string& shot : host_run::lines_after(game.out, "picture")) {
    // "U NAME"; a missed picture is printed otherwise and stays out.
    const size_t space = shot.find(' ');
    if (space == std::string::npos || shot.find(' ', space + 1) != std::string::npos) continue;
    const std::string name = shot.substr(space + 1);
    run.shot_steps += shot + "\n";
    run.shots[name] = shot_folder + "/" + name + ".png";
  }
  return run;
}

// Records the recording's script into `demo`, in a home of that name laid
// with the recording's start files.
inline Run record(const TempFolder& folder, const std::string& exe, const std::string& recording,
                  const std::string& script, const std::string& demo, const std::string& home_name) {
  const std::string home = folder.file(home_name);
  lay_home(recording, home);
  const std::string frame = folder.file(home_name + "-last.png");
  const std::string shots = folder.file(home_name + "-shots");
  fs::create_directories(shots);
  const auto start = std::chrono::steady_clock::now();
  const host_run::GameRun game = host_run::run(
      folder, exe, home_name + "-script", script, home_name, std::string(),
      "--limit 20000 --seconds 300 --max-frames " + std::to_string(max_frames) + " --record '" + demo +
          "' --last-frame '" + frame + "' --shot-folder '" + shots + "'");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return finish(game, took.count(), home, frame, shots);
}

// How a playback runs: its frame limit, a window driver (a real window
// under a virtual X server, the last frame read back from the server), the
// clock, and a file of pictures to take ("U NAME" a line).
struct PlayOptions {
  int frame_limit = max_frames;
  std::string window_driver;
  Clock clock = Clock::test;
  std::string shots;
};

// Plays `demo` back through the script host, in a home of that name laid
// with the recording's start files.
inline Run play(const TempFolder& folder, const std::string& exe, const std::string& recording,
                const std::string& demo, const std::string& home_name, const PlayOptions& options = PlayOptions()) {
  const std::string home = folder.file(home_name);
  lay_home(recording, home);
  const std::string frame = folder.file(home_name + "-last.png");
  const std::string shots = folder.file(home_name + "-shots");
  fs::create_directories(shots);
  std::string extra = "--play '" + demo + "' --last-frame '" + frame + "' --max-frames " +
                      std::to_string(options.frame_limit) + clock_option(options.clock);
  if (!options.shots.empty()) extra += " --shots '" + options.shots + "' --shot-folder '" + shots + "'";
  const auto start = std::chrono::steady_clock::now();
  const host_run::GameRun game =
      host_run::run(folder, exe, home_name + "-script", std::string(), home_name, options.window_driver, extra);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return finish(game, took.count(), home, frame, shots);
}

// The pictures a playback took that differ from the recording's expected
// ones, one line each ("NAME: missing" or "NAME: N pixels differ"); the
// differing ones are copied with their difference into `keep`, if given.
inline std::vector<std::string> shot_differences(const std::string& recording, const Run& run,
                                                 const std::string& keep = std::string());

// The demo file's stream: where its bytes start in the file, and how many
// there are (0 when the file is not a demo file). The file: the object
// stream's header, then the magic word, the version, the seed, the product
// version, the markers, the byte values, the configuration values, the
// update count, the stream's length and the stream.
inline size_t demo_stream_at(const std::string& file, size_t& length) {
  length = 0;
  const std::string signature = "corva::io::Stream";
  if (file.compare(0, signature.size(), signature) != 0) return 0;
  host_run::Reader r{file, signature.size() + 4};
  if (r.u32() != 0x42BEEF78u || r.u32() != 3) return 0;
  r.u32();
  r.text();
  for (uint32_t i = 0, n = r.u32(); i < n && !r.bad; ++i) {
    r.text();
    r.u32();
  }
  for (uint32_t i = 0, n = r.u32(); i < n && !r.bad; ++i) {
    r.text();
    r.text();
  }
  for (uint32_t i = 0, n = r.u32(); i < n && !r.bad; ++i) {
    r.text();
    r.text();
  }
  r.u32();
  const uint32_t bytes = r.u32();
  if (r.bad || bytes > file.size() - r.at) return 0;
  length = bytes;
  return r.at;
}

// The recorded left clicks that follow a jump of the pointer: a mouse
// position record (long form, command 0, x and y in 12 bits each) right
// before a left-button-down record (short form, button kind, down, code 1),
// in the same update (a timing block of 0 between them). Each is the bit offset of the x
// field in the stream; all fields least significant bit first.
inline std::vector<size_t> recorded_clicks(const std::string& stream) {
  const auto bit = [&](size_t at) { return (static_cast<uint8_t>(stream[at / 8]) >> (at % 8)) & 1u; };
  const auto bits = [&](size_t at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v |= bit(at + static_cast<size_t>(i)) << i;
    return v;
  };
  std::vector<size_t> found;
  const size_t total = stream.size() * 8;
  // Form and command (6 bits), x and y (24), the next timing block (4),
  // short form, button kind, down (3) and the code (3).
  for (size_t at = 0; at + 40 <= total; ++at) {
    if (bits(at, 6) != 0) continue;
    const uint32_t x = bits(at + 6, 12), y = bits(at + 18, 12);
    if (x >= 800 || y >= 600) continue;
    // The pointer moved and the button went down in the same update.
    if (bits(at + 30, 4) == 0 && bits(at + 34, 3) == 7 && bits(at + 37, 3) == 1) found.push_back(at + 6);
  }
  return found;
}

// Writes x and y into the position record whose x field starts at the bit.
inline void set_click(std::string& stream, size_t at, uint32_t x, uint32_t y) {
  const uint32_t value = (x & 0xFFFu) | ((y & 0xFFFu) << 12);
  for (int i = 0; i < 24; ++i) {
    const size_t b = at + static_cast<size_t>(i);
    const uint8_t mask = static_cast<uint8_t>(1u << (b % 8));
    if ((value >> i) & 1u) stream[b / 8] = static_cast<char>(static_cast<uint8_t>(stream[b / 8]) | mask);
    else stream[b / 8] = static_cast<char>(static_cast<uint8_t>(stream[b / 8]) & ~mask);
  }
}

// A ".game" file with its wall-clock fields cleared. None is known yet: the
// play time a game keeps counts the recorded update steps, not the clock.
inline std::string mask_game(const std::string& bytes) { return bytes; }

inline bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The differences between two sets of player files, one line each; empty
// when they match.
inline std::vector<std::string> differences(const std::map<std::string, std::string>& expected,
                                            const std::map<std::string, std::string>& actual) {
  std::vector<std::string> lines;
  for (const auto& file : expected) {
    const auto it = actual.find(file.first);
    if (it == actual.end()) {
      lines.push_back(file.first + ": missing");
      continue;
    }
    const bool game = ends_with(file.first, ".game");
    const std::string a = game ? mask_game(file.second) : file.second;
    const std::string b = game ? mask_game(it->second) : it->second;
    if (a == b) continue;
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    lines.push_back(file.first + ": differs from byte " + std::to_string(at) + " (" + std::to_string(a.size()) +
                    " bytes expected, " + std::to_string(b.size()) + " found)");
  }
  for (const auto& file : actual)
    if (!expected.count(file.first)) lines.push_back(file.first + ": not expected");
  return lines;
}

// The pixels of two frames that differ, as a picture: white where equal,
// red where not; the count of differing pixels (all when the frames cannot
// be compared).
inline size_t frame_difference(const std::string& a, const std::string& b, const std::string& diff_png) {
  std::vector<uint32_t> pa, pb;
  int wa = 0, ha = 0, wb = 0, hb = 0;
  if (!corva_test::read_png(a, pa, wa, ha) || !corva_test::read_png(b, pb, wb, hb) || wa != wb || ha != hb)
    return static_cast<size_t>(-1);
  std::vector<uint32_t> diff(pa.size(), 0xFFFFFFFFu);
  size_t n = 0;
  for (size_t i = 0; i < pa.size(); ++i)
    if (pa[i] != pb[i]) {
      ++n;
      diff[i] = 0xFFFF0000u;
    }
  if (n != 0 && !diff_png.empty()) corva_test::write_png(diff_png, diff, wa, ha);
  return n;
}

inline std::vector<std::string> shot_differences(const std::string& recording, const Run& run,
                                                 const std::string& keep) {
  std::vector<std::string> lines;
  const std::string expected = recording + "/expected/shots/";
  for (const auto& file : files_below(expected)) {
    if (!ends_with(file.first, ".png")) continue;
    const std::string name = file.first.substr(0, file.first.size() - 4);
    const auto taken = run.shots.find(name);
    if (taken == run.shots.end() || !fs::exists(taken->second)) {
      lines.push_back(name + ": missing");
      continue;
    }
    if (!keep.empty()) fs::create_directories(keep);
    const std::string diff = keep.empty() ? std::string() : keep + "/" + name + "-diff.png";
    const size_t pixels = frame_difference(expected + file.first, taken->second, diff);
    if (pixels == 0) continue;
    lines.push_back(name + ": " + std::to_string(pixels) + " pixels differ");
    if (!keep.empty()) {
      std::error_code ignored;
      fs::copy_file(expected + file.first, keep + "/" + name + "-expected.png", fs::copy_options::overwrite_existing, ignored);
      fs::copy_file(taken->second, keep + "/" + name + "-actual.png", fs::copy_options::overwrite_existing, ignored);
    }
  }
  return lines;
}

}  // namespace replay
