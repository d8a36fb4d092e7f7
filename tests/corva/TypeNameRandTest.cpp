/*
 * Checks type names, registered or derived from the type information, and a random generator that
 * must repeat a known sequence, stay in its range and keep a separate state in each thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "corva/Rand.h"
#include "corva/TypeName.h"

namespace sample {
struct Registered {
  virtual ~Registered() = default;
};
struct Derived : Registered {};
struct Unregistered {};
}  // namespace sample

CORVA_TYPE_NAME(sample::Registered, "struct sample::Registered");
CORVA_TYPE_NAME(sample::Derived, "struct sample::Derived");

TEST(TypeName, RegisteredNamesByStaticAndDynamicType) {
  EXPECT_STREQ(corva::type_name<sample::Registered>(), "struct sample::Registered");
  sample::Derived d;
  const sample::Registered& base = d;
  EXPECT_STREQ(corva::dynamic_type_name(base), "struct sample::Derived");
}

TEST(TypeName, UnregisteredTypeFallsBackToQualifiedName) {
  // The derived name begins with "class" although the type is declared as a struct; registered
  // names come back as given.
  EXPECT_STREQ(corva::readable_type_name(typeid(sample::Unregistered)),
               "class sample::Unregistered");
}

TEST(Rand, MatchesTheClassicSequence) {
  // First values of the classic generator from seed 1 and seed 42.
  struct Case {
    uint32_t seed;
    int first[3];
  } cases[] = {{1, {41, 18467, 6334}}, {42, {175, 400, 17869}}};
  for (const auto& c : cases) {
    corva::srand(c.seed);
    for (int expected : c.first) EXPECT_EQ(corva::rand(), expected) << "seed " << c.seed;
  }
}

TEST(Rand, StaysInRangeAndRestoresState) {
  corva::srand(7);
  for (int i = 0; i < 10000; ++i) {
    int v = corva::rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, corva::rand_max);
  }
  uint32_t saved = corva::rand_state();
  int a = corva::rand(), b = corva::rand();
  // Putting back the state saved before a and b were drawn makes the next two draws repeat them.
  corva::set_rand_state(saved);
  EXPECT_EQ(corva::rand(), a);
  EXPECT_EQ(corva::rand(), b);
}

TEST(Rand, StateIsPerThread) {
  corva::srand(1);
  int other = -1;
  std::thread t([&] {
    corva::srand(1);
    other = corva::rand();
  });
  // After the join, other can be read without a race. Were the state shared, the thread's draw of
  // 41 would have moved it on, and the last check would get 18467.
  t.join();
  EXPECT_EQ(other, 41);
  EXPECT_EQ(corva::rand(), 41);
}
