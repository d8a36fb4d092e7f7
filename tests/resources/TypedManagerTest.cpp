/*
 * Tests how a manager picks the loader for a type name, passes paths through an optional localiser
 * and turns finished jobs into progress. FakeLoader records its calls, which show what the manager
 * asked for, and PrefixLocalizer counts destructions, which show when ownership ends. The last two
 * tests use GroupResourceManager: one works through jobs with do_job on its own thread, the other
 * counts the threads after start and shutdown.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "resources/GroupResourceManager.h"
#include "resources/ResourceManager.h"
#include "tests/resources/ResourcesSupport.h"

using corva::resources::GroupResourceManager;
using corva::resources::LoadingInfo;
using corva::resources::PathLocalizer;
using corva::resources::ResourceManager;
using resources_test::FakeLoader;

namespace {

// Maps every path to a fixed prefix + path; counts its own destruction.
class PrefixLocalizer : public PathLocalizer {
 public:
  // destroyed may be null; otherwise the int has to outlive the localiser, whose destructor writes
  // to it.
  PrefixLocalizer(std::string prefix, int* destroyed) : prefix_(std::move(prefix)), destroyed_(destroyed) {}
  ~PrefixLocalizer() override {
    if (destroyed_) ++*destroyed_;
  }
  std::string localize(const std::string& path) override { return prefix_ + path; }

 private:
  std::string prefix_;
  int* destroyed_;
};

TEST(TypedManager, UnregisteredTypeThrowsPlainTextAndManagerStaysUsable) {
  ResourceManager manager;
  auto loader = std::make_shared<FakeLoader>();
  manager.register_loader("pax::image", loader);
  // Type names are case-sensitive: the capitalised name has no loader.
  try {
    manager.load("pax::Image", "data/a.png", "");
    FAIL() << "no error";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "no loader for typepax::Image");
  }
  EXPECT_EQ(loader->call_count(), 0u);
  EXPECT_NE(manager.load("pax::image", "data/a.png", ""), nullptr);
  EXPECT_EQ(loader->call_count(), 1u);
}

TEST(TypedManager, LaterLoaderReplacesAndReleasesTheEarlierOne) {
  ResourceManager manager;
  auto first = std::make_shared<FakeLoader>();
  std::weak_ptr<FakeLoader> watch = first;
  manager.register_loader("pax::font", first);
  // Leaves the manager with the last reference; otherwise watch could not expire.
  first.reset();
  auto second = std::make_shared<FakeLoader>();
  manager.register_loader("pax::font", second);
  EXPECT_TRUE(watch.expired());
  manager.load("pax::font", "f.ttf", "");
  EXPECT_EQ(second->call_count(), 1u);
}

// How many times the loader runs, and with which paths, for each localiser.
TEST(TypedManager, LocalisedPathAndSecondAttempt) {
  struct Case {
    const char* name;
    const char* prefix;  // null: no localiser
    bool localised_missing;
    std::vector<std::string> paths;  // paths the loader gets, in order
    bool empty_result;
  };
  // The original path is tried second only if the localised one gave an empty resource and differs
  // from it. With prefix "" both are "levels/a.xml", so there is one call and its empty resource
  // is returned, not null.
  const Case cases[] = {
      {"no localiser", nullptr, false, {"levels/a.xml"}, false},
      {"localised file exists", "fr/", false, {"fr/levels/a.xml"}, false},
      {"localised file missing", "fr/", true, {"fr/levels/a.xml", "levels/a.xml"}, false},
      {"unchanged path, missing", "", true, {"levels/a.xml"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceManager manager;
    auto loader = std::make_shared<FakeLoader>();
    if (c.localised_missing) loader->missing[std::string(c.prefix) + "levels/a.xml"] = true;
    manager.register_loader("t", loader);
    if (c.prefix) manager.set_path_localizer(std::make_unique<PrefixLocalizer>(c.prefix, nullptr));
    auto made = manager.load("t", "levels/a.xml", "opt=1");
    ASSERT_EQ(loader->calls.size(), c.paths.size());
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(loader->calls[i].first, c.paths[i]);
      EXPECT_EQ(loader->calls[i].second, "opt=1");  // options are never localised
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->is_empty(), c.empty_result);
    EXPECT_EQ(made->path(), c.paths.back());
  }
}

TEST(TypedManager, SettingTheSameLocaliserKeepsItAndNullDeletesIt) {
  int destroyed = 0;
  ResourceManager manager;
  auto* localizer = new PrefixLocalizer("x/", &destroyed);
  manager.set_path_localizer(std::unique_ptr<PathLocalizer>(localizer));
  // This second unique_ptr owns the object the manager already holds. Deleting it here would leave
  // the manager with a dangling pointer, so the count has to stay 0.
  manager.set_path_localizer(std::unique_ptr<PathLocalizer>(localizer));
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(manager.path_localizer(), localizer);
  manager.set_path_localizer(nullptr);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(manager.path_localizer(), nullptr);

  // A new one replaces (and deletes) the current one; the manager deletes
  // the last one.
  {
    ResourceManager other;
    other.set_path_localizer(std::make_unique<PrefixLocalizer>("a/", &destroyed));
    other.set_path_localizer(std::make_unique<PrefixLocalizer>("b/", &destroyed));
    // One from the null above and one for "a/"; "b/" follows when other leaves its block.
    EXPECT_EQ(destroyed, 2);
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(TypedManager, ProgressIsLoadedOverTotalWeight) {
  GroupResourceManager manager;
  EXPECT_FLOAT_EQ(manager.progress(), 1.0f);  // total weight 0

  auto loader = std::make_shared<FakeLoader>();
  manager.register_loader("t", loader);
  auto level = manager.group("level");
  for (const char* path : {"data/1", "data/2", "data/3", "data/4"}) level->add("t", path, "");
  // Names the group whose four descriptors begin_loading turns into jobs. The manager was never
  // started, so no worker thread takes one before do_job does.
  manager.wait_group("level");
  LoadingInfo info;
  manager.begin_loading(&info);
  EXPECT_FLOAT_EQ(manager.progress(), 0.0f);
  // One of four never-timed jobs (weight 1 each) taken by a worker step.
  EXPECT_TRUE(manager.do_job());
  EXPECT_FLOAT_EQ(manager.progress(), 0.25f);
  while (manager.do_job()) {
  }
  EXPECT_FLOAT_EQ(manager.progress(), 1.0f);
}

TEST(TypedManager, WorkerCountSetsTheThreadsStarted) {
  for (int workers : {0, 1, 4}) {
    GroupResourceManager manager;
    manager.set_worker_count(workers);
    manager.start("no-such-folder/grm.dat", "", 0);
    // One thread runs besides the workers, so 0 workers still give 1. The missing folder must not
    // keep start from creating them.
    EXPECT_EQ(manager.thread_count(), static_cast<std::size_t>(workers + 1));
    manager.shutdown();
    EXPECT_EQ(manager.thread_count(), 0u);
  }
}

}  // namespace
