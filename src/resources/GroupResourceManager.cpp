#include "resources/GroupResourceManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <sstream>

#include "corva/File.h"
#include "corva/Log.h"
#include "corva/Profiler.h"
#include "corva/TypeName.h"
#include "framework/pak/PakInterface.h"
#include "platform/Clock.h"
#include "platform/Threads.h"
#include "resources/GroupLocks.h"

namespace corva {
namespace resources {

namespace locks {
SharedMutex requests;
SharedMutex thread_states;
SharedMutex background_jobs;
SharedMutex foreground_jobs;
SharedMutex resources;
SharedMutex loading_now;
SharedMutex dependencies;
SharedMutex measured_load_times;
}  // namespace locks

// What a load that failed on a worker leaves in the manager: a resource
// without data, so the key is not loaded again in the background.
class EmptyResource : public Resource {
 public:
  using Resource::Resource;
  bool is_empty() override { return true; }
};

}  // namespace resources
}  // namespace corva

CORVA_TYPE_NAME(corva::resources::EmptyResource, "class corva::resources::EmptyResource");

namespace corva {
namespace resources {

namespace {

const char not_load_name[] = "#not_load#";

std::int64_t elapsed_ms_since(std::uint64_t start_ns) {
  return static_cast<std::int64_t>((platform::monotonic_ns() - start_ns) / 1000000u);
}

// A resource counts as used when it says so or when anything besides the
// manager's map holds it.
bool counts_as_used(const std::shared_ptr<Resource>& resource) {
  return resource->is_in_use() || resource.use_count() > 1;
}

// A detached entry for `Map`, made without touching the map itself. Made in
// a map the thread keeps empty between calls: a hashed map made for each
// entry would also make and free its bucket array every time.
template <class Map, class Value>
typename Map::node_type node_of(const Map&, const std::string& key, Value&& value) {
  thread_local Map maker;
  maker.emplace(key, std::forward<Value>(value));
  return maker.extract(maker.begin());
}

}  // namespace

// ---------------------------------------------------------------------------
// Group

namespace {

// The key of the three texts, built in a buffer the calling thread keeps, so
// that finding a key the group has met already allocates nothing.
std::string_view scratch_key(const std::string& type, const std::string& path, const std::string& options) {
  thread_local std::string key;
  key.clear();
  key.append(type).append("_f?_").append(path).append("_o?_").append(options);
  return key;
}

}  // namespace

template <class Make>
const Group::Entry& Group::entry_locked(std::string_view key, Make&& make) {
  auto at = entries_.lower_bound(key);
  if (at == entries_.end() || std::string_view(at->desc->key) != key) {
    Entry made;
    made.desc = make();
    at = entries_.insert(at, std::move(made));
  }
  return *at;
}

template <class Make>
const Group::Entry& Group::list_locked(std::string_view key, Make&& make) {
  bool made_now = false;
  const Entry& entry = entry_locked(key, [&] {
    made_now = true;
    return make();
  });
  // A listed descriptor of the key stays; an unlisted one gives way.
  if (!entry.listed) {
    if (!made_now) entry.desc = make();
    entry.listed = true;
    ++listed_count_;
  }
  return entry;
}

void Group::add(const std::string& type, const std::string& path, const std::string& options) {
  const std::string_view key = scratch_key(type, path, options);
  auto make = [&] { return std::make_shared<const ResourceDesc>(type, path, options); };
  std::lock_guard<std::mutex> hold(lock_);
  const std::int64_t delay = timer_running_ ? elapsed_ms_since(timer_start_ns_) : 0;
  const Entry& entry = list_locked(key, make);
  entry.has_delay = true;
  entry.delay = delay;
}

void Group::clear() {
  std::lock_guard<std::mutex> hold(lock_);
  for (const Entry& entry : entries_) entry.listed = false;
  listed_count_ = 0;
}

std::int64_t Group::delay(const std::string& key) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = entries_.find(std::string_view(key));
  return it == entries_.end() || !it->has_delay ? 3600000 : it->delay;
}

void Group::restart_timer() {
  std::lock_guard<std::mutex> hold(lock_);
  timer_start_ns_ = platform::monotonic_ns();
  timer_running_ = true;
}

std::int64_t Group::elapsed_ms() const {
  std::lock_guard<std::mutex> hold(lock_);
  return timer_running_ ? elapsed_ms_since(timer_start_ns_) : 0;
}

std::vector<ResourceDesc> Group::descriptors() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ResourceDesc> copy;
  copy.reserve(listed_count_);
  for (const Entry& entry : entries_)
    if (entry.listed) copy.push_back(*entry.desc);
  return copy;
}

std::vector<SharedDesc> Group::shared_descriptors() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<SharedDesc> shares;
  shares.reserve(listed_count_);
  for (const Entry& entry : entries_)
    if (entry.listed) shares.push_back(entry.desc);
  return shares;
}

std::map<std::string, std::int64_t> Group::delays() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::map<std::string, std::int64_t> copy;
  for (const Entry& entry : entries_)
    if (entry.has_delay) copy.emplace_hint(copy.end(), entry.desc->key, entry.delay);
  return copy;
}

std::size_t Group::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return listed_count_;
}

void Group::insert(const ResourceDesc& desc) {
  auto make = [&] { return std::make_shared<const ResourceDesc>(desc); };
  std::lock_guard<std::mutex> hold(lock_);
  list_locked(desc.key, make);
}

void Group::set_delay(const std::string& key, std::int64_t ms) {
  std::lock_guard<std::mutex> hold(lock_);
  const Entry& entry = entry_locked(key, [&] {
    auto keyed = std::make_shared<ResourceDesc>();
    keyed->key = key;
    return SharedDesc(std::move(keyed));
  });
  entry.has_delay = true;
  entry.delay = ms;
}

// ---------------------------------------------------------------------------
// Manager: groups and requests

constexpr std::int64_t GroupResourceManager::clean_thresholds[4];

namespace {

std::atomic<std::uint64_t> managers_made{0};

// The state entry a thread keeps for the manager it used last.
struct KeptState {
  std::uint64_t manager = 0;
  ThreadState* state = nullptr;
};
thread_local KeptState kept_state;

}  // namespace

GroupResourceManager::GroupResourceManager() : id_(++managers_made) {}

GroupResourceManager::~GroupResourceManager() { shutdown(); }

void GroupResourceManager::start(const std::string& path, const std::string& fallback_path,
                                 std::uint32_t stamp) {
  owner_thread_ = std::this_thread::get_id();
  stamp_ = stamp;
  save_path_ = path;
  if (file_exists(path)) read_groups_file(path);
  if (groups_.empty() && !fallback_path.empty() && paklib::PakFileExists(fallback_path))
    read_groups_file(fallback_path);

  // Threads run at the priority they are created with; the group that
  // records every request exists before any of them can load.
  not_load_group_ = group(not_load_name);
  not_load_group_->clear();
  threads_.push_back(std::make_unique<platform::StoppableThread>(
      [this](platform::StopSignal& stop) { planner_thread(stop); }));
  for (std::int32_t index = 0; index < worker_count_; ++index)
    threads_.push_back(std::make_unique<platform::StoppableThread>(
        [this, index](platform::StopSignal& stop) { worker_thread(index, stop); }));

  push_group("");
  set_group_loaded(not_load_name, 0);
}

GroupPtr GroupResourceManager::group(const std::string& name) {
  GroupPtr& slot = groups_[name];
  if (!slot) slot = std::make_shared<Group>(name);
  return slot;
}

GroupPtr GroupResourceManager::find_group(const std::string& name) const {
  auto it = groups_.find(name);
  return it == groups_.end() ? nullptr : it->second;
}

void GroupResourceManager::push_group(const std::string& name) {
  group_stack_.push_back(group(name));
  current_group_ = group_stack_.back();
}

void GroupResourceManager::pop_group() {
  if (!group_stack_.empty()) group_stack_.pop_back();
  current_group_ = group_stack_.empty() ? nullptr : group_stack_.back();
}

void GroupResourceManager::set_group_loaded(const std::string& name, std::int32_t level) {
  // The threshold table has four levels; a value outside it would index past.
  level = std::min(std::max(level, 0), 3);
  GroupPtr target = group(name);
  info_channel.subline_default("grm") << (level != 0 ? "load: " : "unload: ") << name << ", "
                                       << static_cast<std::uint64_t>(target->size()) << std::endl;
  locks::Exclusive hold(locks::requests);
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    if (it->second->name() != name) continue;
    if (it->first == level) return;
    requests_.erase(it);
    break;
  }
  requests_.emplace(level, target);  // after every entry of equal level
  requests_changed_ = true;
}

void GroupResourceManager::unload_group(const std::string& name) {
  set_group_loaded(name, 0);
  unloaded_ = true;
  ++change_counter_;
}

void GroupResourceManager::wait_group(const std::string& name) {
  GroupPtr target = group(name);
  info_channel.subline_default("grm") << "wait: " << name << ", " << static_cast<std::uint64_t>(target->size())
                                       << std::endl;
  awaited_groups_.push_back(target);
}

std::int64_t GroupResourceManager::weight_locked(const std::string& key) {
  const std::int64_t ms = load_times_[key];
  return ms == 0 ? 1 : ms;
}

std::vector<bool> GroupResourceManager::present_keys(const std::vector<const ResourceDesc*>& descs,
                                                     bool or_being_loaded) const {
  // A batch of keys per hold of each lock: taken once per key, the readers
  // keep the workers, which store under the same locks, waiting behind them.
  constexpr std::size_t batch = 64;
  std::vector<bool> present(descs.size(), false);
  for (std::size_t first = 0; first < descs.size(); first += batch) {
    const std::size_t end = std::min(descs.size(), first + batch);
    // The keys being loaded are looked up first: a load stores its resource
    // before it lets its claim go, so a load that ends between the two
    // look-ups is still seen, as stored. The other order would miss it.
    if (or_being_loaded) {
      locks::Shared hold(locks::loading_now);
      for (std::size_t index = first; index < end; ++index)
        present[index] = loading_now_.count(descs[index]->key) != 0;
    }
    locks::Shared hold(locks::resources);
    for (std::size_t index = first; index < end; ++index)
      if (!present[index]) present[index] = resources_.count(descs[index]->key) != 0;
  }
  return present;
}

void GroupResourceManager::begin_loading(LoadingInfo* info) {
  total_weight_ = 0;
  loaded_weight_ = 0;
  std::int32_t jobs = 0;
  locks::Exclusive hold(locks::foreground_jobs);
  // The jobs share the groups' descriptors; a key of several groups counts
  // for the first of them.
  std::vector<std::vector<SharedDesc>> copies;
  copies.reserve(awaited_groups_.size());
  for (const GroupPtr& awaited : awaited_groups_) copies.push_back(awaited->shared_descriptors());
  std::vector<const SharedDesc*> firsts;
  if (copies.size() == 1) {
    firsts.reserve(copies[0].size());
    for (const SharedDesc& desc : copies[0]) firsts.push_back(&desc);
  } else {
    std::unordered_set<std::string_view> seen;
    for (const std::vector<SharedDesc>& copy : copies)
      for (const SharedDesc& desc : copy)
        if (seen.insert(desc->key).second) firsts.push_back(&desc);
  }
  std::vector<const ResourceDesc*> looked_up;
  looked_up.reserve(firsts.size());
  for (const SharedDesc* desc : firsts) looked_up.push_back(desc->get());
  const std::vector<bool> present = present_keys(looked_up, false);
  std::list<LoadJob> made;
  // The keys mostly come in key order (a group's descriptors): the table's
  // place after the last key is tried first, which spares a search.
  auto next_time = load_times_.begin();
  for (std::size_t index = 0; index < firsts.size(); ++index) {
    if (present[index]) continue;
    const SharedDesc& desc = *firsts[index];
    auto time = load_times_.try_emplace(next_time, desc->key, 0);
    next_time = std::next(time);
    total_weight_ += time->second == 0 ? 1 : time->second;
    made.push_back(LoadJob{desc, true, time, load_times_emptied_});
    ++jobs;
  }
  foreground_jobs_.splice(foreground_jobs_.end(), made);
  if (jobs > 0) {
    // Room for what the jobs store, made now: a table that grows while the
    // workers store rehashes under the lock they all wait on.
    {
      locks::Exclusive room(locks::resources);
      resources_.reserve(resources_.size() + static_cast<std::size_t>(jobs));
    }
    // The same for the table of this run's load times, which every load
    // writes to.
    locks::Exclusive room(locks::measured_load_times);
    measured_load_times_.reserve(measured_load_times_.size() + static_cast<std::size_t>(jobs));
  }
  const std::vector<GroupPtr> awaited = awaited_groups_;
  for (const GroupPtr& target : awaited) set_group_loaded(target->name(), 3);
  awaited_groups_.clear();
  if (info) {
    if (!foreground_jobs_.empty()) {
      info->has_jobs = true;
      // Without workers the whole weight is the wait.
      const std::uint64_t workers = worker_count_ > 0 ? static_cast<std::uint64_t>(worker_count_) : 1u;
      info->expected_ms = static_cast<std::uint64_t>(total_weight_.load()) / workers;
      info->job_count = jobs;
    } else {
      info->has_jobs = false;
      info->expected_ms = 0;
      info->job_count = 0;
    }
  }
  hold.unlock();
  if (jobs > 0) post_jobs();
}

float GroupResourceManager::progress() const {
  const std::uint64_t loaded = static_cast<std::uint64_t>(loaded_weight_.load());
  const float total = static_cast<float>(static_cast<std::uint64_t>(total_weight_.load()));
  if (total == 0.0f) return 1.0f;
  return static_cast<float>(loaded) / total;
}

bool GroupResourceManager::is_loading_complete() const {
  {
    locks::Shared hold(locks::foreground_jobs);
    if (!awaited_groups_.empty() || !foreground_jobs_.empty()) return false;
  }
  locks::Shared hold(locks::thread_states);
  for (const auto& entry : thread_states_)
    if (entry.second.awaited) return false;
  return true;
}

bool GroupResourceManager::is_group_loaded(const std::string& name) const {
  GroupPtr target = find_group(name);
  if (!target) return false;
  for (const SharedDesc& desc : target->shared_descriptors())
    if (!is_loaded(desc->key)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Loading

std::shared_ptr<Resource> GroupResourceManager::load(const std::string& type, const std::string& path,
                                                     const std::string& options) {
  ResourceDesc desc(type, path, options);
  // Only this thread writes its context: read in place, not copied.
  if (!own_state().context.empty()) {
    locks::Exclusive hold(locks::dependencies);
    dependencies_.insert(desc.key);
  } else if (current_group_) {
    current_group_->add(type, path, options);
  }
  if (not_load_group_) not_load_group_->add(type, path, options);
  return load_resource(desc);
}

std::shared_ptr<Resource> GroupResourceManager::load_resource(const ResourceDesc& desc) {
  if (std::shared_ptr<Resource> found = find_loaded(desc.key)) return found;
  auto claim = node_of(loading_now_, desc.key, std::this_thread::get_id());
  {
    locks::Exclusive hold(locks::loading_now);
    auto placed = loading_now_.insert(std::move(claim));
    if (!placed.inserted) placed.position->second = std::this_thread::get_id();
  }
  return load_unloaded(desc);
}

std::shared_ptr<Resource> GroupResourceManager::load_unloaded(const ResourceDesc& desc) {
  try {
    return load_claimed(desc);
  } catch (...) {
    // The thread is no longer loading the key, whatever the loader threw.
    release_claim(desc.key);
    throw;
  }
}

void GroupResourceManager::release_claim(const std::string& key) {
  decltype(loading_now_)::node_type released;  // freed after the lock is let go
  locks::Exclusive hold(locks::loading_now);
  released = loading_now_.extract(key);
}

std::shared_ptr<Resource> GroupResourceManager::load_claimed(const ResourceDesc& desc) {
  ThreadState& state = own_state();
  // The thread's context becomes the key; the one before comes back after.
  // Assigned, not moved, so that the context keeps its room from one load to
  // the next (a worker's saved context is empty, and costs nothing).
  std::string saved;
  if (!state.context.empty()) saved = state.context;
  state.context.assign(desc.key);
  const std::uint64_t started = platform::monotonic_ns();
  std::shared_ptr<Resource> made;
  try {
    made = do_load(desc.type, desc.path, desc.options);
  } catch (...) {
    state.context.assign(saved);
    throw;
  }
  const std::int64_t elapsed = elapsed_ms_since(started);
  const std::uint64_t bytes = made ? static_cast<std::uint32_t>(made->memory_size()) : 0;
  // The map entries are made before and freed after the locks are held, so
  // that the sections are the map steps alone.
  auto stored = node_of(resources_, desc.key, made);
  auto measured = node_of(measured_load_times_, desc.key, elapsed);
  std::shared_ptr<Resource> result;
  bool placed_new = false;
  {
    locks::Exclusive hold(locks::resources);
    auto placed = resources_.insert(std::move(stored));
    placed_new = placed.inserted;
    result = placed.position->second;
    stored = std::move(placed.node);
  }
  if (placed_new) {
    stored_bytes_ += bytes;
    ++change_counter_;
  }
  {
    locks::Exclusive hold(locks::measured_load_times);
    auto placed = measured_load_times_.insert(std::move(measured));
    if (!placed.inserted) placed.position->second = elapsed;
    measured = std::move(placed.node);
  }
  release_claim(desc.key);
  // A dependency loaded inside another load leaves the flag to the outer
  // load, which is still running for the loading screen.
  if (saved.empty()) state.awaited = false;
  state.context.assign(saved);
  return result;
}

bool GroupResourceManager::is_loaded(const std::string& key) const {
  locks::Shared hold(locks::resources);
  return resources_.count(key) != 0;
}

std::shared_ptr<Resource> GroupResourceManager::find_loaded(const std::string& key) const {
  locks::Shared hold(locks::resources);
  auto it = resources_.find(key);
  return it == resources_.end() ? nullptr : it->second;
}

bool GroupResourceManager::is_being_loaded(const std::string& key) const {
  locks::Shared hold(locks::loading_now);
  return loading_now_.count(key) != 0;
}

bool GroupResourceManager::is_dependency(const std::string& key) const {
  locks::Shared hold(locks::dependencies);
  return dependencies_.count(key) != 0;
}

std::string GroupResourceManager::thread_context() { return own_state().context; }

void GroupResourceManager::set_thread_context(const std::string& context) { own_state().context = context; }

ThreadState& GroupResourceManager::own_state() {
  KeptState& kept = kept_state;
  if (kept.manager != id_) {
    // Entries are never removed while the manager lives, so the address stays good.
    locks::Exclusive hold(locks::thread_states);
    kept.state = &thread_states_[std::this_thread::get_id()];
    kept.manager = id_;
  }
  return *kept.state;
}

void GroupResourceManager::set_awaited(std::thread::id thread, bool awaited) {
  if (thread == std::this_thread::get_id()) {
    own_state().awaited = awaited;
    return;
  }
  locks::Exclusive hold(locks::thread_states);
  thread_states_[thread].awaited = awaited;
}

// ---------------------------------------------------------------------------
// Threads

// A clean pass walks every resource under the resources lock, which the workers need to store
// theirs. After stores alone the planner walks when the bytes stored since the last pass could
// take the total above the lowest threshold, and otherwise at most every this many milliseconds
// (for resources whose size grew after they were stored); after an unload, at once.
constexpr std::uint64_t walk_period_ms = 50;

void GroupResourceManager::planner_thread(platform::StopSignal& stop) {
  std::uint32_t cleaned_at = 0;
  std::uint64_t walked_ns = platform::monotonic_ns();
  while (!stop.stop_requested()) {
    if (jobs_retired_.exchange(false)) {
      std::list<LoadJob> freed;
      std::lock_guard<std::mutex> hold(retired_mutex_);
      freed.swap(retired_jobs_);
    }
    if (requests_changed_) rebuild_jobs();
    const std::uint32_t counter = change_counter_;
    if (counter != cleaned_at) {
      const bool due = unloaded_ || cleaned_total_ + stored_bytes_ > static_cast<std::uint64_t>(clean_thresholds[0]) ||
                       platform::monotonic_ns() - walked_ns >= walk_period_ms * 1000000u;
      if (due) {
        cleaned_at = counter;
        unloaded_ = false;
        stored_bytes_ = 0;
        walked_ns = platform::monotonic_ns();
        clean();
      }
    }
    if (!stop.sleep_for(1)) break;
  }
  // Background jobs end with the threads; the planner made them, and frees
  // them faster than another thread would.
  std::list<LoadJob> dropped;
  locks::Exclusive hold(locks::background_jobs);
  dropped.swap(background_jobs_);
}

void GroupResourceManager::post_jobs() {
  {
    std::lock_guard<std::mutex> hold(jobs_mutex_);
    ++jobs_posted_;
  }
  jobs_cv_.notify_all();
}

std::uint64_t GroupResourceManager::jobs_posted() const { return jobs_posted_.load(); }

void GroupResourceManager::wait_for_jobs(std::uint64_t seen, std::uint32_t ms) {
  std::unique_lock<std::mutex> hold(jobs_mutex_);
  jobs_cv_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return jobs_posted_ != seen; });
}

// A worker takes jobs while there are any, skipped ones too, and otherwise
// waits until jobs are posted (at most 10 ms, for anything queued without a
// post). A stop request is followed by a post, which ends the wait.
void GroupResourceManager::worker_thread(std::int32_t, platform::StopSignal& stop) {
  // Spent job entries, handed over a batch at a time (and when idle); the
  // last ones are freed here when the worker ends.
  constexpr std::size_t retire_batch = 32;
  std::list<LoadJob> spent;
  for (;;) {
    // Read before the stop check: a stop's post after it ends the wait at once.
    const std::uint64_t seen = jobs_posted();
    if (stop.stop_requested()) break;
    const JobStep step = take_job(spent);
    if (step == JobStep::none || spent.size() >= retire_batch) retire_jobs(spent);
    if (step != JobStep::none) continue;
    wait_for_jobs(seen, 10);
  }
}

void GroupResourceManager::retire_jobs(std::list<LoadJob>& spent) {
  if (spent.empty()) return;
  {
    std::lock_guard<std::mutex> hold(retired_mutex_);
    retired_jobs_.splice(retired_jobs_.end(), spent);
  }
  jobs_retired_ = true;
}

void GroupResourceManager::rebuild_jobs() {
  ProfileScope scope("grm_ruler_func.rebuild_jobs");
  requests_changed_ = false;
  // The copies stay alive to the end, so the seen set holds views of their keys.
  std::vector<std::vector<SharedDesc>> copies;
  std::unordered_set<std::string_view> seen;
  std::list<LoadJob> dropped;  // freed after the lock is let go
  {
    locks::Exclusive hold(locks::background_jobs);
    dropped.swap(background_jobs_);
  }
  const std::multimap<std::int32_t, GroupPtr> copy = requests();
  // Made apart and queued in one step: the workers take the list's lock once.
  std::list<LoadJob> jobs;
  // A group lists each key once, so the keys of the last group walked need
  // only be looked up in the seen set, not entered (often the only group).
  std::size_t groups_left = 0;
  for (const auto& request : copy)
    if (request.first != 0) ++groups_left;
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
    if (it->first == 0) continue;
    const bool last = --groups_left == 0;
    copies.push_back(it->second->shared_descriptors());
    const std::vector<SharedDesc>& descs = copies.back();
    if (!last) seen.reserve(seen.size() + descs.size());
    std::vector<const SharedDesc*> unseen;
    std::vector<const ResourceDesc*> looked_up;
    unseen.reserve(descs.size());
    looked_up.reserve(descs.size());
    for (const SharedDesc& desc : descs)
      if (last ? seen.empty() || seen.count(desc->key) == 0 : seen.insert(desc->key).second) {
        unseen.push_back(&desc);
        looked_up.push_back(desc.get());
      }
    const std::vector<bool> present = present_keys(looked_up, true);
    for (std::size_t index = 0; index < unseen.size(); ++index)
      if (!present[index]) jobs.push_back(LoadJob{*unseen[index]});
  }
  if (jobs.empty()) return;
  {
    locks::Exclusive hold(locks::background_jobs);
    background_jobs_.splice(background_jobs_.end(), jobs);
  }
  post_jobs();
}

void GroupResourceManager::clean() {
  MemoryTotals totals;
  memory_totals(totals);
  std::uint64_t total = totals.total;
  const std::uint64_t in_use = totals.in_use;
  auto above = [&total](int level) { return total > static_cast<std::uint64_t>(clean_thresholds[level]); };
  cleaned_total_ = total;
  if (total == in_use || !above(0)) return;

  std::vector<std::string> candidates[4];
  {
    ProfileScope scope("grm_ruler_func.prepare_clean");
    std::set<std::string> seen;
    const std::multimap<std::int32_t, GroupPtr> copy = requests();
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
      const int level = it->first;
      for (const SharedDesc& desc : it->second->shared_descriptors()) {
        if (!seen.insert(desc->key).second) continue;
        if (above(level) && is_loaded(desc->key)) candidates[level].push_back(desc->key);
      }
    }
  }
  ProfileScope scope("clean_memory");
  for (int level = 0; level < 4; ++level) {
    if (above(level)) {
      // One hold of the lock for the level's whole pass: taken again for
      // every key, the planner waits behind each reader (the lock lets new
      // readers in before a waiting writer) and, under load, falls behind
      // by seconds. The dropped resources are freed once the lock is let go.
      std::vector<std::shared_ptr<Resource>> dropped;
      {
        locks::Exclusive hold(locks::resources);
        for (const std::string& key : candidates[level]) {
          auto it = resources_.find(key);
          if (it == resources_.end() || it->second.use_count() != 1 || it->second->is_in_use()) continue;
          total -= static_cast<std::uint32_t>(it->second->memory_size());
          dropped.push_back(std::move(it->second));
          resources_.erase(it);
          cleaned_total_ = total;
          // The level's dropping goes on until the total is below its threshold.
          if (total < static_cast<std::uint64_t>(clean_thresholds[level]) || total == in_use) break;
        }
      }
    }
    if (total == in_use) return;
  }
}

bool GroupResourceManager::do_job() {
  std::list<LoadJob> spent;
  return take_job(spent) == JobStep::done;
}

GroupResourceManager::JobStep GroupResourceManager::take_job(std::list<LoadJob>& spent) {
  const std::thread::id self = std::this_thread::get_id();
  ThreadState& state = own_state();
  // The taken job moves to this list, and from it to `spent` whatever the outcome.
  std::list<LoadJob> taken;
  struct Spend {
    std::list<LoadJob>& from;
    std::list<LoadJob>& to;
    ~Spend() { to.splice(to.end(), from); }
  } spend{taken, spent};
  {
    ProfileScope scope("load_step.find_job");
    bool foreground = false;
    {
      locks::Exclusive hold(locks::foreground_jobs);
      if (!foreground_jobs_.empty()) {
        // Awaited from the moment the job leaves the list.
        state.awaited = true;
        taken.splice(taken.end(), foreground_jobs_, foreground_jobs_.begin());
        const LoadJob& job = taken.front();
        if (job.has_load_time && job.times_emptied == load_times_emptied_) {
          const std::int64_t ms = job.load_time->second;
          loaded_weight_ += ms == 0 ? 1 : ms;
        } else {
          loaded_weight_ += weight_locked(job.desc->key);
        }
        foreground = true;
      }
    }
    if (taken.empty()) {
      state.awaited = false;
      locks::Exclusive hold(locks::background_jobs);
      if (!background_jobs_.empty()) taken.splice(taken.end(), background_jobs_, background_jobs_.begin());
    }
    if (taken.empty()) return JobStep::none;
    const ResourceDesc& desc = *taken.front().desc;
    // A foreground job's key was not stored when the job was made, and
    // mostly is not yet: the look-up after the claim below is enough. A
    // background job's key mostly is stored or claimed by then (the
    // foreground jobs go first), so it is looked up before it is claimed.
    if (!foreground && is_loaded(desc.key)) return JobStep::skipped;
    // The key is this thread's to load unless another one loads it already.
    auto claim = node_of(loading_now_, desc.key, self);
    bool claimed = false;
    {
      locks::Exclusive hold(locks::loading_now);
      claimed = loading_now_.insert(std::move(claim)).inserted;
    }
    if (!claimed) {
      if (foreground) flag_loading_thread_awaited(desc.key);
      return JobStep::skipped;
    }
    // Another thread may have stored the key and let its claim go between
    // the look-up and this claim; loading it again would start a second
    // load of a stored resource. A thread stores before it lets its claim
    // go, so this look-up, made while the key is claimed, sees any store.
    if (is_loaded(desc.key)) {
      release_claim(desc.key);
      return JobStep::skipped;
    }
  }
  const LoadJob& job = taken.front();
  ProfileScope scope("load_step.do_job");
  // A loader's error must not end the worker (and the process): the key is
  // kept as an empty resource and the error logged.
  try {
    load_claimed(*job.desc);
  } catch (const std::string& text) {
    store_failed(*job.desc, text);
  } catch (const std::exception& error) {
    store_failed(*job.desc, error.what());
  } catch (const char* text) {
    store_failed(*job.desc, text ? text : "");
  } catch (...) {
    store_failed(*job.desc, "unknown error");
  }
  return JobStep::done;
}

void GroupResourceManager::store_failed(const ResourceDesc& desc, const std::string& message) {
  {
    locks::Exclusive hold(locks::resources);
    if (resources_.emplace(desc.key, std::make_shared<EmptyResource>(desc.path, desc.options)).second)
      ++change_counter_;
  }
  // Let go only once the empty resource is stored: a key neither stored nor
  // claimed in between would be loaded again by the next job for it.
  release_claim(desc.key);
  set_awaited(std::this_thread::get_id(), false);
  error_channel.subline_default("grm") << "failed to load " << desc.type << ", " << desc.path << ": " << message
                                       << std::endl;
}

void GroupResourceManager::flag_loading_thread_awaited(const std::string& key) {
  locks::Shared hold(locks::loading_now);
  auto it = loading_now_.find(key);
  if (it == loading_now_.end() || it->second == owner_thread_) return;
  set_awaited(it->second, true);
}

void GroupResourceManager::shutdown() {
  group_stack_.clear();
  for (auto& thread : threads_) thread->interrupt();
  post_jobs();
  for (auto& thread : threads_) thread->join();
  threads_.clear();
  current_group_ = nullptr;
  groups_.clear();
  {
    locks::Exclusive hold(locks::requests);
    requests_.clear();
  }
  write_in_use_report();
}

// ---------------------------------------------------------------------------
// State copies

std::map<std::string, std::int64_t> GroupResourceManager::load_times() const {
  locks::Shared hold(locks::foreground_jobs);
  return load_times_;
}

std::map<std::string, std::int64_t> GroupResourceManager::measured_load_times() const {
  locks::Shared hold(locks::measured_load_times);
  return std::map<std::string, std::int64_t>(measured_load_times_.begin(), measured_load_times_.end());
}

std::multimap<std::int32_t, GroupPtr> GroupResourceManager::requests() const {
  locks::Shared hold(locks::requests);
  return requests_;
}

std::vector<ResourceDesc> GroupResourceManager::background_jobs() const {
  locks::Shared hold(locks::background_jobs);
  std::vector<ResourceDesc> copy;
  for (const LoadJob& job : background_jobs_) copy.push_back(*job.desc);
  return copy;
}

// ---------------------------------------------------------------------------
// Memory report and reload

void GroupResourceManager::memory_totals(MemoryTotals& totals) const {
  totals = MemoryTotals{};
  locks::Shared hold(locks::resources);
  for (const auto& entry : resources_) {
    const std::uint64_t size = static_cast<std::uint32_t>(entry.second->memory_size());
    totals.total += size;
    if (counts_as_used(entry.second)) totals.in_use += size;
  }
}

void GroupResourceManager::report() {
  for (const auto& named : groups_) {
    if (named.first == not_load_name) continue;
    const GroupPtr& target = named.second;
    info_channel.line() << named.first << std::endl;
    for (const SharedDesc& shared : target->shared_descriptors()) {
      const ResourceDesc& desc = *shared;
      std::int32_t size = 0;
      if (std::shared_ptr<Resource> loaded = find_loaded(desc.key)) {
        if (loaded->is_empty()) continue;
        size = loaded->memory_size();
      }
      std::int64_t load_time = 0;
      {
        locks::Exclusive hold(locks::foreground_jobs);
        load_time = weight_locked(desc.key);
      }
      LogLine line = info_channel.line();
      line << "  " << desc.type << ": " << desc.path << ", delay:" << target->delay(desc.key)
           << ", load_time: " << load_time;
      if (size != 0) line << ", mem: " << size;
      line << std::endl;
    }
  }
}

void GroupResourceManager::write_in_use_report() {
  std::map<std::string, std::uint64_t> per_type;
  {
    locks::Shared hold(locks::resources);
    // Held for the whole walk, in the order of nesting, rather than taken per key.
    locks::Shared dependencies_hold(locks::dependencies);
    // The table is unordered: the totals are summed in any order, and the
    // resources that get lines are put in key order before they are written.
    std::vector<const ResourceMap::value_type*> reported;
    const std::type_info* last_type = nullptr;
    std::uint64_t* last_total = nullptr;
    for (const auto& entry : resources_) {
      const std::shared_ptr<Resource>& resource = entry.second;
      const std::type_info& type = typeid(*resource);
      if (!last_type || type != *last_type) {
        last_type = &type;
        last_total = &per_type[readable_type_name(type)];
      }
      *last_total += static_cast<std::uint32_t>(resource->memory_size());
      if (dependencies_.count(entry.first) != 0 || resource->is_empty()) continue;
      if (resource->is_in_use() || resource.use_count() > 1) reported.push_back(&entry);
    }
    std::sort(reported.begin(), reported.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const ResourceMap::value_type* entry : reported) {
      const std::shared_ptr<Resource>& resource = entry->second;
      if (resource->is_in_use())
        error_channel.subline_default("resources")
            << resource->path() << " data still using, size: " << resource->memory_size() << std::endl;
      if (resource.use_count() > 1)
        error_channel.subline_default("resources")
            << resource->path() << " ref counter: " << static_cast<std::int64_t>(resource.use_count())
            << ", size: " << resource->memory_size() << std::endl;
    }
  }
  for (const auto& entry : per_type) info_channel.line() << entry.first << ":" << entry.second << std::endl;
  locks::Exclusive hold(locks::resources);
  resources_.clear();
}

void GroupResourceManager::check_and_reload() {
  ProfileScope scope("GroupResourceManager::check_and_reload");
  {
    locks::Exclusive hold(locks::resources);
    for (auto it = resources_.begin(); it != resources_.end();) {
      if (it->second->is_empty())
        it = resources_.erase(it);
      else
        ++it;
    }
  }
  // Reloaded in key order.
  std::map<std::string, std::shared_ptr<Resource>> copy;
  {
    locks::Shared hold(locks::resources);
    copy.insert(resources_.begin(), resources_.end());
  }
  for (const auto& entry : copy) {
    set_thread_context(entry.first);
    entry.second->on_reload();
  }
  set_thread_context("");
}

}  // namespace resources
}  // namespace corva
