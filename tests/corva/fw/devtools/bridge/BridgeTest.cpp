// The property window bridge against the stand-in editor library that the
// build places beside this test program.

#include "tests/corva/fw/devtools/bridge/stub/StubControl.h"
#include "tests/support/TempFolder.h"

#include "corva/fw/ConfigStore.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/properties/PropertyWnd.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corva::fw::PropertyManagerSelecter;
using corva::fw::PropertyWnd;
using corva::properties::Properties;
using corva::properties::Property;
using corva::properties::PropertyHolder;
using corva::properties::PropertyManager;

// Turns on or off the setting that gates the bridge; with it off, SettingOffNeverOpensTheLibrary
// expects no library in the process. The store is written before sync_values, so the sync picks up
// the new value.
void set_developer(bool on) {
  corva::fw::ConfigStore& store = corva::fw::ConfigStore::application();
  store.set_bool("debug/@developer_tools", on);
  store.sync_values();
}

// Name -> (property -> own value) of every set of a manager.
typedef std::map<std::string, std::map<std::string, std::string>> Contents;

// Takes a snapshot in ordered maps, so a comparison with a literal does not depend on the order in
// which properties were added.
Contents contents(PropertyManager* manager) {
  Contents out;
  for (const auto& entry : manager->sets()) {
    // Indexing makes the entry before any property is read, so a set without properties still
    // appears, with an empty map.
    std::map<std::string, std::string>& values = out[entry.first];
    for (Property* p : entry.second->property_list()) values[p->name()] = p->own_value();
  }
  return out;
}

// The inverse of contents(): a set that is already there is kept and added to, and a name with an
// empty map makes an empty set.
void fill(PropertyManager* manager, const Contents& sets) {
  for (const auto& set : sets) {
    Properties* s = manager->properties(set.first);
    if (!s) s = manager->create_properties(set.first);
    for (const auto& value : set.second)
      s->add_property(boost::shared_ptr<Property>(new Property(value.first, value.second)));
  }
}

// Gives each test two managers, common and lang, and a bridge that has not loaded its library yet.
// Tests drive PropertyWnd from one side and read what arrived at the window from the stub's
// records, or call the stub's callback as the window would.
class Bridge : public ::testing::Test {
 protected:
  // The selecter becomes the instance before the two managers are fetched, because the fetching
  // functions take no selecter and need one in place.
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    unsetenv(STUB_ANSWER_NULL_VARIABLE);
    set_developer(true);
    selecter.reset(new PropertyManagerSelecter);
    selecter->register_property_manager(corva::fw::common_property_manager_id, temp.path() + "/common.xml");
    selecter->register_property_manager(corva::fw::lang_property_manager_id, temp.path() + "/lang.xml");
    PropertyManagerSelecter::set_instance(selecter);
    common = corva::fw::common_property_manager();
    lang = corva::fw::lang_property_manager();
  }

  // The bridge goes first, while the managers it lists still exist. Closing the test's own handle
  // then drops the last reference to the library, so the next test finds it unloaded and its
  // records start afresh. The managers go last.
  void TearDown() override {
    PropertyWnd::destroy_instance();
    if (handle) dlclose(handle);
    handle = nullptr;
    PropertyManagerSelecter::set_instance(boost::shared_ptr<PropertyManagerSelecter>());
    selecter.reset();
    set_developer(false);
    unsetenv(STUB_ANSWER_NULL_VARIABLE);
  }

  // Whether the process has the stub loaded, without loading it.
  static bool stub_in_process() {
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle counts
    // as a reference, so it must be closed again or the check itself would keep the library
    // loaded.
    void* h = dlopen(STUB_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }

  // The stub's records, when the bridge has loaded it. The test keeps the
  // library loaded from then on, so its records outlive the bridge.
  stub::Control* stub() {
    // A failed lookup leaves the handle null, so a later call tries again once the bridge has
    // loaded the library.
    if (!handle) handle = dlopen(STUB_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    auto control = reinterpret_cast<StubControlFunction>(dlsym(handle, "property_wnd_stub_control"));
    return control ? control() : nullptr;
  }

  // Lists the slot numbers in call order, empty while the library is not loaded. Tests compare the
  // whole list, so an extra or reordered call fails as well as a missing one.
  std::vector<int> slots() {
    std::vector<int> out;
    if (stub::Control* c = stub())
      for (const stub::Call& call : c->calls) out.push_back(call.slot);
    return out;
  }

  // Shows the window and forgets the calls made so far.
  stub::Control& shown() {
    PropertyWnd::instance().show();
    stub::Control* c = stub();
    EXPECT_NE(c, nullptr) << "the bridge did not load the library";
    // An ASSERT cannot be used in a function that returns a value, so after the failed expectation
    // the caller gets this empty record and still holds a valid reference.
    static stub::Control none;
    if (!c) return none;
    // Only the calls are cleared; the callback that show() handed over stays, and tests go on to
    // use it.
    c->calls.clear();
    return *c;
  }

  // Declared before the selecter, so the folder is destroyed after it.
  TempFolder temp;
  // One of two references to the selecter, the other being the installed instance; TearDown must
  // drop both to release it.
  boost::shared_ptr<PropertyManagerSelecter> selecter;
  // Not owned: this and lang point at managers registered with the selecter and must not be used
  // once those are unregistered.
  PropertyManager* common = nullptr;
  PropertyManager* lang = nullptr;
  // The test's own reference to the library, separate from the one the bridge holds.
  void* handle = nullptr;
};

TEST_F(Bridge, TheStubLiesWhereTheBridgeLooks) {
  // The test program and the library share a folder; nothing else would
  // let the bridge find it.
  const std::string path = STUB_LIBRARY_PATH;
  // Takes the part after the last slash: for "/x/libproperty_wnd.so" rfind gives 2 and the name
  // starts at 3. Without a slash, npos + 1 wraps to 0 and the whole string is compared.
  ASSERT_EQ(path.substr(path.rfind('/') + 1), "libproperty_wnd.so");
  EXPECT_FALSE(stub_in_process());
}

TEST_F(Bridge, ShowRefreshesThenShowsTheWindow) {
  fill(common, {{"a", {{"p", "1"}}}, {"b", {}}});
  fill(lang, {{"a", {{"p", "2"}}}});
  // Neither the fixture nor filling the managers loads the library; the first show() does.
  EXPECT_FALSE(stub_in_process());
  PropertyWnd::instance().show();
  // This call also takes the test's reference to the library. Without it, the records could not be
  // read after destroy_instance() below.
  ASSERT_NE(stub(), nullptr);
  EXPECT_TRUE(PropertyWnd::instance().is_open());
  // Slot 1 hands over the callback; when slot 8 comes the callback already
  // knows all three sets, so the refresh ran first.
  ASSERT_EQ(slots(), (std::vector<int>{1, 8}));
  EXPECT_NE(stub()->calls[0].pointers[0], nullptr);
  EXPECT_EQ(stub()->calls[1].numbers, (std::vector<int>{3}));
  // Sets in id order of the managers and name order within each.
  {
    corva::prop_wnd::PropertyWndCallback* cb = stub()->callback;
    ASSERT_NE(cb, nullptr);
    // Both managers hold a set named "a", so comparing pointers rather than names proves which
    // manager each one came from.
    EXPECT_EQ(cb->properties_at(0), common->properties("a"));
    EXPECT_EQ(cb->properties_at(1), common->properties("b"));
    EXPECT_EQ(cb->properties_at(2), lang->properties("a"));
  }
  PropertyWnd::instance().hide();
  EXPECT_FALSE(PropertyWnd::instance().is_open());
  EXPECT_EQ(slots(), (std::vector<int>{1, 8, 9}));
  // Unloading hands the window a null callback before the library goes.
  PropertyWnd::destroy_instance();
  ASSERT_EQ(slots(), (std::vector<int>{1, 8, 9, 1}));
  EXPECT_EQ(stub()->calls.back().pointers[0], nullptr);
  EXPECT_EQ(stub()->callback, nullptr);
}

// Each selecting call sends the chosen set first and then its twin, the set of the same name in
// another manager, if there is one.
TEST_F(Bridge, SelectingASetSendsItsTwinOfTheOtherScope) {
  selecter->register_property_manager("third", temp.path() + "/third.xml");
  PropertyManager* third = corva::fw::property_manager("third");
  fill(common, {{"a", {}}, {"only_common", {}}});
  fill(lang, {{"a", {}}, {"only_lang", {}}});
  fill(third, {{"a", {}}});
  const auto set = [](PropertyManager* m, const char* name) { return m->properties(name); };
  struct Case {
    const char* what;
    Properties* chosen;
    // The expected pointers in order. With "a" in all three managers, the common set pairs with
    // the language one and not the third, and the third's pairs with the common one and not the
    // language one.
    std::vector<const void*> sent;
  } cases[] = {
      {"common set with a language twin", set(common, "a"), {set(common, "a"), set(lang, "a")}},
      {"language set with a common twin", set(lang, "a"), {set(lang, "a"), set(common, "a")}},
      {"third manager's set pairs with the common one", set(third, "a"), {set(third, "a"), set(common, "a")}},
      {"common set without a twin", set(common, "only_common"), {set(common, "only_common")}},
      {"language set without a twin", set(lang, "only_lang"), {set(lang, "only_lang")}},
  };
  stub::Control& window = shown();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.calls.clear();
    PropertyWnd::instance().select(c.chosen);
    PropertyWnd::instance().add_to_selection(c.chosen);
    PropertyWnd::instance().popup(c.chosen, 30, 40);
    // Slots 5, 6 and 3 answer to select, add_to_selection and popup, so the popup is calls[2],
    // which alone is checked for the position 30, 40.
    ASSERT_EQ(slots(), (std::vector<int>{5, 6, 3}));
    for (const stub::Call& call : window.calls) EXPECT_EQ(call.pointers, c.sent) << "slot " << call.slot;
    EXPECT_EQ(window.calls[2].numbers, (std::vector<int>{30, 40}));
  }
  window.calls.clear();
  PropertyWnd::instance().clear_selection();
  EXPECT_EQ(slots(), (std::vector<int>{7}));
}

TEST_F(Bridge, SelectionComesFromTheWindow) {
  fill(common, {{"a", {}}, {"b", {}}});
  stub::Control& window = shown();
  Properties* a = common->properties("a");
  Properties* b = common->properties("b");
  // Put into the list before each call, to show that get_selection appends and does not clear what
  // the caller already has.
  Properties* earlier = lang->create_properties("earlier");
  struct Case {
    const char* what;
    bool null_answer;
    corva::prop_wnd::PropertiesList selection;
    bool result;
    PropertyWnd::PropertiesList after;
  } cases[] = {
      {"two sets are appended in order", false, {b, a}, true, {earlier, b, a}},
      {"an empty selection", false, {}, false, {earlier}},
      {"no selection at all", true, {}, false, {earlier}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null answer and an empty list are different replies from the window; both must give false
    // and leave the caller's list alone.
    window.null_selection = c.null_answer;
    window.selection = c.selection;
    PropertyWnd::PropertiesList list{earlier};
    EXPECT_EQ(PropertyWnd::instance().get_selection(list), c.result);
    EXPECT_EQ(list, c.after);
  }
}

// A set is copied when its name is the source itself or continues it after a slash: with "a" to
// "b", "a/x" becomes "b/x" while "ab" stays out. A language set needs nothing at the target, but a
// common one is copied only if its manager has a set whose name begins with the target; "b0" is
// enough for that.
TEST_F(Bridge, CopyingASetCopiesTheSetsBelowItOnly) {
  typedef Contents C;
  struct Case {
    const char* what;
    C lang_before, common_before;
    const char* source;
    const char* target;
    C lang_after, common_after;
  } cases[] = {
      {"a to b over a, a/x and ab",
       C{{"a", {{"p", "1"}, {"q", "2"}}}, {"a/x", {{"r", "3"}}}, {"ab", {{"s", "4"}}}},
       C{},
       "a",
       "b",
       C{{"a", {{"p", "1"}, {"q", "2"}}},
         {"a/x", {{"r", "3"}}},
         {"ab", {{"s", "4"}}},
         {"b", {{"p", "1"}, {"q", "2"}}},
         {"b/x", {{"r", "3"}}}},
       C{}},
      {"present properties take the source's values, missing ones are made",
       C{{"a", {{"p", "1"}, {"q", "2"}}}, {"b", {{"p", "9"}, {"t", "7"}}}},
       C{},
       "a",
       "b",
       C{{"a", {{"p", "1"}, {"q", "2"}}}, {"b", {{"p", "1"}, {"q", "2"}, {"t", "7"}}}},
       C{}},
      {"a common set goes to the manager of a set under the target",
       C{},
       C{{"a", {{"p", "1"}}}, {"b0", {}}},
       "a",
       "b",
       C{},
       C{{"a", {{"p", "1"}}}, {"b", {{"p", "1"}}}, {"b0", {}}}},
      {"a common set without a manager for the target is skipped",
       C{{"a", {{"p", "1"}}}},
       C{{"a", {{"c", "5"}}}},
       "a",
       "b",
       C{{"a", {{"p", "1"}}}, {"b", {{"p", "1"}}}},
       C{{"a", {{"c", "5"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with a new bridge and a freshly loaded library. The old bridge is gone
    // before the sets are removed, so it does not follow their removal.
    PropertyWnd::destroy_instance();
    if (handle) dlclose(handle);
    handle = nullptr;
    // The loop walks a snapshot, so removing sets from the manager does not disturb the iteration.
    for (const auto& s : contents(lang)) lang->remove_properties(s.first);
    for (const auto& s : contents(common)) common->remove_properties(s.first);
    fill(lang, c.lang_before);
    fill(common, c.common_before);
    stub::Control& window = shown();
    ASSERT_NE(window.callback, nullptr);
    window.callback->copy_properties(c.source, c.target);
    // Both managers are compared whole, which also proves that the source sets and unrelated ones
    // are unchanged.
    EXPECT_EQ(contents(lang), c.lang_after);
    EXPECT_EQ(contents(common), c.common_after);
  }
}

TEST_F(Bridge, AnExportAnsweringNullKeepsTheWindowClosed) {
  // Set before the first show(), since that is when the library is loaded and its export first
  // asked.
  setenv(STUB_ANSWER_NULL_VARIABLE, "1", 1);
  fill(common, {{"a", {}}});
  PropertyWnd& bridge = PropertyWnd::instance();
  bridge.show();
  // The library stays loaded although its export gave no window, so its records can be read.
  ASSERT_NE(stub(), nullptr);
  EXPECT_FALSE(bridge.is_open());
  PropertyWnd::PropertiesList list;
  EXPECT_FALSE(bridge.get_selection(list));
  bridge.select(common->properties("a"));
  bridge.show();
  EXPECT_FALSE(bridge.is_open());
  EXPECT_TRUE(stub()->calls.empty());
  EXPECT_EQ(stub()->callback, nullptr);
  // Loading asked the export once; each of the four operations asks again
  // for the window, and none of them loads a second time.
  EXPECT_EQ(stub()->export_calls, 1 + 4);
}

// With two sets, index 2 is the first one out of range, and UINT_MAX is what -1 becomes as an
// unsigned index.
TEST_F(Bridge, SetsOutOfRangeAreNull) {
  fill(common, {{"a", {}}, {"b", {}}});
  stub::Control& window = shown();
  corva::prop_wnd::PropertyWndCallback* cb = window.callback;
  ASSERT_NE(cb, nullptr);
  ASSERT_EQ(cb->properties_count(), 2);
  const struct {
    unsigned index;
    Properties* expected;
  } cases[] = {
      {0, common->properties("a")}, {1, common->properties("b")}, {2, nullptr}, {3, nullptr}, {UINT_MAX, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(cb->properties_at(c.index), c.expected) << c.index;
}

TEST_F(Bridge, SettingOffNeverOpensTheLibrary) {
  set_developer(false);
  fill(common, {{"a", {}}});
  PropertyWnd& bridge = PropertyWnd::instance();
  bridge.show();
  EXPECT_FALSE(bridge.is_open());
  // Starts with one entry, so the size check below shows that a refused call leaves the list as it
  // was.
  PropertyWnd::PropertiesList list{common->properties("a")};
  EXPECT_FALSE(bridge.get_selection(list));
  EXPECT_EQ(list.size(), 1u);
  bridge.select(common->properties("a"));
  bridge.popup(common->properties("a"), 1, 2);
  bridge.clear_selection();
  bridge.hide();
  // A manager event while the bridge exists must not load the library either.
  selecter->register_property_manager("third", temp.path() + "/third.xml");
  EXPECT_FALSE(bridge.is_open());
  // Asks the process rather than the bridge, so a library opened and left unused would be noticed
  // too.
  EXPECT_FALSE(stub_in_process());
}

TEST_F(Bridge, ManagerEventsReachTheWindow) {
  fill(common, {{"a", {{"p", "1"}}}});
  stub::Control& window = shown();
  corva::prop_wnd::PropertyWndCallback* cb = window.callback;
  ASSERT_NE(cb, nullptr);
  Properties* a = common->properties("a");
  EXPECT_FALSE(cb->has_holder(a));

  // Two holders of one set: deleting the first must leave has_holder true, so holders have to be
  // counted and not just flagged. Each creation arrives as slot 15 and each deletion as slot 16.
  PropertyHolder* holder = new PropertyHolder(common, "a");
  EXPECT_TRUE(cb->has_holder(a));
  PropertyHolder* second = new PropertyHolder(common, "a");
  delete holder;
  EXPECT_TRUE(cb->has_holder(a));
  delete second;
  EXPECT_FALSE(cb->has_holder(a));
  ASSERT_EQ(slots(), (std::vector<int>{15, 15, 16, 16}));
  // The holder is already deleted here; its pointer is only compared, not followed.
  EXPECT_EQ(window.calls[0].pointers[0], holder);

  window.calls.clear();
  // A change made through the callback reaches the manager's property and comes back to the window
  // as slot 12.
  cb->set_value(a->property("p"), "2");
  EXPECT_EQ(a->property("p")->value(), "2");
  Properties* made = lang->create_properties("made");
  EXPECT_EQ(cb->properties_count(), 2);
  // The new set joins the list without another show(), at index 1 because the common manager's
  // sets come before the language ones.
  EXPECT_EQ(cb->properties_at(1), made);
  ASSERT_EQ(slots(), (std::vector<int>{12, 13}));
  EXPECT_EQ(window.calls[0].pointers[0], a->property("p"));
  EXPECT_EQ(window.calls[1].pointers[0], made);

  // Removing a name two managers hold removes both sets, and the list
  // forgets them.
  common->create_properties("made");
  // Clears the creation just above, so that only the two removals, one slot 14 for each manager,
  // remain to be checked.
  window.calls.clear();
  cb->remove_properties("made");
  EXPECT_EQ(common->properties("made"), nullptr);
  EXPECT_EQ(lang->properties("made"), nullptr);
  EXPECT_EQ(cb->properties_count(), 1);
  EXPECT_EQ(slots(), (std::vector<int>{14, 14}));
}

TEST_F(Bridge, ManagersComingAndGoingAreTold) {
  fill(lang, {{"a", {{"p", "1"}}}, {"b", {}}});
  fill(common, {{"c", {}}});
  stub::Control& window = shown();
  corva::prop_wnd::PropertyWndCallback* cb = window.callback;
  ASSERT_EQ(cb->properties_count(), 3);

  selecter->register_property_manager("third", temp.path() + "/third.xml");
  PropertyManager* third = corva::fw::property_manager("third");
  ASSERT_EQ(slots(), (std::vector<int>{17}));
  EXPECT_EQ(window.calls[0].pointers[0], third);

  // The language manager goes with its sets: the window hears of it, and the
  // list no longer offers them, so a later copy walks no freed set.
  window.calls.clear();
  // From here on lang may only be compared as an address, as the check of slot 18 does.
  selecter->unregister_property_manager(corva::fw::lang_property_manager_id);
  ASSERT_EQ(slots(), (std::vector<int>{18}));
  EXPECT_EQ(window.calls[0].pointers[0], lang);
  EXPECT_EQ(cb->properties_count(), 1);
  // The only set named "a" went with the language manager, so the copy finds no source and no "z"
  // appears in the common manager below.
  cb->copy_properties("a", "z");
  cb->save_all();
  EXPECT_EQ(contents(common), (Contents{{"c", {}}}));
}

// Handlers are connected before the window is shown, so the bridge must keep them itself until the
// library asks through the callback.
TEST_F(Bridge, HandlersAnswerThroughTheCallback) {
  PropertyWnd& bridge = PropertyWnd::instance();
  std::vector<std::string> heard;
  const int first = bridge.connect_name_handlers(
      [](const std::string& name, std::vector<std::string>& out) { out.push_back(name + "1"); },
      [&](const std::string& a, const std::string& b) { heard.push_back(a + b); });
  // The event function is empty here, so name_event has to pass over it; the single "ef" in heard
  // comes from the first pair.
  bridge.connect_name_handlers([](const std::string& name, std::vector<std::string>& out) { out.push_back(name + "2"); },
                               PropertyWnd::NameEventFunction());
  bridge.connect_pair_handlers(
      [](const std::string& a, const std::string& b, std::vector<std::string>& out) { out.push_back(a + b); },
      [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        heard.push_back(a + b + c + d);
      });
  stub::Control& window = shown();
  corva::prop_wnd::PropertyWndCallback* cb = window.callback;
  ASSERT_NE(cb, nullptr);
  // Each handler adds to the same result, in the order of connection: "n1" from the first and "n2"
  // from the second.
  EXPECT_EQ(*cb->strings_for_name("n"), (std::vector<std::string>{"n1", "n2"}));
  EXPECT_EQ(*cb->strings_for_pair("x", "y"), (std::vector<std::string>{"xy"}));
  cb->name_event("e", "f");
  cb->pair_event("1", "2", "3", "4");
  EXPECT_EQ(heard, (std::vector<std::string>{"ef", "1234"}));
  bridge.disconnect_name_handlers(first);
  // Only the handler with the returned id is gone; the one connected after it still answers.
  EXPECT_EQ(*cb->strings_for_name("n"), (std::vector<std::string>{"n2"}));

  // A handler that throws does not throw into the library.
  bridge.connect_name_handlers([](const std::string&, std::vector<std::string>&) { throw std::runtime_error("x"); },
                               [](const std::string&, const std::string&) { throw std::logic_error("y"); });
  const std::vector<std::string>* strings = nullptr;
  EXPECT_NO_THROW(strings = cb->strings_for_name("n"));
  EXPECT_NO_THROW(cb->name_event("a", "b"));
  // Even when a handler throws, the library gets a list it can read and not a null pointer.
  ASSERT_NE(strings, nullptr);
}

TEST_F(Bridge, ValueListChangesReachTheWindowWhileItIsLoaded) {
  corva::properties::ValueSelecterIndex index;
  // Installed before the window is shown, because showing it is what puts the bridge's notifier
  // into the current index.
  corva::properties::ValueSelecterIndex::set_instance(&index);
  stub::Control& window = shown();
  ASSERT_TRUE(static_cast<bool>(index.notifier()));
  index.notifier()("colours");
  ASSERT_EQ(slots(), (std::vector<int>{19}));
  EXPECT_EQ(window.calls[0].text, "colours");
  // Once the library is gone the notifier no longer reaches into it.
  PropertyWnd::destroy_instance();
  EXPECT_FALSE(static_cast<bool>(index.notifier()));
  // The index is a local object, so the instance must be reset before it goes out of scope, and
  // only after the bridge has removed its notifier from it.
  corva::properties::ValueSelecterIndex::set_instance(nullptr);
}

}  // namespace
