/*
 * Gives the stream tests their common ground: files under the working folder, a builder for
 * hand-made bytes, and stored classes that count their live instances. The factories are built at
 * static initialisation under the same type names that records carry. Tests read the live counters
 * before and after a case to see that no object leaked or was deleted twice.
 */
#include "IoTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "corva/Log.h"
#include "tests/support/WorkFolder.h"
#include "corva/RefPtrIo.h"

namespace io_test {

int Leaf::alive = 0;
int Node::alive = 0;
int Other::alive = 0;
int Other::loads = 0;

namespace {

// Nothing uses these four by name; constructing them is their whole purpose.
corva::Factory<Leaf> leaf_factory(corva::type_name<Leaf>());
corva::Factory<Node> node_factory(corva::type_name<Node>());
corva::Factory<ShortLeaf> short_leaf_factory(corva::type_name<ShortLeaf>());
corva::Factory<Other> other_factory(corva::type_name<Other>());

}  // namespace

const std::string& work_folder() { return test_support::work_folder(); }

std::string fresh_folder(const char* hint) {
  static int counter = 0;
  // The counter is shared by all hints and raised before use, so hint "a" and then "b" give "a1"
  // and "b2".
  std::string path = work_folder() + "/" + hint + std::to_string(++counter);
  if (::mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
  return path + "/";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

LogMark::LogMark() : size_(read_file(work_folder() + "/" + corva::log_file_name()).size()) {}

std::string LogMark::text() const {
  std::string all = read_file(work_folder() + "/" + corva::log_file_name());
  // A log no longer than the mark gives an empty string, which also keeps substr from throwing.
  return all.size() > size_ ? all.substr(size_) : std::string();
}

Bytes& Bytes::u32(std::uint32_t v) {
  // Lowest byte first: 0xFFFFFF01 is appended as 01 FF FF FF.
  for (int i = 0; i < 4; ++i) data_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  return *this;
}

Bytes& Bytes::u8(std::uint8_t v) {
  data_ += static_cast<char>(v);
  return *this;
}

Bytes& Bytes::text(const std::string& t) {
  data_ += t;
  return *this;
}

Bytes& Bytes::str(const std::string& t) {
  u32(static_cast<std::uint32_t>(t.size()));
  return text(t);
}

Bytes& Bytes::raw(const std::string& b) {
  data_ += b;
  return *this;
}

void Node::save(corva::io::OStream& stream) const {
  corva::io::write_string(stream, text);
  stream.write_object(other, corva::type_name<Node>());
  corva::io::write_ref(stream, first);
  corva::io::write_ref(stream, second);
}

void Node::load(corva::io::IStream& stream) {
  corva::io::read_string(stream, text);
  // Members are read in the order save() wrote them. The object read here is not released by the
  // destructor, so the caller must delete it.
  other = corva::io::read_object_as<Node>(stream);
  corva::io::read_ref(stream, first);
  corva::io::read_ref(stream, second);
}

}  // namespace io_test
