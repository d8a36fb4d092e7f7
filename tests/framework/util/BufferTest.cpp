#include "framework/util/Buffer.h"

#include <gtest/gtest.h>

#include <functional>

using Pax::Buffer;

namespace {

std::vector<uint8_t> bytes_of(const Buffer& b) {
  const uint8_t* p = b.GetDataPtr();
  return p ? std::vector<uint8_t>(p, p + b.GetDataLen()) : std::vector<uint8_t>();
}

}  // namespace

TEST(BitBuffer, WritesGiveTheseBytes) {
  struct Case {
    const char* what;
    std::function<void(Buffer&)> write;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"3 bits then a byte", [](Buffer& b) { b.WriteBits(5, 3); b.WriteByte(0xFF); }, {0xFD, 0x07}},
      {"long 258", [](Buffer& b) { b.WriteLong(258); }, {0x02, 0x01, 0x00, 0x00}},
      {"long -2", [](Buffer& b) { b.WriteLong(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"string abc", [](Buffer& b) { b.WriteString("abc"); }, {0x03, 0x00, 'a', 'b', 'c'}},
      {"empty string", [](Buffer& b) { b.WriteString(""); }, {0x00, 0x00}},
      {"booleans", [](Buffer& b) { b.WriteBoolean(true); b.WriteBoolean(false); }, {0x01, 0x00}},
      {"3 bits", [](Buffer& b) { b.WriteBits(7, 3); }, {0x07}},
      {"bits across bytes", [](Buffer& b) { b.WriteBits(1, 1); b.WriteBits(0x1FF, 9); }, {0xFF, 0x03}},
      {"bytes", [](Buffer& b) { const uint8_t d[] = {9, 8, 7}; b.WriteBytes(d, 3); b.WriteBytes(d, 0); }, {9, 8, 7}},
      {"unaligned long", [](Buffer& b) { b.WriteBits(1, 4); b.WriteLong(0x12345678); },
       {0x81, 0x67, 0x45, 0x23, 0x01}},
  };
  for (const Case& c : cases) {
    Buffer b;
    c.write(b);
    EXPECT_EQ(bytes_of(b), c.bytes) << c.what;
  }
}

TEST(BitBuffer, ReadsGiveBackWhatWasWritten) {
  Buffer b;
  b.WriteBits(5, 3);
  b.WriteByte(0xFF);
  b.WriteLong(-123456789);
  b.WriteString("hello");
  b.WriteBoolean(true);
  b.WriteBits(-3, 7);
  b.WriteString(std::string("\0\xff", 2));
  EXPECT_EQ(b.ReadBits(3, false), 5);
  EXPECT_EQ(b.ReadByte(), 0xFF);
  EXPECT_EQ(b.ReadLong(), -123456789);
  EXPECT_EQ(b.ReadString(), "hello");
  EXPECT_TRUE(b.ReadBoolean());
  EXPECT_EQ(b.ReadBits(7, true), -3);
  EXPECT_EQ(b.ReadString(), std::string("\0\xff", 2));
  EXPECT_TRUE(b.AtEnd());
}

TEST(BitBuffer, SignedReads) {
  struct Case {
    std::vector<int> bits;  // first read first
    int32_t count;
    bool sign;
    int32_t expect;
  } cases[] = {
      {{1, 1, 0, 1}, 4, true, -5},
      {{1, 1, 0, 1}, 4, false, 11},
      {{1, 1, 0, 0}, 4, true, 3},
      {{1}, 1, true, -1},
      {{0}, 1, true, 0},
  };
  for (const Case& c : cases) {
    Buffer b;
    for (int bit : c.bits) b.WriteBits(bit, 1);
    EXPECT_EQ(b.ReadBits(c.count, c.sign), c.expect);
  }
  Buffer b;
  b.WriteLong(-1);
  EXPECT_EQ(b.ReadBits(32, true), -1);  // 32 bits are never extended, and are already all set
  b.Clear();
  b.WriteLong(0x7FFFFFFF);
  EXPECT_EQ(b.ReadBits(32, true), 0x7FFFFFFF);
  b.Clear();
  b.WriteBoolean(true);
  EXPECT_EQ(b.ReadBits(8, false), 1);
}

TEST(BitBuffer, EndOfDataAndEmptyBuffer) {
  Buffer b;
  EXPECT_EQ(b.ReadByte(), 0);
  EXPECT_TRUE(b.AtEnd());
  EXPECT_EQ(b.GetDataPtr(), nullptr);
  EXPECT_EQ(b.GetDataLen(), 0);
  EXPECT_EQ(b.ReadLong(), 0);
  EXPECT_EQ(b.mReadBitPos, 0);

  b.WriteBits(5, 3);
  EXPECT_EQ(b.GetDataLen(), 1);
  EXPECT_FALSE(b.AtEnd());
  EXPECT_EQ(b.ReadByte(), 5);
  EXPECT_TRUE(b.AtEnd());

  // A read needs the byte that holds its last bit.
  b.Clear();
  b.WriteByte(0xAB);
  b.ReadBits(1, false);
  EXPECT_EQ(b.ReadByte(), 0);
  EXPECT_EQ(b.mReadBitPos, 1);
  // Bits beyond the data length in the last byte read as 0 and advance.
  b.Clear();
  b.WriteBits(1, 1);
  EXPECT_EQ(b.ReadBits(8, false), 1);
  EXPECT_EQ(b.mReadBitPos, 8);
  EXPECT_EQ(b.ReadBits(8, false), 0);
  EXPECT_EQ(b.mReadBitPos, 8);

  // Missing bytes read as zeros.
  b.Clear();
  b.WriteByte(3);
  b.WriteByte(0);
  b.WriteByte('x');
  EXPECT_EQ(b.ReadString(), std::string("x\0\0", 3));
  uint8_t out[4] = {9, 9, 9, 9};
  b.ResetRead();
  b.ReadBytes(out, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{3, 0, 'x', 0}));
}

TEST(BitBuffer, StringLengths) {
  // A stored length with its top bit set reads as an empty string after
  // consuming the two length bytes.
  Buffer b;
  b.WriteByte(0x00);
  b.WriteByte(0x80);
  b.WriteByte('a');
  EXPECT_EQ(b.ReadString(), "");
  EXPECT_EQ(b.mReadBitPos, 16);

  // The longest string survives; a longer one is cut with its length.
  for (size_t length : {size_t(32767), size_t(40000)}) {
    Buffer s;
    s.WriteString(std::string(length, 'q'));
    s.WriteLong(42);
    EXPECT_EQ(s.ReadString(), std::string(32767, 'q'));
    EXPECT_EQ(s.ReadLong(), 42);
  }
}

TEST(BitBuffer, SetDataAndInterleaving) {
  Buffer b;
  const uint8_t data[] = {1, 2, 3};
  b.SetData(data, 3);
  EXPECT_EQ(b.GetDataLen(), 3);
  EXPECT_EQ(b.ReadByte(), 1);
  b.SetData(data, 3);  // positions stay
  EXPECT_EQ(b.ReadByte(), 2);
  b.SetData(data, 0);
  EXPECT_EQ(b.GetDataPtr(), nullptr);

  Buffer demo;
  demo.WriteLong(7);
  EXPECT_EQ(demo.ReadLong(), 7);
  demo.WriteLong(8);
  EXPECT_EQ(demo.ReadLong(), 8);
  demo.ResetRead();
  EXPECT_EQ(demo.ReadLong(), 7);
}

// SetData may leave the array shorter than the write position; the next
// write pads it with zero bytes and lands at the write position, inside the
// array. Expected bytes follow the bit order: bit n is bit n mod 8 of byte
// n div 8.
TEST(BitBuffer, WritesAfterAShorterSetDataStayInsideTheArray) {
  static const uint8_t one[] = {0xAA};
  struct Case {
    const char* what;
    std::function<void(Buffer&)> steps;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // 5 at bits 3..10: bits 3 and 5 of byte 0.
      {"byte after emptying", [](Buffer& b) { b.WriteBits(1, 3); b.SetData(one, 0); b.WriteByte(5); }, {0x28, 0x00}},
      {"bits after emptying", [](Buffer& b) { b.WriteBits(1, 3); b.SetData(one, 0); b.WriteBits(3, 2); }, {0x18}},
      // Bits 20 and 21: bits 4 and 5 of byte 2.
      {"bits past a shorter array", [](Buffer& b) { b.WriteBits(0, 20); b.SetData(one, 1); b.WriteBits(3, 2); },
       {0xAA, 0x00, 0x30}},
      {"aligned byte past a shorter array", [](Buffer& b) { b.WriteLong(0); b.SetData(one, 1); b.WriteByte(9); },
       {0xAA, 0x00, 0x00, 0x00, 0x09}},
      {"string after emptying", [](Buffer& b) { b.WriteBits(0, 4); b.SetData(one, 0); b.WriteString("a"); },
       {0x10, 0x00, 0x10, 0x06}},
  };
  for (const Case& c : cases) {
    Buffer b;
    c.steps(b);
    EXPECT_EQ(bytes_of(b), c.bytes) << c.what;
  }
}
