#pragma once
// Shared pieces of the object-stream tests: a private working folder (so the
// log file is this process's own), log marks, byte builders and small stored
// classes.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "corva/Factory.h"
#include "corva/RefPtr.h"
#include "corva/TypeName.h"
#include "corva/io/Stream.h"

namespace io_test {

// The temporary folder this test process works in (its current folder).
const std::string& work_folder();
std::string fresh_folder(const char* hint);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The text the global log received since the mark was made.
class LogMark {
 public:
  LogMark();
  std::string text() const;

 private:
  std::size_t size_;
};

// Little-endian byte builder.
class Bytes {
 public:
  Bytes& u32(std::uint32_t v);
  Bytes& u8(std::uint8_t v);
  Bytes& text(const std::string& t);  // the characters only
  Bytes& str(const std::string& t);   // u32 length and the characters
  Bytes& raw(const std::string& b);
  const std::string& data() const { return data_; }
  operator std::string() const { return data_; }

 private:
  std::string data_;
};

// A memory buffer to read from.
struct InBuffer {
  explicit InBuffer(const std::string& bytes)
      : buffer(bytes, std::ios::in | std::ios::binary) {}
  std::stringbuf buffer;
};

// A buffer that cannot seek at all, so a stream on it cannot tell how many
// bytes remain.
class NoSeekBuf : public std::streambuf {
 public:
  explicit NoSeekBuf(std::string data) : data_(std::move(data)) {
    setg(&data_[0], &data_[0], &data_[0] + data_.size());
  }

 private:
  std::string data_;
};

// A stored object with one 32-bit value.
class Leaf : public corva::io::Object {
 public:
  Leaf() { ++alive; }
  explicit Leaf(std::int32_t v) : value(v) { ++alive; }
  Leaf(const Leaf& other) : corva::io::Object(other), value(other.value) { ++alive; }
  ~Leaf() override { --alive; }
  void save(corva::io::OStream& stream) const override { stream.write_4(value); }
  void load(corva::io::IStream& stream) override { stream.read_4(value); }

  std::int32_t value = 0;
  static int alive;
};

// A node holding a text, a plain reference to another object and two counted
// pointers to leaves.
class Node : public corva::io::Object {
 public:
  Node() { ++alive; }
  ~Node() override { --alive; }
  void save(corva::io::OStream& stream) const override;
  void load(corva::io::IStream& stream) override;

  std::string text;
  Node* other = nullptr;  // not owned
  corva::RefPtr<Leaf> first;
  corva::RefPtr<Leaf> second;
  static int alive;
};

// A leaf whose body reads fewer bytes than it wrote.
class ShortLeaf : public Leaf {
 public:
  void save(corva::io::OStream& stream) const override {
    stream.write_4(value);
    stream.write_4(std::int32_t(0));
  }
  void load(corva::io::IStream& stream) override { Leaf::load(stream); }
};

// A second, unrelated stored class.
class Other : public corva::io::Object {
 public:
  Other() { ++alive; }
  ~Other() override { --alive; }
  void save(corva::io::OStream& stream) const override { stream.write_4(std::uint32_t(7)); }
  void load(corva::io::IStream& stream) override {
    ++loads;
    std::uint32_t v = 0;
    stream.read_4(v);
  }
  static int alive;
  static int loads;
};

}  // namespace io_test

CORVA_TYPE_NAME(io_test::Leaf, "class io_test::Leaf");
CORVA_TYPE_NAME(io_test::Node, "class io_test::Node");
CORVA_TYPE_NAME(io_test::ShortLeaf, "class io_test::ShortLeaf");
CORVA_TYPE_NAME(io_test::Other, "class io_test::Other");
