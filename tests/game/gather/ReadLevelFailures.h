/*
 * Runs each block through read_level from an in-memory binary stream while the corva_test
 * allocation counters are on, and reduces the outcome to one string that is checked afterwards.
 */
#pragma once
// Damaged level blocks: each named block must make read_level fail with a
// message, and no single allocation on the way may reach 64 KB.

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corva/io/Stream.h"
#include "game/levels/Level.h"
#include "game/levels/LevelFactory.h"
#include "game/session/Game.h"
#include "tests/support/AllocationWatch.h"

namespace gather_test {

inline void expect_read_level_fails(const std::vector<std::pair<std::string, std::string>>& cases,
                                    corva::lumbrel::Game& game) {
  for (const auto& c : cases) {
    std::stringbuf buffer(c.second, std::ios::in | std::ios::binary);
    corva::io::IStream stream(&buffer);
    std::string error;
    // Reset per block, after the buffer has copied the bytes, so neither that copy nor an earlier
    // block counts.
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    try {
      std::unique_ptr<corva::lumbrel::Level> read(corva::lumbrel::read_level(stream, &game));
      // Reached only when read_level returns; a throw leaves its own text here instead.
      error = "(read)";
    } catch (const std::exception& e) {
      error = e.what();
    } catch (const char* text) {
      error = text;
    }
    // Off before the checks, whose messages may allocate too.
    corva_test::allocation_tracking = false;
    EXPECT_NE("(read)", error) << c.first;
    EXPECT_FALSE(error.empty()) << c.first;
    EXPECT_LT(corva_test::largest_allocation.load(), std::size_t(64 * 1024)) << c.first;
  }
}

}  // namespace gather_test
