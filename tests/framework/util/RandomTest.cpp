/*
 * Checks the framework's random numbers against std::mt19937, first through RandomGenerator
 * objects and then through the free functions, which share one generator. A draw must equal the
 * reference output with its top bit cleared. Pax::Rand chooses its source by a depth that
 * AdjustRandomDepth moves, so the second test leaves that depth at 0 when it ends.
 */
#include "framework/util/Utils.h"

#include "corva/Rand.h"

#include <gtest/gtest.h>

#include <random>

TEST(FrameworkRandom, MatchesTheStandardMersenneTwister) {
  for (uint32_t seed : {5489u, 4357u, 1u, 123456789u, 0xFFFFFFFFu}) {
    Pax::RandomGenerator g;
    g.Seed(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) {  // crosses the block regeneration
      // Clearing the top bit keeps a draw in 0..2147483647, so it fits a non-negative int32_t.
      ASSERT_EQ(g.Next(), reference() & 0x7FFFFFFFu) << seed << " draw " << i;
    }
  }
  Pax::RandomGenerator fixed;
  fixed.Seed(5489);
  EXPECT_EQ(fixed.Next(), 1351727964u);
  EXPECT_EQ(fixed.Next(), 581869302u);
  Pax::RandomGenerator made;  // seeded with 4357
  EXPECT_EQ(made.Next(), 2146374468u);
  Pax::RandomGenerator zero;
  zero.Seed(0);
  // Seed 0 gives the same first draw as the default seed 4357.
  EXPECT_EQ(zero.Next(), 2146374468u);
}

TEST(FrameworkRandom, ScopeChoosesTheGeneratorAndStateRestores) {
  // Outside the draw-time scope: the project's 0..32767 generator.
  corva::srand(77);
  int32_t expected_outside = corva::rand();
  corva::srand(77);
  EXPECT_EQ(Pax::Rand(), expected_outside);

  Pax::SeedRandom(5489);
  Pax::AdjustRandomDepth(false);
  Pax::AdjustRandomDepth(false);
  // Two entries (false) and one exit (true) leave the depth at 1, so the seeded generator is still
  // in use.
  Pax::AdjustRandomDepth(true);
  EXPECT_EQ(Pax::Rand(), 1351727964);

  Pax::SaveRandomState();
  int32_t first[3], second[3];
  for (int32_t& v : first) v = Pax::Rand();
  Pax::RestoreRandomState();
  for (int32_t& v : second) v = Pax::Rand();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first[i], second[i]);

  std::mt19937 reference(99);
  Pax::SeedRandom(99);
  for (int i = 0; i < 1000; ++i) {
    int32_t v = Pax::Rand();
    ASSERT_GE(v, 0);
    ASSERT_EQ(static_cast<uint32_t>(v), reference() & 0x7FFFFFFFu);
  }

  // Leaving more often than entering keeps the depth at 0.
  Pax::AdjustRandomDepth(true);
  Pax::AdjustRandomDepth(true);
  Pax::AdjustRandomDepth(true);
  corva::srand(5);
  int32_t outside = Pax::Rand();
  EXPECT_LE(outside, 32767);
  // One entry must be enough here; a depth that had sunk to -2 would need three.
  Pax::AdjustRandomDepth(false);
  Pax::SeedRandom(5489);
  EXPECT_EQ(Pax::Rand(), 1351727964);
  Pax::AdjustRandomDepth(true);
}
