/*
 * Ties the framework's slider to the skin and to a handler that takes whole percents. Construction
 * enters the slider in a shared registry, which supplies the id and the listener the framework
 * slider needs, then sizes it from the skin where a path is given and adds it to the parent. A
 * value report travels from the listener by id to the slider, then through its private record to
 * the handler. Destruction undoes the registration first and the parent link second.
 */
#include "corva/fw/gui/Slidebar.h"

#include "corva/fw/Raise.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StdShare.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace fw {

namespace {

namespace slidebar_cpp {
Skin& main_skin()
{
    Skin* s = skin();
    if (!s)
        CORVA_FW_RAISE(logic_error, "corva::fw::Slidebar::Slidebar", "The skin is not made");
    return *s;
}
}  // namespace slidebar_cpp

} // namespace

class Slidebar::Impl {
public:
    Impl(Slidebar* owner, Pax::WidgetContainer* parent, const std::string& path)
        : skin_path(path), parent(parent), owner(owner)
    {
    }
    ~Impl()
    {
        // A null parent is allowed: the slider then belongs to no container and there is nothing
        // to leave.
        if (parent)
            parent->RemoveWidget(owner);
    }

    void load_skin()
    {
        Skin& s = slidebar_cpp::main_skin();
        const math::Point2<int> position = s.position(skin_path);
        const math::Dimensions2<int> size = s.dimensions(skin_path);
        owner->Resize(position.x, position.y, size.width, size.height);
        if (parent)
            parent->AddWidget(owner);
    }

    // Calls the change handler with the value in whole percent.
    void on_change(double value)
    {
        if (change_handler) {
            // From a copy: the handler may destroy the slider and this record with it.
            const boost::function<void(int)> handler = change_handler;
            // The fraction is cut off, not rounded: 0.999 arrives as 99.
            handler(static_cast<int>(value * 100));
        }
    }

    std::string skin_path;
    boost::function<void(int)> change_handler;
    Pax::WidgetContainer* parent;
    Slidebar* owner;
};

// The thumb is fetched while the delegated constructor's arguments are made, so an exception for a
// missing one comes before the slider is registered.
Slidebar::Slidebar(Pax::WidgetContainer* parent, const std::string& skin_path)
    : Slidebar(parent, skin_path, slidebar_cpp::main_skin().image(skin_path + "/thumb"))
{
}

Slidebar::Slidebar(Pax::WidgetContainer* parent, const std::string& skin_path, const ImagePtr& thumb)
    : Pax::Slider(impl::std_share(slidebar_cpp::main_skin().lookup_image(skin_path + "/track")),
                  impl::std_share(thumb), impl::SlidebarRegistry::instance().add(this),
                  impl::SlidebarRegistry::instance().listener()),
      impl_(new Impl(this, parent, skin_path))
{
    try {
        impl_->load_skin();
    } catch (...) {
        // The destructor does not run when a constructor's own body throws, so the registration is
        // taken back here.
        impl::SlidebarRegistry::instance().remove(mId);
        throw;
    }
}

Slidebar::Slidebar(Pax::WidgetContainer* parent, const ImagePtr& track, const ImagePtr& thumb)
    : Pax::Slider(impl::std_share(track), impl::std_share(thumb),
                  impl::SlidebarRegistry::instance().add(this),
                  impl::SlidebarRegistry::instance().listener()),
      impl_(new Impl(this, parent, std::string()))
{
    if (parent)
        parent->AddWidget(this);
}

Slidebar::~Slidebar()
{
    // The id goes first, so a late report finds no slider; the record then leaves the parent while
    // the slider's base is still whole.
    impl::SlidebarRegistry::instance().remove(mId);
    impl_.reset();
}

void Slidebar::set_value(float value) { SetValue(value); }

// The divisor is a double: 45 gives 0.45, where a division of whole numbers would give 0.
void Slidebar::set_value_percent(int percent) { SetValue(percent / 100.0); }

int Slidebar::value_percent() const { return static_cast<int>(mVal * 100); }

void Slidebar::set_change_handler(const boost::function<void(int)>& handler)
{
    impl_->change_handler = handler;
}

void Slidebar::Draw(Pax::Graphics* g) { Pax::Slider::Draw(g); }

namespace impl {

void Listener::SliderValueChanged(int id, double value)
{
    // A report for an id no longer registered is dropped.
    if (Slidebar* slider = SlidebarRegistry::instance().find(id))
        slider->impl()->on_change(value);
}

} // namespace impl

} // namespace fw
} // namespace corva
