/*
 * Turns text into numbers through one shared loop, read_numbers, which hands each value to a
 * callback that can end the reading. The bounded readers go through read_limited, which stops when
 * the caller's buffer is full; parse_int_list instead collects until the text yields no more.
 */
#include "corva/fw/IntList.h"

#include <limits>
#include <locale>
#include <sstream>

namespace corva {
namespace fw {
namespace {

// Calls `take` with every number of the text until it returns false or the
// text yields no further number.
template <class T, class Take>
void read_numbers(const std::string& text, Take take) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  for (;;) {
    T value{};
    if (!(in >> value)) return;
    if (!take(value)) return;
    char separator;
    // The separator may be any non-blank character, even a digit: "1 2 3" yields 1 and 3, because
    // the 2 is consumed here.
    if (!(in >> separator)) return;
  }
}

template <class T>
int read_limited(const std::string& text, T* out, int n) {
  int stored = 0;
  // The callback below stores before it compares, so n must be at least 1 once this is passed.
  if (n <= 0 || out == nullptr) return 0;
  read_numbers<T>(text, [&](T value) {
    out[stored++] = value;
    return stored < n;
  });
  return stored;
}

}  // namespace

int read_int_list(const std::string& text, int count, int32_t* out) {
  return read_limited<int32_t>(text, out, count);
}

int parse_ints(const std::string& text, int32_t* out, int n) {
  return read_limited<int32_t>(text, out, n);
}

int parse_floats(const std::string& text, float* out, int n) {
  return read_limited<float>(text, out, n);
}

void parse_int_list(const std::string& text, std::vector<int32_t>& out) {
  out.clear();
  read_numbers<int32_t>(text, [&](int32_t value) {
    out.push_back(value);
    return true;
  });
}

}  // namespace fw
}  // namespace corva
