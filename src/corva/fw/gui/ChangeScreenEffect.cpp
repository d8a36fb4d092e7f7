#include "corva/fw/gui/ChangeScreenEffect.h"

namespace corva {
namespace fw {

class ChangeScreenEffect::Impl {
public:
    screens::ScreenSystem* system = nullptr;
    std::string path;
    bool enabled = true;
};

ChangeScreenEffect::ChangeScreenEffect(screens::ScreenSystem* system, const std::string& path)
    : impl_(new Impl)
{
    impl_->system = system;
    impl_->path = path;
}

ChangeScreenEffect::~ChangeScreenEffect() { delete impl_; }

bool ChangeScreenEffect::is_enabled() const { return impl_->enabled; }
void ChangeScreenEffect::set_enabled(bool enabled) { impl_->enabled = enabled; }
bool ChangeScreenEffect::is_running() const { return false; }
int ChangeScreenEffect::phase() const { return 0; }
bool ChangeScreenEffect::can_apply_commands() { return true; }
void ChangeScreenEffect::on_commands_processed() {}
void ChangeScreenEffect::on_screen_popped(BasicScreen*) {}
void ChangeScreenEffect::update(float) {}

} // namespace fw
} // namespace corva
