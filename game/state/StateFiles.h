#pragma once
// What the player's files (profiles, score tables) share: the exception mask
// their streams open with, and the report of a failure that the game goes on
// from, on the debugger output (standard error).

#include <string>

#include "corva/io/Stream.h"

namespace corva {
namespace lumbrel {

// No buffer, failure, object skipped: an open, read or write that fails
// raises io::Failure at once.
constexpr int state_file_mask = io::Stream::bad | io::Stream::fail | io::Stream::skipped;

// One line: the text, ": " and the reason.
void report_state_failure(const std::string& text, const std::string& reason);

// Keeps a file that could not be read aside as its name + ".bad" (so that
// nothing saved later under its name takes the player's data with it) and
// reports it. Gives the new name, empty when nothing could be kept.
std::string keep_damaged_file(const std::string& path, const std::string& reason);

}  // namespace lumbrel
}  // namespace corva
