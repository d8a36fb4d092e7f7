/*
 * Holds one game in memory and moves it to and from its ".game" file. write_game and read_game
 * rely on position alone, so both must change together, and a changed layout needs a new version.
 * GameLoader runs them inside failure_of, which turns an exception into a text; after a failure
 * save keeps the game, while load drops it and has the file moved aside. new_game sets the name
 * and the game, clear empties both, and save and remove build the path from that name.
 */
#include "game/state/GameLoader.h"

#include <exception>
#include <stdexcept>

#include "corva/File.h"
#include "corva/RefPtrIo.h"
#include "corva/fw/app/WebStatistics.h"
#include "corva/io/FStream.h"
#include "corva/io/Stream.h"
#include "game/levels/Level.h"
#include "game/levels/LevelFactory.h"
#include "game/session/Game.h"
#include "game/session/GameHolder.h"
#include "game/state/StateFiles.h"
#include "platform/Debugger.h"
#include "platform/Files.h"

namespace corva {
namespace lumbrel {

namespace {

// The game files throw when the stream has no buffer, fails, or skipped an
// object of an unknown kind.
const int game_file_mask = io::Stream::bad | io::Stream::fail | io::Stream::skipped;
const int32_t game_file_version = 1;

// One call covers the group of reads before it and names that group in the error text, for a
// stream that is no longer good but has not thrown by itself.
void require(io::IStream& stream, const char* what) {
  if (!stream.good()) throw std::runtime_error(std::string("The saved game is cut short in ") + what);
}

// Runs the step and gives what went wrong: the text it returned, or the text
// of what it threw; empty when it completed.
template <class Step>
std::string failure_of(Step step) {
  try {
    return step();
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    // Nothing of the game throws a plain text; kept for safety.
    return text;
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

std::string game_file_path(const std::string& folder, const std::string& name) {
  return folder + "/" + name + ".game";
}

void write_game(io::OStream& stream, const Game& game) {
  stream.write_4(game_file_version);
  fw::WebStatistics::instance().save_ingame_data(stream);
  io::write_shared(stream, game.holder());
  io::write_string(stream, game.root());
  io::write_string(stream, game.mode());
  io::write_string(stream, game.path());
  io::write_string_set(stream, game.open_locations());
  write_game_stat(stream, game.stat());
  game.bonus_counts().save(stream);
  game.bonuses().save(stream);
  // The count goes first because read_game needs it to know where the pairs end.
  io::write_count(stream, game.location_levels().size());
  for (const auto& entry : game.location_levels()) {
    io::write_string(stream, entry.first);
    stream.write_4(static_cast<int32_t>(entry.second));
  }
  stream.write_4(static_cast<int32_t>(game.camera_position().x));
  stream.write_4(static_cast<int32_t>(game.camera_position().y));
  stream.write_1(game.bonuses_enabled());
  io::write_string_set(stream, game.enabled_local_bonuses());
  io::write_string_vector(stream, game.pending_locations());
  write_level(stream, game.level());
}

void read_game(io::IStream& stream, Game& game) {
  int32_t version = 0;
  stream.read_4(version);
  require(stream, "its version");
  if (version > game_file_version)
    io::check_block_version(static_cast<uint32_t>(version), game_file_version, "game");
  // A version 0 file goes straight from its version to the holder, as the block is read from
  // version 1 on. A false answer ends the read only when the stream itself is no longer good;
  // otherwise reading goes on.
  if (version >= 1 && !fw::WebStatistics::instance().load_ingame_data(stream))
    require(stream, "the statistics block");

  boost::shared_ptr<GameHolder> holder;
  io::read_shared(stream, holder);
  require(stream, "the game holder");
  if (!holder) throw std::runtime_error("The saved game has no game holder");
  game.set_holder(holder);

  std::string root, mode, path;
  io::read_string(stream, root);
  io::read_string(stream, mode);
  io::read_string(stream, path);
  require(stream, "its names");
  game.set_names(root, mode, path);

  io::read_string_set(stream, game.open_locations());
  read_game_stat(stream, game.stat());
  require(stream, "the statistics");
  game.bonus_counts().load(stream);
  require(stream, "the bonus counts");
  game.bonuses().load(stream);
  require(stream, "the bonuses");

  // The list is filled in place, so whatever the game already held must go first. A name that
  // comes twice keeps its last value.
  game.location_levels().clear();
  uint32_t count = 0;
  if (io::read_count(stream, count))
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      int32_t completed = 0;
      // A short pair only leaves the loop; the require below it turns the bad stream into the
      // error.
      if (!io::read_string(stream, name) || !stream.read_4(completed)) break;
      game.location_levels()[name] = completed;
    }
  require(stream, "the location levels");

  int32_t x = 0, y = 0;
  bool bonuses_enabled = false;
  stream.read_4(x);
  stream.read_4(y);
  stream.read_1(bonuses_enabled);
  require(stream, "the camera");
  game.set_camera_position(math::Point2<int>(x, y));
  game.set_bonuses_enabled(bonuses_enabled);

  io::read_string_set(stream, game.enabled_local_bonuses());
  io::read_string_vector(stream, game.pending_locations());
  require(stream, "the locations");

  // read_level is handed the game, which by now has its holder, names, statistics, bonuses and
  // locations. Keep the level last, so that it can find them there.
  game.set_level(boost::shared_ptr<Level>(read_level(stream, &game)));
  require(stream, "the level");
}

GameLoader::GameLoader(const std::string& folder, GameSession* session)
    : folder_(folder), session_(session) {}

GameLoader::~GameLoader() = default;

bool GameLoader::exists(const std::string& name) const {
  // Only a file is a saved game: a folder left in its place by a failed
  // save is not offered to be continued.
  return platform::is_regular_file(game_file_path(folder_, name).c_str());
}

void GameLoader::new_game(const std::string& name) {
  // Gives up the old game before the new one is built, so the two do not exist side by side unless
  // someone else still holds game_ptr.
  game_.reset();
  name_ = name;
  game_.reset(new Game("root", name, session_));
}

bool GameLoader::save() {
  if (!game_ || !game_->saving_enabled()) return true;
  const std::string path = game_file_path(folder_, name_);
  const std::string why = failure_of([&]() -> std::string {
    // A temporary file beside the old one replaces it only when complete.
    io::OFStream out(path.c_str(), 18, game_file_mask);
    write_game(out, *game_);
    // A close that answers false without throwing must still count as a failure, so it is given a
    // text of its own; an empty text means success.
    return out.close() ? std::string() : "the file could not be completed";
  });
  if (why.empty()) {
    error_.clear();
    return true;
  }
  // The player is told; the game in memory stays as it was.
  error_ = why;
  // Writes the line to the debug output itself, so report is not used here and error_ is set by
  // hand.
  report_save_failure(SavedData::progress, "Save Game: " + path, why);
  return false;
}

bool GameLoader::load(const std::string& name) {
  kept_aside_.clear();
  // read_game needs a game to fill, so one is made before the file is looked for; each failing way
  // out below drops it again with clear.
  new_game(name);
  const std::string path = game_file_path(folder_, name);
  if (!platform::path_exists(path.c_str())) {
    clear();
    error_.clear();
    return false;
  }
  // The stream lives inside the step, so it is destroyed, also when something throws, before
  // keep_aside moves the file.
  const std::string why = failure_of([&]() -> std::string {
    io::IFStream in(path.c_str(), 1, game_file_mask);
    read_game(in, *game_);
    // read_game has replaced the mode given by new_game with the one in the file. A
    // "survival.game" that holds an "adventure" game is therefore refused here.
    if (game_->mode() != name)
      throw std::runtime_error("The file holds a game of the mode \"" + game_->mode() + "\"");
    in.close();
    return std::string();
  });
  if (why.empty()) {
    error_.clear();
    return true;
  }
  // With no game held, a later save answers true and writes nothing, and remove finds no name and
  // deletes nothing.
  clear();
  const std::string kept = platform::keep_aside(path);
  kept_aside_ = kept;
  report("Load Game: ", path, kept.empty() ? why + " (could not be kept aside)" : why + " (kept as " + kept + ")");
  return false;
}

void GameLoader::remove() {
  // Without the check an empty name would give the path folder + "/.game". The path needs name_,
  // so clear comes after.
  if (!name_.empty()) delete_file(game_file_path(folder_, name_));
  clear();
}

void GameLoader::clear() {
  game_.reset();
  name_.clear();
}

void GameLoader::report(const char* what, const std::string& path, const std::string& why) {
  error_ = why;
  const std::string line = what + path + ": " + why + "\n";
  platform::debug_output(line.data(), line.size());
}

}  // namespace lumbrel
}  // namespace corva
