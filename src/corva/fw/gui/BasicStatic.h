#pragma once
// The common base of the static controls: a control that shows one spot and takes part in no
// interaction of its own.

#include "corva/fw/gui/Control.h"

#include <memory>
#include <string>

namespace corva {
namespace fw {

class BasicStatic : public Control {
public:
    BasicStatic();
    BasicStatic(const std::string& skin_path, const std::string& property_manager_id);
    BasicStatic(Control* parent, const std::string& skin_path, const std::string& property_manager_id);
    ~BasicStatic() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva
