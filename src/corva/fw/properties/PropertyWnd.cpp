/*
 * Connects the application's property sets to an optional editor window that lives in a shared
 * library. PropertyWnd owns one Impl, which is also the callback: operations such as show and
 * select load the library on demand and call its window, the window calls back into Impl, and
 * manager events pass through Impl to the window. Impl holds raw pointers to the known sets and a
 * holder count per set; refresh builds both and later events adjust them. A manager that leaves
 * must be passed to remove_manager while its sets still exist, and links into the library are cut
 * before it closes.
 */
#include "corva/fw/properties/PropertyWnd.h"

#include "corva/fw/ConfigValues.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "platform/Library.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <utility>

namespace corva {
namespace fw {

using properties::Properties;
using properties::Property;
using properties::PropertyHolder;
using properties::PropertyManager;

namespace {

const char* const library_file_name = "libproperty_wnd.so";
const char* const interface_export = "property_wnd_interface";

typedef boost::shared_ptr<PropertyManager> ManagerPtr;

// The selecter's managers in ascending id order; none without a selecter.
std::list<ManagerPtr> selecter_managers() {
  // The shared pointers in the returned list keep each manager alive while a caller walks it, even
  // if one is unregistered meanwhile.
  std::list<ManagerPtr> managers;
  if (boost::shared_ptr<PropertyManagerSelecter> selecter = PropertyManagerSelecter::instance())
    selecter->managers(managers);
  return managers;
}

// Runs one slot of the callback for the foreign library: nothing thrown
// inside may cross into it, so a failure gives the neutral answer.
template <class Result, class Body>
Result guarded(Result neutral, Body body) {
  try {
    return body();
  } catch (...) {
    return neutral;
  }
}

template <class Body>
void guarded(Body body) {
  try {
    body();
  } catch (...) {
  }
}

// A text equal to the prefix counts: "a/b" starts with "a/b" and with "a", but not with "a/b/".
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Gives the holder's set every property of the source: present ones take
// the source's value, missing ones are made with it.
void copy_property_values(Properties* source, PropertyHolder& holder) {
  // Works on its own copy of the list, so the walk does not depend on the source's list staying
  // unchanged while values are set.
  const Properties::PropertyList properties = source->property_list();
  for (Property* property : properties) {
    const std::string value = property->value();
    // Asked again for each property, because the holder may have no set until the first property
    // is made through it.
    Properties* target = holder.properties();
    if (Property* existing = target ? target->property(property->name()) : nullptr)
      existing->set_value(value);
    else
      holder.property(property->name(), value, properties::PropertyValueUpdaterPtr());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The callback

PropertyWndCallback::PropertyWndCallback() {}

// Managers are held weakly, so one that has already been destroyed fails to lock and is skipped
// instead of being called through a dead pointer.
PropertyWndCallback::~PropertyWndCallback() {
  for (auto& entry : subscribed_) {
    if (ManagerPtr manager = entry.second.lock()) manager->remove_listener(this);
  }
}

// The raw address serves as the key and the weak pointer tells whether the manager still lives;
// the callback never keeps a manager alive. Subscribing again overwrites the entry, which also
// covers a new manager at a reused address.
void PropertyWndCallback::subscribe(const ManagerPtr& manager) {
  manager->add_listener(this);
  subscribed_[manager.get()] = manager;
}

// Needs a manager that still exists: its holders and sets are read to find the counts to drop, and
// each known set is asked for its manager. The listener goes first, so no event of this manager
// can add an entry back during the cleanup. Null does nothing.
void PropertyWndCallback::forget_manager(PropertyManager* manager) {
  if (!manager) return;
  auto entry = subscribed_.find(manager);
  if (entry != subscribed_.end()) {
    if (ManagerPtr alive = entry->second.lock()) alive->remove_listener(this);
    subscribed_.erase(entry);
  }
  const std::set<PropertyHolder*> holders = manager->holders();
  for (PropertyHolder* holder : holders) holder_counts_.erase(holder->properties());
  for (const auto& set : manager->sets()) holder_counts_.erase(set.second.get());
  known_.erase(std::remove_if(known_.begin(), known_.end(),
                              [&](Properties* set) { return set->manager() == manager; }),
               known_.end());
}

void PropertyWndCallback::set_dispatchers(const NameListDispatcher& name_list, const NameEventDispatcher& name_event,
                                          const PairListDispatcher& pair_list,
                                          const PairEventDispatcher& pair_event) {
  name_list_ = name_list;
  name_event_ = name_event;
  pair_list_ = pair_list;
  pair_event_ = pair_event;
}

int PropertyWndCallback::properties_count() {
  return static_cast<int>(known_.size());
}

// The unsigned index turns a negative number from a caller into a huge one, so the single
// comparison covers both ends of the range.
Properties* PropertyWndCallback::properties_at(unsigned index) {
  return index < known_.size() ? known_[index] : nullptr;
}

// Looks the set up with find, since operator[] would add a zero entry for every set the window
// asks about.
bool PropertyWndCallback::has_holder(Properties* set) {
  return guarded(false, [&] {
    auto it = holder_counts_.find(set);
    return it != holder_counts_.end() && it->second > 0;
  });
}

bool PropertyWndCallback::save_window_pos() {
  return guarded(false, [] { return config_save_window_pos(); });
}

bool PropertyWndCallback::is_wide_aspect() {
  return guarded(false, [&] { return wide_aspect_ ? wide_aspect_() : false; });
}

properties::PropertyValueSelecter* PropertyWndCallback::value_selecter(const std::string& holder_path,
                                                                       const std::string& property_name) {
  // The result type is spelled out because a bare nullptr as the neutral answer would make the
  // template deduce std::nullptr_t, which cannot hold the pointer the body returns.
  return guarded<properties::PropertyValueSelecter*>(nullptr, [&]() -> properties::PropertyValueSelecter* {
    properties::PropertyValueSelecters* registry = property_value_selecters();
    return registry ? registry->selecter(holder_path, property_name).get() : nullptr;
  });
}

properties::PropertyView* PropertyWndCallback::view(const std::string& holder_path,
                                                    const std::string& property_name) {
  return guarded<properties::PropertyView*>(
      nullptr, [&] { return properties::PropertyViews::view(holder_path, property_name).get(); });
}

properties::PropertyValueSelecter* PropertyWndCallback::selecter_by_name(const std::string& name) {
  return guarded<properties::PropertyValueSelecter*>(
      nullptr, [&] { return properties::ValueSelecterIndex::selecter_by_name(name).get(); });
}

properties::PropertyValueSelecter* PropertyWndCallback::selecter(const std::string& holder_path,
                                                                 const std::string& property_name) {
  return guarded<properties::PropertyValueSelecter*>(
      nullptr, [&] { return properties::ValueSelecterIndex::selecter(holder_path, property_name).get(); });
}

void PropertyWndCallback::set_value(Property* property, const std::string& text) {
  guarded([&] {
    if (property) property->set_value(text);
  });
}

// Copies within the language manager stay there; other sets go to the manager of the first known
// set outside it whose name begins with the target. With source "a/b" and target "c/d", the set
// "a/b/x" is copied to "c/d/x", while "a/bc" is left out because it neither equals "a/b" nor
// begins with "a/b/".
void PropertyWndCallback::copy_properties(const char* source_path, const char* target_path) {
  guarded([&] {
    if (!source_path || !target_path) return;
    const std::string source(source_path), target(target_path);
    PropertyManager* lang = property_manager(lang_property_manager_id);
    const std::string below = source + "/";
    // Matches are gathered before anything is copied. Making a target set can reach
    // on_properties_added, which appends to known_ and would invalidate a loop over it; it also
    // keeps fresh copies from being copied again when the target lies below the source.
    std::vector<Properties*> collected;
    PropertyManager* target_manager = nullptr;
    for (Properties* set : known_) {
      const std::string& name = set->name();
      if (name == source || starts_with(name, below)) collected.push_back(set);
      if (!target_manager && starts_with(name, target) && set->manager() != lang) target_manager = set->manager();
    }
    for (Properties* set : collected) {
      PropertyManager* manager = set->manager() == lang ? lang : target_manager;
      // A set outside the language manager without a manager found for the
      // target has nowhere to go: it is skipped.
      if (!manager) continue;
      // Keeps the part after the source path, slash included; for the source set itself that part
      // is empty and the path is the target alone.
      const std::string path = target + set->name().substr(source.size());
      PropertyHolder holder(manager, path);
      copy_property_values(set, holder);
    }
  });
}

void PropertyWndCallback::remove_properties(const char* name) {
  guarded([&] {
    if (!name) return;
    const std::string removed(name);
    // The known sets are filtered while they still exist, since the test reads their names; after
    // the managers have removed them these pointers could dangle.
    known_.erase(std::remove_if(known_.begin(), known_.end(),
                                [&](Properties* set) { return set->name() == removed; }),
                 known_.end());
    for (const ManagerPtr& manager : selecter_managers()) manager->remove_properties(removed);
  });
}

// The returned list is a member that is cleared and refilled on each call. If a handler throws,
// the strings added up to then are still returned; without a dispatcher the list is empty.
const std::vector<std::string>* PropertyWndCallback::strings_for_name(const std::string& name) {
  name_strings_.clear();
  guarded([&] {
    if (name_list_) name_list_(name, name_strings_);
  });
  return &name_strings_;
}

void PropertyWndCallback::name_event(const std::string& name, const std::string& event) {
  guarded([&] {
    if (name_event_) name_event_(name, event);
  });
}

const std::vector<std::string>* PropertyWndCallback::strings_for_pair(const std::string& first,
                                                                      const std::string& second) {
  pair_strings_.clear();
  guarded([&] {
    if (pair_list_) pair_list_(first, second, pair_strings_);
  });
  return &pair_strings_;
}

void PropertyWndCallback::pair_event(const std::string& a, const std::string& b, const std::string& c,
                                     const std::string& d) {
  guarded([&] {
    if (pair_event_) pair_event_(a, b, c, d);
  });
}

void PropertyWndCallback::save_all() {
  guarded([&] {
    for (const ManagerPtr& manager : selecter_managers()) manager->save();
  });
}

// Rebuilds everything from the selecter, so known_ follows the managers' id order until later
// events append to it. Two holders on one set give it a count of 2.
void PropertyWndCallback::refresh() {
  guarded([&] {
    known_.clear();
    holder_counts_.clear();
    for (const ManagerPtr& manager : selecter_managers()) {
      for (const auto& set : manager->sets()) known_.push_back(set.second.get());
      for (PropertyHolder* holder : manager->holders()) ++holder_counts_[holder->properties()];
      subscribe(manager);
    }
  });
}

// Recorded before the window is told, so a window that asks for the sets from inside the
// notification already finds the new one. Removal follows the same order and the set is gone from
// the list by then.
void PropertyWndCallback::on_properties_added(Properties* set) {
  known_.push_back(set);
  if (interface_) interface_->on_properties_added(set);
}

void PropertyWndCallback::on_properties_removed(Properties* set) {
  known_.erase(std::remove(known_.begin(), known_.end(), set), known_.end());
  if (interface_) interface_->on_properties_removed(set);
}

void PropertyWndCallback::on_property_changed(Property* property) {
  if (interface_) interface_->on_property_changed(property);
}

void PropertyWndCallback::on_holder_added(PropertyHolder* holder) {
  ++holder_counts_[holder->properties()];
  if (interface_) interface_->on_holder_added(holder);
}

// A set that was not counted is ignored and the window hears nothing. Otherwise a count of 2 drops
// to 1 and stays, a count of 1 drops to 0 and is erased, and the window is told in both cases.
void PropertyWndCallback::on_holder_removed(PropertyHolder* holder) {
  Properties* set = holder->properties();
  if (!set) return;
  auto it = holder_counts_.find(set);
  if (it == holder_counts_.end()) return;
  if (--it->second <= 0) holder_counts_.erase(it);
  if (interface_) interface_->on_holder_removed(holder);
}

// ---------------------------------------------------------------------------
// The bridge

class PropertyWnd::Impl : public PropertyWndCallback {
 public:
  Impl();
  ~Impl() override;

  // Loads the library once, while the developer setting is on.
  void load();
  // The window's interface, asked of the library anew; null without one.
  prop_wnd::PropertyWndInterface* window() const;
  bool loaded() const { return library_.is_open(); }

  // Changed by show and hide, and only when a window was obtained; without the library it stays
  // false.
  bool open = false;
  // Keyed by connection id. Ids only grow, so walking the map calls handlers in the order they
  // were connected.
  std::map<int, std::pair<NameListFunction, NameEventFunction>> name_handlers;
  std::map<int, std::pair<PairListFunction, PairEventFunction>> pair_handlers;
  int next_name_id = 0;
  int next_pair_id = 0;

 private:
  void unload();

  platform::SharedLibrary library_;
  prop_wnd::PropertyWndInterfaceFunction interface_function_ = nullptr;
  // Set just before the first attempt to open the library, so a failed load is not repeated. While
  // the developer setting is off it stays false, and turning the setting on later still allows a
  // load.
  bool load_tried_ = false;
  // The index that was given the notifier, remembered so that unload clears it only if it is still
  // the current instance; an index replaced or destroyed since is not touched.
  properties::ValueSelecterIndex* notified_index_ = nullptr;
};

namespace {

PropertyWnd* bridge = nullptr;
PropertyWndInfoHolder* info_holder = nullptr;

void destroy_at_exit() { PropertyWnd::destroy_instance(); }

}  // namespace

PropertyWnd::Impl::Impl() {}

// The library is closed here, before the base destructor unsubscribes from the managers. An event
// arriving in between finds no window and is not forwarded.
PropertyWnd::Impl::~Impl() { unload(); }

void PropertyWnd::Impl::load() {
  if (load_tried_ || !config_developer_tools()) return;
  load_tried_ = true;
  const std::string path = platform::beside_executable(library_file_name);
  if (path.empty() || !library_.open(path)) return;
  // At exit the library's own objects end before the handlers registered
  // ahead of its loading run: the bridge lets go of it before that.
  std::atexit(destroy_at_exit);
  interface_function_ =
      reinterpret_cast<prop_wnd::PropertyWndInterfaceFunction>(library_.symbol(interface_export));
  // Without the export the library stays open but window() gives null, so the operations still do
  // nothing.
  if (!interface_function_) return;
  prop_wnd::PropertyWndInterface* window = interface_function_();
  if (window) window->set_callback(this);
  set_window_interface(window);
  properties::ValueSelecterIndex* index = properties::ValueSelecterIndex::instance();
  if (index && window) {
    // Reads the interface at the time of the call, so the notifier does nothing once the interface
    // has been cleared.
    index->set_notifier([this](const std::string& name) {
      if (prop_wnd::PropertyWndInterface* current = window_interface()) current->on_value_selecter_changed(name);
    });
    notified_index_ = index;
  }
  set_dispatchers(
      [this](const std::string& name, std::vector<std::string>& list) {
        // Iterates over a copy, as do the other three dispatchers: a handler may connect or
        // disconnect handlers while it runs, which could invalidate the iterator. One disconnected
        // during the round is still called in that round.
        const auto handlers = name_handlers;
        for (const auto& h : handlers)
          if (h.second.first) h.second.first(name, list);
      },
      [this](const std::string& name, const std::string& event) {
        const auto handlers = name_handlers;
        for (const auto& h : handlers)
          if (h.second.second) h.second.second(name, event);
      },
      [this](const std::string& first, const std::string& second, std::vector<std::string>& list) {
        const auto handlers = pair_handlers;
        for (const auto& h : handlers)
          if (h.second.first) h.second.first(first, second, list);
      },
      [this](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        const auto handlers = pair_handlers;
        for (const auto& h : handlers)
          if (h.second.second) h.second.second(a, b, c, d);
      });
}

prop_wnd::PropertyWndInterface* PropertyWnd::Impl::window() const {
  return interface_function_ ? interface_function_() : nullptr;
}

// The order is essential. Forwarding of events stops first, then the notifier goes, then the
// window drops its callback; this last step needs interface_function_, which is cleared only
// afterwards because it points into the library about to be closed. Exceptions are swallowed since
// this runs in a destructor.
void PropertyWnd::Impl::unload() {
  if (!library_.is_open()) return;
  set_window_interface(nullptr);
  // The notifier calls into the library: it goes before the library does.
  if (notified_index_ && properties::ValueSelecterIndex::instance() == notified_index_)
    notified_index_->set_notifier(properties::ValueSelecterIndex::Notifier());
  notified_index_ = nullptr;
  try {
    if (prop_wnd::PropertyWndInterface* window = this->window()) window->set_callback(nullptr);
  } catch (...) {
  }
  interface_function_ = nullptr;
  library_.close();
}

PropertyWnd::PropertyWnd() : impl_(new Impl) {}

PropertyWnd::~PropertyWnd() {}

PropertyWnd& PropertyWnd::instance() {
  if (!bridge) {
    // The static registers the exit handler once per process, even if the bridge is destroyed and
    // made again.
    static const bool delete_at_exit = (std::atexit(destroy_at_exit), true);
    (void)delete_at_exit;
    bridge = new PropertyWnd;
  }
  return *bridge;
}

// Can run more than once at exit, as instance and load each register it. The pointer is cleared
// before the deletion, so a repeated call deletes null, which does nothing.
void PropertyWnd::destroy_instance() {
  PropertyWnd* gone = bridge;
  bridge = nullptr;
  delete gone;
}

bool PropertyWnd::is_open() const { return impl_->open; }

void PropertyWnd::show() {
  impl_->load();
  prop_wnd::PropertyWndInterface* window = impl_->window();
  if (!window) return;
  // The flag and the refreshed lists are in place before the window appears, so it can query the
  // sets as soon as it is shown. Refresh also subscribes to the managers.
  impl_->open = true;
  impl_->refresh();
  window->show();
}

void PropertyWnd::hide() {
  impl_->load();
  prop_wnd::PropertyWndInterface* window = impl_->window();
  if (!window) return;
  impl_->open = false;
  window->hide();
}

bool PropertyWnd::get_selection(PropertiesList& out) {
  impl_->load();
  prop_wnd::PropertyWndInterface* window = impl_->window();
  if (!window) return false;
  const PropertiesList* selection = window->selection();
  if (!selection || selection->empty()) return false;
  out.insert(out.end(), selection->begin(), selection->end());
  return true;
}

// A set of the common manager is paired with the language manager; a set of any other manager is
// paired with the common one. Null gives an empty list, and without a twin the list holds just the
// set.
PropertyWnd::PropertiesList PropertyWnd::twin_list(Properties* set) {
  PropertiesList list;
  if (!set) return list;
  list.push_back(set);
  PropertyManager* common = common_property_manager();
  // The extra test of common matters when there is no common manager: a set without a manager
  // would otherwise compare equal to null and be paired with the language manager.
  PropertyManager* other = set->manager() == common && common ? lang_property_manager() : common;
  if (other && other != set->manager()) {
    if (Properties* twin = other->properties(set->name())) {
      if (twin != set) list.push_back(twin);
    }
  }
  return list;
}

void PropertyWnd::select(Properties* set) {
  impl_->load();
  if (prop_wnd::PropertyWndInterface* window = impl_->window()) window->select(twin_list(set));
}

void PropertyWnd::add_to_selection(Properties* set) {
  impl_->load();
  if (prop_wnd::PropertyWndInterface* window = impl_->window()) window->add_to_selection(twin_list(set));
}

void PropertyWnd::popup(Properties* set, int screen_x, int screen_y) {
  impl_->load();
  if (prop_wnd::PropertyWndInterface* window = impl_->window()) window->popup(twin_list(set), screen_x, screen_y);
}

void PropertyWnd::clear_selection() {
  impl_->load();
  if (prop_wnd::PropertyWndInterface* window = impl_->window()) window->clear_selection();
}

void PropertyWnd::add_manager(PropertyManager* manager) {
  if (!impl_->loaded()) return;
  if (prop_wnd::PropertyWndInterface* window = impl_->window()) window->add_manager(manager);
}

// The callback's records are cleared even when no library is loaded, and before the window hears
// of it, so it can no longer get this manager's sets from the callback.
void PropertyWnd::remove_manager(PropertyManager* manager) {
  impl_->forget_manager(manager);
  if (!impl_->loaded()) return;
  if (prop_wnd::PropertyWndInterface* window = impl_->window()) window->remove_manager(manager);
}

// Either function may be empty, as the dispatchers test before calling. Name and pair connections
// are numbered separately from 0, so the same id can exist in both and must go back to the
// matching disconnect method.
int PropertyWnd::connect_name_handlers(const NameListFunction& list, const NameEventFunction& event) {
  const int id = impl_->next_name_id++;
  impl_->name_handlers[id] = std::make_pair(list, event);
  return id;
}

void PropertyWnd::disconnect_name_handlers(int id) { impl_->name_handlers.erase(id); }

int PropertyWnd::connect_pair_handlers(const PairListFunction& list, const PairEventFunction& event) {
  const int id = impl_->next_pair_id++;
  impl_->pair_handlers[id] = std::make_pair(list, event);
  return id;
}

void PropertyWnd::disconnect_pair_handlers(int id) { impl_->pair_handlers.erase(id); }

// Kept in the callback whether or not the library is loaded, so it can be set at any time; until
// then the window is told false.
void PropertyWnd::set_wide_aspect_query(const boost::function<bool()>& query) {
  impl_->set_wide_aspect_query(query);
}

// ---------------------------------------------------------------------------

PropertyWndInfoHolder* PropertyWndInfoHolder::instance() {
  if (!info_holder) info_holder = new PropertyWndInfoHolder;
  return info_holder;
}

// Deleting null is harmless, so this may be called without a prior instance; a later call to
// instance makes a new object.
void PropertyWndInfoHolder::destroy_instance() {
  delete info_holder;
  info_holder = nullptr;
}

}  // namespace fw
}  // namespace corva
