#pragma once
// The bridge to the developer's property editor, a library built apart from
// the application (see PropertyWndInterface.h). The library is loaded on the
// first operation that needs the window, only while the settings value
// "debug/@developer_tools" is on, and only as "libproperty_wnd.so" from the
// executable's folder. Without it every operation does nothing.

#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyWndInterface.h"

#include <boost/function.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corva {
namespace fw {

// What the window calls back, and the listener that forwards the managers'
// events to it. Every slot catches its own errors.
class PropertyWndCallback : public prop_wnd::PropertyWndCallback, public properties::PropertyManagerEvents {
 public:
  typedef boost::function<void(const std::string&, std::vector<std::string>&)> NameListDispatcher;
  typedef boost::function<void(const std::string&, const std::string&)> NameEventDispatcher;
  typedef boost::function<void(const std::string&, const std::string&, std::vector<std::string>&)>
      PairListDispatcher;
  typedef boost::function<void(const std::string&, const std::string&, const std::string&, const std::string&)>
      PairEventDispatcher;

  PropertyWndCallback();
  // Unsubscribes from every manager it listens to.
  ~PropertyWndCallback() override;

  int properties_count() override;
  properties::Properties* properties_at(unsigned index) override;
  bool has_holder(properties::Properties* set) override;
  bool save_window_pos() override;
  bool is_wide_aspect() override;
  properties::PropertyValueSelecter* value_selecter(const std::string& holder_path,
                                                    const std::string& property_name) override;
  properties::PropertyView* view(const std::string& holder_path, const std::string& property_name) override;
  properties::PropertyValueSelecter* selecter_by_name(const std::string& name) override;
  properties::PropertyValueSelecter* selecter(const std::string& holder_path,
                                              const std::string& property_name) override;
  void set_value(properties::Property* property, const std::string& text) override;
  void copy_properties(const char* source_path, const char* target_path) override;
  void remove_properties(const char* name) override;
  void property_preview_size(const char*, const char*, const char*, int, int, int, int, int) override {}
  void preview_size(const char*, int, int, int, int, int) override {}
  void* render_property_preview(const char*, const char*, const char*, int, int, int) override { return nullptr; }
  int render_preview(const char*, int, int, int) override { return 0; }
  const std::vector<std::string>* strings_for_name(const std::string& name) override;
  void name_event(const std::string& name, const std::string& event) override;
  const std::vector<std::string>* strings_for_pair(const std::string& first, const std::string& second) override;
  void pair_event(const std::string& a, const std::string& b, const std::string& c, const std::string& d) override;
  void save_all() override;
  void refresh() override;

  void on_properties_added(properties::Properties* set) override;
  void on_properties_removed(properties::Properties* set) override;
  void on_property_changed(properties::Property* property) override;
  void on_holder_added(properties::PropertyHolder* holder) override;
  void on_holder_removed(properties::PropertyHolder* holder) override;

  prop_wnd::PropertyWndInterface* window_interface() const { return interface_; }
  void set_window_interface(prop_wnd::PropertyWndInterface* window) { interface_ = window; }
  void set_dispatchers(const NameListDispatcher& name_list, const NameEventDispatcher& name_event,
                       const PairListDispatcher& pair_list, const PairEventDispatcher& pair_event);
  void set_wide_aspect_query(const boost::function<bool()>& query) { wide_aspect_ = query; }

  // Forgets the sets of a manager that leaves (they may go with it) and
  // stops listening to it.
  void forget_manager(properties::PropertyManager* manager);

 private:
  void subscribe(const boost::shared_ptr<properties::PropertyManager>& manager);

  prop_wnd::PropertyWndInterface* interface_ = nullptr;
  std::vector<properties::Properties*> known_;
  std::map<properties::Properties*, int> holder_counts_;
  NameListDispatcher name_list_;
  NameEventDispatcher name_event_;
  PairListDispatcher pair_list_;
  PairEventDispatcher pair_event_;
  std::vector<std::string> name_strings_;
  std::vector<std::string> pair_strings_;
  std::map<properties::PropertyManager*, boost::weak_ptr<properties::PropertyManager>> subscribed_;
  boost::function<bool()> wide_aspect_;
};

// The process-wide bridge; called on the main thread.
class PropertyWnd {
 public:
  typedef std::vector<properties::Properties*> PropertiesList;
  typedef boost::function<void(const std::string&, std::vector<std::string>&)> NameListFunction;
  typedef boost::function<void(const std::string&, const std::string&)> NameEventFunction;
  typedef boost::function<void(const std::string&, const std::string&, std::vector<std::string>&)>
      PairListFunction;
  typedef boost::function<void(const std::string&, const std::string&, const std::string&, const std::string&)>
      PairEventFunction;

  static PropertyWnd& instance();
  // Unloads the library and deletes the bridge.
  static void destroy_instance();

  bool is_open() const;
  void show();
  void hide();
  // Appends the window's selection to the list; false when there is none.
  bool get_selection(PropertiesList& out);
  // These pass the set together with its twin of the same name in the
  // other standard manager.
  void select(properties::Properties* set);
  void add_to_selection(properties::Properties* set);
  void popup(properties::Properties* set, int screen_x, int screen_y);
  void clear_selection();
  // Tell a loaded window about a manager that came or goes; never loads.
  void add_manager(properties::PropertyManager* manager);
  void remove_manager(properties::PropertyManager* manager);

  int connect_name_handlers(const NameListFunction& list, const NameEventFunction& event);
  void disconnect_name_handlers(int id);
  int connect_pair_handlers(const PairListFunction& list, const PairEventFunction& event);
  void disconnect_pair_handlers(int id);

  // How the window learns whether the application's window is not 4:3.
  void set_wide_aspect_query(const boost::function<bool()>& query);

  // The set followed by its twin of the same name in the other standard
  // manager, when there is one.
  static PropertiesList twin_list(properties::Properties* set);

  class Impl;

 private:
  PropertyWnd();
  ~PropertyWnd();
  PropertyWnd(const PropertyWnd&) = delete;
  PropertyWnd& operator=(const PropertyWnd&) = delete;

  std::unique_ptr<Impl> impl_;
};

// Optional source of previews for the window; this system never makes one,
// so the preview slots do nothing.
class PropertyWndInfoHolder {
 public:
  static PropertyWndInfoHolder* instance();
  static void destroy_instance();
};

}  // namespace fw
}  // namespace corva
