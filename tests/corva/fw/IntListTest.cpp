/*
 * One table of texts drives the parser that fills a vector and the two that fill an array up to a
 * count, so the three are held to the same rule for separators, overflow and early stops. The
 * float parser has its own short test, because its numbers may contain a point and an exponent.
 */
#include "corva/fw/IntList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct IntListCase {
  const char* text;
  std::vector<int32_t> numbers;
};

const IntListCase int_list_cases[] = {
    {"10; 20", {10, 20}},
    {"  -5,+7", {-5, 7}},
    {"255, 128, 0, 255", {255, 128, 0, 255}},
    {"1;2;", {1, 2}},
    {"1", {1}},
    {"", {}},
    {"   ", {}},
    {"abc", {}},
    {"1 2 3", {1, 3}},        // the blank is skipped, so "2" is taken as the separator
    {"1;;2", {1}},            // the second ";" is no number
    {"7x8", {7, 8}},          // any character separates
    {"2147483647;-2147483648", {2147483647, -2147483648}},
    {"1;2147483648;3", {1}},  // overflow ends the list
    {"0x10", {0, 10}},
    {"3.5;4", {3, 5, 4}},     // "." separates like any other character
};

TEST(IntList, ParseIntListFollowsTheOneRule) {
  for (const auto& c : int_list_cases) {
    // The 99 must be gone afterwards, even for "abc", where the result is empty: the parser
    // replaces the content and does not append.
    std::vector<int32_t> out{99};
    corva::lumbrel::parse_int_list(c.text, out);
    EXPECT_EQ(out, c.numbers) << '"' << c.text << '"';
  }
}

TEST(IntList, ReadIntListAndParseIntsStopAtTheCount) {
  for (const auto& c : int_list_cases) {
    // The longest list has four numbers, so counts up to 5 cover both ways to stop. "1 2 3" holds
    // two numbers under the rule: count 1 gives 1, count 5 gives 2.
    for (int count = 0; count <= 5; ++count) {
      // No case contains -1, so a slot that still holds it was not written.
      int32_t a[5] = {-1, -1, -1, -1, -1};
      int32_t b[5] = {-1, -1, -1, -1, -1};
      const int expected = std::min<int>(count, static_cast<int>(c.numbers.size()));
      ASSERT_EQ(corva::fw::read_int_list(c.text, count, a), expected) << c.text;
      ASSERT_EQ(corva::fw::parse_ints(c.text, b, count), expected) << c.text;
      for (int i = 0; i < 5; ++i) {
        const int32_t want = i < expected ? c.numbers[i] : -1;
        EXPECT_EQ(a[i], want) << c.text << " #" << i;
        EXPECT_EQ(b[i], want) << c.text << " #" << i;
      }
    }
  }
}

TEST(IntList, ParseFloatsReadsFractions) {
  float out[4] = {};
  EXPECT_EQ(corva::fw::parse_floats("0.5, -1.25e1;3", out, 4), 3);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], -12.5f);
  EXPECT_FLOAT_EQ(out[2], 3.0f);
  EXPECT_EQ(corva::fw::parse_floats("1;x", out, 4), 1);
  EXPECT_EQ(corva::fw::parse_floats("1;2;3", out, 2), 2);
}

}  // namespace
