/*
 * Converts property text to int, float and bool through the text_to_ helpers, for both kinds of
 * updater.
 */
#include "corva/fw/properties/ValueUpdaters.h"

#include "corva/fw/properties/PropertyHolder.h"

namespace corva {
namespace properties {

bool UpdaterConversion<int>::to_variable(const std::string& text, int& out)
{
    out = text_to_int(text);
    return true;
}

bool UpdaterConversion<float>::to_variable(const std::string& text, float& out)
{
    out = text_to_float(text);
    return true;
}

bool UpdaterConversion<bool>::to_variable(const std::string& text, bool& out)
{
    out = text_to_bool(text);
    // Like the int and float readers, this never returns false, so ValueUpdater calls its notifier
    // even when the stored value is unchanged.
    return true;
}

} // namespace properties
} // namespace corva
