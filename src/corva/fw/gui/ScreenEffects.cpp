/*
 * Passes the per-frame step and the drawing on to the hosted effect; without one, both do nothing.
 */
#include "corva/fw/gui/ScreenEffects.h"

namespace corva {
namespace fw {

void ScreenEffectControl::on_calculate(float seconds)
{
    if (effect_)
        effect_->on_calculate(seconds);
}

void ScreenEffectControl::on_draw(Pax::Graphics* g)
{
    if (effect_)
        effect_->on_draw(g);
}

} // namespace fw
} // namespace corva
