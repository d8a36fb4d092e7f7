#pragma once

// Text forms of the GUI value types ("x; y", "r; g; b; a") and the conversions of their
// value updaters.

#include "corva/fw/properties/GuiTypes.h"
#include "corva/fw/properties/ValueUpdaters.h"

#include <string>

namespace corva {
namespace fw {

std::string to_string(const math::Point2<int>& value);
std::string to_string(const math::Vector2<int>& value);
std::string to_string(const math::Dimensions2<int>& value);
std::string to_string(const Pax::Color& value);

// True and the first two numbers when the text holds at least two; else false and the
// value untouched.
bool try_parse(const std::string& text, math::Point2<int>& value);
bool try_parse(const std::string& text, math::Vector2<int>& value);
bool try_parse(const std::string& text, math::Dimensions2<int>& value);
// True when the text holds at least three numbers: red, green, blue as written, alpha the
// fourth or 255.
bool try_parse(const std::string& text, Pax::Color& value);

// The value try_parse gives, starting from the type's default value.
template <class T>
T parse(const std::string& text)
{
    T value = T();
    try_parse(text, value);
    return value;
}

} // namespace fw

namespace properties {

template <>
struct UpdaterConversion<math::Point2<int>> {
    static bool to_variable(const std::string& text, math::Point2<int>& out);
    static bool to_callback(const std::string& text, math::Point2<int>& out) { return to_variable(text, out); }
};

template <>
struct UpdaterConversion<math::Vector2<int>> {
    static bool to_variable(const std::string& text, math::Vector2<int>& out);
    static bool to_callback(const std::string& text, math::Vector2<int>& out) { return to_variable(text, out); }
};

template <>
struct UpdaterConversion<math::Dimensions2<int>> {
    static bool to_variable(const std::string& text, math::Dimensions2<int>& out);
    static bool to_callback(const std::string& text, math::Dimensions2<int>& out) { return to_variable(text, out); }
};

// Colour components are taken modulo 256. A variable takes exactly three or four numbers;
// a callback takes three or more and ignores those after the fourth.
template <>
struct UpdaterConversion<Pax::Color> {
    static bool to_variable(const std::string& text, Pax::Color& out);
    static bool to_callback(const std::string& text, Pax::Color& out);
};

// Fonts and images are the skin's resources named by the text; an unknown id gives an
// empty pointer, which is delivered too.
template <>
struct UpdaterConversion<boost::shared_ptr<Pax::Font>> {
    static bool to_variable(const std::string& text, boost::shared_ptr<Pax::Font>& out);
    static bool to_callback(const std::string& text, boost::shared_ptr<Pax::Font>& out) { return to_variable(text, out); }
};

template <>
struct UpdaterConversion<boost::shared_ptr<Pax::Image>> {
    static bool to_variable(const std::string& text, boost::shared_ptr<Pax::Image>& out);
};

} // namespace properties
} // namespace corva
