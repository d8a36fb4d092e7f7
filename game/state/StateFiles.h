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

// A save of the player's data that failed (a profile, the registry, a saved
// game, a score table, the settings): reported as report_state_failure does,
// and told to the player once in the run, with the reason, through the
// teller. A failure that no teller could show yet waits for the next
// tell_untold_save_failure; only the first one is told.
void report_save_failure(const std::string& text, const std::string& reason);

// Shows the player that a save failed and why; false when nothing can be
// shown yet.
typedef std::function<bool(const std::string& reason)> SaveFailureTeller;
// Sets the teller (empty: none) and hands it a failure not told yet. A new
// teller tells the next failure again.
void set_save_failure_teller(const SaveFailureTeller& teller);
// Hands a failure not told yet to the teller.
void tell_untold_save_failure();

// Keeps a file that could not be read aside as its name + ".bad" (so that
// nothing saved later under its name takes the player's data with it) and
// reports it. Gives the new name, empty when nothing could be kept.
std::string keep_damaged_file(const std::string& path, const std::string& reason);

}  // namespace lumbrel
}  // namespace corva
