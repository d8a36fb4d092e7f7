#pragma once
// Every level of both games of a levels file, in the order the file gives
// them, each visited under a trace that names it.

#include <gtest/gtest.h>

#include <string>

#include "game/levels/LevelRecord.h"
#include "game/levels/Levels.h"

namespace content_test {

// visit(mode, location, index, record) for each level of the adventure and
// of survival; a fatal failure inside a visit ends that level's visit only.
template <typename Visit>
void for_every_level(const char* levels_file, Visit visit) {
  for (const char* mode : {"adventure", "survival"}) {
    corva::lumbrel::Levels levels(std::string("root/") + mode, levels_file);
    for (const auto& entry : levels.locations())
      for (int index = 0; index < levels.level_count(entry.first); ++index) {
        SCOPED_TRACE(std::string(mode) + " " + entry.first + " " + std::to_string(index));
        const corva::lumbrel::LevelRecord& record = entry.second.levels[index];
        visit(std::string(mode), entry.first, index, record);
      }
  }
}

}  // namespace content_test
