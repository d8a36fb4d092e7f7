// The object-stream format: header, object records, back references, raw
// records, factory references in both encodings, legacy streams.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "IoTestSupport.h"
#include "corva/RefPtrIo.h"
#include "corva/io/FStream.h"
#include "corva/io/Registry.h"
#include "corva/io/Stream.h"

namespace format_test_cases {

using namespace io_test;
using corva::io::IStream;
using corva::io::OStream;
using corva::io::Stream;

namespace {

// This has to equal the name under which the Leaf factory is registered, or the readers below
// would skip the records.
const std::string leaf_name = "class io_test::Leaf";

// The 17 characters of the text and the 4 bytes of options give the header size of 21 that the
// tests expect. Option 2 says that each body is preceded by its length.
std::string header_bytes(std::uint32_t options = 2) {
  return Bytes().text("corva::io::Stream").u32(options);
}

// The header of a record for a new object with a new factory name.
Bytes new_record(std::uint32_t key, const std::string& factory) {
  Bytes b;
  // The second zero is the factory reference: 0 means a new name follows, any other value is the
  // id of a name already stored. For leaf_name the whole is 16 + 4 + 19 = 39 bytes.
  b.u32(0xFFFFFF01).u32(key).u32(0).u32(0).str(factory);
  return b;
}

}  // namespace

TEST(Format, SmallGraphIsByteExactAndReadsBackWithSharing) {
  Leaf leaf(42);
  std::int32_t plain = 0x01020304;
  // The expected bytes are put together by hand, so a change made to both writer and reader still
  // shows. The total is 21 + 47 + 12 + 12 + 32 = 124 bytes.
  const std::string expected = Bytes()
                                   .raw(header_bytes())
                                   // the object: code, key 2, high half, new name, length, body
                                   .raw(new_record(2, leaf_name))
                                   .u32(4)
                                   .u32(42)
                                   // the back reference: code and key only
                                   .u32(0xFFFFFF01).u32(2).u32(0)
                                   // the null reference
                                   .u32(0xFFFFFF01).u32(0).u32(0)
                                   // the raw record: a new key and name, the size, the bytes
                                   .raw(new_record(3, "long"))
                                   .u32(4)
                                   .u32(0x01020304);
  // This checks the helper itself against literal bytes. The explicit length 21 is needed because
  // the options contain zero bytes.
  EXPECT_EQ(expected.substr(0, 21), std::string("corva::io::Stream\x02\0\0\0", 21));

  // The records after the header.
  auto write_graph = [&](OStream& writer) {
    // Both the string stream and the file stream arrive here with their header written; the file
    // stream does that when it is opened.
    EXPECT_EQ(writer.header_size, 21);
    writer.write_object(&leaf, leaf_name);
    writer.write_object(&leaf, leaf_name);
    writer.write_object(nullptr, leaf_name);
    writer.write_typed(&plain, 4, "long");
    EXPECT_EQ(writer.rdstate(), 0);
  };
  auto read_graph = [](IStream& reader) {
    EXPECT_EQ(reader.header_size, 21);
    EXPECT_EQ(reader.options() & Stream::body_lengths, Stream::body_lengths);
    std::unique_ptr<Leaf> first(corva::io::read_object_as<Leaf>(reader));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value, 42);
    // The back reference returns the object already made, which first still owns, so this pointer
    // must not be given a second owner.
    EXPECT_EQ(corva::io::read_object_as<Leaf>(reader), first.get());
    EXPECT_EQ(reader.read_object(), nullptr);
    // A raw block belongs to the caller and has to go back through free_raw, not delete.
    void* block = reader.read_raw();
    ASSERT_NE(block, nullptr);
    std::int32_t back = 0;
    std::memcpy(&back, block, 4);
    EXPECT_EQ(back, 0x01020304);
    corva::io::free_raw(block);
    EXPECT_EQ(reader.rdstate(), 0);
  };

  {
    std::stringbuf out(std::ios::out | std::ios::binary);
    OStream writer(&out);
    writer.write_header();
    write_graph(writer);
    // The bytes are checked before they are read back, so a format change is reported as such and
    // not as a puzzling read failure.
    ASSERT_EQ(out.str(), expected);
    InBuffer in(out.str());
    IStream reader(&in.buffer);
    reader.read_header();
    read_graph(reader);
  }
  {
    const int mask = Stream::bad | Stream::fail | Stream::skipped;
    const std::string path = fresh_folder("graph") + "graph.dat";
    {
      // Mode 18 is 2 | 16, out and truncate. The inner block ends the writer before the file is
      // compared and read.
      corva::io::OFStream writer(path.c_str(), 18, mask);
      write_graph(writer);
      ASSERT_TRUE(writer.close());
    }
    ASSERT_EQ(read_file(path), expected);
    corva::io::IFStream reader(path.c_str(), 1, mask);
    read_graph(reader);
  }
}

TEST(Format, GraphOfNodesKeepsSharingAndSelfReference) {
  Node a, b;
  a.text = "first";
  b.text = "second";
  a.other = &a;  // refers to itself
  // This reference crosses from one top-level record to another, so it resolves only if the stream
  // remembers objects between read_object calls.
  b.other = &a;
  corva::RefPtr<Leaf> shared(new Leaf(5));
  a.first = shared;
  a.second = shared;
  b.first = shared;
  b.second = corva::RefPtr<Leaf>(new Leaf(6));

  std::stringbuf out(std::ios::out | std::ios::binary);
  {
    OStream writer(&out);
    writer.write_header();
    writer.write_object(&a, corva::type_name<Node>());
    writer.write_object(&b, corva::type_name<Node>());
    ASSERT_EQ(writer.rdstate(), 0);
  }
  // The two source leaves are still alive here, so the count starts from them and the reader must
  // add exactly two more.
  const int leaves_before = Leaf::alive;
  {
    InBuffer in(out.str());
    IStream reader(&in.buffer);
    reader.read_header();
    // Each unique_ptr owns only its own node. The pointers in other are plain references, so rb
    // may point at ra without a double delete.
    std::unique_ptr<Node> ra(corva::io::read_object_as<Node>(reader));
    std::unique_ptr<Node> rb(corva::io::read_object_as<Node>(reader));
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(reader.rdstate(), 0);
    EXPECT_EQ(ra->text, "first");
    EXPECT_EQ(rb->text, "second");
    EXPECT_EQ(ra->other, ra.get());
    EXPECT_EQ(rb->other, ra.get());
    ASSERT_TRUE(ra->first);
    EXPECT_EQ(ra->first.get(), ra->second.get());
    EXPECT_EQ(ra->first.get(), rb->first.get());
    // Sharing the object is not enough: the count block must be shared as well, or each group of
    // pointers would delete the leaf by itself.
    EXPECT_EQ(ra->first.refs(), rb->first.refs());
    // The three are a.first, a.second and b.first. The local pointer named shared also counts in
    // the source graph but is not part of the stream.
    EXPECT_EQ(ra->first.use_count(), 3);
    EXPECT_EQ(ra->first->value, 5);
    EXPECT_EQ(rb->second->value, 6);
    EXPECT_EQ(rb->second.use_count(), 1);
    EXPECT_EQ(Leaf::alive, leaves_before + 2);
  }
  EXPECT_EQ(Leaf::alive, leaves_before);
}

TEST(Format, SecondWriteOfAnObjectIsTwelveBytes) {
  Leaf leaf(1);
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  writer.write_header();
  writer.write_object(&leaf, leaf_name);
  const std::size_t before = out.str().size();
  writer.write_object(&leaf, leaf_name);
  // The twelve bytes are the record code and the two halves of the key. No factory reference,
  // length or body follows.
  EXPECT_EQ(out.str().size() - before, 12u);
}

TEST(Format, FactoryIdsCountFromOneInTheCurrentEncoding) {
  Leaf a(1), c(3);
  Other b;
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  // No header is written, so the bytes start with the first record. Its name takes id 1 and the
  // name in the next record takes id 2.
  writer.write_object(&a, leaf_name);
  writer.write_object(&b, corva::type_name<Other>());
  // The name was stored with the first record, so this record holds just id 1, then the body
  // length 4 and the value 3.
  writer.write_object(&c, leaf_name);
  const std::string expected = Bytes()
                                   .raw(new_record(2, leaf_name)).u32(4).u32(1)
                                   .raw(new_record(3, "class io_test::Other")).u32(4).u32(7)
                                   .u32(0xFFFFFF01).u32(4).u32(0).u32(1).u32(4).u32(3);
  EXPECT_EQ(out.str(), expected);
}

TEST(Format, LegacyEncodingStoresLengthFirstAndZeroBeforeIds) {
  Leaf a(1), c(3);
  Other b;
  std::stringbuf out(std::ios::out | std::ios::binary);
  // In the legacy encoding the name's length comes first and also serves as the flag: a nonzero
  // length means a name follows, 0 means an id follows. The registry is declared before the writer
  // so that it outlives it.
  corva::io::Registry1 legacy;
  OStream writer(&out, &legacy);
  // With the options cleared no body length is written, so the value comes directly after the
  // factory name or id.
  writer.set_options(0);
  writer.write_object(&a, leaf_name);
  writer.write_object(&b, corva::type_name<Other>());
  writer.write_object(&c, leaf_name);
  const std::string expected = Bytes()
                                   .u32(0xFFFFFF01).u32(2).u32(0).str(leaf_name).u32(1)
                                   .u32(0xFFFFFF01).u32(3).u32(0).str("class io_test::Other").u32(7)
                                   .u32(0xFFFFFF01).u32(4).u32(0).u32(0).u32(1).u32(3);
  EXPECT_EQ(out.str(), expected);

  // The same bytes without a header read as a legacy stream.
  InBuffer in(out.str());
  IStream reader(&in.buffer);
  // No registry is passed to this reader. Finding no header is what makes read_header choose the
  // legacy encoding and go back to the first byte.
  reader.read_header();
  EXPECT_EQ(reader.header_size, 0);
  EXPECT_EQ(reader.options() & Stream::body_lengths, 0);
  std::unique_ptr<Leaf> ra(corva::io::read_object_as<Leaf>(reader));
  std::unique_ptr<corva::io::Object> rb(reader.read_object());
  std::unique_ptr<Leaf> rc(corva::io::read_object_as<Leaf>(reader));
  ASSERT_TRUE(ra && rb && rc);
  EXPECT_EQ(ra->value, 1);
  EXPECT_EQ(rc->value, 3);
  EXPECT_EQ(reader.rdstate(), 0);
}

TEST(Format, LegacyRecordWithoutCodeUsesTheValueAsKey) {
  // First u32 7: no record code, so 7 is the key; then a legacy name.
  const std::string bytes = Bytes().u32(7).str(leaf_name).u32(9).u32(7);
  // The key is a single 32-bit value here, with no high half after it, so the name's length is the
  // very next field. Reading a high half would shift everything that follows.
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  std::unique_ptr<Leaf> leaf(corva::io::read_object_as<Leaf>(reader));
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->value, 9);
  // The second record is the key 7 again: a back reference.
  EXPECT_EQ(reader.read_object(), leaf.get());
}

TEST(Format, HeaderOptionsWithoutBodyLengthsAreHonoured) {
  const std::string bytes =
      Bytes().raw(header_bytes(1)).raw(new_record(2, leaf_name)).u32(11);
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  EXPECT_EQ(reader.header_size, 21);
  // The header is present, so factory names still use the current encoding with its leading 0. The
  // missing option 2 removes just the body lengths, and the 11 follows the name directly.
  EXPECT_EQ(reader.options(), 0);  // bit 1 is never taken from a header
  std::unique_ptr<Leaf> leaf(corva::io::read_object_as<Leaf>(reader));
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->value, 11);
}

TEST(Format, ShortOrForeignHeadersReadAsLegacyFromTheFirstByte) {
  // The fourth text has all 17 characters but one of the four option bytes, so a match on the text
  // alone must not be accepted as a header.
  const std::string cases[] = {"", "cor", "corva::io::Str", "corva::io::Stream\x02",
                               "CORVA::io::Stream\x02\0\0\0"};
  for (const std::string& bytes : cases) {
    InBuffer in(bytes);
    IStream reader(&in.buffer);
    // The mask is set before the header is read, so a failure bit raised while probing a short
    // stream would throw even if it were cleared later.
    reader.exceptions(Stream::bad | Stream::fail | Stream::skipped);
    reader.read_header();
    EXPECT_EQ(reader.rdstate(), 0) << bytes;
    EXPECT_EQ(reader.header_size, 0);
    EXPECT_EQ(reader.options() & Stream::body_lengths, 0);
    // The probe has to give back what it read, since these bytes are the first record of a legacy
    // stream.
    EXPECT_EQ(reader.tellg(), std::streampos(0));
  }
}

TEST(Format, UnknownFactoryIsSkippedAndTheNextRecordReads) {
  const std::string bytes = Bytes()
                                .raw(header_bytes())
                                .raw(new_record(2, "class nowhere::Thing"))
                                .u32(3).text("xyz")
                                .raw(new_record(3, leaf_name)).u32(4).u32(8)
                                .u32(0xFFFFFF01).u32(2).u32(0);
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  // The mark is placed just before the read, so the text checked below comes from this read and
  // not from earlier tests.
  LogMark mark;
  EXPECT_EQ(reader.read_object(), nullptr);
  // Only the skipped bit is set. The body length 3 lets the reader step over "xyz", and the stream
  // stays usable for the record after it.
  EXPECT_EQ(reader.rdstate(), Stream::skipped);
  const std::string log = mark.text();
  EXPECT_NE(log.find("`class nowhere::Thing' factory not found."), std::string::npos) << log;
  EXPECT_NE(log.find("Object skipped."), std::string::npos) << log;
  // The skipped bit is still set at this point, so it must not stop later reads the way a failure
  // does.
  std::unique_ptr<Leaf> leaf(corva::io::read_object_as<Leaf>(reader));
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->value, 8);
  // A reference to the skipped object gives none.
  EXPECT_EQ(reader.read_object(), nullptr);
}

TEST(Format, UnknownFactoryWithMaskRaisesAfterSkipping) {
  const std::string bytes =
      Bytes().raw(header_bytes()).raw(new_record(2, "class nowhere::Thing")).u32(0);
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  reader.exceptions(Stream::bad | Stream::fail | Stream::skipped);
  EXPECT_THROW(reader.read_object(), corva::io::Failure);
  // The exception comes from the skipped bit in the mask, not from a failure: neither bad nor fail
  // is set.
  EXPECT_EQ(reader.rdstate(), Stream::skipped);
}

// A legacy record has no body length, so the reader cannot tell where an unknown object ends. The
// 3 before "xyz" is part of the body and does not help.
TEST(Format, UnknownFactoryInALegacyStreamFailsTheStream) {
  const std::string bytes =
      Bytes().u32(0xFFFFFF01).u32(2).u32(0).str("class nowhere::Thing").u32(3).text("xyz");
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  LogMark mark;
  EXPECT_EQ(reader.read_object(), nullptr);
  EXPECT_TRUE(reader.failed());
  EXPECT_NE(mark.text().find("Failed to skip object."), std::string::npos);
}

TEST(Format, CallersFactoryMakesTheObjectWithoutLoggingTheUnknownName) {
  const std::string bytes = Bytes()
                                .raw(header_bytes())
                                .raw(new_record(2, "class nowhere::Thing")).u32(4).u32(12)
                                .u32(0xFFFFFF01).u32(3).u32(0).u32(1).u32(4).u32(13);
  // The factory is handed to each read instead of being found by name, so the name in the stream
  // may be one that nothing registers.
  corva::Factory<Leaf> factory;  // not registered
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  LogMark mark;
  std::unique_ptr<Leaf> first(corva::io::read_object_as<Leaf>(reader, &factory));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, 12);
  // An unknown name is not worth a log entry when the caller has supplied a way to make the
  // object.
  EXPECT_EQ(mark.text().find("factory not found"), std::string::npos);
  // The unknown name still took id 1: the second record's reference reads it.
  std::unique_ptr<Leaf> second(corva::io::read_object_as<Leaf>(reader, &factory));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->value, 13);
}

namespace {

// A stream holding one object whose body is 4 bytes longer than its load reads.
std::string short_leaf_stream() {
  ShortLeaf leaf;
  leaf.value = 3;
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  writer.write_header();
  // The stream itself is well formed. The mismatch appears on reading, when load leaves 4 bytes of
  // the declared body unread.
  writer.write_object(&leaf, corva::type_name<ShortLeaf>());
  return out.str();
}

}  // namespace

TEST(Format, BodyShorterThanDeclaredFailsTheStream) {
  InBuffer in(short_leaf_stream());
  IStream reader(&in.buffer);
  reader.read_header();
  LogMark mark;
  // Whatever the failed read returns is owned here, so the test does not depend on whether that is
  // an object or null.
  std::unique_ptr<corva::io::Object> object(reader.read_object());
  // Bytes left over mean that the object and its class disagree about the layout, which counts as
  // a failure and not as a skip.
  EXPECT_EQ(reader.rdstate() & (Stream::bad | Stream::fail), Stream::bad | Stream::fail);
  const std::string log = mark.text();
  EXPECT_NE(log.find("Object: class io_test::ShortLeaf - loaded less than must"), std::string::npos)
      << log;
}

TEST(Format, BodyShorterThanDeclaredRaisesWithTheMaskAndDestroysTheObject) {
  const std::string bytes = short_leaf_stream();
  // This is taken after short_leaf_stream has returned, so its local object is no longer in the
  // count.
  const int before = Leaf::alive;
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  reader.exceptions(Stream::bad | Stream::fail | Stream::skipped);
  EXPECT_THROW(reader.read_object(), corva::io::Failure);
  // The exception leaves the caller with no pointer, so the reader has to destroy the half-loaded
  // object itself.
  EXPECT_EQ(Leaf::alive, before);
}

TEST(Format, InvalidFactoryIdTexts) {
  // Two names read, then id 3.
  const std::string bytes = Bytes()
                                .raw(header_bytes())
                                .raw(new_record(2, leaf_name)).u32(4).u32(1)
                                .raw(new_record(3, "class io_test::Other")).u32(4).u32(7)
                                .u32(0xFFFFFF01).u32(4).u32(0).u32(3).u32(4).u32(1);
  for (int mask : {0, Stream::bad | Stream::fail | Stream::skipped}) {
    InBuffer in(bytes);
    IStream reader(&in.buffer);
    reader.name = "ids";
    reader.read_header();
    // These two reads store the names that become ids 1 and 2. The third record asks for id 3, one
    // past the end.
    std::unique_ptr<corva::io::Object> a(reader.read_object());
    std::unique_ptr<corva::io::Object> b(reader.read_object());
    // The mask is set after the two good records, so it applies to the bad id alone.
    reader.exceptions(mask);
    LogMark mark;
    if (mask) {
      try {
        reader.read_object();
        FAIL() << "no failure raised";
      } catch (const corva::io::Failure& failure) {
        // rfind with position 0 tests for a prefix, so the text may go on after it. The exception
        // says "loaded at this time" while the log says "loaded at the time", and both wordings
        // are checked.
        EXPECT_EQ(std::string(failure.what()).rfind(
                      "Invalid factory id (3) while loading object. There are 2 factories loaded "
                      "at this time.",
                      0),
                  0u)
            << failure.what();
      }
    } else {
      EXPECT_EQ(reader.read_object(), nullptr);
    }
    EXPECT_TRUE(reader.failed());
    EXPECT_NE(mark.text().find("Invalid factory id (3) while loading object. There are 2 factories "
                               "loaded at the time."),
              std::string::npos)
        << mark.text();
  }
}

TEST(Format, LegacyFactoryIdZeroIsRefused) {
  // The first of the last two zeros is the name length, meaning that an id follows, and the second
  // is the id. Ids count from 1, so 0 must not be used as an index.
  const std::string bytes = Bytes().u32(0xFFFFFF01).u32(2).u32(0).u32(0).u32(0);
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  LogMark mark;
  EXPECT_EQ(reader.read_object(), nullptr);
  EXPECT_TRUE(reader.failed());
  EXPECT_NE(mark.text().find("Invalid factory id (0)"), std::string::npos);
}

TEST(Format, InvalidFactoryNameLengthTexts) {
  // The stream ends right after the length, so the length has to be refused by itself, before any
  // attempt to report a name.
  const std::string bytes =
      Bytes().raw(header_bytes()).u32(0xFFFFFF01).u32(2).u32(0).u32(0).u32(5000);
  {
    InBuffer in(bytes);
    IStream reader(&in.buffer);
    reader.read_header();
    LogMark mark;
    EXPECT_EQ(reader.read_object(), nullptr);
    EXPECT_TRUE(reader.failed());
    EXPECT_NE(mark.text().find("Invalid factory name length (5000)."), std::string::npos);
  }
  {
    InBuffer in(bytes);
    IStream reader(&in.buffer);
    reader.read_header();
    reader.exceptions(Stream::bad | Stream::fail | Stream::skipped);
    try {
      reader.read_object();
      FAIL() << "no failure raised";
    } catch (const corva::io::Failure& failure) {
      // The text must start with the message; what comes after it is left open.
      EXPECT_EQ(std::string(failure.what()).rfind("Invalid factory name length (5000).", 0), 0u)
          << failure.what();
    }
  }
}

TEST(Format, EmptyFactoryNameCannotBeWritten) {
  Leaf leaf;
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  try {
    // The current encoding refuses the empty name with a plain corva::Exception, even though no
    // failure mask is set on the writer.
    writer.write_object(&leaf, "");
    FAIL() << "no exception";
  } catch (const corva::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid attempt to store empty factory name.");
  }
  corva::io::Registry1 legacy;
  OStream legacy_writer(&out, &legacy);
  // A legacy name is stored with its length first, and a length of 0 already means that an id
  // follows, so an empty name could not be told from a reference. The exception type differs from
  // the one above.
  EXPECT_THROW(legacy_writer.write_object(&leaf, ""), corva::io::Failure);
}

TEST(Format, UniqueObjectsAreStoredInFullEveryTime) {
  Leaf leaf(4);
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  writer.write_header();
  // The third argument turns sharing off for this write, so the second call stores a full record
  // where a back reference would normally go.
  writer.write_object(&leaf, leaf_name, true);
  writer.write_object(&leaf, leaf_name, true);
  writer.write_object(nullptr, leaf_name, true);  // a null reference all the same
  InBuffer in(out.str());
  IStream reader(&in.buffer);
  reader.read_header();
  std::unique_ptr<Leaf> a(corva::io::read_object_as<Leaf>(reader));
  std::unique_ptr<Leaf> b(corva::io::read_object_as<Leaf>(reader));
  ASSERT_TRUE(a && b);
  // Two full records make two objects, and each needs its own owner.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(b->value, 4);
  EXPECT_EQ(reader.read_object(), nullptr);
  EXPECT_EQ(reader.rdstate(), 0);
}

TEST(Format, KeysCountPerStream) {
  // Two streams written from the same objects start their keys afresh.
  Leaf leaf(1);
  std::stringbuf one(std::ios::out | std::ios::binary), two(std::ios::out | std::ios::binary);
  OStream first(&one), second(&two);
  // Writing this object first moves leaf to key 3 in the first stream, while in the second stream
  // the same leaf gets key 2. That shows keys belong to the stream and not to the object.
  Leaf other(2);
  first.write_object(&other, leaf_name);
  first.write_object(&leaf, leaf_name);
  second.write_object(&leaf, leaf_name);
  // Offset 4 skips the record code. No header was written, so the record starts at byte 0.
  EXPECT_EQ(two.str().substr(4, 4), Bytes().u32(2).data());
  // The second record of the first stream starts after 47 bytes: code, key 3.
  EXPECT_EQ(one.str().substr(47 + 4, 4), Bytes().u32(3).data());
}

TEST(Format, NewerIoBlockVersionIsRefusedWithItsText) {
  // A stored version equal to the supported one passes. This call stands outside the try, so an
  // exception from it fails the test.
  corva::io::check_block_version(2, 2, "ws_ingame_data");
  try {
    // The stored version comes first and the highest supported one second; 3 is above 2, so the
    // block is refused before its contents are read.
    corva::io::check_block_version(3, 2, "ws_ingame_data");
    FAIL() << "no exception";
  } catch (const corva::io::IOVersionException& e) {
    EXPECT_STREQ(e.what(),
                 "Attempt to load a newer version (3) of io-block ws_ingame_data. The maximum "
                 "supported loadable version: 2");
  }
}

}  // namespace format_test_cases
