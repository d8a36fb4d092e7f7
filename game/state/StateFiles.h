#pragma once
// What the player's files (profiles, score tables) share: the exception mask
// their streams open with, and the report of a failure that the game goes on
// from, on the debugger output (standard error).

#include <functional>
#include <string>

#include "corva/io/Stream.h"

namespace corva {
namespace lumbrel {

// No buffer, failure, object skipped: an open, read or write that fails
// raises io::Failure at once.
constexpr int state_file_mask = io::Stream::bad | io::Stream::fail | io::Stream::skipped;

// One line: the text, ": " and the reason.
void report_state_failure(const std::string& text, const std::string& reason);

// What a failed save was to keep, as the player is told it: the progress
// (a profile, a saved game), the settings, the high scores, or the list of
// players (the registry and the name of the last player).
enum class SavedData { progress, settings, scores, players };

// A save of the player's data that failed: reported as report_state_failure
// does, and told to the player through the teller, with what was not saved
// and the reason of its first failure, at the next tell_untold_save_failure
// (the game calls it after every frame, once the screens' changes of the
// frame are in place). Each kind of data is told once in the run: a repeat of
// a kind told, or waiting to be told, stays quiet. A failure that the teller
// cannot show yet waits for a later call; several waiting kinds are told one
// after another, in the order they first failed.
void report_save_failure(SavedData what, const std::string& text, const std::string& reason);

// Shows the player that a save failed, what and why; false when it cannot be
// shown yet (no screen, or another notice still open).
typedef std::function<bool(SavedData what, const std::string& reason)> SaveFailureTeller;
// Sets the teller (empty: none) and hands it the failures not told yet. A new
// teller tells each kind again when it fails next.
void set_save_failure_teller(const SaveFailureTeller& teller);
// Hands the failures not told yet to the teller, as long as it can show them,
// and a repaired damage not told yet to the repair teller; true when any was
// told now.
bool tell_untold_save_failure();
// Whether a failure waits to be told.
bool save_failure_untold();

// What a damage the player is told of was found in: the list of players
// (damaged), the list of players missing while numbered folders hold whole
// profiles (nothing to keep aside then), a whole list that leaves out players
// whose folders hold their whole profiles, a player's own profile (damaged,
// or its folder replaced), or a profile missing from a folder that holds the
// player's other files.
enum class RepairedData { players, players_missing, players_unlisted, profile, profile_missing };

// A file of the player's found damaged (or missing) and repaired as it was
// read: told to the player once, through the repair teller, as soon as one
// can show it; each repair is told in turn, in the order found. kept_aside:
// whether a copy of the damaged file was kept (a damaged list of which none
// could be kept stays in place and is not repaired on disk yet). tell_now:
// hand it to the teller at once; otherwise it waits for the next
// tell_untold_save_failure (a profile is read while the screen that logs the
// player in closes, which would take a notice shown now down with it).
void report_repaired_damage(RepairedData what, bool kept_aside, bool tell_now = true);
// What the repair handed to the teller last was found in, and whether a copy
// of the damage was kept.
RepairedData repaired_damage();
bool repaired_damage_kept_aside();
// Shows the player that a damaged file was repaired; false when nothing can
// be shown yet.
typedef std::function<bool()> RepairTeller;
// Sets the repair teller (empty: none) and hands it the repairs not told yet.
void set_repair_teller(const RepairTeller& teller);

// The reason as the player reads it: the system's own words, without the
// file names that the error texts carry in brackets (" ('path')"; those go to
// the log only), and cut to a line's length.
std::string reason_for_player(const std::string& reason);

// Keeps a file that could not be read aside as its name + ".bad" (so that
// nothing saved later under its name takes the player's data with it) and
// reports it. Gives the new name, empty when nothing could be kept.
std::string keep_damaged_file(const std::string& path, const std::string& reason);

// Keeps a copy of a file that could not be read as its name + ".bad" (the
// first free name of ".bad", ".bad.1" and so on) and reports it. The file
// itself stays where it is, so that it is there until what repairs it has
// replaced it whole. A copy kept earlier with the same bytes serves again.
// Gives the copy's name, empty when no copy could be kept.
std::string keep_damaged_copy(const std::string& path, const std::string& reason);

}  // namespace lumbrel
}  // namespace corva
