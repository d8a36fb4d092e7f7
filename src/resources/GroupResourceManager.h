#pragma once
// The application's resource manager: one resource per key, named groups of
// the resources screens ask for, background preloading on a planner and
// worker threads, dropping of unheld resources above memory thresholds, and
// the groups file "grm.dat" that carries groups and load times across runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "resources/ResourceManager.h"

namespace platform {
class StoppableThread;
class StopSignal;
}  // namespace platform

namespace corva {
namespace resources {

// The description of one resource; equal keys mean the same resource.
struct ResourceDesc {
  ResourceDesc() = default;
  ResourceDesc(const std::string& type_, const std::string& path_, const std::string& options_)
      : type(type_), path(path_), options(options_), key(make_key(type_, path_, options_)) {}

  static std::string make_key(const std::string& type, const std::string& path, const std::string& options) {
    std::string key;
    key.reserve(type.size() + path.size() + options.size() + 8);
    key.append(type).append("_f?_").append(path).append("_o?_").append(options);
    return key;
  }

  std::string type;
  std::string path;
  std::string options;
  std::string key;
};

// A descriptor shared by a group and the jobs and walks made of it, so that
// these take the group's descriptor without copying its texts.
using SharedDesc = std::shared_ptr<const ResourceDesc>;

struct LoadJob {
  SharedDesc desc;
  // A foreground job keeps its key's entry of the load-time table, made when
  // the job was queued, so that taking it reads the entry without a search;
  // the entry stands while the table has not been emptied since
  // (`times_emptied` then still equals the manager's count).
  bool has_load_time = false;
  std::map<std::string, std::int64_t>::iterator load_time{};
  std::uint64_t times_emptied = 0;
};

struct ThreadState {
  // Loading for a loading screen; read by the threads that poll the load.
  std::atomic<bool> awaited{false};
  // Key of the resource being loaded, empty when none; only the thread
  // itself reads and writes it.
  std::string context;
};

struct LoadingInfo {
  bool has_jobs = false;
  std::uint64_t expected_ms = 0;
  std::int32_t job_count = 0;
};

struct MemoryTotals {
  std::uint64_t total = 0;
  std::uint64_t in_use = 0;
};

class Group {
 public:
  explicit Group(const std::string& name) : name_(name) {}

  const std::string& name() const { return name_; }
  // Records the resource (an earlier descriptor of the key stays) and its
  // delay: the timer's reading now.
  void add(const std::string& type, const std::string& path, const std::string& options);
  // Empties the descriptors; the delays stay.
  void clear();
  // The recorded delay of the key, 3600000 when none.
  std::int64_t delay(const std::string& key) const;
  // Restarts the timer from 0; it runs from now on.
  void restart_timer();
  // Milliseconds on the timer (0 until it is first restarted).
  std::int64_t elapsed_ms() const;

  // Copies, in key order, taken under the group's lock.
  std::vector<ResourceDesc> descriptors() const;
  std::map<std::string, std::int64_t> delays() const;
  std::size_t size() const;
  // The descriptors in key order, as shares of the group's own (taken under
  // its lock): for walks that only read them and jobs that keep them.
  std::vector<SharedDesc> shared_descriptors() const;

  // Used by the groups file reader: inserts unless the key is there.
  void insert(const ResourceDesc& desc);
  void set_delay(const std::string& key, std::int64_t ms);

 private:
  // One entry per key the group has met: its descriptor while it is listed
  // (an entry is unlisted by `clear` and listed again by the next add) and
  // its delay when one was recorded. The descriptors and the delays share
  // the entry, so a key is stored once.
  struct Entry {
    // Never null: an entry made for a delay alone holds a descriptor with
    // only its key. Replaced only while unlisted, by one of the same key.
    mutable SharedDesc desc;
    mutable bool listed = false;
    mutable bool has_delay = false;
    mutable std::int64_t delay = 0;
  };
  struct ByKey {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const { return a.desc->key < b.desc->key; }
    bool operator()(const Entry& a, std::string_view b) const { return std::string_view(a.desc->key) < b; }
    bool operator()(std::string_view a, const Entry& b) const { return a < std::string_view(b.desc->key); }
  };
  // The entry of the key, made unlisted and without a delay when absent;
  // `make` gives its descriptor then. Caller holds the lock.
  template <class Make>
  const Entry& entry_locked(std::string_view key, Make&& make);
  // The key's entry, listed: an unlisted entry takes a new descriptor from
  // make, a listed one keeps its own. The group's lock is held.
  template <class Make>
  const Entry& list_locked(std::string_view key, Make&& make);

  std::string name_;
  std::set<Entry, ByKey> entries_;
  std::size_t listed_count_ = 0;
  bool timer_running_ = false;
  std::uint64_t timer_start_ns_ = 0;
  mutable std::mutex lock_;
};

using GroupPtr = std::shared_ptr<Group>;

class GroupResourceManager : public ResourceManager {
 public:
  // Bytes of resource memory each keep level protects.
  static constexpr std::int64_t clean_thresholds[4] = {209715200, 471859200, 524288000, 629145600};

  GroupResourceManager();
  // Shuts down, then destroys the members.
  ~GroupResourceManager() override;

  void set_worker_count(std::int32_t count) { worker_count_ = count; }
  std::int32_t worker_count() const { return worker_count_; }

  // Reads the groups file (the fallback when the first gives no groups),
  // starts the planner and the workers and makes the "#not_load#" and the
  // empty-named current group.
  void start(const std::string& path, const std::string& fallback_path, std::uint32_t stamp);
  // Stops and joins the threads, empties the groups and requests, writes
  // the still-in-use report and releases the resources.
  void shutdown();

  GroupPtr group(const std::string& name);
  GroupPtr find_group(const std::string& name) const;
  void push_group(const std::string& name);
  void pop_group();
  GroupPtr current_group() const { return current_group_; }

  // Keep level 0 to 3 for the group (other values are taken to the nearest).
  void set_group_loaded(const std::string& name, std::int32_t level);
  void unload_group(const std::string& name);
  void wait_group(const std::string& name);
  void begin_loading(LoadingInfo* info);
  float progress() const;
  bool is_loading_complete() const;
  bool is_group_loaded(const std::string& name) const;

  std::shared_ptr<Resource> load(const std::string& type, const std::string& path,
                                 const std::string& options) override;
  std::shared_ptr<Resource> load_resource(const ResourceDesc& desc);

  bool is_loaded(const std::string& key) const;
  std::shared_ptr<Resource> find_loaded(const std::string& key) const;
  bool is_being_loaded(const std::string& key) const;
  bool is_dependency(const std::string& key) const;
  std::string thread_context();
  void set_thread_context(const std::string& context);

  // Memory report and reload.
  void memory_totals(MemoryTotals& totals) const;
  void report();
  void check_and_reload();

  // The groups file. Reading never throws; the text of an error that ended
  // the last read is kept (empty when none).
  void read_groups_file(const std::string& path);
  const std::string& groups_file_error() const { return file_error_; }
  void save_groups_file();

  // Steps of the planner and the workers.
  void rebuild_jobs();
  void clean();
  bool do_job();
  void flag_loading_thread_awaited(const std::string& key);

  // State for callers that show or check it.
  std::uint32_t stamp() const { return stamp_; }
  const std::string& save_path() const { return save_path_; }
  std::uint32_t change_counter() const { return change_counter_.load(); }
  std::size_t thread_count() const { return threads_.size(); }
  std::map<std::string, std::int64_t> load_times() const;
  std::map<std::string, std::int64_t> measured_load_times() const;
  std::map<std::string, GroupPtr> groups() const { return groups_; }
  std::multimap<std::int32_t, GroupPtr> requests() const;
  std::vector<ResourceDesc> background_jobs() const;

 private:
  void planner_thread(platform::StopSignal& stop);
  void worker_thread(std::int32_t index, platform::StopSignal& stop);
  // `load_times` [key] as a weight (0 counts 1); caller holds the
  // foreground jobs lock exclusively.
  std::int64_t weight_locked(const std::string& key);
  // For each descriptor, whether its key is loaded (or, when asked, being
  // loaded), looked up in batches.
  std::vector<bool> present_keys(const std::vector<const ResourceDesc*>& descs, bool or_being_loaded) const;
  void set_awaited(std::thread::id thread, bool awaited);
  // The calling thread's entry of `thread_states_`, made when absent; kept
  // by the thread for this manager, so that its own steps need no look-up.
  ThreadState& own_state();
  // What a worker's look for a job came to.
  enum class JobStep { none, skipped, done };
  // Takes and runs a job; its entry goes to the end of `spent`.
  JobStep take_job(std::list<LoadJob>& spent);
  // Hands a worker's spent job entries over to the planner, which frees them.
  void retire_jobs(std::list<LoadJob>& spent);
  // The load of a key the calling thread has claimed in `loading_now_` and
  // that is not stored yet: `load_resource` without its first look-up. The
  // claim is let go when the load ends, also when it throws.
  std::shared_ptr<Resource> load_unloaded(const ResourceDesc& desc);
  // The same, but a load that throws keeps the claim, for the caller to let
  // go once it has stored what stands for the failed resource.
  std::shared_ptr<Resource> load_claimed(const ResourceDesc& desc);
  void release_claim(const std::string& key);
  // Wakes the workers that wait for jobs.
  void post_jobs();
  std::uint64_t jobs_posted() const;
  // Waits until jobs are posted after `seen`, or `ms` passed.
  void wait_for_jobs(std::uint64_t seen, std::uint32_t ms);
  void store_failed(const ResourceDesc& desc, const std::string& message);
  void write_in_use_report();

  std::map<std::string, std::int64_t> load_times_;
  std::uint64_t load_times_emptied_ = 0;  // under the foreground jobs lock, as the table
  // Looked up by key on every load; hashed, since a search down a tree of
  // long keys with common beginnings is most of what the workers do under
  // these locks. The few walks that need key order sort what they walk.
  using ResourceMap = std::unordered_map<std::string, std::shared_ptr<Resource>>;
  std::unordered_map<std::string, std::int64_t> measured_load_times_;
  std::deque<GroupPtr> group_stack_;
  GroupPtr current_group_;
  GroupPtr not_load_group_;
  ResourceMap resources_;
  std::map<std::string, GroupPtr> groups_;
  std::set<std::string> dependencies_;
  std::vector<GroupPtr> awaited_groups_;
  std::atomic<std::int64_t> total_weight_{0};
  std::atomic<std::int64_t> loaded_weight_{0};
  std::multimap<std::int32_t, GroupPtr> requests_;
  std::atomic<bool> requests_changed_{false};
  std::string save_path_;
  std::atomic<std::uint32_t> change_counter_{0};
  // For the planner's choice of when to walk the resources: the bytes stored since its last clean
  // pass, whether a group was unloaded since, and the total the last pass left.
  std::atomic<std::uint64_t> stored_bytes_{0};
  std::atomic<bool> unloaded_{false};
  std::atomic<std::uint64_t> cleaned_total_{0};
  std::map<std::thread::id, ThreadState> thread_states_;
  std::vector<std::unique_ptr<platform::StoppableThread>> threads_;
  std::list<LoadJob> background_jobs_;
  std::list<LoadJob> foreground_jobs_;
  // Job entries are made by the thread that queues them. Freed on a worker,
  // each goes back through that thread's allocator lock, which the workers
  // then take turns on; so the workers hand them to the planner instead.
  std::list<LoadJob> retired_jobs_;  // under retired_mutex_
  std::mutex retired_mutex_;
  std::atomic<bool> jobs_retired_{false};
  std::map<std::string, std::thread::id> loading_now_;
  std::int32_t worker_count_ = 4;
  mutable std::mutex jobs_mutex_;
  std::condition_variable jobs_cv_;
  std::atomic<std::uint64_t> jobs_posted_{0};  // raised under jobs_mutex_
  // Tells this manager's entries of the threads' kept states from those of
  // an earlier manager at the same address.
  const std::uint64_t id_;
  std::thread::id owner_thread_;
  std::uint32_t stamp_ = 0;
  std::string file_error_;
};

}  // namespace resources
}  // namespace corva
