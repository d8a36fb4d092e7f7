#pragma once
// The root control of a basic screen: every control of the screen hangs under it. This is the part
// the screen system and the controls need; backgrounds and the screen's own input come with the
// screens themselves.

#include "corva/fw/gui/Control.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

namespace corva {
namespace fw {

class BasicScreen;

class ScreenControl : public Control {
public:
    ScreenControl(const std::string& skin_path, BasicScreen* screen)
        : Control(skin_path, lang_property_manager_id), screen_(screen)
    {}
    explicit ScreenControl(BasicScreen* screen) : screen_(screen) {}

    BasicScreen* screen() const { return screen_; }

private:
    BasicScreen* screen_;
};

} // namespace fw
} // namespace corva
