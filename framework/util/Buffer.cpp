/*
 * Packs values into a byte array bit by bit and unpacks them again, low bits first. Writers pad
 * the array up to the write position, append, advance that position and then raise the bit length.
 * Readers move a position of their own and stop at the array size, not at the bit length. Larger
 * values are built from single bytes, so they may start in the middle of one.
 */
#include "framework/util/Buffer.h"

namespace Pax {

void Buffer::Clear() {
  mData.clear();
  mDataBitSize = 0;
  mReadBitPos = 0;
  mWriteBitPos = 0;
}

void Buffer::SetData(const uint8_t* data, int32_t count) {
  if (count <= 0 || !data) {
    mData.clear();
    mDataBitSize = 0;
    return;
  }
  mData.assign(data, data + count);
  mDataBitSize = static_cast<int32_t>(static_cast<int64_t>(count) * 8 > INT32_MAX ? INT32_MAX : count * 8);
}

void Buffer::RaiseLength() {
  if (mWriteBitPos > mDataBitSize) mDataBitSize = mWriteBitPos;
}

void Buffer::ReachWritePosition() {
  // Rounds up to whole bytes: write position 12 needs (12 + 7) / 8 = 2. The 64-bit sum cannot
  // overflow near INT32_MAX.
  size_t need = static_cast<size_t>((static_cast<int64_t>(mWriteBitPos) + 7) / 8);
  if (mData.size() < need) mData.resize(need, 0);
}

void Buffer::WriteByte(uint8_t value) {
  ReachWritePosition();
  int k = mWriteBitPos % 8;
  if (k == 0) {
    mData.push_back(value);
  } else {
    // With k = 3 the low five bits of the value fill bits 3 to 7 of the last byte and the top
    // three start a new one.
    mData.back() |= static_cast<uint8_t>(value << k);
    mData.push_back(static_cast<uint8_t>(value >> (8 - k)));
  }
  mWriteBitPos += 8;
  RaiseLength();
}

void Buffer::WriteBits(int32_t value, int32_t count) {
  uint32_t bits = static_cast<uint32_t>(value);
  if (count > 0) ReachWritePosition();
  for (int32_t i = 0; i < count; ++i) {
    if (mWriteBitPos % 8 == 0) mData.push_back(0);
    // Shifting a 32-bit value by 32 or more is undefined, so positions from 32 on are written as
    // zero bits.
    if (i < 32 && ((bits >> i) & 1u)) mData[mWriteBitPos / 8] |= static_cast<uint8_t>(1u << (mWriteBitPos % 8));
    ++mWriteBitPos;
  }
  RaiseLength();
}

void Buffer::WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }

void Buffer::WriteLong(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(v >> (8 * i)));
}

void Buffer::WriteBytes(const uint8_t* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i) WriteByte(data[i]);
}

void Buffer::WriteString(const std::string& text) {
  size_t length = text.size() > static_cast<size_t>(max_string_length) ? max_string_length : text.size();
  WriteByte(static_cast<uint8_t>(length & 0xFF));
  WriteByte(static_cast<uint8_t>((length >> 8) & 0xFF));
  for (size_t i = 0; i < length; ++i) WriteByte(static_cast<uint8_t>(text[i]));
}

uint8_t Buffer::ReadByte() {
  int64_t p = mReadBitPos;
  // (p + 7) / 8 is the last byte touched: 1 for p = 8, 2 for p = 9. If it lies beyond the array,
  // the result is 0 and the position stays.
  if ((p + 7) / 8 >= static_cast<int64_t>(mData.size())) return 0;
  size_t index = static_cast<size_t>(p / 8);
  int k = static_cast<int>(p % 8);
  uint8_t result;
  if (k == 0) result = mData[index];
  else result = static_cast<uint8_t>((mData[index] >> k) | (mData[index + 1] << (8 - k)));
  mReadBitPos += 8;
  return result;
}

int32_t Buffer::ReadBits(int32_t count, bool sign_extend) {
  uint32_t result = 0;
  int last = 0;
  for (int32_t i = 0; i < count; ++i) {
    size_t index = static_cast<size_t>(mReadBitPos / 8);
    if (index >= mData.size()) break;
    last = (mData[index] >> (mReadBitPos % 8)) & 1;
    ++mReadBitPos;
    if (last && i < 32) result |= 1u << i;
  }
  // Copies the sign upward: bits 1, 0, 1 read with count 3 give 5, which becomes -3.
  if (sign_extend && last && count < 32) result |= ~0u << count;
  return static_cast<int32_t>(result);
}

bool Buffer::ReadBoolean() { return ReadByte() != 0; }

int32_t Buffer::ReadLong() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(ReadByte()) << (8 * i);
  return static_cast<int32_t>(v);
}

void Buffer::ReadBytes(uint8_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = ReadByte();
}

std::string Buffer::ReadString() {
  uint8_t lo = ReadByte();
  uint8_t hi = ReadByte();
  // Read as signed, so a stored length from 0x8000 on is negative and gives an empty string.
  int16_t length = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  std::string out;
  for (int16_t i = 0; i < length; ++i) out.push_back(static_cast<char>(ReadByte()));
  return out;
}

}  // namespace Pax
