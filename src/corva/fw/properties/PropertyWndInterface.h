#pragma once
// The tables shared with a property editor library. A library builds against
// this header alone and exports
//
//   extern "C" corva::prop_wnd::PropertyWndInterface* property_wnd_interface();
//
// The application loads it as "libproperty_wnd.so" from its own folder, and
// only while the settings value "debug/@developer_tools" is on. Both tables
// are called on the application's main thread; every slot of the callback
// catches its own errors, so no exception crosses into the library.
// The order of the operations is the order of the slots: keep it.

#include <string>
#include <vector>

namespace corva {
namespace properties {
class Properties;
class Property;
class PropertyHolder;
class PropertyManager;
class PropertyValueSelecter;
class PropertyView;
}  // namespace properties

namespace prop_wnd {

typedef std::vector<properties::Properties*> PropertiesList;

// What the window asks of the application.
class PropertyWndCallback {
 public:
  virtual ~PropertyWndCallback() {}
  // 1, 2: the known sets, in the order learned; an index outside gives null.
  virtual int properties_count() = 0;
  virtual properties::Properties* properties_at(unsigned index) = 0;
  // 3: whether the set has at least one registered holder.
  virtual bool has_holder(properties::Properties* set) = 0;
  // 4: "app/@save_window_pos".
  virtual bool save_window_pos() = 0;
  // 5: whether the application's window is not 4:3.
  virtual bool is_wide_aspect() = 0;
  // 6 to 9: editor hints; null when there are none.
  virtual properties::PropertyValueSelecter* value_selecter(const std::string& holder_path,
                                                            const std::string& property_name) = 0;
  virtual properties::PropertyView* view(const std::string& holder_path, const std::string& property_name) = 0;
  virtual properties::PropertyValueSelecter* selecter_by_name(const std::string& name) = 0;
  virtual properties::PropertyValueSelecter* selecter(const std::string& holder_path,
                                                      const std::string& property_name) = 0;
  // 10: sets the value; updaters and listeners run when the text differs.
  virtual void set_value(properties::Property* property, const std::string& text) = 0;
  // 11: copies the set at the source path and every set below it to the
  // target path.
  virtual void copy_properties(const char* source_path, const char* target_path) = 0;
  // 12: removes every set of that name from every manager.
  virtual void remove_properties(const char* name) = 0;
  // 13 to 16: previews; this application draws none.
  virtual void property_preview_size(const char* holder_path, const char* property_name, const char* value,
                                     int a, int b, int c, int d, int e) = 0;
  virtual void preview_size(const char* name, int a, int b, int c, int d, int e) = 0;
  virtual void* render_property_preview(const char* holder_path, const char* property_name, const char* value,
                                        int a, int b, int c) = 0;
  virtual int render_preview(const char* name, int a, int b, int c) = 0;
  // 17 to 20: handlers the application connects; the lists stay valid until
  // the next call of the same slot.
  virtual const std::vector<std::string>* strings_for_name(const std::string& name) = 0;
  virtual void name_event(const std::string& name, const std::string& event) = 0;
  virtual const std::vector<std::string>* strings_for_pair(const std::string& first, const std::string& second) = 0;
  virtual void pair_event(const std::string& a, const std::string& b, const std::string& c, const std::string& d) = 0;
  // 21: saves every changed property file.
  virtual void save_all() = 0;
  // 22: learns the sets and holders of every manager anew.
  virtual void refresh() = 0;
};

// What the application asks of the window.
class PropertyWndInterface {
 public:
  virtual ~PropertyWndInterface() {}
  // 1: the callback to use from now on; null before the library is freed.
  virtual void set_callback(PropertyWndCallback* callback) = 0;
  virtual void unused_slot_2() = 0;
  // 3: opens the window's menu for the sets at a screen point.
  virtual void popup(const PropertiesList& sets, int x, int y) = 0;
  // 4: the current selection (owned by the library), or null.
  virtual const PropertiesList* selection() = 0;
  // 5 to 7
  virtual void select(const PropertiesList& sets) = 0;
  virtual void add_to_selection(const PropertiesList& sets) = 0;
  virtual void clear_selection() = 0;
  // 8, 9
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unused_slot_10() = 0;
  virtual void unused_slot_11() = 0;
  // 12 to 16: what changed in the managers.
  virtual void on_property_changed(properties::Property* property) = 0;
  virtual void on_properties_added(properties::Properties* set) = 0;
  virtual void on_properties_removed(properties::Properties* set) = 0;
  virtual void on_holder_added(properties::PropertyHolder* holder) = 0;
  virtual void on_holder_removed(properties::PropertyHolder* holder) = 0;
  // 17, 18: a manager came or went.
  virtual void add_manager(properties::PropertyManager* manager) = 0;
  virtual void remove_manager(properties::PropertyManager* manager) = 0;
  // 19: the value list of that name changed.
  virtual void on_value_selecter_changed(const std::string& name) = 0;
};

// The type of the library's export "property_wnd_interface".
typedef PropertyWndInterface* (*PropertyWndInterfaceFunction)();

}  // namespace prop_wnd
}  // namespace corva
