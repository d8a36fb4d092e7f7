#include "corva/fw/gui/ScreenImage.h"

#include "corva/Profiler.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"

#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include <cstring>

namespace corva {
namespace fw {

boost::shared_ptr<Pax::MemoryImage> create_screen_image(BasicScreen* screen)
{
    ProfileScope scope("create_screen_image");
    ScreenControl* control = screen->control();
    const math::Dimensions2<int> size = control->dimensions();
    // Registered with the application (when there is one) so a device texture made for the
    // picture is dropped with the device.
    boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(Pax::GetApp()));
    image->Create(size.width, size.height);
    if (uint32_t* bits = image->GetBits())
        std::memset(bits, 0, sizeof(uint32_t) * size_t(size.width) * size_t(size.height));
    const bool visible = control->is_visible();
    {
        Pax::Graphics g(image.get());
        g.SetSmoothFiltering(false);
        control->set_visible(true);
        control->draw_at(&g, 0, 0);
        control->set_visible(visible);
    }
    image->OnBitsChanged();
    return image;
}

} // namespace fw
} // namespace corva
