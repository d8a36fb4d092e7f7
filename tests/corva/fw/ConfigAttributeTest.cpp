/*
 * Checks how a setting's text converts to int, unsigned, float and bool, and how numbers become
 * text. A cast to a number throws std::domain_error unless the whole text converts, while to_int
 * and to_float report failure by their result. The cast to bool accepts any text. Most tests are
 * tables of texts with the value or failure expected.
 */
#include "corva/fw/ConfigAttribute.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>
#include <string>

using corva::fw::ConfigAttribute;

namespace {

// Gives the message of the error the cast to T throws, or "no failure" if it succeeds, so one
// comparison checks both that it failed and how. An exception of another type passes through and
// fails the test.
template <class T>
std::string conversion_failure(const std::string& text) {
  try {
    (void)static_cast<T>(ConfigAttribute(text));
  } catch (const std::domain_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST(ConfigAttribute, IntConversions) {
  // The smallest int is written as -2147483647 - 1 because 2147483648 alone does not fit in an
  // int.
  const struct {
    const char* text;
    int value;
  } good[] = {{"007", 7}, {"+5", 5}, {"-12", -12}, {"0", 0},
              {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
  for (const auto& c : good) EXPECT_EQ(static_cast<int>(ConfigAttribute(c.text)), c.value) << c.text;

  // Besides malformed texts, these hold the first value past each bound and longer ones:
  // 21474836470 is the largest int with one more digit.
  for (const char* bad : {" 1", "1 ", "1.5", "", "2147483648", "-2147483649", "+", "abc", "1e3", "--1",
                          "21474836470", "99999999999", "x", "soon"})
    EXPECT_EQ(conversion_failure<int>(bad), "Cannot convert value to Int") << '"' << bad << '"';
}

TEST(ConfigAttribute, UnsignedConversions) {
  // A minus sign is accepted and wraps: -1 becomes 4294967296 - 1 = 4294967295. A value that is
  // too large fails instead of wrapping, so 4294967296 does not give 0.
  const struct {
    const char* text;
    unsigned value;
  } good[] = {{"-1", 4294967295u}, {"4294967295", 4294967295u}, {"+3", 3u}, {"0", 0u}};
  for (const auto& c : good)
    EXPECT_EQ(static_cast<unsigned int>(ConfigAttribute(c.text)), c.value) << c.text;
  for (const char* bad : {"4294967296", "", " 1", "x", "99999999999999999999"})
    EXPECT_EQ(conversion_failure<unsigned int>(bad), "Cannot convert value to UInt") << bad;
}

TEST(ConfigAttribute, FloatConversions) {
  EXPECT_FLOAT_EQ(static_cast<float>(ConfigAttribute("0.0320000015")), 0.032f);
  EXPECT_FLOAT_EQ(static_cast<float>(ConfigAttribute("-1.5e2")), -150.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(ConfigAttribute("50")), 50.0f);
  // The whole text has to be a number: reading "1,5" only as far as it goes would give 1.
  for (const char* bad : {"1.0 ", " 1.0", "abc", "", "1,5", "x"})
    EXPECT_EQ(conversion_failure<float>(bad), "Cannot convert value to float") << '"' << bad << '"';
}

// The largest float converts; a number one decade past it does not (it is
// no float), whatever its sign.
TEST(ConfigAttribute, FloatRangeBounds) {
  const struct {
    const char* text;
    float value;
  } good[] = {{"3.40282347e+38", FLT_MAX}, {"-3.40282347e+38", -FLT_MAX}, {"1e38", 1e38f}};
  for (const auto& c : good) EXPECT_EQ(static_cast<float>(ConfigAttribute(c.text)), c.value) << c.text;
  // 3.5e38 lies just above FLT_MAX, about 3.4028e38. 1e99 still fits in a double, so a conversion
  // by way of double has to check the float range as well.
  for (const char* bad : {"1e39", "-1e39", "1e99", "3.5e38"})
    EXPECT_EQ(conversion_failure<float>(bad), "Cannot convert value to float") << bad;
}

// The quiet conversions agree with the throwing ones and leave the value
// alone when the text does not convert.
TEST(ConfigAttribute, QuietConversions) {
  const struct {
    const char* text;
    bool converts;
    int value;
  } ints[] = {{"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1}, {"+5", true, 5},
              {"2147483648", false, 0},         {"99999999999", false, 0},            {"x", false, 0},
              {"", false, 0}};
  for (const auto& c : ints) {
    // No row expects 12345, so a failed conversion that wrote anything to value, even 0, would
    // show.
    int value = 12345;
    EXPECT_EQ(ConfigAttribute(c.text).to_int(value), c.converts) << c.text;
    EXPECT_EQ(value, c.converts ? c.value : 12345) << c.text;
  }
  const struct {
    const char* text;
    bool converts;
    float value;
  } floats[] = {{"3.40282347e+38", true, FLT_MAX}, {"0.0320000015", true, 0.032f}, {"1e39", false, 0.0f},
                {"1e99", false, 0.0f},             {"x", false, 0.0f},            {"1.0 ", false, 0.0f}};
  for (const auto& c : floats) {
    float value = 0.5f;
    EXPECT_EQ(ConfigAttribute(c.text).to_float(value), c.converts) << c.text;
    EXPECT_EQ(value, c.converts ? c.value : 0.5f) << c.text;
  }
}

TEST(ConfigAttribute, BoolIsTrueOnlyForTrueAndOne) {
  // Text other than these two forms is false without an error, unlike the numbers; case matters
  // and a leading space is not skipped.
  const struct {
    const char* text;
    bool value;
  } cases[] = {{"true", true}, {"1", true}, {"false", false}, {"0", false},
               {"TRUE", false}, {"True", false}, {"yes", false}, {"", false}, {" 1", false}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(ConfigAttribute(c.text)), c.value) << c.text;
}

TEST(ConfigAttribute, NumbersToText) {
  ConfigAttribute a;
  // Nine significant digits are enough to read any float back exactly, which is why 0.01f becomes
  // 0.00999999978. Trailing zeros are dropped, so 50 stays "50".
  const struct {
    float value;
    const char* text;
  } floats[] = {{0.032f, "0.0320000015"}, {50.0f, "50"}, {0.01f, "0.00999999978"},
                {-1.5f, "-1.5"}, {0.0f, "0"}, {1e10f, "1e+10"}};
  for (const auto& c : floats) {
    a = c.value;
    EXPECT_EQ(a.text(), c.text);
    EXPECT_EQ(static_cast<float>(a), c.value);  // read back exactly
  }
  a = -42;
  EXPECT_EQ(a.text(), "-42");
  // Above the largest int, so it has to be written as unsigned; taken as a 32-bit int it would
  // read -294967296.
  a = 4000000000u;
  EXPECT_EQ(a.text(), "4000000000");
  a.assign_bool(true);
  EXPECT_STREQ(a.c_str(), "true");
  a.assign_bool(false);
  EXPECT_EQ(a.text(), "false");
}

TEST(ConfigAttribute, FailedConversionKeepsTheText) {
  ConfigAttribute a("abc");
  EXPECT_THROW((void)static_cast<int>(a), std::domain_error);
  EXPECT_EQ(a.text(), "abc");
}

}  // namespace
