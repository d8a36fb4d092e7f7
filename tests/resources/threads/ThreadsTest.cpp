// The planner and the workers at work on 2,000 fake resources; also built
// with ThreadSanitizer by scripts/test.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Threads.h"
#include "resources/GroupResourceManager.h"
#include "tests/support/RunFolder.h"

using corva::resources::GroupResourceManager;
using corva::resources::LoadingInfo;
using corva::resources::Resource;
using corva::resources::ResourceDesc;
using corva::resources::ResourceLoader;

namespace {

// Threads of this process, from /proc.
int thread_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

class Plain : public Resource {
 public:
  Plain(const std::string& path, const std::string& options) : Resource(path, options) {}
  std::int32_t memory_size() override { return 1024; }
};

// Loads take 0 to 2 ms (fixed per path); paths containing "bad" throw. Every
// start is numbered, and the number of the start is kept per path, as is the
// number of starts.
class SlowLoader : public ResourceLoader {
 public:
  std::shared_ptr<Resource> load(const std::string& path, const std::string& options) override {
    const int number = started++;
    {
      std::lock_guard<std::mutex> hold(mutex);
      start_of[path] = number;
      ++count_of[path];
    }
    const int ms = static_cast<int>(std::hash<std::string>()(path) % 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (path.find("bad") != std::string::npos) throw std::runtime_error("damaged " + path);
    return std::make_shared<Plain>(path, options);
  }
  std::map<std::string, int> starts() {
    std::lock_guard<std::mutex> hold(mutex);
    return start_of;
  }
  std::map<std::string, int> counts() {
    std::lock_guard<std::mutex> hold(mutex);
    return count_of;
  }

  std::atomic<int> started{0};
  std::mutex mutex;
  std::map<std::string, int> start_of;
  std::map<std::string, int> count_of;
};

std::string path_of(int index) {
  char text[32];
  std::snprintf(text, sizeof text, "data/r%04d", index);
  return text;
}

std::string key_of(const std::string& path) { return ResourceDesc::make_key("t", path, ""); }

template <class Done>
bool wait_until(Done done, int seconds = 60) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Threads, TwoThousandResourcesThroughPlannerAndWorkers) {
  auto loader = std::make_shared<SlowLoader>();
  GroupResourceManager manager;
  manager.register_loader("t", loader);
  manager.set_worker_count(4);
  manager.start("no-such-folder/grm.dat", "", 0);
  EXPECT_EQ(manager.thread_count(), 5u);

  // Groups g0..g3 of levels 0..3 (400 each) preload in the background; the
  // screen group (the last 400, two of which throw) is waited for.
  for (int index = 0; index < 2000; ++index) {
    const int group = index / 400;
    std::string path = path_of(index);
    if (group == 4 && index % 200 == 7) path += "bad";
    manager.group(group == 4 ? "screen" : "g" + std::to_string(group))->add("t", path, "");
  }
  for (int level = 0; level < 4; ++level) manager.set_group_loaded("g" + std::to_string(level), level);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  manager.wait_group("screen");
  LoadingInfo info;
  manager.begin_loading(&info);
  const int begun = loader->started;
  EXPECT_TRUE(info.has_jobs);
  EXPECT_EQ(info.job_count, 400);
  EXPECT_EQ(info.expected_ms, 100u);  // 400 never-timed jobs over 4 workers

  const std::vector<ResourceDesc> screen = manager.group("screen")->descriptors();
  float last = 0.0f;
  bool complete = false;
  ASSERT_TRUE(wait_until([&] {
    const float now = manager.progress();
    EXPECT_GE(now, last);
    last = now;
    if (!manager.is_loading_complete()) return false;
    // Complete only once every awaited resource is stored.
    for (const ResourceDesc& desc : screen) EXPECT_TRUE(manager.is_loaded(desc.key)) << desc.path;
    complete = true;
    return true;
  }));
  EXPECT_TRUE(complete);
  EXPECT_FLOAT_EQ(manager.progress(), 1.0f);

  // Foreground jobs went first: besides the jobs workers had already taken
  // (at most one each), no background load started before the last
  // foreground one.
  const std::map<std::string, int> starts = loader->starts();
  int last_foreground = 0;
  for (const ResourceDesc& desc : screen) last_foreground = std::max(last_foreground, starts.at(desc.path));
  int background_between = 0;
  for (const auto& entry : starts)
    if (entry.second >= begun && entry.second < last_foreground && entry.first < path_of(1600))
      ++background_between;
  EXPECT_LE(background_between, 4);

  // The throwing loads left empty resources and no key being loaded.
  for (const ResourceDesc& desc : screen) {
    EXPECT_FALSE(manager.is_being_loaded(desc.key));
    if (desc.path.find("bad") != std::string::npos) {
      EXPECT_TRUE(manager.find_loaded(desc.key)->is_empty());
    }
  }

  // Levels 1 to 3 end up loaded, level 0 never.
  ASSERT_TRUE(wait_until([&] {
    for (int level = 1; level < 4; ++level)
      if (!manager.is_group_loaded("g" + std::to_string(level))) return false;
    return true;
  }));
  for (const ResourceDesc& desc : manager.group("g0")->descriptors()) EXPECT_FALSE(manager.is_loaded(desc.key));
  // No resource was loaded twice: a job for a key another worker stored (or
  // failed to load) meanwhile is dropped, not run again.
  for (const auto& entry : loader->counts()) EXPECT_EQ(entry.second, 1) << entry.first;

  // The main thread loading what workers may load gets the stored object.
  std::shared_ptr<Resource> first = manager.load("t", path_of(1700), "");
  EXPECT_EQ(first, manager.find_loaded(key_of(path_of(1700))));

  // Shutdown joins the planner and the four workers: five threads of the
  // process end (the log may have started threads of its own meanwhile, so
  // the count is taken just before).
  const int running = thread_count();
  manager.shutdown();
  EXPECT_EQ(manager.thread_count(), 0u);
  EXPECT_EQ(thread_count(), running - 5);
}

// Dependencies loaded by a loader on a worker, and a level change while
// workers run, under the same locks.
TEST(Threads, DependenciesAndRequestChangesWhileLoading) {
  GroupResourceManager manager;
  class Nested : public ResourceLoader {
   public:
    explicit Nested(GroupResourceManager& owner) : owner_(owner) {}
    std::shared_ptr<Resource> load(const std::string& path, const std::string& options) override {
      if (path.compare(0, 10, "data/model") == 0) owner_.load("t", "data/texture" + path.substr(10), "");
      return std::make_shared<Plain>(path, options);
    }

   private:
    GroupResourceManager& owner_;
  };
  manager.register_loader("t", std::make_shared<Nested>(manager));
  manager.set_worker_count(4);
  manager.start("no-such-folder/grm.dat", "", 0);
  for (int index = 0; index < 300; ++index) manager.group("models")->add("t", "data/model" + std::to_string(index), "");
  manager.set_group_loaded("models", 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  manager.unload_group("models");
  manager.set_group_loaded("models", 1);
  ASSERT_TRUE(wait_until([&] { return manager.is_group_loaded("models"); }));
  EXPECT_TRUE(manager.is_dependency(key_of("data/texture7")));
  EXPECT_TRUE(manager.is_loaded(key_of("data/texture299")));
  manager.shutdown();
}

}  // namespace

namespace {

// The interruptible sleep: a stop request ends it and every later one.
TEST(Threads, StopRequestEndsTheSleep) {
  platform::StopSignal signal;
  EXPECT_TRUE(signal.sleep_for(1));
  std::atomic<bool> woke{false};
  std::thread sleeper([&] { woke = !signal.sleep_for(3600000); });
  signal.request_stop();
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_TRUE(signal.stop_requested());
  EXPECT_FALSE(signal.sleep_for(3600000));
}

}  // namespace

namespace {

// A resource whose size the test can change after it was stored.
class Growing : public Resource {
 public:
  Growing(const std::string& path, const std::string& options, std::atomic<std::int32_t>& size)
      : Resource(path, options), size_(size) {}
  std::int32_t memory_size() override { return size_.load(); }

 private:
  std::atomic<std::int32_t>& size_;
};

class GrowingLoader : public ResourceLoader {
 public:
  std::shared_ptr<Resource> load(const std::string& path, const std::string& options) override {
    return std::make_shared<Growing>(path, options, size);
  }
  // Bytes per resource: the threshold (209715200) is no whole number of
  // them, so no count of resources totals it exactly. A total exactly at the
  // threshold is not above it and is not cleaned, so with a size that divides
  // it, a pass that saw all but the last store could leave exactly the
  // threshold and the wait below for a total under it would never end.
  static constexpr std::int32_t resource_size = 100000;
  std::atomic<std::int32_t> size{resource_size};
};

std::uint64_t total_of(const GroupResourceManager& manager) {
  corva::resources::MemoryTotals totals;
  manager.memory_totals(totals);
  return totals.total;
}

// The planner's clean pass, which it no longer runs after every store, still drops unheld
// resources of a level-0 group once their total passes 200 MiB: at once when the stored bytes
// pass it, and also when resources grew after they were stored and one more store follows.
TEST(Threads, PlannerCleansWhatPassesTheThreshold) {
  const std::uint64_t threshold = static_cast<std::uint64_t>(GroupResourceManager::clean_thresholds[0]);
  for (const bool grow_after_store : {false, true}) {
    auto loader = std::make_shared<GrowingLoader>();
    if (grow_after_store) loader->size = 0;
    GroupResourceManager manager;
    manager.register_loader("t", loader);
    manager.set_worker_count(0);
    manager.start("no-such-folder/grm.dat", "", 0);
    // 2,100 resources of 100,000 bytes: 210,000,000 bytes, above the threshold.
    std::vector<ResourceDesc> descs;
    for (int index = 0; index < 2100; ++index) {
      descs.emplace_back("t", path_of(index), "");
      manager.group("g")->add("t", descs.back().path, "");
    }
    manager.set_group_loaded("g", 0);
    std::shared_ptr<Resource> held = manager.load_resource(descs[0]);
    for (std::size_t index = 1; index + 1 < descs.size(); ++index) manager.load_resource(descs[index]);
    if (grow_after_store) {
      // Nothing passes the threshold yet, whatever the planner walks.
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      EXPECT_EQ(total_of(manager), 0u);
      loader->size = GrowingLoader::resource_size;
    }
    manager.load_resource(descs.back());
    EXPECT_TRUE(wait_until([&] { return total_of(manager) < threshold; }, 20)) << grow_after_store;
    // Dropping stopped as soon as the total fell below the threshold; the held resource stayed.
    EXPECT_GE(total_of(manager) + GrowingLoader::resource_size, threshold) << grow_after_store;
    EXPECT_TRUE(manager.is_loaded(descs[0].key)) << grow_after_store;
    manager.shutdown();
  }
}

}  // namespace
