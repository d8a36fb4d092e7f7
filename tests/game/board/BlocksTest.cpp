/*
 * Checks the stored form of cells, cell indexes, boards and cell generators, byte for byte and
 * through reading back. Expected data is put together with Bytes, compared with what written
 * captures, and fed to read_back, which runs a read and returns the stream state, 0 meaning
 * success. Tables then feed altered or shortened data and check both that state and what is left
 * in the object. A board that fails to load ends up empty, while a generator keeps its list. With
 * a mask passed to the stream, the same failures raise io::Failure instead.
 */
#include <gtest/gtest.h>

#include "StreamBytes.h"
#include "corva/io/FStream.h"
#include "game/board/Cell.h"
#include "game/board/CellGenerator.h"
#include "game/board/FindPairs.h"
#include "tests/support/TempFolder.h"

namespace corva {
namespace lumbrel {
namespace {

// The stored fields get values that differ from those of a plain cell, for example flags 5 instead
// of 1 and moves 3 instead of 0, so a field lost in writing or reading shows. The selection is set
// only to prove that it is not stored.
Cell sample_cell() {
  Cell cell(CellType(6), state_ill);
  cell.set_moves(3);
  cell.set_cover(cover_web);
  cell.set_flags(0x5);
  cell.set_local_bonus("x2");
  cell.set_selected(true);
  return cell;
}

TEST(CellBlock, BytesAndReadBack) {
  const Cell cell = sample_cell();
  const std::string bytes = written([&](io::OStream& s) { cell.write(s); });
  // A cell is its version, 1, then type, state, moves, cover and flags as 32-bit integers in this
  // order, and the bonus name last.
  EXPECT_EQ(Bytes().u32(1).i32s({6, state_ill, 3, cover_web, 0x5}).text("x2").data, bytes);

  Cell back;
  EXPECT_EQ(0, read_back(bytes, [&](io::IStream& s) { back.read(s); }));
  EXPECT_EQ(6, back.type());
  EXPECT_EQ(state_ill, back.state());
  EXPECT_EQ(3, back.moves());
  EXPECT_EQ(cover_web, back.cover());
  EXPECT_EQ(0x5, back.flags());
  EXPECT_EQ("x2", back.local_bonus());
  EXPECT_FALSE(back.selected());            // not stored
  EXPECT_NE(cell.serial(), back.serial());  // not stored
}

// The integers are taken over before the bonus name is read. A name outside the known set
// therefore fails the stream and leaves the old bonus, "sota", but the type has already changed
// from 7 to 2. Version 0 ends after the integers, so the bonus is not touched.
TEST(CellBlock, VersionsAndBonusNames) {
  struct Case {
    const char* what;
    std::string bytes;
    int state;          // stream state after the read
    const char* bonus;  // the cell's local bonus after it, which starts as "sota"
    int32_t type;
  };
  const Case cases[] = {
      {"version 0 has no string", Bytes().u32(0).i32s({2, 0, 0, 0, 1}).data, 0, "sota", 2},
      {"version 1 empty bonus", Bytes().u32(1).i32s({2, 0, 0, 0, 1}).text("").data, 0, "", 2},
      {"version 2 reads like 1", Bytes().u32(2).i32s({4, 0, 0, 0, 1}).text("bomb").data, 0, "bomb",
       4},
      {"unknown bonus name", Bytes().u32(1).i32s({2, 0, 0, 0, 1}).text("../../x").data,
       io::Stream::fail, "sota", 2},
      {"lightning bolt", Bytes().u32(1).i32s({2, 0, 0, 0, 1}).text("lightning_bolt").data, 0,
       "lightning_bolt", 2},
      {"cut short", Bytes().u32(1).i32s({2, 0}).data, io::Stream::fail | io::Stream::eof, "sota",
       2},
  };
  for (const Case& c : cases) {
    Cell cell(CellType(7));
    cell.set_local_bonus("sota");
    EXPECT_EQ(c.state, read_back(c.bytes, [&](io::IStream& s) { cell.read(s); })) << c.what;
    EXPECT_EQ(c.bonus, cell.local_bonus()) << c.what;
    EXPECT_EQ(c.type, cell.type()) << c.what;
  }
}

// An index has no version in front, only two signed integers, so -1 has to survive the trip.
TEST(CellIndexBlock, Bytes) {
  const std::string bytes = written([](io::OStream& s) { CellIndex(7, -1).write(s); });
  EXPECT_EQ(Bytes().i32s({7, -1}).data, bytes);
  CellIndex back;
  EXPECT_EQ(0, read_back(bytes, [&](io::IStream& s) { back.read(s); }));
  EXPECT_EQ(CellIndex(7, -1), back);
}

// Stored form of a cell with nothing but a type set: state, moves and cover 0, flags 1 and an
// empty bonus name.
Bytes cell_bytes(int32_t type) { return Bytes().u32(1).i32s({type, 0, 0, 0, 1}).text(""); }

TEST(BoardBlock, BytesAndFreshSerials) {
  Board board;
  board.resize(2, 1);
  board.set_cell(0, 0, sample_cell());
  board.cell(1, 0).set_type(CellType(3));
  const std::string bytes = written([&](io::OStream& s) { board.write(s); });
  Bytes expected;
  // The three leading numbers are the board's version 0, the cell count 2 and the version 1 of the
  // first cell.
  expected.u32(0).u32(2).u32(1).i32s({6, state_ill, 3, cover_web, 0x5}).text("x2");
  expected.data += cell_bytes(3).data;
  // The sides follow the cells, so a reader learns the width and height only after it has read as
  // many cells as the count says.
  expected.i32s({2, 1});
  EXPECT_EQ(expected.data, bytes);

  Board back;
  // Takes a serial number just before the read. Cells that are read must get later ones, handed
  // out one after another in storage order.
  const Cell before;
  EXPECT_EQ(0, read_back(bytes, [&](io::IStream& s) { back.read(s); }));
  ASSERT_EQ(2, back.width());
  ASSERT_EQ(1, back.height());
  EXPECT_EQ("x2", back.cell(0, 0).local_bonus());
  EXPECT_EQ(3, back.cell(1, 0).type());
  EXPECT_GT(back.cell(0, 0).serial(), before.serial());
  EXPECT_EQ(back.cell(0, 0).serial() + 1, back.cell(1, 0).serial());
}

TEST(BoardBlock, CountFormsAndChecks) {
  const std::string two_cells = cell_bytes(1).data + cell_bytes(2).data;
  // The mark 0xFFFFFFFE means that the real count follows in the next number. The sides are
  // checked one by one as well as by their product: -2 x 0 and 65 x 0 both match a count of 0 and
  // still fail. The 4097 cells come with enough bytes to read, so a failure without eof shows that
  // the count itself was refused.
  struct Case {
    const char* what;
    std::string bytes;
    int state;
    int32_t width, height;
  };
  const Case cases[] = {
      {"plain count", Bytes().u32(0).u32(2).data + two_cells + Bytes().i32s({1, 2}).data, 0, 1, 2},
      {"marked count",
       Bytes().u32(0).u32(0xFFFFFFFE).u32(2).data + two_cells + Bytes().i32s({2, 1}).data, 0, 2, 1},
      {"no cells", Bytes().u32(0).u32(0).i32s({0, 0}).data, 0, 0, 0},
      {"no cells for a 3 x 2 board", Bytes().u32(0).u32(0).i32s({3, 2}).data, io::Stream::fail, 0,
       0},
      {"count is not width x height",
       Bytes().u32(0).u32(2).data + two_cells + Bytes().i32s({3, 1}).data, io::Stream::fail, 0, 0},
      {"negative side", Bytes().u32(0).u32(0).i32s({-2, 0}).data, io::Stream::fail, 0, 0},
      {"side above 64", Bytes().u32(0).u32(0).i32s({65, 0}).data, io::Stream::fail, 0, 0},
      {"huge count", Bytes().u32(0).u32(0xFFFFFFF0).data, io::Stream::fail | io::Stream::eof, 0, 0},
      {"count above 64 x 64 with the bytes present",
       Bytes().u32(0).u32(4097).data + std::string(4097 * 28, '\0'), io::Stream::fail, 0, 0},
      {"cut in a cell", Bytes().u32(0).u32(2).data + cell_bytes(1).data,
       io::Stream::fail | io::Stream::eof, 0, 0},
  };
  for (const Case& c : cases) {
    Board board;
    // Starting from 4 x 4 shows that a failed load empties the board and does not keep the old
    // cells.
    board.resize(4, 4);
    EXPECT_EQ(c.state, read_back(c.bytes, [&](io::IStream& s) { board.read(s); })) << c.what;
    EXPECT_EQ(c.width, board.width()) << c.what;
    EXPECT_EQ(c.height, board.height()) << c.what;
    EXPECT_EQ(std::size_t(c.width * c.height), board.cells().size()) << c.what;
  }
}

// Type, state and cover choose the pictures: values outside their sets fail
// the load and leave the cell as it was (type 7, state normal, no cover).
TEST(CellBlock, ValuesOutsideTheirSetsFailTheLoad) {
  // Type 1000 is in range by itself, so the row with state 7 fails because of the state alone. The
  // highest type is 64 * 64 - 1 = 4095.
  struct Case {
    int32_t type, state, cover;
    bool ok;
  };
  const Case cases[] = {
      {0, state_normal, cover_none, true},
      {10, state_dead, cover_butterfly, true},
      {8, 0, 0, true},     // a puzzle piece
      {4095, 0, 0, true},  // the last piece of a 64 x 64 picture
      {4096, 0, 0, false},
      {-1, 0, 0, false},
      {1000, 7, 0, false},
      {2, 3, 0, false},
      {2, -1, 0, false},
      {2, 0, 6, false},
      {2, 0, -1, false},
  };
  for (const Case& c : cases) {
    const std::string bytes = Bytes().u32(1).i32s({c.type, c.state, 4, c.cover, 1}).text("").data;
    Cell cell(CellType(7));
    EXPECT_EQ(c.ok ? 0 : io::Stream::fail, read_back(bytes, [&](io::IStream& s) { cell.read(s); }))
        << c.type << " " << c.state << " " << c.cover;
    EXPECT_EQ(c.ok ? c.type : 7, cell.type());
    EXPECT_EQ(c.ok ? c.state : 0, cell.state());
    EXPECT_EQ(c.ok ? c.cover : 0, cell.cover());
    // Moves of 4 would be acceptable, yet they are dropped together with the bad value: the fields
    // are taken over as a group or not at all.
    EXPECT_EQ(c.ok ? 4 : 0, cell.moves());
  }
}

// On a board, types above grass are puzzle pieces, at most one per place.
TEST(BoardBlock, TypesMustFitTheBoard) {
  // A 4 x 4 board has 16 places, so piece 15 is the last that fits and 16 fails. Type 10 passes
  // even on a single place because the limit applies only above it.
  struct Case {
    int32_t width, height, type;
    bool ok;
  };
  const Case cases[] = {
      {1, 1, 10, true},  {1, 1, 11, false}, {4, 4, 15, true},  {4, 4, 16, false},
      {3, 1, 1000, false}, {64, 64, 4095, true},
  };
  for (const Case& c : cases) {
    const int32_t count = c.width * c.height;
    std::string bytes = Bytes().u32(0).u32(uint32_t(count)).data + cell_bytes(c.type).data;
    // The tested type sits in the first cell and the rest are type 1, so the count matches the
    // sides and only that type can cause a failure.
    for (int32_t i = 1; i < count; ++i) bytes += cell_bytes(1).data;
    bytes += Bytes().i32s({c.width, c.height}).data;
    Board board;
    EXPECT_EQ(c.ok ? 0 : io::Stream::fail, read_back(bytes, [&](io::IStream& s) { board.read(s); }))
        << c.type << " on " << c.width << " x " << c.height;
    EXPECT_EQ(c.ok ? std::size_t(count) : 0u, board.cells().size());
    if (c.ok) {
      EXPECT_EQ(c.type, board.cell(0, 0).type());
    }
  }
  // Under the mask the load throws.
  Board board;
  const std::string bad = Bytes().u32(0).u32(1).data + Bytes().u32(1).i32s({1, 7, 0, 0, 1}).text("").data +
                          Bytes().i32s({1, 1}).data;
  // With fail in the mask, a refused value leaves the read as an exception, so the caller gets no
  // state to look at.
  const int mask = io::Stream::bad | io::Stream::fail | io::Stream::skipped;
  EXPECT_THROW(read_back(bad, [&](io::IStream& s) { board.read(s); }, mask), io::Failure);
  EXPECT_TRUE(board.cells().empty());
}

// Here the board's own check raises the failure, no cells against 3 * 2 = 6 places, where the test
// above had a bad value inside a cell.
TEST(BoardBlock, FailureRaisesUnderTheMask) {
  Board board;
  const std::string bytes = Bytes().u32(0).u32(0).i32s({3, 2}).data;
  const int mask = io::Stream::bad | io::Stream::fail | io::Stream::skipped;
  EXPECT_THROW(read_back(
                   bytes, [&](io::IStream& s) { board.read(s); }, mask),
               io::Failure);
  EXPECT_TRUE(board.cells().empty());
}

TEST(GeneratorBlock, BytesAndReadBack) {
  SimpleCellGenerator generator(std::vector<CellType>{CellType(1), CellType(4), CellType(7)});
  const std::string bytes = written([&](io::OStream& s) { generator.save(s); });
  EXPECT_EQ(Bytes().u32(0).u32(3).i32s({1, 4, 7}).data, bytes);
  // Starts without types, so the list compared below can only have come from the stream.
  SimpleCellGenerator back(std::vector<CellType>{});
  EXPECT_EQ(0, read_back(bytes, [&](io::IStream& s) { back.load(s); }));
  std::vector<CellType> types;
  back.cell_types(types);
  EXPECT_EQ((std::vector<CellType>{CellType(1), CellType(4), CellType(7)}), types);

  struct Case {
    const char* what;
    std::string bytes;
    int state;
    std::size_t types;  // the list after the read, which starts with two types
  };
  // The nine values all lie between 0 and 7, so it is their number that is refused. A failed load
  // must leave the two starting types in place, unlike a board, which is emptied.
  const Case cases[] = {
      {"marked count", Bytes().u32(0).u32(0xFFFFFFFE).u32(1).i32(5).data, 0, 1},
      {"empty list", Bytes().u32(0).u32(0).data, 0, 0},
      {"nine types", Bytes().u32(0).u32(9).i32s({0, 1, 2, 3, 4, 5, 6, 7, 0}).data, io::Stream::fail,
       2},
      {"not a flower", Bytes().u32(0).u32(2).i32s({1, 9}).data, io::Stream::fail, 2},
      {"huge count", Bytes().u32(0).u32(0x7FFFFFFF).data, io::Stream::fail | io::Stream::eof, 2},
  };
  for (const Case& c : cases) {
    SimpleCellGenerator g(std::vector<CellType>{CellType(0), CellType(2)});
    EXPECT_EQ(c.state, read_back(c.bytes, [&](io::IStream& s) { g.load(s); })) << c.what;
    EXPECT_EQ(c.types, g.types().size()) << c.what;
  }
}


// The tutorial board file: an object-stream file holding one board block.
TEST(BoardBlock, BoardFileRoundTrip) {
  TempFolder folder;
  const std::string file = folder.file("board.dat");
  Board board;
  board.resize(3, 2);
  // The far corner of a 3 x 2 board: with the coordinates exchanged, (1, 2) would lie outside it,
  // so a mix-up of width and height cannot go unnoticed.
  board.cell(2, 1).set_local_bonus("bomb");
  board.cell(0, 1).set_type(CellType(cell_grass));
  const int mask = io::Stream::bad | io::Stream::fail | io::Stream::skipped;
  {
    io::OFStream out(file.c_str(), 18, mask);
    board.write(out);
    // The file is closed before the second block opens it again, so that everything written has
    // reached it. Both streams carry the mask, and an error in either would end the test by
    // exception.
    out.close();
  }
  Board back;
  {
    io::IFStream in(file.c_str(), 1, mask);
    back.read(in);
  }
  EXPECT_EQ(3, back.width());
  EXPECT_EQ(2, back.height());
  EXPECT_EQ("bomb", back.cell(2, 1).local_bonus());
  EXPECT_EQ(cell_grass, back.cell(0, 1).type());
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
