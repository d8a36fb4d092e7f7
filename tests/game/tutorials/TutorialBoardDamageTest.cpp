// The first tutorial's board file, damaged: cut at every offset, with huge
// or wrong counts, or holding a board of another size than the level's. Each
// is refused with a clear error, the level's board and pictures stay as they
// were, and no allocation grows beyond what the bytes can hold.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/tutorials/TutorialBoard.h"
#include "game/tutorials/TutorialFirstScreen.h"
#include "tests/game/tutorials/TutorialScreensFixture.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/WorkFolder.h"

namespace tutorial_board_damage_test_cases {

using namespace tutorials_test;

namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string u32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}

struct BoardDamage : TutorialScene {
  void SetUp() override {
    TutorialScene::SetUp();
    ::mkdir("data", 0700);
    ::mkdir("data/tutorial", 0700);
    write_board_file("good.dat", tutorial_board());
    good = read_bytes("good.dat");
    // The board block begins with version 0 and the count 70.
    count_at = good.find(u32(0) + u32(board_w * board_h));
    ASSERT_NE(std::string::npos, count_at);
    count_at += 4;
  }

  // The level's cells and the pictures its views show.
  struct Snapshot {
    std::vector<int> types;
    std::vector<Pax::Image*> pictures;
    bool operator==(const Snapshot& o) const { return types == o.types && pictures == o.pictures; }
  };
  Snapshot snapshot() {
    Snapshot s;
    for (const Cell& c : level->board().cells()) s.types.push_back(c.type());
    for (const auto& v : manager().views().views()) s.pictures.push_back(v->image().get());
    return s;
  }

  // Reads the bytes as the tutorial board; the error text, or "" when read.
  std::string load(const std::string& bytes, std::size_t* largest = nullptr) {
    write_bytes(tutorial_board_path, bytes);
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    std::string error;
    try {
      load_tutorial_board(manager());
    } catch (const std::exception& e) {
      error = e.what();
    }
    corva_test::allocation_tracking = false;
    if (largest) *largest = corva_test::largest_allocation.load();
    return error;
  }

  // The good file with the word at the offset replaced.
  static std::string with_word(std::string bytes, std::size_t at, uint32_t value) {
    return bytes.replace(at, 4, u32(value));
  }
  // The good file with the moves of every cell replaced (each record of
  // the first tutorial's board takes 28 bytes: six words and an empty bonus).
  std::string every_moves(uint32_t value) const {
    std::string bytes = good;
    for (int i = 0; i < board_w * board_h; ++i) {
      const std::size_t record = count_at + 4 + 28 * std::size_t(i);
      EXPECT_EQ(u32(1), bytes.substr(record, 4)) << "the version of record " << i;
      bytes.replace(record + 12, 4, u32(value));
    }
    return bytes;
  }

  std::string good;
  std::size_t count_at = 0;
};

// Every prefix of the good file is refused, names the file, and changes
// nothing; the whole file is read.
TEST_F(BoardDamage, CutAtEveryOffsetIsRefused) {
  make_level();
  const Snapshot before = snapshot();
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::size_t largest = 0;
    const std::string error = load(good.substr(0, n), &largest);
    ASSERT_EQ(0u, error.find("The tutorial board \"data/tutorial/board.dat\" cannot be used: ")) << n << " " << error;
    EXPECT_TRUE(before == snapshot()) << n;
    EXPECT_LT(largest, std::size_t(64 * 1024)) << n;
  }
  EXPECT_EQ("", load(good));
  EXPECT_EQ(1, level->board().cell(3, 8).type());
}

// Counts beyond the bytes, the count marker followed by a huge count, and
// counts that do not match the sides are refused without a large
// allocation; so are cells with moves that play cannot leave, and boards of
// another size than the level's.
TEST_F(BoardDamage, HugeCountsAndOtherSizesAreRefused) {
  make_level();
  const Snapshot before = snapshot();
  const std::string head = good.substr(0, count_at), tail = good.substr(count_at + 4);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count 0xFFFFFFF0", head + u32(0xFFFFFFF0u) + tail},
      {"count 0x7FFFFFFF", head + u32(0x7FFFFFFFu) + tail},
      {"marker then 0xFFFFFFFF", head + u32(0xFFFFFFFEu) + u32(0xFFFFFFFFu) + tail},
      {"marker then 4096", head + u32(0xFFFFFFFEu) + u32(4096) + tail},
      {"count as large as the bytes", head + u32(uint32_t(tail.size())) + tail},
      {"count 69", head + u32(69) + tail},
      {"count 71", head + u32(71) + tail},
      {"an empty file", std::string()},
      // A cell's moves, which every rotation raises: at the int limit, or
      // below 0.
      {"moves 0x7FFFFFFF", with_word(good, count_at + 4 + 12, 0x7FFFFFFFu)},
      {"moves -1", with_word(good, count_at + 4 + 12, 0xFFFFFFFFu)},
      {"every cell's moves 0x7FFFFFFF", every_moves(0x7FFFFFFFu)},
  };
  for (const Case& c : cases) {
    std::size_t largest = 0;
    const std::string error = load(c.bytes, &largest);
    EXPECT_EQ(0u, error.find("The tutorial board")) << c.what << ": " << error;
    EXPECT_TRUE(before == snapshot()) << c.what;
    EXPECT_LT(largest, std::size_t(64 * 1024)) << c.what;
  }
  const struct {
    int w, h;
  } sizes[] = {{board_w - 1, board_h}, {board_w, board_h + 1}, {board_h, board_w}, {0, 0}};
  for (const auto& s : sizes) {
    write_board_file("other.dat", grass_board(s.w, s.h));
    const std::string error = load(read_bytes("other.dat"));
    EXPECT_NE(std::string::npos, error.find("it holds a board of " + std::to_string(s.w) + " x " +
                                            std::to_string(s.h) + ", the level's is 7 x 10"))
        << error;
    EXPECT_TRUE(before == snapshot()) << s.w << " x " << s.h;
  }
}

// The tutorial screen with a damaged or missing board throws from its
// constructor: the level stays, the game keeps saving and running and no
// listener is left behind.
TEST_F(BoardDamage, ScreenRefusesAndLeavesTheLevelAsItWas) {
  make_level();
  const Snapshot before = snapshot();
  const std::size_t listeners = game->listeners().listeners().size();
  for (const std::string& bytes : {good.substr(0, good.size() - 3), std::string("junk")}) {
    write_bytes(tutorial_board_path, bytes);
    EXPECT_THROW(TutorialFirstScreen screen(session), std::exception);
    EXPECT_TRUE(before == snapshot());
    EXPECT_TRUE(game->saving_enabled());
    EXPECT_FALSE(game->is_paused());
    EXPECT_EQ(listeners, game->listeners().listeners().size());
  }
  std::remove(tutorial_board_path);
  try {
    TutorialFirstScreen screen(session);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_EQ(0u, std::string(e.what()).find("The tutorial board")) << e.what();
  }
  EXPECT_TRUE(before == snapshot());
}

}  // namespace

}  // namespace tutorial_board_damage_test_cases
