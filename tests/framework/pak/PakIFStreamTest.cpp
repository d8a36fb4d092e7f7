/*
 * Checks that PakIFStream reads binary numbers and raw blocks from an archive. The archive is
 * written to a temporary folder and added to the process-wide interface before a stream is opened,
 * because a PakIFStream is given just a name. The same two numbers are stored once behind a stream
 * header and once bare, and both forms must read back alike.
 */
#include "framework/pak/PakIFStream.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/PakWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pak_ifstream_test_cases {

using corva::fw::PakIFStream;
using corva::io::Stream;

namespace {

paklib::PakWriterEntry entry(const std::string& name, const std::string& data) {
  paklib::PakWriterEntry e;
  e.name = name;
  e.data.assign(data.begin(), data.end());
  return e;
}

}  // namespace

TEST(PakInputStream, ReadsObjectStreamsFromTheArchive) {
  std::stringbuf written;
  {
    corva::io::OStream out(&written);
    out.write_header();
    out.write_4(static_cast<uint32_t>(42));
    out.write_4(static_cast<uint32_t>(7));
  }
  // The length 8 is passed because the literal holds NUL bytes and would otherwise end after 0x2a.
  // The bytes 2a 00 00 00 are 42, low byte first.
  std::string legacy("\x2a\0\0\0\x07\0\0\0", 8);
  TempFolder dir;
  std::string error;
  ASSERT_TRUE(paklib::write_pak_file(dir.file("s.pak"),
                                     {entry("pakstream\\new.bin", written.str()),
                                      entry("pakstream\\old.bin", legacy), entry("pakstream\\ten.bin", "0123456789")},
                                     &error))
      << error;
  ASSERT_TRUE(paklib::GetPakInterface()->AddPakFile(dir.file("s.pak")));

  // The second spelling differs in case and separator but must reach old.bin.
  for (const char* name : {"pakstream/new.bin", "PAKSTREAM\\OLD.BIN"}) {
    PakIFStream in(name);
    ASSERT_TRUE(in.is_open()) << name;
    uint32_t a = 0, b = 0;
    EXPECT_TRUE(in.read_4(a)) << name;
    EXPECT_TRUE(in.read_4(b)) << name;
    EXPECT_EQ(a, 42u) << name;
    EXPECT_EQ(b, 7u) << name;
    EXPECT_TRUE(in.good()) << name;
    in.close();
    EXPECT_FALSE(in.is_open());
  }

  // A short read consumes what was left and fails the stream.
  PakIFStream ten("pakstream/ten.bin");
  ASSERT_TRUE(ten.is_open());
  char block[4];
  EXPECT_EQ(ten.read_some(block, 4), 4u);
  EXPECT_EQ(ten.read_some(block, 4), 4u);
  EXPECT_EQ(ten.read(block, 4), 0u);
  EXPECT_FALSE(ten.good());

  PakIFStream missing("pakstream/none.bin");
  EXPECT_FALSE(missing.is_open());
}

}  // namespace pak_ifstream_test_cases
