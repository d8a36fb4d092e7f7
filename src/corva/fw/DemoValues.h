#pragma once
// The demo state that configuration values record into and replay from: while
// a demo is recorded, values store their text under their key; while one is
// played, they read it back. The recording writes the map into the demo file
// and playback loads it from there.

#include <map>
#include <string>

namespace corva {
namespace fw {

struct DemoValues {
  bool recording = false;
  bool playing = false;
  std::map<std::string, std::string> values;
};

// The process-wide demo state.
DemoValues& demo_values();

}  // namespace fw
}  // namespace corva
