#pragma once
// Reading what a recorded game left, for the tests that work its results
// out on their own.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/game/menus/run/HostRun.h"

namespace replay {

// The levels done per location that a ".game" file ends with: the first
// tail that reads to the end and names a location, else empty when a tail
// with no location reads to the end (no level done anywhere).
inline std::map<std::string, int32_t> location_levels(const std::string& path) {
  const std::string body = host_run::stream_body(read_file(path));
  host_run::LocationLevels tail;
  bool any = false;
  for (size_t from = 0; host_run::read_location_levels(body, from, tail); from = tail.at + 1) {
    if (!tail.levels.empty()) return std::map<std::string, int32_t>(tail.levels.begin(), tail.levels.end());
    any = true;
  }
  if (!any) ADD_FAILURE() << path << ": no location levels that read to the end";
  return {};
}

}  // namespace replay
