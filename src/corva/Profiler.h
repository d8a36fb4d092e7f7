#pragma once
// Profiler scopes: each thread builds its own tree of named scopes with their
// entry counts and clock ticks; the report writes every thread's tree to
// "profile.log".

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace corva {

struct ProfileNode {
  ProfileNode() = default;
  explicit ProfileNode(const char* name_) : name(name_) {}
  ~ProfileNode();
  ProfileNode(const ProfileNode&) = delete;
  ProfileNode& operator=(const ProfileNode&) = delete;

  std::vector<ProfileNode*> children;  // owned, in order of first entry
  const char* name = nullptr;          // scopes are told apart by this pointer
  uint64_t time = 0;                   // ticks inside, children included
  uint64_t lost = 0;                   // bookkeeping ticks of the subtree
  uint64_t overhead = 0;               // the profiler's own ticks here
  uint64_t start = 0;                  // clock at the last entry, 0 when not running
  double percent = 0;                  // share of the thread's total
  std::atomic<int> count{0};           // entries since the last reset (counted without the lock too)
  ProfileNode* outer = nullptr;        // current node when this one was entered
};

struct ProfileThread;

class ProfileScope {
 public:
  // Enters the scope under the current one, or under the thread's root when
  // to_root is set (for functions that call themselves).
  explicit ProfileScope(const char* name, bool to_root = false);
  ~ProfileScope();
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

  ProfileNode* node;
  ProfileThread* thread;

 private:
  ProfileNode* previous_;  // the current node before this scope
};

// Counts one entry of the named scope under the current one, and of the inner scope (when given)
// under that, as a ProfileScope would, but without timing them: no clock is read. For paths so
// short and so frequent (a cache hit) that timing them would cost more than they do.
void profile_count(const char* name, const char* inner = nullptr);

// Writes every thread's tree to "profile.log" in the current folder; nodes
// whose share is below the threshold (in percent) are left out with their
// subtrees.
void profile_dump(float threshold);
// Clears every count and time of every thread.
void profile_reset_all();
// Writes one node and, recursively, its children.
void profile_report(std::ostream& out, const std::string& indent, const char* name, ProfileNode& node,
                    float threshold);

}  // namespace corva
