// Damaged streams fail cleanly: a valid stream cut at every byte, and streams
// with huge counts and lengths, set the failure bits (raising for the mask)
// without a crash, a leak or an allocation beyond the data's size.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "tests/support/AllocationWatch.h"
#include "IoTestSupport.h"
#include "corva/RefPtrIo.h"
#include "corva/io/FStream.h"

using namespace io_test;
using corva::RefPtr;
using corva::io::IStream;
using corva::io::OStream;
using corva::io::Stream;

namespace {
// The program-wide allocation watch, under the names these tests use.
std::atomic<bool>& tracking = corva_test::allocation_tracking;
// read_damaged zeroes this before it turns tracking on, so the peak it checks afterwards belongs
// to one run.
std::atomic<std::size_t>& largest = corva_test::largest_allocation;
}  // namespace

namespace {

constexpr int mask13 = Stream::bad | Stream::fail | Stream::skipped;
// Most of the lengths below are close to 4 GiB, so a buffer sized from such a stored length,
// before its bytes arrive, would break this limit at once.
constexpr std::size_t allocation_limit = 64 * 1024;

// A chain of objects, each owning the next through a counted pointer.
class Chain : public corva::io::Object {
 public:
  // save and load each handle one link. The next object's record sits inside this one's body, so
  // reading goes one call level deeper per link.
  void save(OStream& stream) const override { corva::io::write_ref(stream, next); }
  void load(IStream& stream) override { corva::io::read_ref(stream, next); }
  RefPtr<Chain> next;
};

}  // namespace

// This must match the name spelled in the first record of the nesting case, because readers find
// factories by the stored name.
CORVA_TYPE_NAME(Chain, "class io_test::Chain");

namespace {

// A namespace-scope object keeps the factory registered while the tests run. Without it the
// nesting case would fail on an unknown name instead of on its chain.
corva::Factory<Chain> chain_factory(corva::type_name<Chain>());

// Writes a stream that uses every kind of record and value.
std::string valid_stream() {
  Node a;
  a.text = "node a";
  // The object points at itself, so its own body holds a back reference to a record that is still
  // being written.
  a.other = &a;
  a.first = RefPtr<Leaf>(new Leaf(1));
  a.second = a.first;
  boost::shared_ptr<Leaf> shared(new Leaf(2));
  std::int32_t plain = 77;

  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  writer.write_header();
  corva::io::write_string(writer, "title");
  corva::io::write_string_vector(writer, {"a", "bb", "ccc"});
  writer.write_object(&a, corva::type_name<Node>());
  writer << shared << shared;
  writer.write_typed(&plain, 4, "long");
  writer.write_4(0xFFFFFFFEu);  // the count marker, then the real count and its bytes
  writer.write_4(std::uint32_t(3));
  writer.write("xyz", 3);
  // The last call in read_records reads this byte, so even a stream that is one byte short fails.
  writer.write_1(std::uint8_t(9));
  EXPECT_EQ(writer.rdstate(), 0);
  return out.str();
}

// Reads what valid_stream wrote after its header; every object read is
// owned here.
void read_records(IStream& reader) {
  std::string title;
  corva::io::read_string(reader, title);
  std::vector<std::string> texts;
  corva::io::read_string_vector(reader, texts);
  std::unique_ptr<Node> node(corva::io::read_object_as<Node>(reader));
  boost::shared_ptr<Leaf> s1, s2;
  reader >> s1 >> s2;
  void* block = reader.read_raw();
  if (block) corva::io::free_raw(block);
  std::uint32_t count = 0;
  // The count is used only after read_count succeeds. Here the marker 0xFFFFFFFE sends it on to
  // the next value, 3, so three bytes are read.
  if (corva::io::read_count(reader, count)) {
    std::string bytes(count, '\0');
    reader.read(&bytes[0], count);
  }
  std::uint8_t last = 0;
  reader.read_1(last);
  // A cut stream leaves these values partly filled, so they are compared only when every read
  // succeeded.
  if (reader.good()) {
    EXPECT_EQ(title, "title");
    EXPECT_EQ(texts.size(), 3u);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->other, node.get());
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(last, 9);
  }
}

// The file test calls read_records by itself, because opening the file has already read the
// header.
void read_all(IStream& reader) {
  reader.read_header();
  read_records(reader);
}

// Runs `read` on the bytes with the mask; true when it failed (by state or
// by a raised failure).
bool read_damaged(std::streambuf& buffer, int mask, const std::function<void(IStream&)>& read) {
  IStream reader(&buffer);
  reader.exceptions(mask);
  bool raised = false;
  largest = 0;
  tracking = true;
  try {
    // Only corva::io::Failure counts as a clean failure. Another exception, such as
    // std::bad_alloc, passes on to the test and fails it.
    read(reader);
  } catch (const corva::io::Failure&) {
    raised = true;
  }
  // Tracking ends before the checks, so allocations made by gtest itself are not measured.
  tracking = false;
  EXPECT_LE(largest.load(), allocation_limit);
  // With a mask of 0 a failure shows in the state alone. With mask13 a stream that is no longer
  // good must also have raised.
  if (mask && !reader.good()) {
    EXPECT_TRUE(raised);
  }
  return raised || !reader.good();
}

bool read_damaged(const std::string& bytes, int mask, const std::function<void(IStream&)>& read) {
  InBuffer in(bytes);
  return read_damaged(in.buffer, mask, read);
}

}  // namespace

TEST(Damage, ValidStreamReadsWhole) {
  const std::string bytes = valid_stream();
  const int nodes = Node::alive, leaves = Leaf::alive;
  // This is the control for the cut tests: if the whole stream did not read, every cut would fail
  // too and prove nothing.
  EXPECT_FALSE(read_damaged(bytes, 0, read_all));
  EXPECT_FALSE(read_damaged(bytes, mask13, read_all));
  EXPECT_EQ(Node::alive, nodes);
  EXPECT_EQ(Leaf::alive, leaves);
}

TEST(Damage, StreamCutAtEveryOffsetFails) {
  const std::string bytes = valid_stream();
  const int nodes = Node::alive, leaves = Leaf::alive;
  // The loop stops one byte short of the full size, where the read would succeed. A cut inside the
  // header gives a legacy stream: with 10 bytes, "corva::io:", the first four are taken as the
  // title's length, 0x76726F63, and only six bytes are left to fill it.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::string part = bytes.substr(0, cut);
    EXPECT_TRUE(read_damaged(part, 0, read_all)) << "cut at " << cut;
    EXPECT_TRUE(read_damaged(part, mask13, read_all)) << "cut at " << cut;
    // A leaked object would shift the count for all later cuts, so the test stops at the first
    // one.
    ASSERT_EQ(Node::alive, nodes) << "cut at " << cut;
    ASSERT_EQ(Leaf::alive, leaves) << "cut at " << cut;
  }
}

TEST(Damage, FileCutAtEveryOffsetFails) {
  const std::string bytes = valid_stream();
  const std::string folder = fresh_folder("cut");
  for (std::size_t cut = 0; cut < bytes.size(); cut += 1) {
    const std::string path = folder + "cut.dat";
    write_file(path, bytes.substr(0, cut));
    corva::io::IFStream reader;
    bool raised = false;
    try {
      reader.open(path.c_str(), 1, mask13);  // reads the header
      read_records(reader);
    } catch (const corva::io::Failure&) {
      raised = true;
    }
    // mask13 is set at the open, so each cut has to show as an exception and not just as state
    // bits.
    EXPECT_TRUE(raised) << "cut at " << cut;
  }
}

TEST(Damage, HugeCountsAndLengthsFailWithoutAllocating) {
  const std::string header = Bytes().text("corva::io::Stream").u32(2);
  // The fields are the record code, the low and high halves of the key, 0 for "a new name
  // follows", then the name with its length. The caller adds the body length or raw size.
  auto record = [&](std::uint32_t key, const std::string& name) {
    return Bytes().u32(0xFFFFFF01).u32(key).u32(0).u32(0).str(name).data();
  };
  auto read_text = [](IStream& s) {
    s.read_header();
    std::string text;
    corva::io::read_string(s, text);
  };
  auto read_texts = [](IStream& s) {
    s.read_header();
    std::vector<std::string> texts;
    corva::io::read_string_vector(s, texts);
  };
  auto read_set = [](IStream& s) {
    s.read_header();
    std::set<std::string> texts;
    corva::io::read_string_set(s, texts);
  };
  auto read_object = [](IStream& s) {
    s.read_header();
    std::unique_ptr<corva::io::Object> object(s.read_object());
  };
  auto read_raw = [](IStream& s) {
    s.read_header();
    if (void* block = s.read_raw()) corva::io::free_raw(block);
  };
  auto read_pointer = [](IStream& s) {
    s.read_header();
    RefPtr<Leaf> p;
    s >> p;
  };
  auto read_chain = [](IStream& s) {
    s.read_header();
    RefPtr<Chain> p;
    s >> p;
  };
  // A chain nested far deeper than any stored data.
  Bytes deep;
  deep.raw(header).raw(record(2, "class io_test::Chain")).u32(0xFFFFFFFF);
  // Key 2 stores the class name, which becomes factory id 1. Keys 3 to 2999 refer to that id, so
  // the data describes 2998 links, each placed at the start of the body of the one before.
  for (std::uint32_t key = 3; key < 3000; ++key) deep.u32(0xFFFFFF01).u32(key).u32(0).u32(1).u32(8);

  // Each case claims far more than its bytes hold, or nests too deep. The usual value is
  // 0xFFFFFFF0 and not 0xFFFFFFFE, since the latter is the marker that says the real count
  // follows.
  struct Case {
    const char* what;
    std::string bytes;
    std::function<void(IStream&)> read;
  } cases[] = {
      {"string length", Bytes().raw(header).u32(0xFFFFFFF0u).text("short"), read_text},
      {"string length in a legacy stream", Bytes().u32(0x7FFFFFFFu).text("short"), read_text},
      {"vector count", Bytes().raw(header).u32(0xFFFFFFF0u).str("a"), read_texts},
      {"vector count after the marker", Bytes().raw(header).u32(0xFFFFFFFEu).u32(0xFFFFFFF0u).str("a"),
       read_texts},
      {"set count", Bytes().raw(header).u32(0x40000000u).str("a").str("b"), read_set},
      {"vector of huge strings", Bytes().raw(header).u32(2).u32(0xFFFFFFF0u).text("a"), read_texts},
      {"factory name length", Bytes().raw(header).u32(0xFFFFFF01).u32(2).u32(0).u32(0).u32(0xFFFFFFF0u),
       read_object},
      {"factory name longer than the data",
       Bytes().raw(header).u32(0xFFFFFF01).u32(2).u32(0).u32(0).u32(4096).text("class"), read_object},
      {"factory id", Bytes().raw(header).u32(0xFFFFFF01).u32(2).u32(0).u32(0xFFFFFFF0u), read_object},
      {"body length of an unknown object",
       Bytes().raw(header).raw(record(2, "class nowhere::Thing")).u32(0xFFFFFFF0u).text("abc"),
       read_object},
      {"body length of a known object",
       Bytes().raw(header).raw(record(2, "class io_test::Leaf")).u32(0xFFFFFFF0u).u32(5), read_object},
      {"raw size", Bytes().raw(header).raw(record(2, "long")).u32(0xFFFFFFF0u).text("abcd"), read_raw},
      {"count block size", Bytes().raw(header).raw(record(2, "class io_test::Leaf")).u32(4).u32(1)
                               .raw(record(3, "long")).u32(0xFFFFFFF0u).u32(0),
       read_pointer},
      {"nesting depth", deep, read_chain},
  };
  const int leaves = Leaf::alive;
  for (const Case& c : cases) {
    for (int mask : {0, mask13}) {
      EXPECT_TRUE(read_damaged(c.bytes, mask, c.read)) << c.what << " mask " << mask;
      // Some cases make a Leaf before the damaged field is reached, as in the count block case,
      // and that Leaf must be gone after the failure.
      EXPECT_EQ(Leaf::alive, leaves) << c.what;
    }
  }
}

// The buffer here cannot report its size, so a length cannot be checked against the bytes that
// remain. The readers also skip read_header, so the bytes start directly with the value or record.
TEST(Damage, StreamsOfUnknownSizeAllocateOnlyWhatArrives) {
  auto read_text = [](IStream& s) {
    std::string text;
    corva::io::read_string(s, text);
  };
  auto read_raw = [](IStream& s) {
    if (void* block = s.read_raw()) corva::io::free_raw(block);
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::function<void(IStream&)> read;
  } cases[] = {
      {"string length", Bytes().u32(0xFFFFFFF0u).text("short"), read_text},
      {"raw size", Bytes().u32(0xFFFFFF01).u32(2).u32(0).u32(0).str("long").u32(0xFFFFFFF0u).text("abcd"),
       read_raw},
  };
  for (const Case& c : cases) {
    for (int mask : {0, mask13}) {
      // Reading uses the buffer up, so each mask gets a new one.
      NoSeekBuf buffer(c.bytes);
      EXPECT_TRUE(read_damaged(buffer, mask, c.read)) << c.what << " mask " << mask;
    }
  }
}
