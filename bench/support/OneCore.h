#pragma once
// Benchmarks of one frame are measured on one core: the process keeps the
// processor it runs on now (or the first it may use).

#include <sched.h>

namespace bench_support {

// False when the process could not be kept on one core.
inline bool keep_one_core() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  int core = sched_getcpu();
  if (core < 0 || !CPU_ISSET(core, &allowed))
    for (core = 0; core < CPU_SETSIZE && !CPU_ISSET(core, &allowed); ++core) {
    }
  if (core >= CPU_SETSIZE) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace bench_support
