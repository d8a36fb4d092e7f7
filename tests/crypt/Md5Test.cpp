// MD5 and the checked calling order of hashes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crypt/Md5.h"
#include "tests/support/WorkFolder.h"

using corva::crypt::Md5;

namespace {

// Gives two digits a byte, high half first, so 0x90 becomes "90". It reads 16 bytes, so the
// pointer must refer to a full MD5 digest.
std::string hex(const unsigned char* digest) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

// The digest is turned into text while the hash is still alive, so the result does not depend on
// how long the pointer from finish() stays valid.
std::string md5(const std::string& text) {
  Md5 hash;
  hash.init();
  hash.update(text.data(), text.size());
  return hex(hash.finish());
}

// Passes only if the call throws corva::crypt::Exception with exactly this text. An exception of
// another type is not caught here and fails the test.
void expect_failure(const std::function<void()>& call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (const corva::crypt::Exception& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

}  // namespace

// MD5 works in blocks of 64 bytes and appends a marker byte and an 8-byte length. The 62-character
// text leaves no room for these in its block, and the 80 digits already run into a second one, so
// both need an extra block.
TEST(Md5, DigestsOfTheReferenceSuite) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(md5(c.text), c.digest) << c.text;
}

TEST(Md5, ValueIsTheFirstSixteenHexDigitsOfMd5sum) {
  Md5 hash;
  hash.init();
  hash.update("abc", 3);
  hash.finish();
  EXPECT_EQ(hash.value(), "900150983cd24fb0");
  // The same digits as the system's md5sum gives for the three letters.
  std::FILE* out = ::popen("printf abc | md5sum", "r");
  // popen() gives null if the command cannot be started, and reading from that would crash, hence
  // the assertion.
  ASSERT_NE(out, nullptr);
  char line[128] = {};
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  ::pclose(out);
  ASSERT_TRUE(got);
  // md5sum prints 32 digits and then the input's name. The first 16 digits are compared, which
  // stand for the first 8 bytes of the digest.
  EXPECT_EQ(hash.value(), std::string(line, 16));
}

TEST(Md5, PiecesAndBytesGiveTheSameDigest) {
  std::string text;
  // 1000 bytes are 15 full blocks and 40 bytes more, so feeding them one at a time has to gather
  // partial input across many block borders.
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  Md5 bytewise;
  bytewise.init();
  for (char c : text) bytewise.update(&c, 1);
  EXPECT_EQ(hex(bytewise.finish()), md5(text));
  // A finished hash starts again after init.
  bytewise.init();
  // The known digest of "abc" comes out only if init() has dropped the state of the 1000 letters
  // before it.
  bytewise.update("abc", 3);
  bytewise.finish();
  EXPECT_EQ(bytewise.value(), "900150983cd24fb0");
}

TEST(Md5, CallingOrderIsChecked) {
  Md5 hash;
  // Before init() each of the three calls is refused.
  expect_failure([&] { hash.update("a", 1); }, "Precondition failed: hash is not initialized.");
  expect_failure([&] { hash.finish(); }, "Precondition failed: hash is not initialized.");
  expect_failure([&] { hash.value(); }, "Hash processing is not finished.");
  hash.init();
  // An initialized hash still has no value; that takes finish().
  expect_failure([&] { hash.value(); }, "Hash processing is not finished.");
  hash.update("a", 1);
  hash.finish();
  // finish() ends the run, so more data or a second finish() needs a new init(). The value stays
  // readable, as the last line shows.
  expect_failure([&] { hash.update("a", 1); }, "Precondition failed: hash is not initialized.");
  expect_failure([&] { hash.finish(); }, "Precondition failed: hash is not initialized.");
  EXPECT_EQ(hash.value().size(), 16u);
}

namespace {

// A hash whose steps break their contracts on request.
class Faulty : public corva::crypt::Hash {
 public:
  // Each fault breaks one promise that the base class checks around the virtual steps. With none
  // the steps behave, and an error then comes from the order of calls.
  enum Fault { none, init_leaves_result, update_leaves_result, finish_gives_none, no_size };
  // The number handed to the base is the digest size. Zero is the no_size fault and comes to light
  // in finish(), not here.
  explicit Faulty(Fault f) : Hash(f == no_size ? 0 : 4), fault(f) {}

 protected:
  void do_init() override {
    // A result that is set right after the start looks like a finished hash, so init() refuses it
    // in its check after the step.
    if (fault == init_leaves_result) result_ = digest_bytes;
  }
  void do_update(const void*, std::size_t) override {
    if (fault == update_leaves_result) result_ = digest_bytes;
  }
  const unsigned char* do_finish() override { return fault == finish_gives_none ? nullptr : digest_bytes; }

 private:
  Fault fault;
  // A member, so the pointer given out by do_finish() stays valid as long as the object lives.
  unsigned char digest_bytes[4] = {1, 2, 3, 4};
};

// Opens the file anew on each call and so sees entries added since the last one. If there is no
// file yet, the text is empty.
std::string log_text() {
  std::ifstream in("test_crypt.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Each failure writes the three-line entry with the fixed file, line and
// function of its check.
TEST(Md5, FailuresAreReportedWithTheirFixedLocations) {
  struct Case {
    Faulty::Fault fault;
    std::function<void(Faulty&)> call;
    const char* location;
    const char* text;
  } cases[] = {
      {Faulty::init_leaves_result, [](Faulty& h) { h.init(); },
       "src/crypt/Hash.cpp(25) : corva::crypt::Hash::init : ", "Postcondition failed: hash is not initialized."},
      {Faulty::none, [](Faulty& h) { h.update("a", 1); },
       "src/crypt/Hash.cpp(31) : corva::crypt::Hash::update : ", "Precondition failed: hash is not initialized."},
      {Faulty::update_leaves_result,
       [](Faulty& h) {
         // init() has to succeed first. Without it update() would stop at its precondition and
         // never reach the faulty step.
         h.init();
         h.update("a", 1);
       },
       "src/crypt/Hash.cpp(36) : corva::crypt::Hash::update : ", "Postcondition failed: hash is not initialized."},
      {Faulty::none, [](Faulty& h) { h.finish(); },
       "src/crypt/Hash.cpp(42) : corva::crypt::Hash::finish : ", "Precondition failed: hash is not initialized."},
      {Faulty::finish_gives_none,
       [](Faulty& h) {
         h.init();
         h.finish();
       },
       "src/crypt/Hash.cpp(47) : corva::crypt::Hash::finish : ", "Can not finish hash computation."},
      {Faulty::no_size,
       [](Faulty& h) {
         // A size of zero passes init(), so the error is raised by finish() after do_finish() has
         // delivered its bytes.
         h.init();
         h.finish();
       },
       "src/crypt/Hash.cpp(50) : corva::crypt::Hash::finish : ", "Invalid size."},
      {Faulty::none, [](Faulty& h) { h.value(); },
       "inc/c/crypt/Hash.h(30) : corva::crypt::Hash::value : ", "Hash processing is not finished."},
  };
  const std::string indent(19, ' ');  // under "[exception] error: "
  for (const auto& c : cases) {
    // The log grows from case to case. Its length before the call is the point from which the new
    // entry is cut out below.
    const std::size_t mark = log_text().size();
    Faulty hash(c.fault);
    expect_failure([&] { c.call(hash); }, c.text);
    EXPECT_EQ(log_text().substr(mark), "[exception] error: class corva::crypt::Exception\n" + indent + "    " +
                                           c.location + "\n" + indent + "    " + c.text + "\n");
  }
}
