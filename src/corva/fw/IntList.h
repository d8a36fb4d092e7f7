#pragma once
// The one reader of number lists such as "10; 20" or "255, 128, 0, 255".
//
// Rule: blanks before a number are skipped, then a decimal number with an
// optional sign is read (stream extraction in the "C" locale); after each
// number exactly one further non-blank character is consumed as its separator,
// whatever it is. Reading stops at the first number that cannot be read
// (including one that overflows its type) or at the end of the text. It never
// fails: an unreadable text gives fewer numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corva {
namespace fw {

// Reads at most `count` 32-bit integers into `out`; returns how many were stored.
int read_int_list(const std::string& text, int count, int32_t* out);

// The same rule under the settings' name: up to n integers, the number read.
int parse_ints(const std::string& text, int32_t* out, int n);

// The same rule for floats (stream extraction of float).
int parse_floats(const std::string& text, float* out, int n);

// Clears `out` and fills it with every integer the text yields.
void parse_int_list(const std::string& text, std::vector<int32_t>& out);

}  // namespace fw

namespace lumbrel {
using corva::fw::parse_int_list;
}  // namespace lumbrel
}  // namespace corva
