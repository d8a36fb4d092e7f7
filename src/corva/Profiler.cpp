#include "corva/Profiler.h"

#include <cstdio>
#include <mutex>
#include <ostream>
#include <sstream>

#include "corva/Clock.h"
#include "corva/File.h"

namespace corva {

// Each thread changes its own tree under its own lock, which nobody else
// takes except the dump and the reset; so entering and leaving stay cheap and
// the report never reads a tree while it changes.
struct ProfileThread {
  std::mutex lock;
  ProfileNode* current = nullptr;
  ProfileNode root;
};

namespace {

struct Threads {
  std::mutex lock;  // the profiler lock
  std::vector<ProfileThread*> list;
};

Threads& threads() {
  static Threads* instance = new Threads;  // records live to the end of the process
  return *instance;
}

thread_local ProfileThread* this_thread = nullptr;

ProfileThread* thread_record() {
  if (!this_thread) {
    auto* record = new ProfileThread;
    Threads& t = threads();
    std::lock_guard<std::mutex> guard(t.lock);
    t.list.push_back(record);
    this_thread = record;
  }
  return this_thread;
}

uint64_t since(uint64_t t0) {
  uint64_t now = performance_ticks();
  return now > t0 ? now - t0 : 0;
}

void take_stock(ProfileNode& node) {
  uint64_t t0 = performance_ticks();
  if (node.start != 0) {
    node.time += since(node.start);
    for (ProfileNode* child : node.children) take_stock(*child);
    node.start = performance_ticks();
  }
  node.overhead += since(t0);
}

void subtract_bookkeeping(ProfileNode& node) {
  uint64_t sum = node.overhead;
  for (ProfileNode* child : node.children) {
    subtract_bookkeeping(*child);
    sum += child->lost;
  }
  node.time = node.time > sum ? node.time - sum : 0;
  node.lost = sum;
}

void set_percent(ProfileNode& node, uint64_t total) {
  for (ProfileNode* child : node.children) {
    child->percent = total ? static_cast<double>(child->time) * 100.0 / static_cast<double>(total) : 0.0;
    set_percent(*child, total);
  }
}

void reset(ProfileNode& node) {
  node.percent = 0;
  node.time = node.lost = node.overhead = 0;
  node.count = 0;
  for (ProfileNode* child : node.children) reset(*child);
  if (node.start != 0) {
    node.count = 1;
    node.start = performance_ticks();
  }
}

// The child of the container with the name when the thread has made it, else null. Only the
// container's own thread changes its list of children, so that thread reads it without the lock.
ProfileNode* made_child(const ProfileNode& container, const char* name) {
  for (ProfileNode* child : container.children)
    if (child->name == name) return child;
  return nullptr;
}

// The child of the container with the name (told apart by pointer), made when missing.
ProfileNode* child_named(ProfileNode& container, const char* name) {
  if (ProfileNode* found = made_child(container, name)) return found;
  auto* made = new ProfileNode(name);
  container.children.push_back(made);
  return made;
}

double seconds_of(uint64_t ticks) { return static_cast<double>(ticks_to_ms(ticks)) / 1000.0; }

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

double single(double value) { return static_cast<double>(static_cast<float>(value)); }

}  // namespace

ProfileNode::~ProfileNode() {
  for (ProfileNode* child : children) delete child;
}

ProfileScope::ProfileScope(const char* name, bool to_root) {
  uint64_t t0 = performance_ticks();
  thread = thread_record();
  std::lock_guard<std::mutex> guard(thread->lock);
  ProfileNode* container = (thread->current && !to_root) ? thread->current : &thread->root;
  node = child_named(*container, name);
  previous_ = thread->current;
  node->outer = thread->current;
  thread->current = node;
  ++node->count;
  node->overhead += since(t0);
  node->start = performance_ticks();
}

ProfileScope::~ProfileScope() {
  std::lock_guard<std::mutex> guard(thread->lock);
  // The scope restores what was current when it began (a node re-entered
  // through to_root has had its outer replaced meanwhile).
  thread->current = previous_;
  uint64_t t0 = performance_ticks();
  if (node->start != 0) {
    node->time += since(node->start);
    node->start = 0;
  }
  node->overhead += since(t0);
}

void profile_count(const char* name, const char* inner) {
  ProfileThread* thread = thread_record();
  ProfileNode& container = thread->current ? *thread->current : thread->root;
  ProfileNode* node = made_child(container, name);
  ProfileNode* inner_node = node && inner ? made_child(*node, inner) : nullptr;
  if (!node || (inner && !inner_node)) {
    // The first count makes the nodes, under the lock the dump reads the tree with.
    std::lock_guard<std::mutex> guard(thread->lock);
    node = child_named(container, name);
    if (inner) inner_node = child_named(*node, inner);
  }
  // Only this thread counts its nodes, so a plain add does (a reset at this moment may be lost).
  auto add_one = [](ProfileNode& counted) {
    counted.count.store(counted.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  };
  add_one(*node);
  if (inner_node) add_one(*inner_node);
}

void profile_report(std::ostream& out, const std::string& indent, const char* name, ProfileNode& node,
                    float threshold) {
  if (static_cast<double>(threshold) > node.percent) return;
  out << indent << (name ? name : "") << ": ";
  double seconds = seconds_of(node.time);
  if (node.children.empty()) {
    out << format("%0.2f%%. time: %0.2f", single(node.percent), single(seconds));
  } else {
    double children = 0;
    for (ProfileNode* child : node.children) children += seconds_of(child->time);
    double share = seconds != 0 ? children / seconds * 100.0 : 0.0;
    out << format("%0.2f%%[%0.2f]. time: %0.2f", single(node.percent), single(share), single(seconds));
  }
  const int count = node.count.load();
  if (count >= 1) {
    double average = seconds * 1000.0 / count;
    char text[64];
    std::snprintf(text, sizeof text, ". n: %d. average: %0.2f", count, single(average));
    out << text;
  }
  out << '\n';
  out.flush();
  const std::string inner = indent + "  ";
  for (ProfileNode* child : node.children) profile_report(out, inner, child->name, *child, threshold);
}

void profile_dump(float threshold) {
  Threads& t = threads();
  std::lock_guard<std::mutex> guard(t.lock);
  File file;
  file.open("profile.log", OpenMode::out | OpenMode::trunc);
  for (ProfileThread* record : t.list) {
    std::ostringstream out;
    {
      std::lock_guard<std::mutex> thread_guard(record->lock);
      ProfileNode& root = record->root;
      root.time = 0;
      for (ProfileNode* child : root.children) {
        if (child->start != 0) take_stock(*child);
        root.time += child->time;
      }
      subtract_bookkeeping(root);
      set_percent(root, root.time);
      root.percent = root.time ? 100.0 : 0.0;
      out << "Time lost on profile: " << seconds_of(root.lost) << '\n';
      profile_report(out, std::string(), "all", root, threshold);
    }
    const std::string text = out.str();
    if (file.is_open()) file.write(text.data(), static_cast<int>(text.size()));
  }
  file.close();
}

void profile_reset_all() {
  Threads& t = threads();
  std::lock_guard<std::mutex> guard(t.lock);
  for (ProfileThread* record : t.list) {
    std::lock_guard<std::mutex> thread_guard(record->lock);
    reset(record->root);
  }
}

}  // namespace corva
