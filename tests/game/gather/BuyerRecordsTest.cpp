// The saved buyers: the record list written and read back field by field,
// the count behind the marker 0xFFFFFFFE, the names a record may carry, and
// damaged lists (cut anywhere, huge counts and lengths, crafted names) that
// fail the read without allocating beyond their bytes.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstring>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "corva/RefPtrIo.h"
#include "corva/io/Stream.h"
#include "game/controls/BouquetsControl.h"
#include "game/levels/Comb.h"
#include "game/session/GameHolder.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/support/AllocationWatch.h"

namespace buyer_records_test_cases {

using namespace corva::lumbrel;
using BuyerData = BouquetsControl::BuyerData;
using BuyerList = std::list<BuyerData>;

namespace {

BuyerData record(const std::string& picture, const std::string& reward, int32_t value, float order, float wait,
                 const boost::shared_ptr<Comb>& comb = boost::shared_ptr<Comb>()) {
  BuyerData d;
  d.picture = picture;
  d.reward_kind = reward;
  d.reward_value = value;
  d.order_timer = order;
  d.wait_timer = wait;
  d.comb = comb;
  return d;
}

// Three buyers as a level stores them: one ordered (its comb also listed,
// so both references are one object), one paid, one place empty.
struct Saved {
  boost::shared_ptr<GameHolder> holder{new GameHolder};
  boost::shared_ptr<Comb> comb{new QuadroComb(CellType(2), CellType(5), holder)};
  BuyerList buyers{record("root/buyers/buyer_3", "", 0, 0.0f, -1.5f, comb),
                   record("root/buyers/buyer_10", "points", 250, 2.25f, 0.0f),
                   record("", "", 0, 4.5f, 7.75f)};
  std::string bytes() const {
    return written([this](corva::io::OStream& s) {
      corva::io::write_shared(s, comb);
      write_buyer_states(s, buyers);
    });
  }
};

// Reads the block after its leading comb reference.
int read_saved(const std::string& bytes, BuyerList& out, boost::shared_ptr<Comb>* listed = nullptr,
               int mask = 0) {
  return read_back(
      bytes,
      [&](corva::io::IStream& s) {
        boost::shared_ptr<Comb> comb;
        corva::io::read_shared(s, comb);
        if (listed) *listed = comb;
        read_buyer_states(s, out);
      },
      mask);
}

std::string float_bytes(float f) {
  uint32_t u;
  static_assert(sizeof u == sizeof f, "float is 32 bits");
  std::memcpy(&u, &f, sizeof u);
  return Bytes().u32(u).data;
}

// The bytes of an empty object reference, as the object streams write it.
std::string null_comb() {
  return written([](corva::io::OStream& s) { corva::io::write_shared(s, boost::shared_ptr<Comb>()); });
}

// One record without a comb: version, comb, reward, value, picture, wait,
// order.
std::string plain_record(const std::string& picture, const std::string& reward, int32_t value, float wait,
                         float order) {
  return Bytes().u32(0).data + null_comb() + Bytes().text(reward).i32(value).text(picture).data +
         float_bytes(wait) + float_bytes(order);
}

TEST(BuyerRecords, RoundTripKeepsEveryFieldAndTheSharedComb) {
  Saved saved;
  const std::string bytes = saved.bytes();
  BuyerList back;
  boost::shared_ptr<Comb> listed;
  ASSERT_EQ(0, read_saved(bytes, back, &listed));
  ASSERT_EQ(3u, back.size());
  BuyerList::const_iterator b = back.begin();
  for (const BuyerData& want : saved.buyers) {
    EXPECT_EQ(want.picture, b->picture);
    EXPECT_EQ(want.reward_kind, b->reward_kind);
    EXPECT_EQ(want.reward_value, b->reward_value);
    EXPECT_EQ(want.order_timer, b->order_timer);
    EXPECT_EQ(want.wait_timer, b->wait_timer);
    EXPECT_EQ(static_cast<bool>(want.comb), static_cast<bool>(b->comb));
    ++b;
  }
  ASSERT_TRUE(back.front().comb);
  EXPECT_EQ(listed, back.front().comb);  // one object in one stream
  EXPECT_TRUE(back.front().comb->equals(QuadroComb(CellType(2), CellType(5), {})));
}

// Without combs the block is plain: the count, then per record version 0,
// the empty comb reference, reward kind, value, picture, wait, order.
TEST(BuyerRecords, RecordFieldsInTheirOrder) {
  const BuyerList buyers{record("root/buyers/buyer_1", "points", 30, 1.5f, 0.25f),
                         record("", "", 0, 6.0f, 9.5f)};
  const std::string want = Bytes().u32(2).data + plain_record("root/buyers/buyer_1", "points", 30, 0.25f, 1.5f) +
                           plain_record("", "", 0, 9.5f, 6.0f);
  EXPECT_EQ(want, written([&](corva::io::OStream& s) { write_buyer_states(s, buyers); }));
}

// The count may come behind the marker: FE FF FF FF, then 2.
TEST(BuyerRecords, CountBehindTheMarkerReadsTwoStates) {
  const std::string bytes = Bytes().u32(0xFFFFFFFEu).u32(2).data +
                            plain_record("root/buyers/buyer_0", "", 0, 1.0f, 2.0f) +
                            plain_record("root/buyers/buyer_4", "cut", 1, 3.0f, 4.0f);
  ASSERT_EQ("feffffff02000000", [&] {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 8; ++i) {
      hex += digits[(static_cast<unsigned char>(bytes[i]) >> 4) & 15];
      hex += digits[static_cast<unsigned char>(bytes[i]) & 15];
    }
    return hex;
  }());
  BuyerList back{record("old", "", 0, 0, 0)};
  ASSERT_EQ(0, read_back(bytes, [&](corva::io::IStream& s) { read_buyer_states(s, back); }));
  ASSERT_EQ(2u, back.size());
  EXPECT_EQ("root/buyers/buyer_0", back.front().picture);
  EXPECT_EQ(2.0f, back.front().order_timer);
  EXPECT_EQ("root/buyers/buyer_4", back.back().picture);
  EXPECT_EQ("cut", back.back().reward_kind);
  EXPECT_EQ(3.0f, back.back().wait_timer);
  // An empty list reads as empty.
  EXPECT_EQ(0, read_back(Bytes().u32(0).data, [&](corva::io::IStream& s) { read_buyer_states(s, back); }));
  EXPECT_TRUE(back.empty());
}

// The picture names and reward kinds a record may carry; anything else
// would become a skin path.
TEST(BuyerRecords, NamesARecordMayCarry) {
  struct Case {
    const char* picture;
    const char* reward;
    bool good;
  } cases[] = {
      {"", "", true},
      {"root/buyers/buyer_0", "points", true},
      {"root/buyers/buyer_12", "cut", true},
      {"root/buyers/buyer_5", "whirl", true},
      {"root/buyers/buyer_5", "heal_all", true},
      {"root/buyers/buyer_5", "heal_all_ill", true},
      {"root/buyers/buyer_", "", false},
      {"root/buyers/buyer_1x", "", false},
      {"root/buyers/buyer_-1", "", false},
      {"root/buyers/buyer_ 1", "", false},
      {"ROOT/buyers/buyer_1", "", false},
      {"root/buyers/gold", "", false},
      {"../../../etc/passwd", "", false},
      {"root/buyers/buyer_1/../../bonuses/cut", "", false},
      {"root/buyers/buyer_1", "gold", false},
      {"root/buyers/buyer_1", "Points", false},
      {"root/buyers/buyer_1", "cut ", false},
      {"root/buyers/buyer_1", "bomb", false},
      {"root/buyers/buyer_1", "root/bonuses/cut", false},
      {"root/buyers/buyer_1", "../cut", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.good, is_buyer_picture_name(c.picture) && is_buyer_reward_kind(c.reward))
        << c.picture << " " << c.reward;
    const std::string bytes = Bytes().u32(2).data + plain_record("root/buyers/buyer_2", "", 0, 1.0f, 1.0f) +
                              plain_record(c.picture, c.reward, 5, 1.0f, 1.0f);
    BuyerList back;
    const int state = read_back(bytes, [&](corva::io::IStream& s) { read_buyer_states(s, back); });
    if (c.good) {
      EXPECT_EQ(0, state) << c.picture << " " << c.reward;
      ASSERT_EQ(2u, back.size());
      EXPECT_EQ(c.picture, back.back().picture);
      EXPECT_EQ(c.reward, back.back().reward_kind);
    } else {
      EXPECT_NE(0, state & corva::io::Stream::fail) << c.picture << " " << c.reward;
      EXPECT_TRUE(back.empty()) << c.picture << " " << c.reward;
    }
  }
}

// Every cut, huge counts and lengths and crafted names fail the read, leave
// the list empty and allocate nothing beyond what the bytes could hold; with
// the fail bit in the mask the read throws.
TEST(BuyerRecords, DamagedListsFailWithoutHugeAllocations) {
  Saved saved;
  const std::string bytes = saved.bytes();
  // Where the list starts: after the leading comb record.
  const std::string comb_only = written([&](corva::io::OStream& s) { corva::io::write_shared(s, saved.comb); });
  const std::size_t list_at = comb_only.size();
  ASSERT_EQ(Bytes().u32(3).data, bytes.substr(list_at, 4));

  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = list_at; n < bytes.size(); ++n)
    cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  for (uint32_t count : {4u, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::string damaged = bytes;
    damaged.replace(list_at, 4, Bytes().u32(count).data);
    cases.push_back({"count " + std::to_string(count), damaged});
    cases.push_back({"marked count " + std::to_string(count),
                     bytes.substr(0, list_at) + Bytes().u32(0xFFFFFFFEu).u32(count).data + bytes.substr(list_at + 4)});
  }
  // Huge string lengths in the last record, which has no comb.
  const std::string tail = plain_record("", "", 0, 7.75f, 4.5f);
  ASSERT_EQ(tail, bytes.substr(bytes.size() - tail.size()));
  const std::size_t last_at = bytes.size() - tail.size();
  const std::size_t reward_at = last_at + 4 + null_comb().size();
  const std::size_t picture_at = reward_at + 4 + 4;
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFF0u, 1000u}) {
    std::string damaged = bytes;
    damaged.replace(reward_at, 4, Bytes().u32(length).data);
    cases.push_back({"reward length " + std::to_string(length), damaged});
    damaged = bytes;
    damaged.replace(picture_at, 4, Bytes().u32(length).data);
    cases.push_back({"picture length " + std::to_string(length), damaged});
  }
  // Crafted names in a well-formed record.
  for (const char* picture : {"root/buyers/buyer_x", "data/sounds/bouquets/wait", "/etc/passwd"})
    cases.push_back({std::string("picture ") + picture,
                     bytes.substr(0, last_at) + plain_record(picture, "", 0, 9.5f, 6.0f)});
  for (const char* reward : {"gold", "x2", "../../cut"})
    cases.push_back({std::string("reward ") + reward,
                     bytes.substr(0, last_at) + plain_record("root/buyers/buyer_1", reward, 0, 9.5f, 6.0f)});

  for (const auto& c : cases) {
    BuyerList back{record("root/buyers/buyer_0", "", 0, 0, 0)};
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    const int state = read_saved(c.second, back);
    corva_test::allocation_tracking = false;
    EXPECT_NE(0, state & corva::io::Stream::fail) << c.first;
    EXPECT_LT(corva_test::largest_allocation.load(), std::size_t(64 * 1024)) << c.first;
    EXPECT_TRUE(back.empty()) << c.first;
  }
  // A thrown failure when the stream asks for one, for a cut and a name.
  for (const std::string& damaged :
       {bytes.substr(0, bytes.size() - 3), bytes.substr(0, last_at) + plain_record("gold", "", 0, 9.5f, 6.0f)}) {
    BuyerList back;
    EXPECT_THROW(read_saved(damaged, back, nullptr, corva::io::Stream::fail), std::exception);
  }
}

// Writing stops at a failed stream.
TEST(BuyerRecords, WritingStopsWhenTheStreamFailed) {
  const BuyerList buyers{record("root/buyers/buyer_1", "", 0, 1.0f, 1.0f)};
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  corva::io::OStream stream(&buffer);
  stream.setstate(corva::io::Stream::fail);
  write_buyer_states(stream, buyers);
  EXPECT_TRUE(buffer.str().empty());
}

}  // namespace

}  // namespace buyer_records_test_cases
