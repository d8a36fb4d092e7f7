#pragma once
// The process-wide reader-writer locks of the group resource manager. Order
// of nesting: foreground jobs before a group's lock, resources, requests,
// thread states and measured load times; loading-now before thread states;
// resources before dependencies. Every other use takes one lock at a time.

#include <mutex>
#include <shared_mutex>

namespace corva {
namespace resources {
namespace locks {

extern std::shared_mutex requests;
extern std::shared_mutex thread_states;
extern std::shared_mutex background_jobs;
extern std::shared_mutex foreground_jobs;
extern std::shared_mutex resources;
extern std::shared_mutex loading_now;
extern std::shared_mutex dependencies;
extern std::shared_mutex measured_load_times;

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

}  // namespace locks
}  // namespace resources
}  // namespace corva
