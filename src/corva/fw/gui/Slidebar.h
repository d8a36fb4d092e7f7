#pragma once
// The horizontal slider of the GUI layer: the framework's slider with thumb and track images from
// the skin, a value in whole percent and a change handler. A screen makes it with a parent
// container, which the slider adds itself to and leaves when destroyed.

#include "corva/fw/gui/WidgetRegistry.h"
#include "framework/widgets/ListWidget.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Graphics;
class Image;
class WidgetContainer;
} // namespace Pax

namespace corva {
namespace fw {

class Slidebar;

namespace impl {

// Passes the framework's slider reports on to the slider with the reported id.
class Listener : public Pax::SliderListener {
public:
    void SliderValueChanged(int id, double value) override;
};

typedef WidgetRegistry<Slidebar, Listener> SlidebarRegistry;

} // namespace impl

class Slidebar : public Pax::Slider {
public:
    class Impl;
    typedef boost::shared_ptr<Pax::Image> ImagePtr;

    // Thumb from P + "/thumb" (missing: the skin's exception, nothing built), track from
    // P + "/track" (may be missing), rectangle from the skin's position and dimensions of P.
    Slidebar(Pax::WidgetContainer* parent, const std::string& skin_path);
    // The framework's default geometry with these images.
    Slidebar(Pax::WidgetContainer* parent, const ImagePtr& track, const ImagePtr& thumb);
    ~Slidebar() override;

    // 0 to 1, clamped; no handler is called.
    void set_value(float value);
    // The percent divided by 100; no handler is called.
    void set_value_percent(int percent);
    // The value times 100, truncated toward zero.
    int value_percent() const;
    void set_change_handler(const boost::function<void(int)>& handler);

    Impl* impl() const { return impl_.get(); }

    void Draw(Pax::Graphics* g) override;

private:
    Slidebar(Pax::WidgetContainer* parent, const std::string& skin_path, const ImagePtr& thumb);

    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva
