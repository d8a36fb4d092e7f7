// Stream state, exception mask, primitives, strings and counts.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "IoTestSupport.h"
#include "corva/io/Stream.h"

namespace stream_test_cases {

using namespace io_test;
using corva::io::IStream;
using corva::io::OStream;
using corva::io::Stream;

namespace {

// Leaves out eof, so a stream that has just reached the end of its data does not raise under this
// mask. A short read still does, because it sets fail as well.
constexpr int mask13 = Stream::bad | Stream::fail | Stream::skipped;

// Writes four bytes of its body before it throws, so the failure reaches write_object() when the
// object is already partly in the output.
class Throwing : public corva::io::Object {
 public:
  void save(OStream& stream) const override {
    stream.write_4(std::uint32_t(1));
    throw std::runtime_error("save failed");
  }
  void load(IStream&) override {}
};

}  // namespace

TEST(StreamState, ReadWithoutBufferSetsBadAndFailAndNamesTheStream) {
  IStream reader;
  reader.init(nullptr);
  reader.name = "scores";
  std::uint32_t value = 5;
  // A refused read reports false and leaves the target alone, so the 5 from before is still there
  // on the next line.
  EXPECT_FALSE(reader.read_4(value));
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(reader.rdstate(), Stream::bad | Stream::fail);

  IStream masked;
  masked.init(nullptr);
  masked.name = "scores";
  try {
    // No read comes first: init(nullptr) has already left state bits that the mask covers, so
    // setting the mask raises by itself. FAIL() is reached only if exceptions() returns.
    masked.exceptions(mask13);
    FAIL() << "no failure raised";
  } catch (const corva::io::Failure& failure) {
    EXPECT_STREQ(failure.what(), "i/o error ('scores')");
  }
}

// This stream has no name, so the message falls back to the type of its buffer.
TEST(StreamState, FailureOfAStreamOnABufferNamesTheBufferType) {
  InBuffer in("");
  IStream reader(&in.buffer);
  reader.exceptions(mask13);
  try {
    std::uint32_t v;
    reader.read_4(v);
    FAIL() << "no failure raised";
  } catch (const corva::io::Failure& failure) {
    // rfind() with start position 0 can match only at index 0, which makes it a prefix test. The
    // type name after it is spelled differently by different compilers, so the next check looks
    // just for "stringbuf".
    EXPECT_EQ(std::string(failure.what()).rfind("i/o error ('", 0), 0u) << failure.what();
    EXPECT_NE(std::string(failure.what()).find("stringbuf"), std::string::npos) << failure.what();
  }
  // An empty buffer gives eof and fail. A missing buffer gives bad and fail, so the two cases can
  // be told apart.
  EXPECT_EQ(reader.rdstate(), Stream::eof | Stream::fail);
}

TEST(StreamState, FailedStreamRefusesEverythingAndKeepsTargets) {
  InBuffer in(Bytes().u32(1).u32(2).str("abc"));
  IStream reader(&in.buffer);
  // Good data lies ahead, so the refusals below come from the state bit and not from the input.
  reader.setstate(Stream::fail);
  std::uint32_t value = 9;
  std::string text = "keep";
  EXPECT_FALSE(reader.read_4(value));
  EXPECT_EQ(value, 9u);
  EXPECT_FALSE(corva::io::read_string(reader, text));
  // Strings differ from numbers here: read_string() empties its target even when the stream has
  // already failed, while read_4() keeps the old value.
  EXPECT_EQ(text, "");
  EXPECT_EQ(reader.rdstate(), Stream::fail);
  // Nothing was consumed.
  EXPECT_EQ(in.buffer.pubseekoff(0, std::ios::cur, std::ios::in), std::streampos(0));

  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  writer.setstate(Stream::fail);
  writer.write_4(std::uint32_t(1));
  // The same rule for output: a write on a failed stream puts no bytes in the buffer and adds no
  // further bits.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(writer.rdstate(), Stream::fail);
}

TEST(StreamState, SkippedAloneDoesNotStopReading) {
  InBuffer in(Bytes().u32(77));
  IStream reader(&in.buffer);
  // Skipped records that an object was passed over. It does not count as a failure, so the
  // following data must stay readable.
  reader.setstate(Stream::skipped);
  std::uint32_t value = 0;
  EXPECT_TRUE(reader.read_4(value));
  EXPECT_EQ(value, 77u);
}

TEST(StreamState, ShortReadSetsEofAndFailAndRaisesWhenMasked) {
  InBuffer in("ab");
  IStream reader(&in.buffer);
  reader.exceptions(mask13);
  std::uint32_t value = 3;
  // Two bytes are there and four are wanted. The mask holds fail, so the short read raises instead
  // of returning false.
  EXPECT_THROW(reader.read_4(value), corva::io::Failure);
  // The two bytes that did arrive are not stored in the target.
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(reader.rdstate(), Stream::eof | Stream::fail);  // survives the throw
}

TEST(StreamState, ReadSomeFailsOnlyWhenNothingCame) {
  InBuffer in("ab");
  IStream reader(&in.buffer);
  char b[4];
  // The same two bytes that make read_4() fail are a success here: read_some() returns the number
  // it got, 2 of 4, and sets eof without fail.
  EXPECT_EQ(reader.read_some(b, 4), 2u);
  EXPECT_EQ(reader.rdstate(), Stream::eof);
}

TEST(StreamState, SaveThatRaisesLeavesBadAndFail) {
  Throwing object;
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  // The object's own exception passes through write_object() with its type unchanged, and the
  // stream still notes the failure in its state.
  EXPECT_THROW(writer.write_object(&object, "class io_test::Throwing"), std::runtime_error);
  EXPECT_EQ(writer.rdstate(), Stream::bad | Stream::fail);
}

TEST(StreamState, SkipNeedsBodyLengths) {
  InBuffer in(Bytes().u32(4).u32(1));
  IStream reader(&in.buffer);
  // With no options set the stream has no body lengths to go by, so skip(4) fails although the
  // buffer holds eight bytes.
  reader.set_options(0);
  LogMark mark;
  EXPECT_FALSE(reader.skip(4));
  EXPECT_TRUE(reader.failed());
  EXPECT_NE(mark.text().find("Failed to skip object."), std::string::npos);
}

TEST(StreamState, SkipTexts) {
  // Both counts are refused, each with its own text: all ones means that no length was stored, and
  // 100 lies beyond the eight bytes of data.
  struct Case {
    std::uint32_t count;
    const char* text;
  } cases[] = {
      {0xFFFFFFFFu, "Data length is not available for skipping."},
      {100, "Seek failed while skipping data."},  // past the end of the data
  };
  for (const Case& c : cases) {
    InBuffer in(Bytes().u32(1).u32(2));
    IStream reader(&in.buffer);
    LogMark mark;
    EXPECT_FALSE(reader.skip(c.count));
    EXPECT_TRUE(reader.failed());
    EXPECT_NE(mark.text().find(c.text), std::string::npos) << c.text;
  }
  InBuffer in(Bytes().u32(4).u32(1).u32(2));
  IStream reader(&in.buffer);
  // skip_block() takes the count 4 from the stream and passes over that many bytes, here the value
  // 1, so the next read gives 2.
  EXPECT_TRUE(reader.skip_block());
  std::uint32_t v = 0;
  EXPECT_TRUE(reader.read_4(v));
  EXPECT_EQ(v, 2u);
}

TEST(Primitives, ValuesRoundTripLittleEndian) {
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  writer.write_1(std::uint8_t(0xAB));
  writer.write_1(true);
  writer.write_4(std::int32_t(-2));
  writer.write_4(1.5f);
  writer.write_8(std::uint64_t(0x0102030405060708ull));
  writer.write_8(-0.25);
  // The first six bytes are one for 0xAB, one for true and four for -2, whose lowest byte FE comes
  // first.
  EXPECT_EQ(out.str().substr(0, 6), std::string("\xAB\x01\xFE\xFF\xFF\xFF", 6));
  // The float fills bytes 6 to 9, so the 64-bit value starts at 10, again with its lowest byte
  // first.
  EXPECT_EQ(out.str().substr(10, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));

  InBuffer in(out.str());
  IStream reader(&in.buffer);
  std::uint8_t byte = 0;
  bool flag = false;
  std::int32_t i = 0;
  float f = 0;
  std::uint64_t u = 0;
  double d = 0;
  // The stream carries no type marks, so values must be read in the order and widths they were
  // written. The chain stops at the first read that fails.
  EXPECT_TRUE(reader.read_1(byte) && reader.read_1(flag) && reader.read_4(i) && reader.read_4(f) &&
              reader.read_8(u) && reader.read_8(d));
  EXPECT_EQ(byte, 0xAB);
  EXPECT_TRUE(flag);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(u, 0x0102030405060708ull);
  EXPECT_EQ(d, -0.25);
}

TEST(Primitives, StringLengthAllOnesReadsAsEmpty) {
  // An all-ones length stands for an empty string, not for four billion bytes to come. The next
  // string starts right behind it.
  InBuffer in(Bytes().u32(0xFFFFFFFFu).u32(3).text("abc"));
  IStream reader(&in.buffer);
  std::string text = "old";
  EXPECT_TRUE(corva::io::read_string(reader, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(corva::io::read_string(reader, text));  // only the 4 length bytes were taken
  EXPECT_EQ(text, "abc");
}

TEST(Primitives, StringsVectorsAndSetsRoundTrip) {
  // Holds an empty string and one with bytes above 0x7F, so both a zero length and non-ASCII
  // content make the trip.
  const std::vector<std::string> vector = {"one", "", "\xD0\x9F\xD1\x80\xD0\xB8"};
  const std::set<std::string> set = {"b", "a", "c"};
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  corva::io::write_string(writer, "plain");
  corva::io::write_string_vector(writer, vector);
  corva::io::write_string_set(writer, set);
  // Four length bytes and five letters make the nine bytes compared here.
  EXPECT_EQ(out.str().substr(0, 9), Bytes().str("plain").data());

  InBuffer in(out.str());
  IStream reader(&in.buffer);
  std::string plain;
  // The stale entries must be gone afterwards: the readers replace the content of a container and
  // do not add to it.
  std::vector<std::string> v = {"stale"};
  std::set<std::string> s = {"stale"};
  EXPECT_TRUE(corva::io::read_string(reader, plain));
  EXPECT_TRUE(corva::io::read_string_vector(reader, v));
  EXPECT_TRUE(corva::io::read_string_set(reader, s));
  EXPECT_EQ(plain, "plain");
  EXPECT_EQ(v, vector);
  EXPECT_EQ(s, set);
  EXPECT_EQ(reader.rdstate(), 0);
}

TEST(Primitives, CountMarkerIsFollowedByTheRealCount) {
  // 0xFFFFFFFE in place of a count says that the real count is in the next four bytes, here 3.
  InBuffer in(Bytes().u32(0xFFFFFFFEu).u32(3).str("a").str("b").str("c"));
  IStream reader(&in.buffer);
  std::vector<std::string> texts;
  EXPECT_TRUE(corva::io::read_string_vector(reader, texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));

  InBuffer plain(Bytes().u32(2).u8(1).u8(0));
  IStream counts(&plain.buffer);
  std::uint32_t n = 0;
  // Without the marker the first four bytes are the count themselves, so n is 2.
  EXPECT_TRUE(corva::io::read_count(counts, n));
  EXPECT_EQ(n, 2u);
}

TEST(Primitives, WriteWithoutBufferSetsBadAndFail) {
  OStream writer;
  // A writer without a buffer ends in the same state as a reader without one, and write_4() does
  // not raise because no mask is set.
  writer.init(nullptr);
  writer.write_4(std::uint32_t(1));
  EXPECT_EQ(writer.rdstate(), Stream::bad | Stream::fail);
}

TEST(Primitives, PositionsAreInvalidOnceFailed) {
  InBuffer in(Bytes().u32(1).u32(2));
  IStream reader(&in.buffer);
  std::uint32_t v;
  reader.read_4(v);
  EXPECT_EQ(reader.tellg(), std::streampos(4));
  EXPECT_EQ(reader.seekg(std::streampos(0)), std::streampos(0));
  // Remaining counts from the current position. After the seek back to 0 that is both four-byte
  // values, 8 bytes.
  EXPECT_EQ(reader.remaining(), 8);
  reader.setstate(Stream::fail);
  // The position was valid a moment ago. Once fail is set, tellg() answers -1 whatever the buffer
  // could tell.
  EXPECT_EQ(reader.tellg(), std::streampos(std::streamoff(-1)));
}

namespace {

// A buffer with relative seeks only and all-or-nothing reads, as the pak
// layer's input buffer has.
class RelativeOnlyBuf : public std::streambuf {
 public:
  explicit RelativeOnlyBuf(std::string data) : data_(std::move(data)) {}

 protected:
  // A request that does not fit returns 0 and still uses up the rest. With 7 bytes, position 4 and
  // n = 4, the position moves to 7 and nothing is copied.
  std::streamsize xsgetn(char* out, std::streamsize n) override {
    if (at_ + static_cast<std::size_t>(n) > data_.size()) {
      at_ = data_.size();
      return 0;
    }
    data_.copy(out, static_cast<std::size_t>(n), at_);
    at_ += static_cast<std::size_t>(n);
    return n;
  }
  // The end of the data is a valid target. One outside the data leaves the position where it is
  // and returns that position instead of -1, so a caller learns of the refusal by comparing
  // positions. seekpos() is not overridden, so absolute seeks get the base class's -1.
  pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override {
    const off_type base = way == std::ios_base::beg ? 0 : way == std::ios_base::cur ? off_type(at_)
                                                                                     : off_type(data_.size());
    const off_type target = base + offset;
    if (target >= 0 && target <= off_type(data_.size())) at_ = static_cast<std::size_t>(target);
    return pos_type(off_type(at_));
  }

 private:
  std::string data_;
  std::size_t at_ = 0;
};

}  // namespace

TEST(Primitives, BufferWithRelativeSeeksOnlyReadsCurrentAndLegacyStreams) {
  const std::string leaf_name = "class io_test::Leaf";
  // The current form opens with a header, and each object carries its body length: 4 for the leaf,
  // 2 for the class that has no factory here. The legacy form has no header, one zero word less
  // and no length.
  const std::string current = Bytes()
                                  .text("corva::io::Stream").u32(2)
                                  .u32(0xFFFFFF01).u32(2).u32(0).u32(0).str(leaf_name).u32(4).u32(5)
                                  .u32(0xFFFFFF01).u32(3).u32(0).u32(0).str("class nowhere::X")
                                  .u32(2).text("zz")
                                  .str("after");
  const std::string legacy = Bytes().u32(0xFFFFFF01).u32(2).u32(0).str(leaf_name).u32(6).str("after");
  for (bool is_current : {true, false}) {
    RelativeOnlyBuf buffer(is_current ? current : legacy);
    IStream reader;
    reader.init_plain(&buffer);
    // On the legacy data this call finds no header and must go back to the start, or the leaf's
    // first bytes would be lost.
    reader.read_header();
    std::unique_ptr<Leaf> leaf(corva::io::read_object_as<Leaf>(reader));
    ASSERT_TRUE(leaf);
    if (is_current) {
      // The unknown class gives null and sets skipped. Its length of 2 lets the reader pass over
      // "zz" and land on the string behind it.
      EXPECT_EQ(reader.read_object(), nullptr);  // skipped
    }
    std::string text;
    EXPECT_TRUE(corva::io::read_string(reader, text));
    EXPECT_EQ(text, "after");
    // Skipped is masked out because the current data sets it. No other bit may remain in either
    // form.
    EXPECT_EQ(reader.rdstate() & ~Stream::skipped, 0);
  }
  // 0xFFFFFFF0 is neither of the special values used above, so it is taken as a length. Three
  // bytes cannot fill it, and the read has to fail.
  RelativeOnlyBuf huge(Bytes().u32(0xFFFFFFF0u).text("abc"));
  IStream reader;
  reader.init_plain(&huge);
  std::string text;
  EXPECT_FALSE(corva::io::read_string(reader, text));
  EXPECT_TRUE(reader.failed());
}

TEST(StreamState, LegacyStreamThatCannotSeekBackFails) {
  NoSeekBuf buffer("not a header at all");
  IStream reader;
  reader.init_plain(&buffer);
  reader.exceptions(mask13);
  try {
    // To learn that there is no header the reader must use up some bytes, and for legacy data it
    // must then go back. This buffer does not allow that, so the stream cannot be opened.
    reader.read_header();
    FAIL() << "no failure raised";
  } catch (const corva::io::Failure& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("Failed to open legacy stream.", 0), 0u)
        << failure.what();
  }
  EXPECT_TRUE(reader.failed());
}

}  // namespace stream_test_cases
