/*
 * Checks the list of wanted combs: how add, remove and submissions change it and the count still
 * to do, how listed combs are found on a board, and how the list is saved and loaded. Small
 * helpers build the combs, and each test makes its managers on the fixture's listener list,
 * through which submissions reach them. The saving tests share one block of two combs, which is
 * read back whole and then cut or altered to see it refused.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "corva/Factory.h"
#include "corva/RefPtrIo.h"
#include "game/board/BoardManager.h"
#include "game/levels/CombsManager.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/boardplay/CombBoardFixture.h"

namespace comb_test {
// A stored object of another class than a comb.
class NotAComb : public corva::io::Object {
 public:
  void save(corva::io::OStream& stream) const override { stream.write_4(static_cast<std::uint32_t>(7)); }
  void load(corva::io::IStream& stream) override {
    std::uint32_t v = 0;
    stream.read_4(v);
  }
};
}  // namespace comb_test
CORVA_TYPE_NAME(comb_test::NotAComb, "class comb_test::NotAComb");

namespace corva {
namespace lumbrel {
namespace {

// Registers the class under its type name, so the test with a foreign object meets a known class
// of the wrong kind, not an unknown name.
Factory<comb_test::NotAComb> not_a_comb_factory(type_name<comb_test::NotAComb>());

// Each call makes a new object, so two calls with the same types give combs that are equal but not
// identical.
boost::shared_ptr<Comb> small(int type) { return boost::shared_ptr<Comb>(new SmallComb(static_cast<CellType>(type), {})); }
boost::shared_ptr<Comb> quadro(int a, int b) {
  return boost::shared_ptr<Comb>(new QuadroComb(static_cast<CellType>(a), static_cast<CellType>(b), {}));
}
boost::shared_ptr<Comb> large(int a, int b, int c) {
  return boost::shared_ptr<Comb>(
      new LargeComb(static_cast<CellType>(a), static_cast<CellType>(b), static_cast<CellType>(c), {}));
}

class CombsManagerFixture : public ::testing::Test {
 protected:
  // A member, so it outlives the managers that the tests build on it as locals.
  GameEventsListenerList events;
};

TEST_F(CombsManagerFixture, AddMovesToTheEndUpToRemaining) {
  CombsManager manager(events, 2);
  const auto a = small(1), b = quadro(1, 2), c = small(3);
  EXPECT_TRUE(manager.needs_more());
  manager.add(a);
  manager.add(b);
  EXPECT_FALSE(manager.needs_more());
  manager.add(c);  // full: nothing happens
  EXPECT_EQ(manager.combs(), (std::list<boost::shared_ptr<Comb>>{a, b}));
  // With b gone one of the two places is free, so a full list is not what keeps a from being
  // listed twice.
  manager.remove(b);
  manager.add(a);  // already listed: moved to the end, not doubled
  EXPECT_EQ(manager.combs(), (std::list<boost::shared_ptr<Comb>>{a}));
}

TEST_F(CombsManagerFixture, RemoveByIdentityContainsByEquality) {
  CombsManager manager(events, 5);
  const auto listed = quadro(1, 2);
  manager.add(listed);
  const auto twin = quadro(1, 2);
  EXPECT_FALSE(manager.remove(twin));
  EXPECT_EQ(manager.combs().size(), 1u);
  EXPECT_TRUE(manager.contains(*twin));
  // The order of the two types counts: (2, 1) is not equal to (1, 2).
  EXPECT_FALSE(manager.contains(*quadro(2, 1)));
  EXPECT_TRUE(manager.remove(listed));
  EXPECT_TRUE(manager.empty());
}

TEST_F(CombsManagerFixture, SubmittedCombsLowerRemaining) {
  CombsManager manager(events, 5);
  Board board;
  BoardManager board_manager(nullptr, board, nullptr);
  // The submitted combs were not listed in the manager, yet each lowers remaining by one: 5 - 3 =
  // 2. After that two listed combs are enough.
  for (int i = 0; i < 3; ++i) events.comb_submitted(board_manager, small(1), {});
  EXPECT_EQ(manager.remaining(), 2);
  manager.add(small(1));
  EXPECT_TRUE(manager.needs_more());
  manager.add(small(2));
  EXPECT_FALSE(manager.needs_more());
}

TEST_F(CombsManagerFixture, FindsEveryPlacementOfEveryListedComb) {
  CombsManager manager(events, 5);
  const auto threes = small(3), fours = small(4);
  manager.add(fours);
  manager.add(threes);
  CombBoard board(4, 4);
  // The two placements share the cells (1, 2) and (2, 2), so overlapping matches must both be
  // reported.
  for (const CellIndex& at : {CellIndex(1, 1), CellIndex(1, 2), CellIndex(2, 2), CellIndex(1, 3)})
    board.put(at.x, at.y, 3);
  // Starts with one stale match. A final size of 2, not 3, shows that the search replaces what the
  // list held.
  std::list<CombMatch> out{CombMatch{}};
  manager.find_on_board(board.views(), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.front().comb, threes);
  EXPECT_EQ(out.front().cells, (std::list<CellIndex>{{1, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(out.back().cells, (std::list<CellIndex>{{1, 2}, {2, 2}, {1, 3}}));
}

std::string saved_block(GameEventsListenerList& events) {
  CombsManager manager(events, 9);
  manager.add(quadro(1, 2));
  manager.add(large(3, 3, 4));
  return written([&](io::OStream& stream) { manager.save(stream); });
}

TEST_F(CombsManagerFixture, SaveAndLoadKeepKindsTypesAndOrder) {
  const std::string block = saved_block(events);
  // The block is a zero word, the comb count at byte 4, the combs, and remaining in the last four
  // bytes. The damage tests rely on these offsets.
  EXPECT_EQ(block.substr(0, 8), Bytes().u32(0).u32(2).data);
  EXPECT_EQ(block.substr(block.size() - 4), Bytes().i32(9).data);
  // The count may come behind the marker 0xFFFFFFFE.
  const std::string marked = block.substr(0, 4) + Bytes().u32(0xFFFFFFFEu).data + block.substr(4);
  for (const std::string& bytes : {block, marked}) {
    // Starting from 0, the 9 can come from the block alone, and loading two combs must not be
    // stopped by the limit that add keeps.
    CombsManager loaded(events, 0);
    EXPECT_EQ(read_back(bytes, [&](io::IStream& s) { loaded.load(s); }), 0);
    ASSERT_EQ(loaded.combs().size(), 2u);
    EXPECT_TRUE(loaded.combs().front()->equals(*quadro(1, 2)));
    EXPECT_TRUE(loaded.combs().back()->equals(*large(3, 3, 4)));
    EXPECT_EQ(loaded.remaining(), 9);
  }
}

// A damaged block fails the stream, leaves no comb listed and keeps
// remaining as it was.
void expect_refused(GameEventsListenerList& events, const std::string& bytes, const std::string& what) {
  CombsManager manager(events, 77);
  // With a comb already listed, the empty list afterwards shows that a failed load drops the old
  // combs too. The 77 differs from the 9 and 4 stored in the blocks.
  manager.add(small(1));
  const int state = read_back(bytes, [&](io::IStream& s) { manager.load(s); });
  EXPECT_NE(state & (io::Stream::fail | io::Stream::bad), 0) << what;
  EXPECT_TRUE(manager.empty()) << what;
  EXPECT_EQ(manager.remaining(), 77) << what;
}

TEST_F(CombsManagerFixture, DamagedBlocksAreRefused) {
  const std::string block = saved_block(events);
  // Stops one byte short of the whole block. Cuts in the last four bytes leave both combs readable
  // and only remaining incomplete, and must still be refused.
  for (std::size_t cut = 0; cut < block.size(); ++cut)
    expect_refused(events, block.substr(0, cut), "cut at " + std::to_string(cut));
  // The count 3 is just one more than the combs written, so the third would have to be read from
  // the four bytes of remaining.
  for (std::uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 3u}) {
    std::string bytes = block;
    bytes.replace(4, 4, Bytes().u32(count).data);
    expect_refused(events, bytes, "count " + std::to_string(count));
    expect_refused(events, block.substr(0, 4) + Bytes().u32(0xFFFFFFFEu).u32(count).data + block.substr(8),
                   "marked count " + std::to_string(count));
  }
  const std::string other = written([](io::OStream& s) {
    s.write_4(static_cast<std::uint32_t>(0));
    s.write_4(static_cast<std::uint32_t>(1));
    io::write_shared(s, boost::shared_ptr<comb_test::NotAComb>(new comb_test::NotAComb));
    s.write_4(static_cast<std::uint32_t>(4));
  });
  expect_refused(events, other, "another class");
  const std::string null_comb = written([](io::OStream& s) {
    s.write_4(static_cast<std::uint32_t>(0));
    s.write_4(static_cast<std::uint32_t>(1));
    // The count says one comb and the entry is a null pointer, so the load must refuse it and not
    // list an empty entry.
    io::write_shared(s, boost::shared_ptr<Comb>());
    s.write_4(static_cast<std::uint32_t>(4));
  });
  expect_refused(events, null_comb, "null comb");
}

TEST_F(CombsManagerFixture, EmptyListLoads) {
  // A count of zero is valid: the load succeeds, drops the comb listed before and takes remaining
  // 3 from the block.
  const std::string bytes = Bytes().u32(0).u32(0).i32(3).data;
  CombsManager manager(events, 0);
  manager.add(small(1));
  EXPECT_EQ(read_back(bytes, [&](io::IStream& s) { manager.load(s); }), 0);
  EXPECT_TRUE(manager.empty());
  EXPECT_EQ(manager.remaining(), 3);
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
