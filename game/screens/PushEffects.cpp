#include "game/screens/PushEffects.h"

#include "corva/fw/gui/BasicScreen.h"

// Stand-ins until the effects are written: each ends at once.
namespace corva {
namespace lumbrel {

math::Point2<int> lerp_point(const math::Point2<int>& a, const math::Point2<int>&, float) { return a; }

struct NonModalFaderPushScreenEffect::Impl {};
NonModalFaderPushScreenEffect::NonModalFaderPushScreenEffect(fw::BasicScreen* owner, fw::App&, float)
    : fw::PushScreenEffect(owner), impl_(new Impl) {}
NonModalFaderPushScreenEffect::~NonModalFaderPushScreenEffect() { delete impl_; }
void NonModalFaderPushScreenEffect::on_start() {}
bool NonModalFaderPushScreenEffect::in_progress() { return false; }
void NonModalFaderPushScreenEffect::on_calculate(float) {}
void NonModalFaderPushScreenEffect::on_draw(Pax::Graphics*) {}

struct ArriveOutsidePushScreenEffect::Impl {};
ArriveOutsidePushScreenEffect::ArriveOutsidePushScreenEffect(fw::BasicScreen* owner, fw::App&, int)
    : fw::PushScreenEffect(owner), impl_(new Impl) {}
ArriveOutsidePushScreenEffect::~ArriveOutsidePushScreenEffect() { delete impl_; }
void ArriveOutsidePushScreenEffect::on_start() {}
bool ArriveOutsidePushScreenEffect::in_progress() { return false; }
void ArriveOutsidePushScreenEffect::on_calculate(float) {}
void ArriveOutsidePushScreenEffect::on_draw(Pax::Graphics*) {}

struct AdventureStartLevelPushScreenEffect::Impl {
  boost::shared_ptr<Pax::MemoryImage> map;
};
AdventureStartLevelPushScreenEffect::AdventureStartLevelPushScreenEffect(fw::BasicScreen* owner, fw::App&)
    : fw::PushScreenEffect(owner), impl_(new Impl) {}
AdventureStartLevelPushScreenEffect::~AdventureStartLevelPushScreenEffect() { delete impl_; }
void AdventureStartLevelPushScreenEffect::on_start() {}
bool AdventureStartLevelPushScreenEffect::in_progress() { return false; }
void AdventureStartLevelPushScreenEffect::on_calculate(float) {}
void AdventureStartLevelPushScreenEffect::on_draw(Pax::Graphics*) {}
void AdventureStartLevelPushScreenEffect::set_map_image(const boost::shared_ptr<Pax::MemoryImage>& image) {
  impl_->map = image;
}
const boost::shared_ptr<Pax::MemoryImage>& AdventureStartLevelPushScreenEffect::map_image() const {
  return impl_->map;
}
void AdventureStartLevelPushScreenEffect::set_scale(float) {}
void AdventureStartLevelPushScreenEffect::set_target(const math::Point2<int>&) {}
void AdventureStartLevelPushScreenEffect::set_view_origin(const math::Point2<float>&) {}

}  // namespace lumbrel
}  // namespace corva
