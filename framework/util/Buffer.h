#pragma once
// A growable byte array written and read in bits, least significant bit
// first, with independent read and write positions. Multi-byte values are
// little-endian. The demo stream is one of these, so the layout is part of
// the demo file format.

#include <cstdint>
#include <string>
#include <vector>

namespace Pax {

class Buffer {
 public:
  Buffer() = default;
  virtual ~Buffer() = default;

  void Clear();
  void ResetRead() { mReadBitPos = 0; }
  // Replaces the bytes for reading; both positions stay. A later write into
  // a shorter array first pads it with zero bytes up to its write position.
  void SetData(const uint8_t* data, int32_t count);
  int32_t GetDataLen() const { return static_cast<int32_t>((static_cast<int64_t>(mDataBitSize) + 7) / 8); }
  const uint8_t* GetDataPtr() const { return mData.empty() ? nullptr : mData.data(); }
  bool AtEnd() const { return mReadBitPos >= mDataBitSize; }

  void WriteByte(uint8_t value);
  void WriteBits(int32_t value, int32_t count);
  void WriteBoolean(bool value);
  void WriteLong(int32_t value);
  void WriteBytes(const uint8_t* data, int32_t count);
  // A 16-bit length, then the bytes. Longer strings than 32767 bytes are
  // cut to 32767 so that length and bytes stay in step.
  void WriteString(const std::string& text);

  uint8_t ReadByte();
  int32_t ReadBits(int32_t count, bool sign_extend);
  bool ReadBoolean();
  int32_t ReadLong();
  void ReadBytes(uint8_t* out, int32_t count);
  std::string ReadString();

  static constexpr int32_t max_string_length = 32767;

  int32_t mReadBitPos = 0;

 private:
  void RaiseLength();
  // Pads the array with zero bytes up to the byte that holds the write
  // position, which a shorter `SetData` may have dropped.
  void ReachWritePosition();

  std::vector<uint8_t> mData;
  int32_t mDataBitSize = 0;
  int32_t mWriteBitPos = 0;
};

}  // namespace Pax
