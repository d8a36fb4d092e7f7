#pragma once
// The per-user slot of saved games: creates, saves, loads and deletes the
// user's "adventure" and "survival" games, each kept in "<name>.game" in the
// user's folder as an object-stream file.

#include <boost/shared_ptr.hpp>

#include <string>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class Game;
class GameSession;

// folder + "/" + name + ".game".
std::string game_file_path(const std::string& folder, const std::string& name);

// The body of a ".game" file after the stream header: version 1, the usage
// statistics' in-game block, the game holder, root, mode, path, the open
// locations, the statistics, the bonus counts, the bonuses, the location
// levels, the camera, the bonuses-enabled byte, the enabled local bonuses, the
// pending locations and the level block.
void write_game(io::OStream& stream, const Game& game);
// Fills a fresh game. Throws for a version above 1, a holder record of
// another kind, and a stream that failed on the way.
void read_game(io::IStream& stream, Game& game);

class GameLoader {
 public:
  // The user's folder; the session is passed to every game made (not owned).
  GameLoader(const std::string& folder, GameSession* session);
  ~GameLoader();
  GameLoader(const GameLoader&) = delete;
  GameLoader& operator=(const GameLoader&) = delete;

  // The game's file is there as a regular file.
  bool exists(const std::string& name) const;
  // A new game of the name, replacing any held one.
  void new_game(const std::string& name);
  // Writes the held game over its file unless there is none or its saving is
  // off (true then). A failed save keeps the old file and the game in memory,
  // leaves a line on standard error, is told to the player (once in the run,
  // report_save_failure) and answers false; the next save tries again.
  bool save();
  // Reads the game of the name. A missing file answers false. A file that
  // cannot be read whole (cut, foreign, of a newer version, of another game)
  // is kept aside as "<name>.game.bad" when it can be moved (kept_aside), a
  // line goes to standard error, and no game is held.
  bool load(const std::string& name);
  // Deletes the held game's file and releases the game.
  void remove();
  // Releases the game; the file stays.
  void clear();

  Game* game() const { return game_.get(); }
  const boost::shared_ptr<Game>& game_ptr() const { return game_; }
  bool has_game() const { return static_cast<bool>(game_); }
  const std::string& name() const { return name_; }
  const std::string& folder() const { return folder_; }
  // Why the last save or load failed; empty after a success.
  const std::string& error() const { return error_; }
  // The name the last load kept its unreadable file as; empty when it kept
  // none (the load went well, the file was missing, or it could not be
  // moved and stays under its name).
  const std::string& kept_aside() const { return kept_aside_; }

 private:
  void report(const char* what, const std::string& path, const std::string& why);

  std::string folder_;
  GameSession* session_;
  boost::shared_ptr<Game> game_;
  std::string name_;
  std::string error_;
  std::string kept_aside_;
};

}  // namespace lumbrel
}  // namespace corva
