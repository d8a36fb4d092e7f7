/*
 * Converts between text and GUI points, vectors, sizes and colours, and finds fonts and images by
 * their text id. Numbers are read through parse_int_list; the fw functions accept surplus numbers,
 * while the conversions for variables limit the count before they write. A numeric conversion that
 * fails returns false and leaves the output as it was. Fonts and images go through one shared
 * finder pointer, which must be set before a text can give a resource.
 */
#include "corva/fw/properties/GuiValues.h"

#include "corva/fw/IntList.h"

#include <cstdint>
#include <vector>

namespace corva {
namespace fw {

namespace {

// Not owned: nothing here deletes the finder, so whoever sets it must set null again before the
// finder is destroyed.
SkinResourceFinder* finder = nullptr;

std::vector<int32_t> numbers(const std::string& text)
{
    std::vector<int32_t> list;
    parse_int_list(text, list);
    return list;
}

std::string pair_text(int first, int second)
{
    return std::to_string(first) + "; " + std::to_string(second);
}

template <class Pair, class Assign>
bool parse_pair(const std::string& text, Pair& value, Assign assign)
{
    const std::vector<int32_t> list = numbers(text);
    // Numbers after the second are ignored, so "1; 2; 3" gives 1 and 2.
    if (list.size() < 2)
        return false;
    assign(value, list[0], list[1]);
    return true;
}

// Going through unsigned gives negative numbers their modulo-256 value too: 300 gives 44, 256
// gives 0 and -1 gives 255.
int low_byte(int32_t value)
{
    return static_cast<int>(static_cast<uint32_t>(value) & 0xFFu);
}

// The caller must have checked that there are at least three numbers, since the first three are
// indexed without a test.
Pax::Color wrapped_color(const std::vector<int32_t>& list)
{
    return Pax::Color(low_byte(list[0]), low_byte(list[1]), low_byte(list[2]),
                      list.size() >= 4 ? low_byte(list[3]) : 255);
}

} // namespace

SkinResourceFinder* skin_resource_finder()
{
    return finder;
}

void set_skin_resource_finder(SkinResourceFinder* new_finder)
{
    finder = new_finder;
}

std::string to_string(const math::Point2<int>& value)
{
    return pair_text(value.x, value.y);
}

std::string to_string(const math::Vector2<int>& value)
{
    return pair_text(value.x, value.y);
}

std::string to_string(const math::Dimensions2<int>& value)
{
    return pair_text(value.width, value.height);
}

std::string to_string(const Pax::Color& value)
{
    return std::to_string(value.mRed) + "; " + std::to_string(value.mGreen) + "; " +
           std::to_string(value.mBlue) + "; " + std::to_string(value.mAlpha);
}

bool try_parse(const std::string& text, math::Point2<int>& value)
{
    return parse_pair(text, value, [](math::Point2<int>& v, int a, int b) { v = math::Point2<int>(a, b); });
}

bool try_parse(const std::string& text, math::Vector2<int>& value)
{
    return parse_pair(text, value, [](math::Vector2<int>& v, int a, int b) { v = math::Vector2<int>(a, b); });
}

bool try_parse(const std::string& text, math::Dimensions2<int>& value)
{
    return parse_pair(text, value,
                      [](math::Dimensions2<int>& v, int a, int b) { v = math::Dimensions2<int>(a, b); });
}

bool try_parse(const std::string& text, Pax::Color& value)
{
    const std::vector<int32_t> list = numbers(text);
    if (list.size() < 3)
        return false;
    // The components are passed on unreduced, so 300 stays 300 here, where wrapped_color would
    // make it 44.
    value = Pax::Color(list[0], list[1], list[2], list.size() >= 4 ? list[3] : 255);
    return true;
}

} // namespace fw

namespace properties {

namespace {

// Counts first and then lets try_parse read the text again, because try_parse alone would also
// take three or more numbers.
template <class Pair>
bool exactly_two(const std::string& text, Pair& out)
{
    std::vector<int32_t> list;
    fw::parse_int_list(text, list);
    if (list.size() != 2)
        return false;
    return fw::try_parse(text, out);
}

} // namespace

bool UpdaterConversion<math::Point2<int>>::to_variable(const std::string& text, math::Point2<int>& out)
{
    return exactly_two(text, out);
}

bool UpdaterConversion<math::Vector2<int>>::to_variable(const std::string& text, math::Vector2<int>& out)
{
    return exactly_two(text, out);
}

bool UpdaterConversion<math::Dimensions2<int>>::to_variable(const std::string& text,
                                                            math::Dimensions2<int>& out)
{
    return exactly_two(text, out);
}

bool UpdaterConversion<Pax::Color>::to_variable(const std::string& text, Pax::Color& out)
{
    std::vector<int32_t> list;
    fw::parse_int_list(text, list);
    if (list.size() != 3 && list.size() != 4)
        return false;
    out = fw::wrapped_color(list);
    return true;
}

bool UpdaterConversion<Pax::Color>::to_callback(const std::string& text, Pax::Color& out)
{
    std::vector<int32_t> list;
    fw::parse_int_list(text, list);
    if (list.size() < 3)
        return false;
    out = fw::wrapped_color(list);
    return true;
}

bool UpdaterConversion<boost::shared_ptr<Pax::Font>>::to_variable(const std::string& text,
                                                                  boost::shared_ptr<Pax::Font>& out)
{
    fw::SkinResourceFinder* skin = fw::skin_resource_finder();
    // Without a finder the text is not looked at, and out is still overwritten, so an earlier font
    // does not stay in it.
    out = skin ? skin->find_font(text) : boost::shared_ptr<Pax::Font>();
    return true;
}

bool UpdaterConversion<boost::shared_ptr<Pax::Image>>::to_variable(const std::string& text,
                                                                   boost::shared_ptr<Pax::Image>& out)
{
    fw::SkinResourceFinder* skin = fw::skin_resource_finder();
    // As with fonts, the result is true even for an empty pointer, so a caller must test the
    // pointer itself.
    out = skin ? skin->find_image(text) : boost::shared_ptr<Pax::Image>();
    return true;
}

} // namespace properties
} // namespace corva
