// Factories by class name: registration, shadowing, aliases, errors, deep
// copies.

#include <gtest/gtest.h>

#include <memory>

#include "IoTestSupport.h"
#include "corva/Factory.h"

namespace factory_test_cases {

using namespace io_test;

namespace {

// No factory is registered for this class, which is what makes the last copy in these tests fail.
class Plain {};

}  // namespace

TEST(Factories, SecondRegistrationShadowsTheFirstUntilItGoes) {
  const std::string name = "class io_test::Shadowed";
  // Holding the factories by unique_ptr lets the test end each registration at a chosen moment,
  // the newer one first.
  auto first = std::make_unique<corva::Factory<Leaf>>(name);
  EXPECT_EQ(corva::find_factory(name), first.get());
  auto second = std::make_unique<corva::Factory<Leaf>>(name);
  EXPECT_EQ(corva::find_factory(name), second.get());
  second.reset();
  EXPECT_EQ(corva::find_factory(name), first.get());
  first.reset();
  EXPECT_EQ(corva::find_factory(name), nullptr);
  // When the last factory goes, its map entry goes too, rather than staying as a name with nothing
  // behind it.
  EXPECT_EQ(corva::factory_map().count(name), 0u);
}

TEST(Factories, OlderNamespaceSpellingsFindTheirFactories) {
  corva::Factory<Leaf> d3d("class corva::d3d::X");
  corva::Factory<Leaf> nested("class corva::g::sg::Y");
  // The lookup turns the older spelling into the registered one: direct3d becomes d3d, and
  // graphics::scene_graph becomes g::sg. A translated name still needs a registered factory, as Z
  // shows.
  EXPECT_EQ(corva::find_factory("class corva::direct3d::X"), &d3d);
  EXPECT_EQ(corva::find_factory(std::string("class corva::graphics::scene_graph::Y")), &nested);
  EXPECT_EQ(corva::find_factory("class corva::direct3d::Z"), nullptr);
}

TEST(Factories, TemporaryRefsFactoryLeavesTheMapAlone) {
  // auto makes a copy here, so changes to the live map cannot alter the value compared at the end.
  const auto before = corva::factory_map();
  {
    Leaf leaf;
    corva::RefsIoFactory<Leaf> refs(&leaf);
  }
  EXPECT_EQ(corva::factory_map(), before);
}

TEST(Factories, FactoryMakesCopiesAndDestroys) {
  corva::Factory<Leaf> factory;
  const int alive = Leaf::alive;
  void* made = factory.create();
  EXPECT_EQ(Leaf::alive, alive + 1);
  ASSERT_NE(factory.to_object(made), nullptr);
  factory.destroy(made);
  factory.destroy(nullptr);
  EXPECT_EQ(Leaf::alive, alive);

  Leaf source(17);
  // The steps are separate: allocate gives bare memory, uninitialized_copy builds the object in
  // it, and destroy takes the finished object. With null memory nothing is built and null comes
  // back.
  void* memory = factory.allocate();
  Leaf* copy = static_cast<Leaf*>(factory.uninitialized_copy(memory, &source));
  EXPECT_EQ(copy->value, 17);
  factory.destroy(copy);
  EXPECT_EQ(factory.uninitialized_copy(nullptr, &source), nullptr);
}

TEST(Factories, RefsFactoryMakesCountBlocksOverItsObject) {
  // The count block made by the factory takes charge of this leaf. Destroying the block disposes
  // of it, so the test must not delete it.
  Leaf* leaf = new Leaf(3);
  corva::RefsIoFactory<Leaf> factory(leaf);
  int* strong = static_cast<int*>(factory.create());
  corva::PtrRefs* refs = corva::PtrRefs::from_strong(strong);
  EXPECT_EQ(refs->strong, 0);
  EXPECT_EQ(refs->weak, 0);
  EXPECT_EQ(factory.counted_object(strong), leaf);
  const int alive = Leaf::alive;
  factory.destroy(strong);  // released as a counted pointer: disposes at 0
  EXPECT_EQ(Leaf::alive, alive - 1);
  try {
    factory.uninitialized_copy(nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const corva::FactoryExc& e) {
    EXPECT_STREQ(e.what(), "c::Factory::uninitialized_copy(): The factory does not support this method.");
  }
}

TEST(Factories, FactoryExceptionText) {
  try {
    corva::throw_factory_exception("class corva::Missing");
    FAIL() << "no exception";
  } catch (const corva::FactoryExc& e) {
    EXPECT_STREQ(e.what(), "Factory<class corva::Missing> not found");
    EXPECT_EQ(e.factory_name, "class corva::Missing");
    EXPECT_EQ(e.value, 0);
  }
}

TEST(Factories, DeepCopyGoesThroughTheFactoryOfTheDynamicType) {
  Leaf source(23);
  const corva::io::Object& as_object = source;
  corva::CopyTable copies;
  std::unique_ptr<corva::io::Object> copy(corva::deep_copy_object(as_object, copies));
  ASSERT_TRUE(copy);
  EXPECT_EQ(dynamic_cast<Leaf&>(*copy).value, 23);
  // The table maps each source address to its copy, which lets a later reference to the same
  // source find it.
  EXPECT_EQ(copies.at(&source), copy.get());

  Plain plain;
  try {
    corva::deep_copy_object(&plain, typeid(plain), copies);
    FAIL() << "no exception";
  } catch (const corva::FactoryExc& e) {
    // Only the end of the text is checked, because the spelling of an unnamed namespace before the
    // class name differs between compilers.
    EXPECT_NE(std::string(e.what()).find("Plain> not found"), std::string::npos) << e.what();
  }
}

}  // namespace factory_test_cases
