#include "game/controls/BouquetsControl.h"

#include "corva/RefPtrIo.h"
#include "corva/io/Stream.h"
#include "game/levels/Comb.h"
#include "game/levels/GameIds.h"

namespace corva {
namespace lumbrel {

BouquetsControl::BouquetsControl(const std::string& skin_path, Level* level,
                                 GetGoldEffectController* gold)
    : fw::Control(skin_path, fw::lang_property_manager_id), level_(level), gold_(gold) {}

BouquetsControl::~BouquetsControl() = default;

void BouquetsControl::update(float dt) {
  if (!dismissed_ || alpha_ <= 0.0f) return;
  alpha_ -= dt;
  if (alpha_ < 0.0f) alpha_ = 0.0f;
  mark_dirty();
}

void BouquetsControl::dismiss() {
  for (BuyerData& buyer : buyers_) buyer = BuyerData();
  dismissed_ = true;
}

bool BouquetsControl::find_buyer_with_comb(BuyerLook&) const { return false; }

bool BouquetsControl::find_buyer_of_comb(const boost::shared_ptr<Comb>&, BuyerLook&) const {
  return false;
}

bool BouquetsControl::find_buyer_with_reward(BuyerLook&) const { return false; }

bool BouquetsControl::click_buyer_at(const math::Point2<int>&, BuyerLook&) { return false; }

bool BouquetsControl::has_buyer() const {
  for (const BuyerData& buyer : buyers_)
    if (!buyer.picture.empty()) return true;
  return false;
}

math::Point2<int> BouquetsControl::buyer_position(const boost::shared_ptr<Comb>& comb) const {
  for (const BuyerData& buyer : buyers_)
    if (comb && buyer.comb == comb) {
      const math::Point2<int> at = absolute_position();
      const math::Dimensions2<int> size = dimensions();
      return math::Point2<int>(at.x + size.width / 2, at.y + size.height / 2);
    }
  return math::Point2<int>(0, 0);
}

void BouquetsControl::deliver_comb(const boost::shared_ptr<Comb>& comb) {
  for (BuyerData& buyer : buyers_)
    if (comb && buyer.comb == comb) {
      buyer.comb.reset();
      return;
    }
}

void BouquetsControl::save_buyers(std::list<BuyerData>& out) const {
  for (const BuyerData& buyer : buyers_) out.push_back(buyer);
}

void BouquetsControl::restore_buyers(const std::list<BuyerData>& records) {
  int i = 0;
  for (const BuyerData& record : records) {
    if (i == buyer_count) break;
    buyers_[i++] = record;
  }
}

void write_buyer_states(io::OStream& stream, const std::list<BouquetsControl::BuyerData>& buyers) {
  io::write_count(stream, buyers.size());
  for (const BouquetsControl::BuyerData& buyer : buyers) {
    if (stream.failed()) return;
    stream.write_4(static_cast<uint32_t>(0));
    io::write_shared(stream, buyer.comb);
    io::write_string(stream, buyer.reward_kind);
    stream.write_4(buyer.reward_value);
    io::write_string(stream, buyer.picture);
    stream.write_4(buyer.wait_timer);
    stream.write_4(buyer.order_timer);
  }
}

void read_buyer_states(io::IStream& stream, std::list<BouquetsControl::BuyerData>& buyers) {
  buyers.clear();
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    buyers.push_back(BouquetsControl::BuyerData());
    BouquetsControl::BuyerData& buyer = buyers.back();
    uint32_t version = 0;
    stream.read_4(version);
    io::read_shared(stream, buyer.comb);
    io::read_string(stream, buyer.reward_kind);
    stream.read_4(buyer.reward_value);
    io::read_string(stream, buyer.picture);
    stream.read_4(buyer.wait_timer);
    stream.read_4(buyer.order_timer);
    if (!stream.good()) return;
  }
}

}  // namespace lumbrel
}  // namespace corva
