#pragma once
// What the stand-in editor library records and how a test steers it. The
// test reaches it through the export "property_wnd_stub_control" of the
// library the bridge loaded.

#include "corva/fw/properties/PropertyWndInterface.h"

#include <functional>
#include <string>
#include <vector>

namespace stub {

// One call of an interface slot with its arguments.
struct Call {
  int slot = 0;
  std::vector<const void*> pointers;
  std::vector<int> numbers;
  std::string text;
};

struct Control {
  std::vector<Call> calls;
  // How often the export was called.
  int export_calls = 0;
  // The callback given in slot 1 (null after the bridge let go).
  corva::prop_wnd::PropertyWndCallback* callback = nullptr;
  // What slot 4 answers, and whether it answers null.
  corva::prop_wnd::PropertiesList selection;
  bool null_selection = false;
  // Run inside slot 8 with the callback: the library calling back.
  std::function<void(corva::prop_wnd::PropertyWndCallback&)> on_show;
};

}  // namespace stub

// The export answers null while this variable is set.
#define STUB_ANSWER_NULL_VARIABLE "CORVA_PROPERTY_WND_STUB_NULL"

typedef stub::Control* (*StubControlFunction)();
