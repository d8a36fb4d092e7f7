/*
 * Tests the texts that exceptions carry, the chained error descriptions behind them, the
 * three-line log entry written when something is thrown, the assertion hook and the stack of
 * allocators. Tests that look at the log create a LogMark first, act, and then compare mark.text()
 * with the exact expected entry. The allocators below take over just by being constructed and step
 * down when their scope ends, so the braces in the tests are part of what is tested. The hook, its
 * answer and the dialog switch are shared by the whole process, and the test that sets the hook
 * and the switch puts them back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "TestSupport.h"
#include "corva/Allocator.h"
#include "corva/AssertionDialog.h"
#include "corva/Exception.h"
#include "corva/Log.h"
#include "corva/Throw.h"

namespace {

struct CustomFailure : corva::Exception {};

// An allocator that has no memory to give.
struct EmptyAllocator : corva::Allocator {
  // A null result here is what makes Allocator::allocate throw. This type must not fall back to
  // the base version, or the failure tests would get real memory.
  void* malloc(std::size_t) override { return nullptr; }
};

// An allocator that counts what goes through it.
struct CountingAllocator : corva::Allocator {
  int allocations = 0, frees = 0;
  // The qualified call in the body goes straight to the base version; an unqualified malloc would
  // dispatch to this override again and never end.
  void* malloc(std::size_t bytes) override {
    ++allocations;
    return corva::Allocator::malloc(bytes);
  }
  void free(void* block) override {
    ++frees;
    corva::Allocator::free(block);
  }
};

// The second and third lines of a log entry are indented by 23 spaces, so the expected texts are
// put together with this string.
const std::string indent23(23, ' ');

}  // namespace

// The text what() must give for a CustomFailure without a message. The first test compares the
// whole string, the word struct included.
CORVA_TYPE_NAME(CustomFailure, "struct CustomFailure");

TEST(Exception, EmptyMessageIsTheDynamicTypeNameAndIsKept) {
  corva::Exception plain;
  EXPECT_STREQ(plain.what(), "class corva::Exception");
  // The second call must return the same pointer, not merely equal text, so a caller may hold on
  // to the result while the exception lives.
  const char* first = plain.what();
  EXPECT_EQ(plain.what(), first);
  EXPECT_STREQ(corva::Exception("").what(), "class corva::Exception");
  // The cast gives the null the type const char*, so this goes through the C-string constructor. A
  // null text is treated like an empty one.
  EXPECT_STREQ(corva::Exception(static_cast<const char*>(nullptr)).what(), "class corva::Exception");
  EXPECT_STREQ(corva::Exception(std::string()).what(), "class corva::Exception");
  CustomFailure custom;
  // Called through the standard base class, what() must still report the type of the object
  // itself, not the type of the reference.
  const std::exception& base = custom;
  EXPECT_STREQ(base.what(), "struct CustomFailure");
}

TEST(Exception, TextsAreCutTo2047Characters) {
  const std::string long_text(3000, 'x');
  struct Case {
    const char* label;
    // The third entry is built from a temporary TextualErrorInfo that is gone before the loop
    // reads what(), so the exception has to hold its own text.
    corva::Exception e;
  } cases[] = {
      {"const char*", corva::Exception(long_text.c_str())},
      {"std::string", corva::Exception(long_text)},
      {"description", corva::Exception(corva::TextualErrorInfo(long_text.c_str()))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(c.e.what()), long_text.substr(0, 2047)) << c.label;
  }
  corva::Exception copy(cases[0].e);
  EXPECT_EQ(std::strlen(copy.what()), 2047u);
  EXPECT_STREQ(corva::Exception(std::string("abc")).what(), "abc");
}

TEST(ErrorInfo, ChainFormatting) {
  corva::TextualErrorInfo io("i/o error");
  // Inner descriptions are passed by address, so they are declared before the ones that refer to
  // them and outlive them.
  corva::ErrorInfo with_context("save.dat", &io);
  corva::ErrorInfo empty_context("", &io);
  // The order is own text, inner description, then the context as " ('...')". No separator goes
  // between the first two: "cannot save" and "i/o error ('save.dat')" become "cannot savei/o error
  // ('save.dat')".
  corva::TextualErrorInfo outer("cannot save", "user", &with_context);
  corva::ErrorInfo context_only("only");
  corva::TextualErrorInfo no_text(nullptr, "ctx");

  struct Case {
    const char* label;
    const corva::ErrorInfo* info;
    // The size counts the closing zero. With 5, four characters fit ("cann"); with 14, thirteen
    // fit, which ends the text inside the quoted context; with 1, just the zero.
    int size;
    const char* expected;
  } cases[] = {
      {"inner then context", &with_context, 256, "i/o error ('save.dat')"},
      {"empty context", &empty_context, 256, "i/o error"},
      {"text, inner, context", &outer, 256, "cannot savei/o error ('save.dat') ('user')"},
      {"context alone", &context_only, 256, " ('only')"},
      {"null text", &no_text, 256, " ('ctx')"},
      {"text cut", &outer, 5, "cann"},
      {"context cut", &with_context, 14, "i/o error ('s"},
      {"size 1", &outer, 1, ""},
  };
  for (const auto& c : cases) {
    // Eight extra bytes of '#' follow the permitted size. The first of them must survive, which
    // shows that a cut text keeps its closing zero inside the limit.
    std::vector<char> buffer(static_cast<std::size_t>(c.size) + 8, '#');
    int n = c.info->format(buffer.data(), c.size);
    EXPECT_STREQ(buffer.data(), c.expected) << c.label;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected))) << c.label;
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#') << c.label << ": wrote past the size";
  }
  char untouched[4] = "abc";
  // A null buffer or a size of zero yields 0 and writes nothing, not even a closing zero.
  EXPECT_EQ(outer.format(nullptr, 100), 0);
  EXPECT_EQ(outer.format(untouched, 0), 0);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_STREQ(corva::Exception(with_context).what(), "i/o error ('save.dat')");
  std::ostringstream out;
  out << with_context;
  EXPECT_EQ(out.str(), "i/o error ('save.dat')");
}

TEST(ErrorInfo, SystemErrorKeepsTheErrorOfItsMoment) {
  errno = ENOENT;
  // Code 0 means "take errno now". The change to EACCES on the next line must not reach an object
  // that already holds ENOENT.
  corva::SystemErrorInfo info(0);
  errno = EACCES;
  EXPECT_EQ(info.code, static_cast<uint32_t>(ENOENT));
  char buffer[256];
  int n = info.format(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, std::strerror(ENOENT));
  EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
  EXPECT_NE(buffer[n - 1], '\n');

  // Setting the code to 0 reads errno afresh, so the object now takes the EACCES assigned above.
  info.set_code(0);
  EXPECT_EQ(info.code, static_cast<uint32_t>(EACCES));
  info.set_code(EEXIST);
  info.context = "x.bin";
  info.format(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(std::strerror(EEXIST)) + " ('x.bin')");
}

// The three-line entry of the located report, as the log file holds it.
TEST(LocatedReport, AllocatorFailureWritesTheThreeLineEntry) {
  corva_test::LogMark mark;
  EmptyAllocator empty;
  try {
    corva::Allocator::allocate(16);
    FAIL() << "no exception";
  } catch (const corva::Exception& e) {
    EXPECT_STREQ(e.what(), "Allocator: Memory allocation failed.");
  }
  // The entry names the source line, 25, so an edit that moves the reporting line in Allocator.cpp
  // needs the number changed here too.
  EXPECT_EQ(mark.text(), "[exception] error: class corva::Exception\n" + indent23 +
                             "src/corva/Allocator.cpp(25) : corva::Allocator::allocate : \n" + indent23 +
                             "Allocator: Memory allocation failed.\n");
}

TEST(LocatedReport, ThrowHelpersReportAndThrowTheirStandardType) {
  struct Case {
    const char* type_name;
    void (*thrower)(const corva::SourceLocation&, const std::string&);
  } cases[] = {
      {"class std::runtime_error", &corva::throw_runtime_error},
      {"class std::domain_error", &corva::throw_domain_error},
      {"class std::logic_error", &corva::throw_logic_error},
  };
  for (const auto& c : cases) {
    // A new mark in each round keeps the entries of earlier cases out of the comparison.
    corva_test::LogMark mark;
    corva::SourceLocation where{"src/x.cpp", 7, "x::f"};
    try {
      c.thrower(where, "bad value");
      FAIL() << c.type_name;
    } catch (const std::exception& e) {
      // typeid on a reference to a polymorphic class gives the type of the thrown object, so this
      // tells the three helpers apart although they are caught as std::exception.
      EXPECT_STREQ(corva::readable_type_name(typeid(e)), c.type_name);
      EXPECT_STREQ(e.what(), "bad value");
    }
    EXPECT_EQ(mark.text(), std::string("[exception] error: ") + c.type_name + "\n" + indent23 +
                               "src/x.cpp(7) : x::f : \n" + indent23 + "bad value\n");
  }
}

TEST(LocatedReport, LocationTextParts) {
  struct Case {
    corva::SourceLocation location;
    const char* expected;
  } cases[] = {
      {{"a.cpp", 3, "f"}, "a.cpp(3) : f : "},
      {{"a.cpp", 0, nullptr}, "a.cpp(0) : "},
      {{"", 9, "g"}, "g : "},
      {{nullptr, 9, ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(corva::location_text(c.location), c.expected);
}

TEST(LocatedReport, EmptyLocationStillWritesThreeLines) {
  corva_test::LogMark mark;
  EXPECT_FALSE(corva::on_exception_thrown({"", 0, nullptr}, std::runtime_error("m")));
  // The location is empty, but its indented line is written all the same, so the entry keeps its
  // three lines.
  EXPECT_EQ(mark.text(), "[exception] error: class std::runtime_error\n" + indent23 + "\n" + indent23 + "m\n");
}

TEST(LocatedReport, UnknownValues) {
  corva_test::LogMark mark;
  try {
    // An int has no what(), so the report says "Unknown Exception" and "..." in place of a type
    // and a message. The value itself must reach the catch unchanged.
    corva::raise(CORVA_LOCATION("t::f"), 42);
  } catch (int value) {
    EXPECT_EQ(value, 42);
  }
  const std::string text = mark.text();
  // The line number after the bracket shifts with edits to this source, so the text before it and
  // the text after it are checked separately.
  const std::string head = "[exception] error: Unknown Exception:     tests/corva/ExceptionTest.cpp(";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_NE(text.find(") : t::f : ...\n"), std::string::npos) << text;
}

TEST(LocatedReport, ThrowExceptionCarriesItsText) {
  try {
    corva::throw_exception("NOT IMPLEMENTED");
  } catch (const corva::Exception& e) {
    EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
  }
}

namespace {
int asked = 0;
int answer_given = 1;
std::string asked_text;
// Stands in for the dialog: it notes the call and the message, then returns whatever answer the
// test has chosen.
int hook(const corva::SourceLocation&, const char* message) {
  ++asked;
  asked_text = message;
  return answer_given;
}
}  // namespace

TEST(LocatedReport, DialogOnlyWhenTheSwitchIsOn) {
  corva::set_assertion_hook(&hook);
  asked = 0;
  // The hook is already installed but the switch is still off, so the report must return false
  // without asking.
  EXPECT_FALSE(corva::on_exception_thrown({"f", 1, "g"}, std::runtime_error("x")));
  EXPECT_EQ(asked, 0);

  corva::assertion_dialog_enabled = true;
  struct Case {
    int answer;
    // Answer 1 means carry on (false) and answer 0 means break (true), for known and unknown
    // exceptions alike.
    bool breaks;
  } cases[] = {{1, false}, {0, true}};
  for (const auto& c : cases) {
    answer_given = c.answer;
    EXPECT_EQ(corva::on_exception_thrown({"f", 1, "g"}, std::runtime_error("x")), c.breaks);
    EXPECT_EQ(asked_text, "x");
    EXPECT_EQ(corva::on_unknown_exception({"f", 1, "g"}), c.breaks);
    EXPECT_EQ(asked_text, "Unknown Exception");
  }
  // Two cases with two reports each give 4; the call made while the switch was off added nothing.
  EXPECT_EQ(asked, 4);
  corva::assertion_dialog_enabled = false;
  corva::set_assertion_hook(nullptr);
  // With no hook installed the answer is 1, the one that should_break turns into "carry on".
  EXPECT_EQ(corva::show_assertion_message({"f", 1, "g"}, "x"), 1);
}

TEST(LocatedReport, AbortAnswerEndsTheProgram) {
  EXPECT_TRUE(corva::should_break(0));
  EXPECT_FALSE(corva::should_break(1));
  // The death test runs the call in a child process, so the abort does not end the test run
  // itself.
  EXPECT_EXIT(corva::should_break(2), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(Allocator, StackOfAllocators) {
  corva::Allocator* bottom = corva::Allocator::current();
  ASSERT_NE(bottom, nullptr);
  {
    CountingAllocator counting;
    EXPECT_EQ(corva::Allocator::current(), &counting);
    // The new allocator links to the one it covers, which is how the stack finds its way back when
    // the scope ends.
    EXPECT_EQ(counting.next, bottom);
    void* block = corva::Allocator::allocate(32);
    corva::Allocator::deallocate(block);
    EXPECT_EQ(counting.allocations, 1);
    EXPECT_EQ(counting.frees, 1);
    {
      EmptyAllocator empty;
      EXPECT_EQ(empty.next, &counting);
      // A working allocator lies directly below, yet the call throws: a failed request is not
      // handed down to the next one.
      EXPECT_THROW(corva::Allocator::allocate(8), corva::Exception);
    }
    EXPECT_EQ(corva::Allocator::current(), &counting);
  }
  EXPECT_EQ(corva::Allocator::current(), bottom);
  void* block = corva::Allocator::allocate(8);
  EXPECT_NE(block, nullptr);
  corva::Allocator::deallocate(block);
}
