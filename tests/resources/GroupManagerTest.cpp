/*
 * Exercises GroupResourceManager and its groups against small fake loaders: shared objects and
 * keys, group delays, preload requests and jobs, the clean pass, memory totals, the report,
 * reloads and shutdown. A test registers a loader, lists descriptors in named groups or loads them
 * directly, then compares the manager's state, the loader's record or the log with worked values.
 * Preload jobs come from wait_group followed by begin_loading, and the test runs them itself
 * through do_job, so their results can be checked on the next line. Log checks need a LogMark made
 * before the lines they look for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corva/TypeName.h"
#include "resources/GroupResourceManager.h"
#include "tests/resources/ResourcesSupport.h"

using corva::resources::GroupResourceManager;
using corva::resources::LoadingInfo;
using corva::resources::MemoryTotals;
using corva::resources::Resource;
using corva::resources::ResourceDesc;
using corva::resources::ResourceLoader;
using resources_test::FakeLoader;
using resources_test::LogMark;
using resources_test::SizedResource;

// Sets the text logged for this type; the shutdown test searches the log for exactly this name
// followed by a byte sum, so the two texts must change together.
CORVA_TYPE_NAME(resources_test::SizedResource, "class resources_test::SizedResource");

namespace {

// Sizes are 32-bit here: the largest one used, 500 * MiB = 524288000, still fits below 2147483647,
// but 2048 * MiB would overflow.
constexpr std::int32_t MiB = 1048576;

// The key of a resource of type "t" whose third text is empty. That text is part of the key, so a
// resource loaded with "x" or "other" needs make_key called directly.
std::string key_of(const std::string& path) { return ResourceDesc::make_key("t", path, ""); }

// A started manager without workers (only the planner runs) over one fake
// loader of type "t".
struct Started {
  // The worker count is set to 0 before start, so that start finds it and no worker competes with
  // the test for loads.
  Started() {
    manager.register_loader("t", loader);
    manager.set_worker_count(0);
    manager.start("no-such-folder/grm.dat", "", 0);
  }
  std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
  // Declared after the loader, so it is destroyed first and the loader outlives it.
  GroupResourceManager manager;
};

// Two requests with equal type, path and third text share one object and one loader call. Changing
// the third text alone makes a second object, hence 2 calls for 3 loads.
TEST(GroupManager, SameKeyGivesTheSameObjectAndOneLoad) {
  Started s;
  auto a = s.manager.load("t", "data/a.png", "");
  auto b = s.manager.load("t", "data/a.png", "");
  auto c = s.manager.load("t", "data/a.png", "other");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(s.loader->call_count(), 2u);
}

// A second load of a listed key adds no entry but overwrites its delay with the later time. A key
// the group has no delay for reads as 3600000.
TEST(GroupManager, CurrentGroupRecordsOnceWithTheLatestDelay) {
  Started s;
  s.manager.push_group("menu");
  auto menu = s.manager.group("menu");
  menu->restart_timer();
  s.manager.load("t", "data/a.png", "");
  const std::int64_t first = menu->delay(key_of("data/a.png"));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  s.manager.load("t", "data/a.png", "");
  EXPECT_EQ(menu->size(), 1u);
  // Compares the two delays rather than their absolute values. sleep_for blocks for at least 30
  // ms, so there is a lower bound; an upper one could fail on a busy machine.
  EXPECT_GE(menu->delay(key_of("data/a.png")) - first, 30);
  EXPECT_EQ(menu->delay("never"), 3600000);
  s.manager.pop_group();  // back to the empty-named group of start
  ASSERT_NE(s.manager.current_group(), nullptr);
  EXPECT_EQ(s.manager.current_group()->name(), "");
  s.manager.pop_group();
  s.manager.pop_group();  // popping an empty stack changes nothing
  EXPECT_EQ(s.manager.current_group(), nullptr);
}

// Clearing a group empties its descriptors and keeps its delays; a key added
// again is listed again. A delay read from the file for a key the group does
// not list lists nothing, and the file's descriptor of that key is listed
// with its own texts and keeps the delay.
TEST(GroupManager, GroupClearKeepsDelaysAndListsKeysAddedAgain) {
  // A bare group without a manager is enough here: the descriptor list and the delay map are both
  // its own state.
  corva::resources::Group group("g");
  group.add("t", "data/a.png", "");
  group.add("t", "data/b.png", "x");
  group.clear();
  EXPECT_TRUE(group.descriptors().empty());
  EXPECT_EQ(group.size(), 0u);
  const std::map<std::string, std::int64_t> both{{key_of("data/a.png"), 0},
                                                 {ResourceDesc::make_key("t", "data/b.png", "x"), 0}};
  // The delay map still has both keys after the clear, so it may hold more keys than size()
  // counts.
  EXPECT_EQ(group.delays(), both);
  EXPECT_EQ(group.delay(key_of("data/a.png")), 0);

  group.add("t", "data/a.png", "");
  group.add("t", "data/a.png", "");
  ASSERT_EQ(group.descriptors().size(), 1u);
  EXPECT_EQ(group.descriptors()[0].key, key_of("data/a.png"));
  EXPECT_EQ(group.size(), 1u);
  EXPECT_EQ(group.delays(), both);

  // Stands for a delay read from the file: it enters the delay map alone, and size() stays at 1
  // for data/a.png.
  group.set_delay(key_of("data/c.png"), 70);
  EXPECT_EQ(group.size(), 1u);
  EXPECT_EQ(group.delay(key_of("data/c.png")), 70);
  group.insert(ResourceDesc("t", "data/c.png", ""));
  // The repeated insert must not list the key twice: the list is a.png then c.png, while the
  // delays hold a.png, b.png with "x", and c.png, three in all.
  group.insert(ResourceDesc("t", "data/c.png", ""));
  const std::vector<ResourceDesc> listed = group.descriptors();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].type, "t");
  EXPECT_EQ(listed[1].path, "data/c.png");
  EXPECT_EQ(listed[1].key, key_of("data/c.png"));
  EXPECT_EQ(group.delay(key_of("data/c.png")), 70);
  EXPECT_EQ(group.delays().size(), 3u);
}

TEST(GroupManager, LoadInsideALoaderIsADependency) {
  Started s;
  // The hook runs inside the loader, so the skin is requested while the model's load is still
  // under way on the same thread. That nesting is what marks it as a dependency.
  s.loader->before = [&s](const std::string& path) {
    if (path == "data/model.a3d") s.manager.load("t", "data/skin.png", "");
  };
  s.manager.push_group("level");
  s.manager.load("t", "data/model.a3d", "");
  const std::string skin = key_of("data/skin.png");
  EXPECT_TRUE(s.manager.is_dependency(skin));
  EXPECT_FALSE(s.manager.is_dependency(key_of("data/model.a3d")));
  // Two loads happened, but the pushed group lists one: a dependency is not recorded in the
  // current group, whereas "#not_load#" has two entries.
  EXPECT_EQ(s.manager.group("level")->size(), 1u);
  EXPECT_EQ(s.manager.group("#not_load#")->size(), 2u);
  // The nested load has to put back the outer context and the outer load the empty one; a leftover
  // would make the next plain load look like a dependency.
  EXPECT_EQ(s.manager.thread_context(), "");
}

TEST(GroupManager, RequestsKeepOneEntryPerGroup) {
  GroupResourceManager manager;
  manager.set_group_loaded("a", 2);
  manager.set_group_loaded("b", 2);
  manager.set_group_loaded("a", 2);  // same level: nothing changes
  // auto takes a copy, so the requests must be fetched again after a change. They are ordered by
  // level, and entries of equal level keep the order they were made in: had the repeated call
  // re-queued "a", "b" would now be first.
  auto requests = manager.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests.begin()->second->name(), "a");
  // A new level moves the group's entry instead of adding one: still two entries, now "a" at 1
  // ahead of "b" at 2.
  manager.set_group_loaded("a", 1);
  requests = manager.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests.begin()->first, 1);
  EXPECT_EQ(requests.begin()->second->name(), "a");
  manager.set_group_loaded("b", 9);  // only four levels exist
  // Level 9 is cut to 3, the highest of the levels 0 to 3.
  EXPECT_EQ(manager.requests().rbegin()->first, 3);
}

TEST(GroupManager, BeginLoadingMakesOneJobPerMissingResource) {
  GroupResourceManager manager;
  auto loader = std::make_shared<FakeLoader>();
  manager.register_loader("t", loader);
  manager.group("a")->add("t", "data/shared", "");
  manager.group("a")->add("t", "data/a", "");
  manager.group("b")->add("t", "data/shared", "");
  manager.group("b")->add("t", "data/b", "");
  manager.group("done")->add("t", "data/loaded", "");
  // Loaded directly, so the group "done" has nothing missing by the time it is waited for.
  manager.load_resource(ResourceDesc("t", "data/loaded", ""));

  manager.wait_group("done");
  LoadingInfo info;
  manager.begin_loading(&info);
  EXPECT_FALSE(info.has_jobs);
  EXPECT_EQ(info.expected_ms, 0u);
  // wait_group files its request at level 3, the highest, and with nothing left to load the wait
  // is already complete.
  EXPECT_EQ(manager.requests().begin()->first, 3);
  EXPECT_TRUE(manager.is_loading_complete());

  manager.set_worker_count(4);
  manager.wait_group("a");
  manager.wait_group("b");
  EXPECT_FALSE(manager.is_loading_complete());
  manager.begin_loading(&info);
  EXPECT_TRUE(info.has_jobs);
  // The two groups list four descriptors, but data/shared is in both and makes one job: shared, a
  // and b.
  EXPECT_EQ(info.job_count, 3);
  // A never-timed job weighs 1 and the division is whole: 3 / 4 gives 0.
  EXPECT_EQ(info.expected_ms, 0u);  // 3 never-timed jobs over 4 workers
  // Runs the jobs on this thread until none is left, so the next begin_loading counts new work
  // alone.
  while (manager.do_job()) {
  }
  manager.group("b")->add("t", "data/c", "");
  manager.wait_group("b");
  manager.begin_loading(&info);
  // Of the three descriptors now in "b", shared and b are loaded already, which leaves data/c.
  EXPECT_EQ(info.job_count, 1);
  while (manager.do_job()) {
  }
  // Four never-timed jobs on four workers: 4 / 4.
  for (const char* path : {"data/p", "data/q", "data/r", "data/s"}) manager.group("four")->add("t", path, "");
  manager.wait_group("four");
  manager.begin_loading(&info);
  EXPECT_EQ(info.job_count, 4);
  EXPECT_EQ(info.expected_ms, 1u);
  // No workers: the whole weight is the wait, and no division by zero.
  manager.set_worker_count(0);
  // The four jobs were never run, so asking again finds the same four missing: weight 4, now
  // undivided.
  manager.wait_group("four");
  manager.begin_loading(&info);
  EXPECT_EQ(info.expected_ms, 4u);
}

// A name never asked for is not loaded, but a group that exists and lists nothing is. group()
// creates the group on first use, so "never" must not be fetched through it before the check.
TEST(GroupManager, GroupLoadedNeedsEveryDescriptor) {
  GroupResourceManager manager;
  manager.register_loader("t", std::make_shared<FakeLoader>());
  EXPECT_FALSE(manager.is_group_loaded("never"));
  manager.group("empty");
  EXPECT_TRUE(manager.is_group_loaded("empty"));
  manager.group("two")->add("t", "data/1", "");
  manager.group("two")->add("t", "data/2", "");
  manager.load_resource(ResourceDesc("t", "data/1", ""));
  EXPECT_FALSE(manager.is_group_loaded("two"));
  manager.load_resource(ResourceDesc("t", "data/2", ""));
  EXPECT_TRUE(manager.is_group_loaded("two"));
}

TEST(GroupManager, LevelZeroGroupsAreNotPreloaded) {
  GroupResourceManager manager;
  manager.group("hi")->add("t", "data/h2", "");
  manager.group("hi")->add("t", "data/h1", "");
  manager.group("low")->add("t", "data/l", "");
  manager.group("mid")->add("t", "data/m", "");
  manager.group("mid")->add("t", "data/h1", "");
  manager.set_group_loaded("low", 0);
  manager.set_group_loaded("mid", 2);
  manager.set_group_loaded("hi", 3);
  manager.rebuild_jobs();
  std::vector<std::string> order;
  for (const ResourceDesc& desc : manager.background_jobs()) order.push_back(desc.path);
  // Higher levels come first, and within a group the paths are sorted although h2 was added before
  // h1. data/h1 is listed again in "mid" but appears once, at its place in "hi"; "low" at level 0
  // gives nothing.
  EXPECT_EQ(order, (std::vector<std::string>{"data/h1", "data/h2", "data/m"}));
  manager.set_group_loaded("hi", 0);
  manager.set_group_loaded("mid", 0);
  manager.rebuild_jobs();
  EXPECT_TRUE(manager.background_jobs().empty());
}

// A throwing loader: on the caller's thread the error passes out; on a
// worker step it is kept as an empty resource and logged. Either way the key
// is no longer being loaded and the thread's context is restored.
TEST(GroupManager, ThrowingLoaderLeavesNoKeyBehind) {
  GroupResourceManager manager;
  auto loader = std::make_shared<FakeLoader>();
  loader->before = [](const std::string& path) {
    if (path == "data/bad") throw std::runtime_error("broken file");
    // Thrown as a plain string, not as a std::exception, so a worker step that caught
    // std::exception alone would let it escape.
    if (path == "data/text") throw std::string("plain text");
  };
  manager.register_loader("t", loader);
  const std::string bad = key_of("data/bad");

  // The direct load stores nothing, so the key is still missing and the group below gets a job for
  // it.
  EXPECT_THROW(manager.load_resource(ResourceDesc("t", "data/bad", "")), std::runtime_error);
  EXPECT_FALSE(manager.is_being_loaded(bad));
  EXPECT_FALSE(manager.is_loaded(bad));
  EXPECT_EQ(manager.thread_context(), "");

  manager.group("g")->add("t", "data/bad", "");
  manager.group("g")->add("t", "data/text", "");
  manager.wait_group("g");
  manager.begin_loading(nullptr);
  LogMark mark;
  // do_job reports that it took a job, not that the load succeeded, so both failing jobs return
  // true.
  EXPECT_TRUE(manager.do_job());
  EXPECT_TRUE(manager.do_job());
  EXPECT_FALSE(manager.is_being_loaded(bad));
  // Fatal on failure because the next line dereferences the found resource. The empty placeholder
  // counts as loaded, which is what lets the wait complete.
  ASSERT_TRUE(manager.is_loaded(bad));
  EXPECT_TRUE(manager.find_loaded(bad)->is_empty());
  EXPECT_EQ(manager.thread_context(), "");
  EXPECT_TRUE(manager.is_loading_complete());
  const std::string log = mark.text();
  EXPECT_NE(log.find("failed to load t, data/bad: broken file"), std::string::npos) << log;
  EXPECT_NE(log.find("failed to load t, data/text: plain text"), std::string::npos) << log;
}

// A loader that makes nothing is refused like one that throws: nothing null
// is stored for the totals, the clean pass or the shutdown report to use.
TEST(GroupManager, LoaderThatMakesNothingIsRefused) {
  // Returns null without throwing, so the refusal has to come from the manager's own check of the
  // result.
  class NullLoader : public ResourceLoader {
   public:
    std::shared_ptr<Resource> load(const std::string&, const std::string&) override { return nullptr; }
  };
  LogMark mark;
  {
    GroupResourceManager manager;
    manager.register_loader("n", std::make_shared<NullLoader>());
    const std::string key = ResourceDesc::make_key("n", "data/none", "");
    EXPECT_THROW(manager.load_resource(ResourceDesc("n", "data/none", "")), std::exception);
    EXPECT_FALSE(manager.is_loaded(key));
    EXPECT_FALSE(manager.is_being_loaded(key));
    EXPECT_EQ(manager.thread_context(), "");

    manager.group("g")->add("n", "data/none", "");
    manager.wait_group("g");
    manager.begin_loading(nullptr);
    EXPECT_TRUE(manager.do_job());
    ASSERT_NE(manager.find_loaded(key), nullptr);
    EXPECT_TRUE(manager.find_loaded(key)->is_empty());
    MemoryTotals totals;
    // From here to shutdown the calls walk the stored resources; the placeholder weighs 0 bytes,
    // while a stored null would be dereferenced.
    manager.memory_totals(totals);
    EXPECT_EQ(totals.total, 0u);
    manager.clean();
    manager.report();
    manager.shutdown();
  }
  EXPECT_NE(mark.text().find("failed to load n, data/none: "), std::string::npos) << mark.text();
}

// The clean pass against a model of its thresholds.
TEST(GroupManager, CleanDropsOnlyUnheldResourcesAboveTheLevelThreshold) {
  // One resource of a clean case. Items are loaded in the order written, which is also their key
  // order, so data/a is the first candidate to go within a level.
  struct Item {
    const char* path;
    std::int32_t size;
    int level;        // the group that lists it
    bool held;        // a caller keeps a share
    bool in_use;      // the resource says so
  };
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<std::string> kept;
  };
  // At level 0 dropping starts above 200 MiB and stops once the total is strictly below it. With 1
  // byte, 100 MiB and 100 MiB, dropping data/a leaves exactly 200 MiB, so data/b goes too and
  // data/c stays. At level 3 the limit is 600 MiB. In the last case 400 MiB is too much for level
  // 0; dropping data/b leaves 300 MiB, which level 2 allows.
  const Case cases[] = {
      {"exactly the level-0 threshold", {{"data/a", 200 * MiB, 0, false, false}}, {"data/a"}},
      {"one byte above, held and in use",
       {{"data/a", 100 * MiB, 0, true, false}, {"data/b", 100 * MiB + 1, 0, false, true}},
       {"data/a", "data/b"}},
      {"one byte above drops", {{"data/a", 100 * MiB, 0, false, false}, {"data/b", 100 * MiB + 1, 0, false, false}},
       {"data/b"}},
      {"stops below the threshold",
       {{"data/a", 80 * MiB, 0, false, false}, {"data/b", 80 * MiB, 0, false, false},
        {"data/c", 80 * MiB, 0, false, false}},
       {"data/b", "data/c"}},
      {"a drop that reaches the threshold exactly goes on",
       {{"data/a", 1, 0, false, false}, {"data/b", 100 * MiB, 0, false, false},
        {"data/c", 100 * MiB, 0, false, false}},
       {"data/c"}},
      {"level 3 kept up to 600 MiB",
       {{"data/a", 300 * MiB, 3, false, false}, {"data/b", 300 * MiB, 3, false, false}},
       {"data/a", "data/b"}},
      {"level 3 above 600 MiB",
       {{"data/a", 300 * MiB, 3, false, false}, {"data/b", 300 * MiB + 1, 3, false, false}},
       {"data/b"}},
      {"level 0 goes before level 2",
       {{"data/a", 300 * MiB, 2, false, false}, {"data/b", 100 * MiB, 0, false, false}},
       {"data/a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupResourceManager manager;
    auto loader = std::make_shared<FakeLoader>();
    manager.register_loader("t", loader);
    std::vector<std::shared_ptr<Resource>> held;
    for (const Item& item : c.items) {
      loader->sizes[item.path] = item.size;
      const std::string group = "level" + std::to_string(item.level);
      manager.group(group)->add("t", item.path, "");
      manager.set_group_loaded(group, item.level);
      // This share ends with the loop pass, so unless it is copied into held the manager has the
      // last one when clean runs.
      auto made = manager.load_resource(ResourceDesc("t", item.path, ""));
      static_cast<SizedResource&>(*made).in_use = item.in_use;
      if (item.held) held.push_back(made);
    }
    manager.clean();
    // Collected in item order, so the expected list of a case must follow the order of its items.
    std::vector<std::string> kept;
    for (const Item& item : c.items)
      if (manager.is_loaded(key_of(item.path))) kept.push_back(item.path);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(GroupManager, ResourceOfTwoGroupsIsJudgedAtTheHigherLevel) {
  GroupResourceManager manager;
  auto loader = std::make_shared<FakeLoader>();
  manager.register_loader("t", loader);
  // 500 MiB lies between the limits: above the 200 MiB of level 0, where it would be dropped, and
  // below the 600 MiB of level 3, where it stays.
  loader->sizes["data/big"] = 500 * MiB;
  manager.group("keep")->add("t", "data/big", "");
  manager.group("drop")->add("t", "data/big", "");
  manager.set_group_loaded("drop", 0);
  manager.set_group_loaded("keep", 3);
  manager.load_resource(ResourceDesc("t", "data/big", ""));
  manager.clean();
  EXPECT_TRUE(manager.is_loaded(key_of("data/big")));
}

// A resource counts as in use when a caller holds a share or when it says so itself.
TEST(GroupManager, MemoryTotalsCountHeldResourcesAsUsed) {
  GroupResourceManager manager;
  MemoryTotals totals;
  manager.memory_totals(totals);
  EXPECT_EQ(totals.total, 0u);
  EXPECT_EQ(totals.in_use, 0u);
  auto loader = std::make_shared<FakeLoader>();
  manager.register_loader("t", loader);
  loader->sizes = {{"data/a", 10}, {"data/b", 20}, {"data/c", 40}};
  auto held = manager.load_resource(ResourceDesc("t", "data/a", ""));
  auto b = manager.load_resource(ResourceDesc("t", "data/b", ""));
  static_cast<SizedResource&>(*b).in_use = true;
  // Gives up the caller's share, so data/b counts through its own flag alone.
  b.reset();
  manager.load_resource(ResourceDesc("t", "data/c", ""));
  manager.memory_totals(totals);
  EXPECT_EQ(totals.total, 70u);
  // 10 for the held data/a plus 20 for the flagged data/b; the 40 of data/c, neither held nor
  // flagged, is in the total only.
  EXPECT_EQ(totals.in_use, 30u);
}

TEST(GroupManager, ReportListsGroupsWithDelaysLoadTimesAndSizes) {
  Started s;
  s.loader->sizes["data/a.png"] = 1234;
  // Makes the loader give an empty resource for this path, which the report must leave out.
  s.loader->missing["data/missing.png"] = true;
  s.manager.group("empty");
  s.manager.push_group("menu");
  s.manager.load("t", "data/a.png", "");
  s.manager.load("t", "data/missing.png", "");
  s.manager.group("menu")->add("t", "data/later.png", "");
  LogMark mark;
  s.manager.report();
  // Searched for as one block, so order and adjacency count too: groups by name, then their
  // resources. data/later.png was added but not loaded, so its line has no mem part, and its load
  // time is the 1 of a never-timed job.
  const std::string expected =
      "[] \n"
      "[] empty\n"
      "[] menu\n"
      "[]   t: data/a.png, delay:0, load_time: 1, mem: 1234\n"
      "[]   t: data/later.png, delay:0, load_time: 1\n";
  const std::string log = mark.text();
  // The general channel's lines begin "[] "; the first names the
  // empty-named group of start.
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  EXPECT_EQ(log.find("#not_load#"), std::string::npos);
  EXPECT_EQ(log.find("missing"), std::string::npos);
}

TEST(GroupManager, ReloadDropsEmptyResourcesAndReloadsTheRest) {
  Started s;
  s.loader->missing["data/gone.png"] = true;
  auto kept = s.manager.load("t", "data/a.png", "");
  s.manager.load("t", "data/gone.png", "");
  s.manager.check_and_reload();
  EXPECT_FALSE(s.manager.is_loaded(key_of("data/gone.png")));
  EXPECT_EQ(static_cast<SizedResource&>(*kept).reloads, 1);
  EXPECT_EQ(s.manager.thread_context(), "");
  s.loader->missing.clear();
  // The empty resource was dropped by the reload, so this request reaches the loader again; had it
  // stayed, the stored empty one would come back.
  EXPECT_FALSE(s.manager.load("t", "data/gone.png", "")->is_empty());
}

TEST(GroupManager, ShutdownReportsResourcesStillHeld) {
  auto loader = std::make_shared<FakeLoader>();
  // Declared outside the manager's block so that the skin is still held by a caller during
  // shutdown.
  std::shared_ptr<Resource> held;
  LogMark mark;
  {
    GroupResourceManager manager;
    manager.register_loader("t", loader);
    loader->sizes = {{"data/model", 100}, {"data/skin", 7}, {"data/busy", 5}};
    // Captures the manager by reference while the loader outlives it, so no load may go through
    // this loader once the block has ended.
    loader->before = [&manager, &held](const std::string& path) {
      if (path == "data/model") held = manager.load("t", "data/skin", "");
    };
    manager.set_worker_count(0);
    manager.start("no-such-folder/grm.dat", "", 0);
    manager.load("t", "data/model", "");
    // The local share keeps data/busy held through shutdown, and the flag set next makes it report
    // itself as still using.
    auto busy = manager.load("t", "data/busy", "");
    static_cast<SizedResource&>(*busy).in_use = true;
    manager.shutdown();
    EXPECT_FALSE(manager.is_loaded(key_of("data/model")));
  }
  const std::string log = mark.text();
  EXPECT_NE(log.find("data/busy data still using, size: 5"), std::string::npos) << log;
  // The skin is held too, but it was loaded inside the model's load and is therefore a dependency,
  // which gets no line of its own.
  EXPECT_EQ(log.find("data/skin ref counter"), std::string::npos) << log;
  // The sizes are summed by type: 100 + 7 + 5 = 112, the dependency included.
  EXPECT_NE(log.find("class resources_test::SizedResource:112"), std::string::npos) << log;
}

// Reloads, and the shutdown lines of resources still held, go in key order
// whatever order the resources were loaded in.
TEST(GroupManager, ReloadAndShutdownLinesGoInKeyOrder) {
  // Notes its path when reloaded. It writes through a reference into the loader's list, so the
  // loader has to outlive any reload.
  class Recording : public Resource {
   public:
    Recording(const std::string& path, std::vector<std::string>& order) : Resource(path, ""), order_(order) {}
    void on_reload() override { order_.push_back(path()); }

   private:
    std::vector<std::string>& order_;
  };
  class RecordingLoader : public ResourceLoader {
   public:
    std::shared_ptr<Resource> load(const std::string& path, const std::string&) override {
      return std::make_shared<Recording>(path, reloaded);
    }
    std::vector<std::string> reloaded;
  };
  const std::vector<std::string> loaded = {"data/m", "data/c", "data/x", "data/a", "data/q",
                                           "data/h", "data/b", "data/t", "data/e", "data/k"};
  std::vector<std::string> sorted = loaded;
  // All keys share the type and the empty third text, so sorting the paths gives the key order.
  std::sort(sorted.begin(), sorted.end());
  auto loader = std::make_shared<RecordingLoader>();
  std::vector<std::shared_ptr<Resource>> held;
  LogMark mark;
  {
    GroupResourceManager manager;
    manager.register_loader("t", loader);
    manager.set_worker_count(0);
    manager.start("no-such-folder/grm.dat", "", 0);
    for (const std::string& path : loaded) held.push_back(manager.load("t", path, ""));
    manager.check_and_reload();
    // Checked right after the call, so the reloads must be finished when check_and_reload returns.
    EXPECT_EQ(loader->reloaded, sorted);
    manager.shutdown();
  }
  const std::string log = mark.text();
  std::size_t last = 0;
  for (const std::string& path : sorted) {
    // The count is 2: the manager's share and the one in held. The search starts at the beginning
    // of the log for each path, so a line out of order is found at a smaller position and fails
    // the comparison below.
    const std::size_t at = log.find(path + " ref counter: 2");
    ASSERT_NE(at, std::string::npos) << path << "\n" << log;
    EXPECT_GT(at, last) << path;
    last = at;
  }
}

}  // namespace
