// Counted pointers, and counted and shared pointers in object streams.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <memory>

#include "IoTestSupport.h"
#include "corva/RefPtrIo.h"

namespace ref_ptr_test_cases {

using namespace io_test;
using corva::RefPtr;
using corva::io::IStream;
using corva::io::OStream;
using corva::io::Stream;

namespace {

// Must equal the name declared for Leaf with CORVA_TYPE_NAME, or the byte comparisons below fail.
const std::string leaf_name = "class io_test::Leaf";

// Records of a stream holding counted pointers to leaves.
struct Records {
  Bytes bytes;
  // The stream name goes in without a length, unlike the class names inside records, which carry
  // one.
  Records() { bytes.text("corva::io::Stream").u32(2); }
  // A leaf record: a new name (`name_id` 0) or a known id.
  Records& leaf(std::uint32_t key, std::uint32_t name_id, std::int32_t value) {
    bytes.u32(0xFFFFFF01).u32(key).u32(0);
    // Class names are numbered from 1 in order of first appearance. After leaf(2, 0, 1).count(3,
    // 0), id 1 is the leaf name and id 2 is "long", so a later count block passes 2.
    if (name_id)
      bytes.u32(name_id);
    else
      bytes.u32(0).str(leaf_name);
    // The body's length comes before the body. The cast keeps the bit pattern of negative values.
    bytes.u32(4).u32(static_cast<std::uint32_t>(value));
    return *this;
  }
  Records& other(std::uint32_t key) {
    bytes.u32(0xFFFFFF01).u32(key).u32(0).u32(0).str("class io_test::Other").u32(4).u32(7);
    return *this;
  }
  // A count block takes a key of its own, separate from its object's key. The default of 0 is what
  // the writer itself stores, as the byte comparisons below show.
  Records& count(std::uint32_t key, std::uint32_t name_id, std::uint32_t stored = 0) {
    bytes.u32(0xFFFFFF01).u32(key).u32(0);
    if (name_id)
      bytes.u32(name_id);
    else
      bytes.u32(0).str("long");
    bytes.u32(4).u32(stored);
    return *this;
  }
  // Repeats a key without name or body. Key 0 stands for null, any other for something already in
  // the stream.
  Records& ref(std::uint32_t key) {
    bytes.u32(0xFFFFFF01).u32(key).u32(0);
    return *this;
  }
};

// Returns the exact bytes written, so that tests can compare them with hand-built Records. Each
// pointer yields an object entry followed by a count block entry.
std::string write_pointers(const std::vector<RefPtr<Leaf>>& pointers) {
  std::stringbuf out(std::ios::out | std::ios::binary);
  OStream writer(&out);
  writer.write_header();
  for (const auto& p : pointers) writer << p;
  EXPECT_EQ(writer.rdstate(), 0);
  return out.str();
}

}  // namespace

TEST(RefPtr, CopiesCountAndTheLastReferenceDisposes) {
  const int alive = Leaf::alive;
  RefPtr<Leaf> a(new Leaf(1));
  EXPECT_EQ(a.refs()->strong, 1);
  // A strong reference also holds a weak one, so both counts rise together when b is copied from
  // a.
  EXPECT_EQ(a.refs()->weak, 1);
  {
    RefPtr<Leaf> b = a;
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(a.refs()->weak, 2);
  }
  EXPECT_EQ(a.use_count(), 1);
  a.reset();
  EXPECT_FALSE(a);
  EXPECT_EQ(Leaf::alive, alive);

  RefPtr<Leaf> c;
  // Setting a null object with a null block must leave the pointer empty and not create a block.
  c.set(nullptr, nullptr);
  EXPECT_FALSE(c);
  EXPECT_EQ(c.refs(), nullptr);
}

TEST(RefPtrStream, TwoPointersWithOneBlockShareItAgain) {
  RefPtr<Leaf> p(new Leaf(9));
  RefPtr<Leaf> q = p;
  const std::string bytes = write_pointers({p, q});
  // The first pointer stores the leaf as key 2 and its block as key 3; the second only repeats
  // both keys. The temporary vector's copies are gone by now, so a count of 2 means just p and q.
  EXPECT_EQ(bytes, Records().leaf(2, 0, 9).count(3, 0).ref(2).ref(3).bytes.data());
  EXPECT_EQ(p.use_count(), 2);  // put back after writing

  // The baseline includes the original leaf, which p and q still hold.
  const int alive = Leaf::alive;
  RefPtr<Leaf> a, b;
  {
    InBuffer in(bytes);
    IStream reader(&in.buffer);
    reader.read_header();
    reader >> a >> b;
    // The reader ends with this scope, so the counts checked below can come from a and b alone.
    EXPECT_EQ(reader.rdstate(), 0);
  }
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.refs(), b.refs());
  EXPECT_EQ(a.use_count(), 2);
  EXPECT_EQ(a.refs()->weak, 2);
  EXPECT_EQ(a->value, 9);
  a.reset();
  b.reset();
  EXPECT_EQ(Leaf::alive, alive);
}

TEST(RefPtrStream, EmptyPointerIsANullObjectAndANullBlock) {
  const std::string bytes = write_pointers({RefPtr<Leaf>()});
  EXPECT_EQ(bytes, Records().ref(0).ref(0).bytes.data());
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  // Starts out full, to show that reading null clears an existing pointer and still reports
  // success.
  RefPtr<Leaf> back(new Leaf(1));
  EXPECT_TRUE(corva::io::read_ref(reader, back));
  EXPECT_FALSE(back);
  EXPECT_EQ(reader.rdstate(), 0);
}

TEST(RefPtrStream, SharedPointersComeBackAsOneObjectDeletedOnce) {
  boost::shared_ptr<Leaf> shared(new Leaf(4));
  std::stringbuf out(std::ios::out | std::ios::binary);
  {
    OStream writer(&out);
    writer.write_header();
    writer << shared << shared;
    EXPECT_EQ(writer.rdstate(), 0);
  }
  EXPECT_EQ(shared.use_count(), 1);
  // The original leaf goes before the baseline is taken, so the later "alive + 1" counts just the
  // leaf that was read.
  shared.reset();

  const int alive = Leaf::alive;
  boost::shared_ptr<Leaf> a, b;
  {
    InBuffer in(out.str());
    IStream reader(&in.buffer);
    reader.read_header();
    reader >> a >> b;
    EXPECT_EQ(reader.rdstate(), 0);
  }
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.use_count(), 2);
  EXPECT_EQ(a->value, 4);
  EXPECT_EQ(Leaf::alive, alive + 1);
  a.reset();
  // Dropping one of the two pointers must not delete the leaf; only the last one does.
  EXPECT_EQ(Leaf::alive, alive + 1);
  b.reset();
  EXPECT_EQ(Leaf::alive, alive);
}

TEST(RefPtrStream, CountedAndSharedPointerToOneObjectAreStoredOnce) {
  boost::shared_ptr<Leaf> shared(new Leaf(8));
  std::stringbuf out(std::ios::out | std::ios::binary);
  {
    OStream writer(&out);
    writer.write_header();
    writer << shared;
    // Looked up after the shared pointer was written, and yields a counted pointer to the very
    // same leaf. It is declared after the writer, so it is released first.
    RefPtr<Leaf> counted = corva::io::stream::find_refs(writer.boost_registry(), shared.get());
    ASSERT_TRUE(counted);
    writer << counted;
  }
  // Same layout as two counted pointers give: the second pointer adds only key references,
  // whichever kind it is.
  EXPECT_EQ(out.str(), Records().leaf(2, 0, 8).count(3, 0).ref(2).ref(3).bytes.data());
}

// Mend: the stored count never becomes the live count of a new block.
TEST(RefPtrStream, StoredCountIsNotTakenOver) {
  // Had a stored 5 become the live count, releasing p would leave 4 and the leaf would leak. Read
  // as signed 32-bit values, the last two are the largest one and -1.
  for (std::uint32_t stored : {0u, 1u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const std::string bytes = Records().leaf(2, 0, 1).count(3, 0, stored).bytes;
    const int alive = Leaf::alive;
    {
      RefPtr<Leaf> p;
      InBuffer in(bytes);
      IStream reader(&in.buffer);
      reader.read_header();
      reader >> p;
      ASSERT_TRUE(p) << stored;
      EXPECT_EQ(p.use_count(), 1) << stored;
    }
    EXPECT_EQ(Leaf::alive, alive) << stored;
  }
}

// Mend: a key read back is checked against the kind the caller expects.
TEST(RefPtrStream, DamagedPointerRecordsFailCleanly) {
  struct Case {
    const char* what;
    std::string bytes;
    int good_pointers;  // pointers read before the damage
    int raw_at;         // the read at this place is a plain raw read (-1: none)
  } cases[] = {
      {"object of another class", Records().other(2).ref(2).count(3, 0).bytes, 0, -1},
      {"raw block read as an object",
       Records().leaf(2, 0, 1).count(3, 0).ref(3).count(4, 2).bytes, 1, -1},
      {"object read as a count block", Records().leaf(2, 0, 1).ref(2).bytes, 0, -1},
      {"count block of another object",
       Records().leaf(2, 0, 1).count(3, 0).leaf(4, 1, 2).ref(3).bytes, 1, -1},
      {"second count block for one object",
       Records().leaf(2, 0, 1).count(3, 0).ref(2).count(4, 2).bytes, 1, -1},
      {"object without a count block", Records().leaf(2, 0, 1).ref(0).bytes, 0, -1},
      {"count block without an object", Records().ref(0).count(3, 0).bytes, 0, -1},
      {"count record of the wrong size",
       Bytes(Records().leaf(2, 0, 1).bytes)
           .u32(0xFFFFFF01).u32(3).u32(0).u32(0).str("long").u32(64).raw(std::string(64, 'x')),
       0, -1},
      {"count block read back as a plain raw block", Records().leaf(2, 0, 1).count(3, 0).ref(3).bytes, 1, 1},
  };
  for (const Case& c : cases) {
    // Each case runs twice: with mask 0 errors only set the state, with the other mask they must
    // also throw.
    for (int mask : {0, Stream::bad | Stream::fail | Stream::skipped}) {
      const int alive = Leaf::alive;
      {
        InBuffer in(c.bytes);
        IStream reader(&in.buffer);
        reader.read_header();
        reader.exceptions(mask);
        // Holding the good pointers keeps their objects alive, so a later reference to key 2 or 3
        // fails for the damage under test and not because its target is gone.
        std::vector<RefPtr<Leaf>> read;
        bool raised = false;
        try {
          // Stops at the first error; the limit of 4 is above the number of pointers in any case.
          // For "count block of another object", pass 0 succeeds with keys 2 and 3, then pass 1
          // reads leaf 4 with block 3 and fails, leaving one good pointer.
          for (int i = 0; i < 4 && reader.good(); ++i) {
            // Key 3 is a count block that the first pointer already owns, so handing it out as a
            // raw block would have it freed twice.
            if (i == c.raw_at) {
              // The block would be the caller's to free.
              if (void* block = reader.read_raw()) corva::io::free_raw(block);
              continue;
            }
            RefPtr<Leaf> p;
            reader >> p;
            if (p) read.push_back(p);
          }
        } catch (const corva::io::Failure&) {
          raised = true;
        }
        EXPECT_TRUE(reader.failed()) << c.what;
        EXPECT_EQ(raised, mask != 0) << c.what;
        EXPECT_EQ(static_cast<int>(read.size()), c.good_pointers) << c.what;
      }
      // Checked once the pointers and the reader are gone. A higher number would mean that a
      // half-read leaf leaked, a lower one that a leaf was deleted twice.
      EXPECT_EQ(Leaf::alive, alive) << c.what;
    }
  }
}

TEST(RefPtrStream, NewObjectOfAnotherKindIsDestroyedBeforeItsBodyIsRead) {
  // The record is complete and valid for its own class, so only the mismatch with Leaf can make
  // the read fail.
  const std::string bytes = Records().other(2).bytes;
  const int alive = Other::alive, loads = Other::loads;
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  EXPECT_EQ(corva::io::read_object_as<Leaf>(reader), nullptr);
  EXPECT_TRUE(reader.failed());
  // Unchanged loads show that load() did not run; unchanged alive shows that nothing was left
  // behind.
  EXPECT_EQ(Other::loads, loads);
  EXPECT_EQ(Other::alive, alive);
}

TEST(RefPtrStream, PlainReadOfAnotherKindIsRefused) {
  const std::string bytes = Records().other(2).ref(2).bytes;
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  // This read expects no particular class, so it accepts the object and passes ownership to the
  // caller. The object stays alive, which leaves its class as the reason why key 2 is refused
  // next.
  std::unique_ptr<corva::io::Object> other(reader.read_object());
  ASSERT_TRUE(other);
  EXPECT_EQ(corva::io::read_object_as<Leaf>(reader), nullptr);
  EXPECT_TRUE(reader.failed());
}

TEST(RefPtrStream, BackReferenceToAnObjectAlreadyDisposedIsRefused) {
  // Same record sequence as in the sharing test above, where it reads well because the first
  // pointer still holds the leaf.
  const std::string bytes = Records().leaf(2, 0, 1).count(3, 0).ref(2).ref(3).bytes;
  InBuffer in(bytes);
  IStream reader(&in.buffer);
  reader.read_header();
  {
    RefPtr<Leaf> first;
    reader >> first;
    ASSERT_TRUE(first);
  }  // the only pointer goes: the leaf is deleted
  RefPtr<Leaf> second;
  reader >> second;
  // Keys 2 and 3 now name deleted memory; accepting them would give second a dangling object and
  // block.
  EXPECT_FALSE(second);
  EXPECT_TRUE(reader.failed());
}

}  // namespace ref_ptr_test_cases
