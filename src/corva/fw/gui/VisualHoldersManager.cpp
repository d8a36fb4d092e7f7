#include "corva/fw/gui/VisualHoldersManager.h"

#include "framework/widgets/WidgetManager.h"

#include <atomic>

namespace corva {
namespace fw {

class FwVisualHoldersManager::Impl : public Pax::Widget {
public:
    std::list<RectanglePropertyHolderBase*> holders;
    bool on = false;
    RectanglePropertyHolderBase* grabbed = nullptr;
    RectanglePropertyHolderBase* hovered = nullptr;
};

namespace {
std::atomic<FwVisualHoldersManager*> published{nullptr};
}

boost::shared_ptr<FwVisualHoldersManager> FwVisualHoldersManager::create()
{
    return boost::shared_ptr<FwVisualHoldersManager>(new FwVisualHoldersManager);
}

FwVisualHoldersManager* FwVisualHoldersManager::instance() { return published.load(); }

void FwVisualHoldersManager::set_instance(FwVisualHoldersManager* overlay) { published.store(overlay); }

bool FwVisualHoldersManager::is_enabled()
{
    FwVisualHoldersManager* overlay = instance();
    return overlay && overlay->is_on();
}

FwVisualHoldersManager::FwVisualHoldersManager() : impl_(new Impl) {}

FwVisualHoldersManager::~FwVisualHoldersManager()
{
    FwVisualHoldersManager* self = this;
    published.compare_exchange_strong(self, nullptr);
}

bool FwVisualHoldersManager::is_on() const { return impl_->on; }
void FwVisualHoldersManager::show() { impl_->on = true; }
void FwVisualHoldersManager::hide() { impl_->on = false; }

void FwVisualHoldersManager::register_holder(RectanglePropertyHolderBase* holder)
{
    unregister_holder(holder);
    impl_->holders.push_back(holder);
}

void FwVisualHoldersManager::unregister_holder(RectanglePropertyHolderBase* holder)
{
    auto& list = impl_->holders;
    bool found = false;
    for (auto it = list.begin(); it != list.end();) {
        if (*it == holder) {
            it = list.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (!found)
        return;
    if (impl_->hovered == holder)
        impl_->hovered = nullptr;
    if (impl_->grabbed == holder)
        impl_->grabbed = nullptr;
}

const std::list<RectanglePropertyHolderBase*>& FwVisualHoldersManager::holders() const
{
    return impl_->holders;
}

RectanglePropertyHolderBase* FwVisualHoldersManager::hovered() const { return impl_->hovered; }
RectanglePropertyHolderBase* FwVisualHoldersManager::grabbed() const { return impl_->grabbed; }

} // namespace fw
} // namespace corva
