// A stand-in property editor: records every slot call with its arguments
// and calls the application back when asked.

#include "tests/corva/fw/devtools/bridge/stub/StubControl.h"

#include <cstdlib>

namespace {

using corva::prop_wnd::PropertiesList;
using corva::prop_wnd::PropertyWndCallback;

// One state per loaded library, made on first use. The window's slots and both exports share it,
// so a test sees through the control export exactly what the slots recorded.
stub::Control& control() {
  static stub::Control state;
  return state;
}

// Arguments not given stay empty in the entry. Pointers are kept as bare addresses for comparing:
// the entry owns nothing, so an address may outlive its object.
void record(int slot, std::vector<const void*> pointers = {}, std::vector<int> numbers = {},
            const std::string& text = std::string()) {
  stub::Call call;
  call.slot = slot;
  call.pointers = std::move(pointers);
  call.numbers = std::move(numbers);
  call.text = text;
  control().calls.push_back(call);
}

std::vector<const void*> pointers_of(const PropertiesList& sets) {
  // The order of the sets is kept, so a test can compare the list element by element.
  return std::vector<const void*>(sets.begin(), sets.end());
}

class Window : public corva::prop_wnd::PropertyWndInterface {
 public:
  // The callback is stored before the call is recorded; a null one is recorded too, as a single
  // null pointer.
  void set_callback(PropertyWndCallback* callback) override {
    control().callback = callback;
    record(1, {callback});
  }
  void unused_slot_2() override { record(2); }
  void popup(const PropertiesList& sets, int x, int y) override { record(3, pointers_of(sets), {x, y}); }
  // The answer points into the shared state rather than to a copy, so later changes to
  // control().selection show through it.
  const PropertiesList* selection() override {
    record(4);
    return control().null_selection ? nullptr : &control().selection;
  }
  void select(const PropertiesList& sets) override { record(5, pointers_of(sets)); }
  void add_to_selection(const PropertiesList& sets) override { record(6, pointers_of(sets)); }
  void clear_selection() override { record(7); }
  void show() override {
    // The number of sets the application knows when it shows the window.
    PropertyWndCallback* callback = control().callback;
    // Recorded before on_show runs, so slot calls made from inside on_show follow this entry in
    // the log. A count of -1 means that no callback was set, which keeps it apart from 0 sets.
    record(8, {}, {callback ? callback->properties_count() : -1});
    if (callback && control().on_show) control().on_show(*callback);
  }
  void hide() override { record(9); }
  void unused_slot_10() override { record(10); }
  void unused_slot_11() override { record(11); }
  void on_property_changed(corva::properties::Property* property) override { record(12, {property}); }
  void on_properties_added(corva::properties::Properties* set) override { record(13, {set}); }
  void on_properties_removed(corva::properties::Properties* set) override { record(14, {set}); }
  void on_holder_added(corva::properties::PropertyHolder* holder) override { record(15, {holder}); }
  void on_holder_removed(corva::properties::PropertyHolder* holder) override { record(16, {holder}); }
  void add_manager(corva::properties::PropertyManager* manager) override { record(17, {manager}); }
  void remove_manager(corva::properties::PropertyManager* manager) override { record(18, {manager}); }
  void on_value_selecter_changed(const std::string& name) override { record(19, {}, {}, name); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) corva::prop_wnd::PropertyWndInterface* property_wnd_interface() {
  // Counted before the environment is looked at, so calls answered with null count as well.
  ++control().export_calls;
  static Window window;
  const char* null_answer = std::getenv(STUB_ANSWER_NULL_VARIABLE);
  // A variable that is set to an empty text does not count as set.
  if (null_answer && *null_answer) return nullptr;
  return &window;
}

// The pointer leads into the library's own static data, so it must not be used after the library
// is unloaded.
extern "C" __attribute__((visibility("default"))) stub::Control* property_wnd_stub_control() { return &control(); }
