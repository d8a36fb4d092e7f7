#pragma once
// The names the GUI files share: property names of positions, sizes and colours and the ids of
// the two property managers. One definition for the whole program.

#include <string>

namespace corva {
namespace fw {
namespace names {

inline const std::string offset = "offset";
inline const std::string common_property_manager_id = "common_property_manager_id";
inline const std::string lang_property_manager_id = "lang_property_manager_id";
inline const std::string color = "color";
inline const std::string position = "position";
inline const std::string dimensions = "dimensions";
// The room between a box's text and its sides, under the box's "text" holder.
inline const std::string margin = "margin";

} // namespace names
} // namespace fw
} // namespace corva
