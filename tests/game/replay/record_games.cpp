// Records the games under tests/data/replay/ again: each recording's script
// is played through the script host with demo recording on, the new demo is
// played back once, and when the playback left the same player files and
// the same pictures (the script's "shot NAME" steps, taken after the same
// update steps) as the recorded run, the demo and the playback's results
// replace the recording's files. The script host paces its input by the
// game's update steps on the test clock, so recording again on an
// unchanged tree writes the same bytes. A playback that differs from its recording is a fault
// of the game (something play reads from outside the recorded stream): then
// nothing is written, the differences are printed and the exit code is 1.
//
//   record_games [NAME...]     (all recordings without names)

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/replay/ReplayRun.h"

namespace fs = std::filesystem;

#ifdef MENUS_GAME_DATA
namespace {

bool record_one(const std::string& name) {
  const std::string dir = replay::recording_dir(name);
  if (!fs::exists(dir + "/script.txt")) {
    std::printf("%s: no such recording\n", name.c_str());
    return false;
  }
  TempFolder folder;
  const std::string exe = replay::make_game_tree(folder, dir);
  const std::string demo = folder.file("demo.dmo");
  const replay::Run recorded = replay::record(folder, exe, dir, read_file(dir + "/script.txt"), demo, "record");
  if (recorded.code != 0) {
    std::printf("%s: the recording run failed (code %d)\n%s\n", name.c_str(), recorded.code, recorded.out.c_str());
    return false;
  }
  folder.write("shots.txt", recorded.shot_steps);
  replay::PlayOptions options;
  options.shots = folder.file("shots.txt");
  const replay::Run played = replay::play(folder, exe, dir, demo, "play", options);
  if (played.code != 0) {
    std::printf("%s: the playback failed (code %d)\n%s\n", name.c_str(), played.code, played.out.c_str());
    std::printf("%s: the recorded run, for comparison:\n%s\n", name.c_str(), recorded.out.c_str());
    return false;
  }
  bool same = true;
  for (const std::string& line : replay::differences(recorded.files, played.files)) {
    std::printf("%s: playback: %s\n", name.c_str(), line.c_str());
    same = false;
  }
  // Both frames and their difference stay for a look in the current folder.
  const std::string keep = "record-failures/" + name;
  fs::create_directories(keep);
  if (played.shot_steps != recorded.shot_steps) {
    std::printf("%s: the playback took its pictures at other steps:\n%s\nagainst\n%s\n", name.c_str(),
                played.shot_steps.c_str(), recorded.shot_steps.c_str());
    same = false;
  }
  for (const auto& shot : recorded.shots) {
    const auto taken = played.shots.find(shot.first);
    if (taken == played.shots.end()) continue;
    const size_t differ = replay::frame_difference(shot.second, taken->second, keep + "/" + shot.first + "-diff.png");
    if (differ == 0) continue;
    std::printf("%s: the picture %s differs in %zu pixels between the recorded run and the playback; see %s\n",
                name.c_str(), shot.first.c_str(), differ, fs::absolute(keep).c_str());
    std::error_code missing;
    fs::copy_file(shot.second, keep + "/" + shot.first + "-recorded.png", fs::copy_options::overwrite_existing, missing);
    fs::copy_file(taken->second, keep + "/" + shot.first + "-played.png", fs::copy_options::overwrite_existing, missing);
    same = false;
  }
  const size_t pixels = replay::frame_difference(recorded.frame, played.frame, keep + "/diff.png");
  // The recorded run's last frame is drawn on its own pace (the live
  // pointer, frames drawn between input and its effect), so a difference is
  // reported, not refused; the expected frame is the playback's.
  if (pixels != 0) {
    std::printf("%s: note: the played last frame differs from the recorded one in %zu pixels; see %s\n",
                name.c_str(), pixels, fs::absolute(keep).c_str());
    fs::copy_file(recorded.frame, keep + "/recorded.png", fs::copy_options::overwrite_existing);
    fs::copy_file(played.frame, keep + "/played.png", fs::copy_options::overwrite_existing);
  } else {
    std::error_code ignored;
    fs::remove_all(keep, ignored);
  }
  // Other recordings may be made at the same time: a folder still in use
  // stays.
  std::error_code in_use;
  fs::remove("record-failures", in_use);
  if (!same) return false;

  fs::remove_all(dir + "/expected");
  for (const auto& file : played.files) write_file(dir + "/expected/profiles/" + file.first, file.second);
  fs::copy_file(played.frame, dir + "/expected/last_frame.png", fs::copy_options::overwrite_existing);
  write_file(dir + "/expected/screens.txt", played.shown);
  if (!played.shots.empty()) {
    write_file(dir + "/expected/shots.txt", played.shot_steps);
    fs::create_directories(dir + "/expected/shots");
    for (const auto& shot : played.shots)
      fs::copy_file(shot.second, dir + "/expected/shots/" + shot.first + ".png", fs::copy_options::overwrite_existing);
  }
  fs::copy_file(demo, dir + "/demo.dmo", fs::copy_options::overwrite_existing);
  std::printf("%s: recorded (%d updates, %d frames in %.1f s), played back (%d frames in %.1f s)\n", name.c_str(),
              recorded.updates, recorded.frames, recorded.seconds, played.frames, played.seconds);
  return true;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::vector<std::string> names(argv + 1, argv + argc);
#ifndef MENUS_GAME_DATA
  std::printf("this build has no data folder (no content target): nothing can be recorded\n");
  return 1;
#else
  if (names.empty()) names = replay::recording_names(false);
  bool ok = true;
  for (const std::string& name : names) ok = record_one(name) && ok;
  return ok ? 0 : 1;
#endif
}
