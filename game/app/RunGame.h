#pragma once
// The program's life: start-up in a fixed order, the main loop, and the
// shut-down in a fixed order; and the process-wide services the start-up
// sets up (the language id, the property files, the user's options).

#include <string>

namespace corva {
namespace lumbrel {

class App;

// The file that names the game's language ("language/@lang").
constexpr const char* language_id_file = "xml/language_id.xml";
// The program's icon, a picture in the data folder (found with any of the
// picture extensions).
constexpr const char* icon_picture = "data/icon";

// The whole run; the program's exit code. The program's folder, where its
// data are, becomes the current one first. Without a language it tells the
// player which file lacks it and gives 1 before anything else is made; a run
// ended by an error the player was shown gives 1 too.
int run_game();

// The language id of "xml/language_id.xml"; empty while the file or its
// attribute is missing (every call then tries again).
const std::string& language_id();
// Loads the language and the common property files into their managers.
void load_properties(App& app);
// Volumes, screen mode and cursors after the user's options.
void apply_user_options(App& app);

// Shut-down after the main loop: the screen holders and the screen system
// emptied, the full-screen option stored as the opposite of the windowed
// flag, then the shortcut files opened.
void close_game_loop(App& app);
// The shortcut files of the current folder at exit: "play.url" and
// "Homepage.url" open their web address, nothing else; a program shipped
// beside them ("fscommand/wgame.exe") is never started.
void open_shortcut_files();

}  // namespace lumbrel
}  // namespace corva
