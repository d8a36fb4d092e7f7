#pragma once

#include <string>

namespace corva {
namespace properties {

// Receives the text of a property when it is attached and after every change.
class PropertyValueUpdaterBase {
public:
    virtual ~PropertyValueUpdaterBase() {}
    virtual void on_value(const std::string& /*text*/) {}
};

} // namespace properties
} // namespace corva
