#pragma once

#include "corva/fw/properties/PropertyValueUpdater.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <type_traits>

namespace corva {
namespace properties {

// How an updater reads a value of type T from a property's text. Each value type
// specialises it with two readers: `to_variable` for ValueUpdater and `to_callback` for
// PropertyValueUpdater; both return false when the text is not accepted.
template <class T>
struct UpdaterConversion;

template <>
struct UpdaterConversion<int> {
    static bool to_variable(const std::string& text, int& out);
    static bool to_callback(const std::string& text, int& out) { return to_variable(text, out); }
};

template <>
struct UpdaterConversion<float> {
    static bool to_variable(const std::string& text, float& out);
    static bool to_callback(const std::string& text, float& out) { return to_variable(text, out); }
};

template <>
struct UpdaterConversion<bool> {
    static bool to_variable(const std::string& text, bool& out);
    static bool to_callback(const std::string& text, bool& out) { return to_variable(text, out); }
};

template <>
struct UpdaterConversion<std::string> {
    static bool to_variable(const std::string& text, std::string& out)
    {
        out = text;
        return true;
    }
    static bool to_callback(const std::string& text, std::string& out) { return to_variable(text, out); }
};

// Stores the converted value into a variable, then calls the notifier when there is one.
template <class T>
class ValueUpdater : public PropertyValueUpdaterBase {
public:
    ValueUpdater(T& target, const boost::function<void()>& notifier)
        : target_(&target), notifier_(notifier) {}

    void on_value(const std::string& text) override
    {
        if (!UpdaterConversion<T>::to_variable(text, *target_))
            return;
        if (!notifier_.empty())
            notifier_();
    }

private:
    T* target_;
    boost::function<void()> notifier_;
};

// Hands the converted value to a callback. T is the callback's parameter type: int, float
// and bool by value, class types as const references.
template <class T>
class PropertyValueUpdater : public PropertyValueUpdaterBase {
public:
    typedef typename std::conditional<std::is_arithmetic<T>::value || std::is_reference<T>::value,
                                      T, const T&>::type Argument;
    typedef typename std::decay<T>::type Value;
    typedef boost::function<void(Argument)> Callback;

    explicit PropertyValueUpdater(const Callback& callback) : callback_(callback) {}

    void on_value(const std::string& text) override
    {
        Value value = Value();
        if (UpdaterConversion<Value>::to_callback(text, value))
            callback_(value);  // an empty callback throws boost::bad_function_call
    }

private:
    Callback callback_;
};

// Calls a callback on every value; the text itself is not used.
class PropertySimpleUpdater : public PropertyValueUpdaterBase {
public:
    explicit PropertySimpleUpdater(const boost::function<void()>& callback) : callback_(callback) {}
    void on_value(const std::string&) override { callback_(); }

private:
    boost::function<void()> callback_;
};

template <class T>
boost::shared_ptr<PropertyValueUpdaterBase> make_value_updater(
    T& target, const boost::function<void()>& notifier = boost::function<void()>())
{
    return boost::shared_ptr<PropertyValueUpdaterBase>(new ValueUpdater<T>(target, notifier));
}

template <class T>
boost::shared_ptr<PropertyValueUpdaterBase> make_property_value_updater(
    const typename PropertyValueUpdater<T>::Callback& callback)
{
    return boost::shared_ptr<PropertyValueUpdaterBase>(new PropertyValueUpdater<T>(callback));
}

} // namespace properties
} // namespace corva
