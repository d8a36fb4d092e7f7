/*
 * Checks how a generator picks a comb by weight or makes one by name, how the creator functions
 * choose cell types, and how prices are read. The file tests write a small XML file to a temporary
 * folder and pass on its path. Where an exact draw matters the random state is computed backwards
 * from it; the other random tests seed once and check what many rounds may give.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "game/levels/Comb.h"
#include "tests/support/TempFolder.h"

namespace corva {
namespace lumbrel {
namespace {

// The generator state whose next draw is `value`: the step is
// x = x * 214013 + 2531011 and a draw is (x >> 16) & 0x7FFF.
uint32_t state_before(int value) {
  const uint32_t a = 214013u;
  uint32_t inverse = a;
  // The multiplier is odd, so it has an inverse modulo 2^32, and unsigned wrap-around does the
  // arithmetic. An odd number is its own inverse in the low 3 bits, and each pass doubles the
  // correct bits: 6, 12, 24, 48, so five passes are more than enough.
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  // A draw reads bits 16 to 30, so the low 16 bits of the state are free and left 0.
  const uint32_t after = static_cast<uint32_t>(value) << 16;
  return (after - 2531011u) * inverse;
}

std::string levels_xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>" + body + "</root>";
}

std::string kind_of(const boost::shared_ptr<Comb>& comb) {
  // An empty pointer gets a name too, so a case can expect no comb just as it expects a kind.
  if (!comb) return "none";
  if (dynamic_cast<const PentaComb*>(comb.get())) return "penta";
  if (dynamic_cast<const QuadroComb*>(comb.get())) return "quadro";
  if (dynamic_cast<const SmallComb*>(comb.get())) return "small";
  if (dynamic_cast<const LargeComb*>(comb.get())) return "large";
  return "?";
}

const std::vector<CellType> two_types{static_cast<CellType>(0), static_cast<CellType>(1)};

TEST(CombGenerator, DrawsKindsByWeight) {
  TempFolder folder;
  folder.write("levels.xml", levels_xml("<comb_prob small=\"1\" quadro=\"0\" penta=\"0\" large=\"1\"/>"));
  const CombGenerator generator({}, folder.file("levels.xml"));
  // Kinds of weight 0 still have an entry, but their share of the range is empty.
  EXPECT_EQ(generator.entries().size(), 4u);
  EXPECT_FLOAT_EQ(generator.total(), 2.0f);
  // v = 2 x draw / 32767.
  struct Case {
    // Small ends at v = 1: 16383 gives 0.99997 and 16384 gives 1.00003. The top draw, 32767, gives
    // v = 2, which is not below the total, so no kind is picked.
    int draw;
    const char* kind;
  } cases[] = {{0, "small"}, {16383, "small"}, {16384, "large"}, {32766, "large"}, {32767, "none"}};
  for (const Case& c : cases) {
    // Set anew for each case, because the first draw after it picks the kind.
    set_rand_state(state_before(c.draw));
    EXPECT_EQ(kind_of(generator.random_comb(two_types)), c.kind) << c.draw;
  }
}

TEST(CombGenerator, OnlyListedKindsAreDrawnButAnyCanBeNamed) {
  TempFolder folder;
  folder.write("levels.xml", levels_xml("<comb_prob large=\"3\"/>"));
  const CombGenerator generator({}, folder.file("levels.xml"));
  srand(7);
  for (int i = 0; i < 50; ++i) {
    const std::string kind = kind_of(generator.random_comb(two_types));
    // "none" has to be allowed, as the highest draw picks nothing.
    EXPECT_TRUE(kind == "large" || kind == "none") << kind;
  }
  for (const char* name : {"small", "quadro", "penta", "large"})
    EXPECT_EQ(kind_of(generator.make_comb(name, two_types)), name);
  // Names must match whole and in case; a shortened or lengthened one makes no comb.
  for (const char* name : {"Small", "smal", "smalls", ""}) EXPECT_EQ(kind_of(generator.make_comb(name, two_types)), "none");
  EXPECT_EQ(kind_of(generator.make_comb("small", {})), "none");
}

TEST(CombGenerator, MissingFileOrElementGivesNothing) {
  TempFolder folder;
  const CombGenerator missing({}, folder.file("none.xml"));
  EXPECT_TRUE(missing.entries().empty());
  EXPECT_EQ(kind_of(missing.random_comb(two_types)), "none");
  // The file now exists, so it is the absent comb_prob element that leaves the entries empty.
  folder.write("levels.xml", levels_xml("<comb_price small=\"5\"/>"));
  EXPECT_TRUE(CombGenerator({}, folder.file("levels.xml")).entries().empty());
}

TEST(CombGenerator, CreatorsWithTwoAndOneTypes) {
  srand(12345);
  const int rounds = 4000;
  int ring = 0;
  for (int i = 0; i < rounds; ++i) {
    // The creators return a raw pointer that the caller has to delete.
    std::unique_ptr<Comb> comb(make_large_comb(two_types, {}));
    const CombTypes t = comb->types();
    if (t[0] == t[1]) {
      ++ring;
      EXPECT_NE(t[2], t[0]);
    } else {
      EXPECT_TRUE(t[2] == t[0] || t[2] == t[1]);
    }
    std::unique_ptr<Comb> quadro(make_quadro_comb(two_types, {}));
    EXPECT_NE(quadro->types()[0], quadro->types()[1]);
  }
  // 3/4 forced, half of the rest by chance: 7/8 expected.
  EXPECT_GT(ring, rounds * 3 / 4);
  // Of 4000 rounds about 3500 should count, with a standard deviation near 21, so the limits 3000
  // and 3750 leave ample room for chance.
  EXPECT_LT(ring, rounds * 15 / 16);
  const std::vector<CellType> one{static_cast<CellType>(4)};
  for (auto make : {&make_quadro_comb, &make_penta_comb}) {
    // With no second type to choose, the only one is used twice.
    std::unique_ptr<Comb> comb(make(one, {}));
    EXPECT_EQ(comb->types(), (CombTypes{one[0], one[0]}));
  }
  for (auto make : {&make_small_comb, &make_quadro_comb, &make_penta_comb, &make_large_comb})
    EXPECT_EQ(make({}, {}), nullptr);
}

TEST(CombGenerator, PricesFromTheLevelsFile) {
  TempFolder folder;
  folder.write("levels.xml", levels_xml("<comb_price small=\"10\" penta=\"30\" large=\"40\"/>"));
  const CombPrices prices = read_comb_prices(folder.file("levels.xml"));
  EXPECT_EQ(prices.small, 10);
  // The element has no quadro attribute, and a price left out reads as 0.
  EXPECT_EQ(prices.quadro, 0);
  EXPECT_EQ(prices.penta, 30);
  EXPECT_EQ(prices.large, 40);
  const CombPrices none = read_comb_prices(folder.file("none.xml"));
  EXPECT_EQ(none.small + none.quadro + none.penta + none.large, 0);
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
