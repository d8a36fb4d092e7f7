/*
 * Declares the data a property window needs to edit values: view types, lists of offered values
 * and the registries that assign them to properties. A registry is filled through its set methods
 * on an object, and set_instance makes that object the one found globally. Views and selecters are
 * held by shared pointer, so one object can serve many properties and stays alive for a caller
 * after its entry is replaced.
 */
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace corva {
namespace properties {

// Names of the editors a property window uses for the value types.
extern const char* const view_string;
extern const char* const view_bool;
extern const char* const view_integer;
extern const char* const view_float;
extern const char* const view_position;
extern const char* const view_dimensions;
extern const char* const view_offset;
extern const char* const view_color;

// Carries just the name of an editor type. The name is copied at construction and has no setter,
// so a view shared by several properties stays the same for all of them.
class PropertyView {
public:
    explicit PropertyView(const std::string& type) : type_(type) {}
    virtual ~PropertyView() {}
    const std::string& type() const { return type_; }
    static boost::shared_ptr<PropertyView> make(const std::string& type);

private:
    std::string type_;
};

// Holder path -> property name -> editor view. There is none unless a property window
// installs one.
class PropertyViews {
public:
    // Null until set_instance is called, so test the result before calling set_view on it.
    static PropertyViews* instance();
    static void set_instance(PropertyViews* views);

    void set_view(const std::string& holder, const std::string& name,
                  const boost::shared_ptr<PropertyView>& view);
    // The view, or null (also when no registry is installed).
    static boost::shared_ptr<PropertyView> view(const std::string& holder, const std::string& name);

private:
    // The outer key is the holder and the inner key the property name; both must match exactly.
    std::map<std::string, std::map<std::string, boost::shared_ptr<PropertyView>>> views_;
};

// A list of values an editor offers for a property.
class PropertyValueSelecter {
public:
    // The virtual destructor lets a list be deleted through this base and makes dynamic_cast to
    // the derived list types possible.
    virtual ~PropertyValueSelecter() {}
};

// Leaves the storage of the strings to derived classes, which supply count() and value(); only the
// three flags are kept here.
class StringListPropertyValueSelecter : public PropertyValueSelecter {
public:
    StringListPropertyValueSelecter(bool option1, bool option2, bool option3)
        : options_{option1, option2, option3} {}
    virtual bool option1() const { return options_[0]; }
    virtual bool option2() const { return options_[1]; }
    virtual bool option3() const { return options_[2]; }
    // Declared in this class and not in the base, so it can be asked only once the pointer already
    // has this type.
    virtual bool is_string_list() const { return true; }
    virtual std::size_t count() const = 0;
    // Valid indexes run from 0 to count() - 1. The result is a reference, so an implementation
    // must return a string that outlives the call.
    virtual const std::string& value(std::size_t index) const = 0;

private:
    bool options_[3];
};

class StringsContainerPropertyValueSelecter : public StringListPropertyValueSelecter {
public:
    // The values are the pieces of the text between ";", trimmed.
    StringsContainerPropertyValueSelecter(const std::string& text, bool option1, bool option2,
                                          bool option3);
    std::size_t count() const override { return values_.size(); }
    const std::string& value(std::size_t index) const override;

private:
    // Filled once in the constructor and not changed afterwards, so references from value() hold
    // as long as the object lives.
    std::vector<std::string> values_;
};

boost::shared_ptr<PropertyValueSelecter> make_strings_selecter(const std::string& text,
                                                               bool option1, bool option2,
                                                               bool option3);

// Unlike in the two other registries, look-up is a member function here: a caller must fetch
// instance() and test it for null first.
class PropertyValueSelecters {
public:
    static PropertyValueSelecters* instance();
    static void set_instance(PropertyValueSelecters* selecters);

    void set_selecter(const std::string& holder, const std::string& name,
                      const boost::shared_ptr<PropertyValueSelecter>& selecter);
    boost::shared_ptr<PropertyValueSelecter> selecter(const std::string& holder,
                                                      const std::string& name) const;

private:
    std::map<std::string, std::map<std::string, boost::shared_ptr<PropertyValueSelecter>>> map_;
};

// Keeps two independent tables, one by holder and name and one by name alone. The setters work on
// the object they are called on, while the static look-ups read the installed instance, so entries
// of an index that is not installed are not found by them.
class ValueSelecterIndex {
public:
    typedef boost::function<void(const std::string&)> Notifier;

    static ValueSelecterIndex* instance();
    static void set_instance(ValueSelecterIndex* index);

    void set_selecter(const std::string& holder, const std::string& name,
                      const boost::shared_ptr<PropertyValueSelecter>& selecter);
    void set_selecter_by_name(const std::string& name,
                              const boost::shared_ptr<PropertyValueSelecter>& selecter);
    // The indexed entries, or null (also when no index is installed).
    static boost::shared_ptr<PropertyValueSelecter> selecter(const std::string& holder,
                                                             const std::string& name);
    static boost::shared_ptr<PropertyValueSelecter> selecter_by_name(const std::string& name);
    // Only stores the function; the setters of the index do not call it. It is empty until set,
    // and calling an empty boost::function throws, so test it before use.
    void set_notifier(const Notifier& notifier) { notifier_ = notifier; }
    const Notifier& notifier() const { return notifier_; }

private:
    // The pair is a single key, so one look-up replaces the two steps of the nested maps above.
    std::map<std::pair<std::string, std::string>, boost::shared_ptr<PropertyValueSelecter>> by_pair_;
    std::map<std::string, boost::shared_ptr<PropertyValueSelecter>> by_name_;
    Notifier notifier_;
};

} // namespace properties
} // namespace corva
