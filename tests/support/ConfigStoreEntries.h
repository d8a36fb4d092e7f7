#pragma once
// A settings store written as one line: "[section] key=value …" in store order,
// so a test compares a whole store with one expected text.

#include <string>

#include "corva/fw/ConfigStore.h"

namespace corva_test {

inline std::string config_entries(const corva::fw::ConfigStore& store) {
  std::string out;
  for (const auto& s : store.sections()) {
    out += "[" + s.first + "]";
    for (const auto& e : s.second) out += " " + e.first + "=" + e.second.text();
  }
  return out;
}

}  // namespace corva_test
