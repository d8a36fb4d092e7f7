#pragma once
// The demo state that configuration values record into and replay from: while
// a demo is recorded, values store their text under their key; while one is
// played, they read it back. The recording writes the map into the demo file
// and playback loads it from there.

#include <functional>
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

// Makes `check` the test a recorded text of the key must pass: a value that
// has bounds registers one, so a recording holding a value no run can record
// is found before anything uses it.
void set_recorded_value_check(const std::string& key, std::function<bool(const std::string&)> check);
// True when every recorded value of the demo state passes its key's check;
// keys without one take any text.
bool recorded_values_in_bounds();

}  // namespace fw
}  // namespace corva
