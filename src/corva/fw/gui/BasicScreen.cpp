#include "corva/fw/gui/BasicScreen.h"

#include "corva/Throw.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"

namespace corva {
namespace fw {

BasicScreen::BasicScreen() : control_(new ScreenControl(this)) {}

BasicScreen::BasicScreen(ScreenControl* control) : control_(control) {}

BasicScreen::~BasicScreen() = default;

ScreenControl* BasicScreen::control() const
{
    if (!control_)
        throw_logic_error(SourceLocation{__FILE__, 169, "corva::fw::BasicScreen::control"},
                          "There is no control installed.");
    return control_.get();
}

ScreenSystem* BasicScreen::system() const
{
    return dynamic_cast<ScreenSystem*>(screens::Screen::system());
}

void BasicScreen::place_control()
{
    ScreenControl* c = control();
    if (!is_popup()) {
        c->set_position(math::Point2<int>(0, 0));
        return;
    }
    const Skin::IntPair& design = Skin::design_size();
    const math::Dimensions2<int> d = c->dimensions();
    c->set_position(math::Point2<int>(design.first / 2 - d.width / 2, design.second / 2 - d.height / 2));
}

} // namespace fw
} // namespace corva
