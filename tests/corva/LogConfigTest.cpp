/*
 * Checks the reading of the log configuration, from single tokens up to the effect on a running
 * process. Lexer tests compare the tokens of short inputs; statement tests parse whole texts and
 * then look at the settings they left. Those settings are shared by the process and outlive a
 * test, so cases use section names of their own, and a test that lowers the gate or the default
 * puts them back. Start-up behaviour needs a process that has not logged yet, so it runs in
 * registered helpers and is judged by the log file they leave.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "TestSupport.h"
#include "corva/Log.h"
#include "corva/LogConfig.h"

using Kind = corva::LogConfigLexer::Kind;

namespace {

// Highest level still written for errors, warnings and information, in that order; -1 shuts out
// level 0, INT_MAX shuts out nothing.
struct Levels {
  int e, w, i;
};

// Loads each limit into a plain copy, so the result does not follow later changes to the settings.
Levels levels_of(const std::string& name) {
  const corva::LogSettings& s = corva::log_settings(name);
  return {s.max_level[0].load(), s.max_level[1].load(), s.max_level[2].load()};
}

// Lets the exception of a malformed statement through; the statements before it have taken effect
// by then.
void parse(const std::string& text) {
  std::istringstream in(text);
  corva::parse_log_config(in);
}

// Puts the gate and the default back to everything on.
struct AllOn {
  // Runs however the test is left, a failed ASSERT included. Named entries stay as they are.
  ~AllOn() {
    for (corva::LogSettings* s : {&corva::log_gate(), &corva::log_default()}) {
      s->disabled = 0;
      for (auto& level : s->max_level) level = INT_MAX;
    }
  }
};

constexpr int MAX = INT_MAX;

}  // namespace

TEST(LogConfig, Tokens) {
  struct Token {
    Kind kind;
    const char* text;
  };
  // Value tokens come out normalised: blanks between sign and digits go, so "= - 12" gives "-12";
  // a star without a sign becomes "+*"; an equals sign with no number or star behind it gives a
  // bare "*". Without an equals sign a value needs a sign or a star, so the 5 in "Er5" is stray.
  struct Case {
    const char* input;
    std::vector<Token> tokens;
  } cases[] = {
      {"[ 'a b' ]", {{Kind::section, "a b"}}},
      {"[\"q\"] x", {{Kind::section, "q"}, {Kind::stray, "x"}}},
      {"[a\\]b]", {{Kind::section, "a]b"}}},
      {"[x\\ty\\n]", {{Kind::section, "x\ty\n"}}},
      {"[corva.io]", {{Kind::section, "corva.io"}}},
      {"errors e w warn i info", {{Kind::keyword_error, ""}, {Kind::keyword_error, ""}, {Kind::keyword_warning, ""},
                                  {Kind::keyword_warning, ""}, {Kind::keyword_information, ""},
                                  {Kind::keyword_information, ""}}},
      {"Er5", {{Kind::stray, "E"}, {Kind::stray, "r"}, {Kind::stray, "5"}}},
      {"=3 = - 12 =* =-* = + *", {{Kind::value, "3"}, {Kind::value, "-12"}, {Kind::value, "+*"}, {Kind::value, "-*"},
                                  {Kind::value, "+*"}}},
      {"=x", {{Kind::value, "*"}, {Kind::stray, "x"}}},
      {"+5 - *  -7 *", {{Kind::value, "+5"}, {Kind::value, "-*"}, {Kind::value, "-7"}, {Kind::value, "+*"}}},
      {"; a comment\n// another\n/x", {{Kind::comment, " a comment"}, {Kind::comment, " another"}, {Kind::stray, "/x"}}},
      {"#note\n[x]\n# note\n[y]", {{Kind::directive, "[x]"}, {Kind::directive, "note"}, {Kind::section, "y"}}},
      {"+", {{Kind::stray, "+"}}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    corva::LogConfigLexer lexer;
    for (const auto& expected : c.tokens) {
      corva::LogConfigLexer::Token token = lexer.next(in);
      EXPECT_EQ(token.kind, expected.kind) << c.input;
      EXPECT_EQ(token.text, expected.text) << c.input;
    }
    // Asking once more shows that nothing is left over, which the list of expected tokens alone
    // would miss.
    EXPECT_EQ(lexer.next(in).kind, Kind::end) << c.input;
  }
  // A sign at the very end is a stray token, but a sign followed by an equals sign throws.
  std::istringstream bad("+ =3");
  corva::LogConfigLexer lexer;
  try {
    lexer.next(bad);
    FAIL() << "no exception";
  } catch (const corva::Exception& e) {
    EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
  }
}

// Numbers beyond int are clamped to the nearest end. The bare "*" counts as 0, so "=" without a
// number means 0. "-*" is -INT_MAX, one above the INT_MIN that an overflowing negative number
// gives.
TEST(LogConfig, Numbers) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"+*", MAX}, {"-*", -MAX}, {"*", 0}, {"3", 3}, {"-12", -12}, {"+5", 5},
               {"99999999999", MAX}, {"-99999999999", INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(corva::log_config_number(c.text), c.value) << c.text;
}

// A value n sets the limit to n, while -n turns off n and what lies above it, leaving n-1: "info
// -3" gives 2 and "w=-1" gives 0. "-*" gives -1. The value goes to the kind whose keyword stands
// right before it, otherwise to all three kinds.
TEST(LogConfig, Statements) {
  struct Case {
    const char* text;
    const char* section;
    Levels expected;
  } cases[] = {
      {"[t.a] =-* Error=3", "t.a", {3, 3, 3}},  // capital E: no keyword
      {"[t.b] =-* e 5", "t.b", {-1, -1, -1}},   // the digit is stray
      {"[t.c] =-* e=5", "t.c", {5, -1, -1}},
      {"[t.d] =-* e+5", "t.d", {5, -1, -1}},
      {"[t.e] w=-1", "t.e", {MAX, 0, MAX}},
      {"[t.f] w=0", "t.f", {MAX, 0, MAX}},
      {"[t.g] w=-4 w=0 w=+*", "t.g", {MAX, MAX, MAX}},
      {"[t.h] info -3", "t.h", {MAX, MAX, 2}},
      {"[t.i] i=-3 i=-1 i=2", "t.i", {MAX, MAX, 2}},
      {"[t.j] e=-5 ; comment\n =-1", "t.j", {0, 0, 0}},  // last token before the value: a value
      {"[t.k] e ; comment\n =-2", "t.k", {1, MAX, MAX}},  // comments do not count
      {"[t.l] e x =-2", "t.l", {1, 1, 1}},                // a stray token does
      {"[ 't m' ] =-*", "t m", {-1, -1, -1}},
      {"[t\\]n] =0", "t]n", {0, 0, 0}},
      {"[t.o] =-*\n#note\n[t.o2] =0", "t.o", {-1, -1, -1}},  // the directive takes the next line
      {"[t.p] =-*\n# note\n[t.p] =0", "t.p", {0, 0, 0}},
      {"[t.q] i=-5 [*] =+*", "t.q", {MAX, MAX, MAX}},  // the default is copied over every entry
      {"[*] =+* [t.r] i=-5", "t.r", {MAX, MAX, 4}},
  };
  for (const auto& c : cases) {
    // Read back right after the parse, since a later "[*]" case overwrites the entries of earlier
    // ones.
    parse(c.text);
    Levels got = levels_of(c.section);
    EXPECT_EQ(got.e, c.expected.e) << c.text;
    EXPECT_EQ(got.w, c.expected.w) << c.text;
    EXPECT_EQ(got.i, c.expected.i) << c.text;
  }
  Levels untouched = levels_of("t.o2");
  EXPECT_EQ(untouched.e, MAX);
}

TEST(LogConfig, GateDefaultAndChannelExample) {
  AllOn restore;
  // Starts with gate and default off, so the MAX expected of them below can only come from the
  // parsed text, where "[!]" names the gate and "[*]" the default.
  corva::log_limit_levels(7, -2147483647);
  parse("[!]\n= +*\n[*]\n=+*\n[example.io]\ninfo -3\n");
  EXPECT_EQ(levels_of("!").i, MAX);
  EXPECT_EQ(levels_of("*").e, MAX);
  Levels io = levels_of("example.io");
  EXPECT_EQ(io.e, MAX);
  EXPECT_EQ(io.i, 2);
  // Before any section the empty name's entry is changed.
  parse("i=-2");
  EXPECT_EQ(levels_of("").i, 1);
  // Copies the default over the entries, which also undoes the limit just set for the empty name;
  // restore does not reach that one.
  parse("[*] =+*");
}

TEST(LogConfig, MalformedStatementStopsTheReadingKeepingEarlierOnes) {
  // Starts t.s at off, so that the MAX expected later proves that the first statement of the
  // failing text was carried out.
  parse("[t.s] =-*");
  EXPECT_THROW(parse("[t.s] =+* [t.s2] =-* e-=3 [t.s3] =-*"), corva::Exception);
  EXPECT_EQ(levels_of("t.s").i, MAX);
  EXPECT_EQ(levels_of("t.s2").e, -1);
  EXPECT_EQ(levels_of("t.s3").e, MAX);
}

// Fresh processes: the configuration file is read at the first line of a run.
namespace {
// Registered while statics are initialised, before main; a failed registration skips the rest of
// the chain and shows up as false in the test.
const bool helpers = corva_test::register_helper("startup-limit-then-log",
                                                  [] {
                                                    // Comes before the first line, hence before the file
                                                    // is read, so the file has the last word.
                                                    corva::log_limit_levels(7, -2147483647);
                                                    corva::error_channel.line() << "one" << std::endl;
                                                    corva::LogChannel named("cfg.named", 4, 0);
                                                    named.line() << "two" << std::endl;
                                                  }) &&
                     corva_test::register_helper("log-three-lines", [] {
                       corva::error_channel.line() << "after" << std::endl;
                       corva::LogChannel off("cfg.off", 1, 0);
                       off.line() << "dropped" << std::endl;
                       corva::info_channel.line() << "again" << std::endl;
                     });
}  // namespace

TEST(LogConfig, FileIsReadAtTheFirstLine) {
  ASSERT_TRUE(helpers);
  // A line must pass both the gate and the settings of its channel: with the gate still off,
  // raising the default and cfg.named writes nothing.
  struct Case {
    const char* label;
    const char* helper;
    const char* config;  // null: no file
    const char* log;     // null: no log file
  } cases[] = {
      {"start-up limit, no file", "startup-limit-then-log", nullptr, nullptr},
      {"start-up limit, gate not raised", "startup-limit-then-log", "[*] =+*\n[cfg.named] =+*\n", nullptr},
      {"start-up limit, gate raised", "startup-limit-then-log", "[!] =+*\n[*] =+*\n", "[] error: one\n[cfg.named] two\n"},
      {"only the named channel", "startup-limit-then-log", "[!] =+*\n[cfg.named] i=+*\n", "[cfg.named] two\n"},
      {"malformed statement: reported once, the log goes on", "log-three-lines", "[cfg.off] =-*\n[*] e+=3\n[x] =0\n",
       "[] error: 'test_core.log.ini': NOT IMPLEMENTED; the rest of the file is ignored\n[] error: after\n[] again\n"},
  };
  for (const auto& c : cases) {
    std::string folder = corva_test::fresh_folder("cfg");
    if (c.config) corva_test::write_file(folder + "test_core.log.ini", c.config);
    ASSERT_EQ(corva_test::run_helper(folder, c.helper), 0) << c.label;
    bool exists = corva::file_exists(folder + "test_core.log");
    // A run whose lines are all dropped must not even create the log file.
    EXPECT_EQ(exists, c.log != nullptr) << c.label;
    if (c.log && exists) {
      EXPECT_EQ(corva_test::read_file(folder + "test_core.log"), c.log) << c.label;
    }
  }
}
