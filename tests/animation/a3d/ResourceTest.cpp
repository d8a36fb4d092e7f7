// The typed 3D animation resource: loading by path, the empty resource of a
// missing or damaged file, the getter and the re-read of a changed file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "A3dSupport.h"
#include "animation/a3d/ResourceA3d.h"
#include "tests/support/TempFolder.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;
using corva::fw::ResourceA3d;

namespace {

// The bytes of an animation file with one object of the name.
std::string one_object_bytes(const std::string& name) {
  a3d::Object object;
  object.name = name;
  AnimationFile file;
  // The file description holds only the address of the local object, so the bytes have to be
  // written before this function returns.
  file.objects.push_back(&object);
  return written([&](corva::io::OStream& s) { write_animation(s, file); });
}

// Moves a file's last-write time `seconds` on.
void touch_later(const std::string& path, int seconds) {
  struct stat st {};
  // A failed ASSERT leaves only this helper, which must return void for it to compile; the calling
  // test runs on.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Entry 0 is the access time and is put back as it was; entry 1, the modification time, is the
  // one that moves.
  times[1].tv_sec += seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Loads with a loader that lives only for this call, so the resource has to stand without it. The
// cast gives null for a resource of another type, and the tests that go on to use the result
// dereference it.
std::shared_ptr<ResourceA3d> load(const std::string& path) {
  corva::fw::ResourceA3dLoader loader;
  return std::dynamic_pointer_cast<ResourceA3d>(loader.load(path, "opts"));
}

}  // namespace

TEST(ResourceA3d, TypeNameAndRegistration) {
  EXPECT_STREQ(corva::fw::a3d_animation_type(), "a3d::animation");
  corva::resources::ResourceManager manager;
  corva::fw::register_a3d_loader(manager);
  EXPECT_TRUE(std::dynamic_pointer_cast<corva::fw::ResourceA3dLoader>(manager.loader("a3d::animation")));
  // Type names are matched with their case, so this spelling finds no loader.
  EXPECT_FALSE(manager.loader("A3D::animation"));
}

TEST(ResourceA3d, LoadsTheFileOrStaysEmpty) {
  TestHost::get();
  TempFolder dir;
  const std::string good = one_object_bytes("hero");
  dir.write("good.a3d", good);
  // The cut file starts as a valid one and lacks only its last 6 bytes, so the reader meets the
  // damage at the end, after it has read good data.
  dir.write("cut.a3d", good.substr(0, good.size() - 6));
  dir.write("junk.a3d", "not an animation at all");
  struct Case {
    const char* file;
    bool loaded;
  } cases[] = {{"good.a3d", true}, {"cut.a3d", false}, {"junk.a3d", false}, {"missing.a3d", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::shared_ptr<ResourceA3d> resource = load(dir.file(c.file));
    // A failed load still gives a resource, one that keeps its path and options but holds no
    // animation.
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->path(), dir.file(c.file));
    EXPECT_EQ(resource->options(), "opts");
    EXPECT_EQ(resource->is_empty(), !c.loaded);
    EXPECT_EQ(bool(resource->animation()), c.loaded);
    EXPECT_FALSE(resource->is_in_use());
    if (!c.loaded) {
      EXPECT_EQ(resource->memory_size(), 0);
      continue;
    }
    ASSERT_EQ(resource->animation()->objects.size(), 1u);
    EXPECT_EQ(resource->animation()->objects[0]->name, "hero");
    EXPECT_GT(resource->memory_size(), 0);
    a3d::AnimationPtr held = resource->animation();
    // The extra share in held is what turns is_in_use from false to true; the resource's own share
    // does not count.
    EXPECT_TRUE(resource->is_in_use());
  }
}

TEST(ResourceA3d, GetterAsksTheApplicationsManager) {
  TestHost& host = TestHost::get();
  corva::fw::register_a3d_loader(*host.resources);
  TempFolder dir;
  dir.write("scene.a3d", one_object_bytes("scene"));
  a3d::AnimationPtr animation = corva::fw::get_a3d_animation(dir.file("scene.a3d"));
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->objects.size(), 1u);
  EXPECT_EQ(animation->objects[0]->name, "scene");
  // The share outlives the resource that made it.
  EXPECT_EQ(animation.use_count(), 1);
  EXPECT_FALSE(corva::fw::get_a3d_animation(dir.file("none.a3d")));
}

TEST(ResourceA3d, ChangedFileIsReadIntoTheSameAnimation) {
  TestHost::get();
  TempFolder dir;
  const std::string path = dir.file("anim.a3d");
  dir.write("anim.a3d", one_object_bytes("first"));
  std::shared_ptr<ResourceA3d> resource = load(path);
  a3d::AnimationPtr held = resource->animation();
  // The second share lets the test change the loaded object and later tell whether a reload kept
  // the same animation.
  ASSERT_TRUE(held);

  // No change: nothing is read (a read would restore the name).
  held->objects[0]->name = "mark";
  resource->on_reload();
  EXPECT_EQ(held->objects[0]->name, "mark");

  dir.write("anim.a3d", one_object_bytes("second"));
  // A rewrite right after the load could carry the same time stamp on a coarse file clock, so the
  // time is pushed 5 seconds on to make the change certain to show.
  touch_later(path, 5);
  resource->on_reload();
  EXPECT_EQ(resource->animation().get(), held.get());
  // Still one object: the re-read replaces the old contents and does not append to them.
  ASSERT_EQ(held->objects.size(), 1u);
  EXPECT_EQ(held->objects[0]->name, "second");
}

TEST(ResourceA3d, EmptyResourceWatchesNothing) {
  TestHost::get();
  TempFolder dir;
  std::shared_ptr<ResourceA3d> resource = load(dir.file("late.a3d"));
  ASSERT_TRUE(resource->is_empty());
  dir.write("late.a3d", one_object_bytes("late"));
  // The later time rules out an unchanged stamp as the reason that the reload leaves the resource
  // empty.
  touch_later(dir.file("late.a3d"), 5);
  resource->on_reload();
  EXPECT_TRUE(resource->is_empty());
}
