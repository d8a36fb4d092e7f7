#pragma once
// The counter of up to three buyers who order combs and pay for them. For
// now it keeps the buyers' saved states, takes delivered combs, and fades
// out when dismissed; the buyers' own play comes later.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <string>

#include "corva/fw/gui/Control.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class Comb;
class GetGoldEffectController;
class Level;

class BouquetsControl : public fw::Control {
 public:
  // A buyer's saved state; an empty picture name is a place without a buyer.
  struct BuyerData {
    std::string picture;
    boost::shared_ptr<Comb> comb;
    std::string reward_kind;
    int32_t reward_value = 0;
    float order_timer = 0.0f;
    float wait_timer = 0.0f;
  };
  static const int buyer_count = 3;

  BouquetsControl(const std::string& skin_path, Level* level, GetGoldEffectController* gold);
  ~BouquetsControl() override;

  void update(float dt);
  // The fade-out that follows dismiss has finished.
  bool is_done() const { return dismissed_ && alpha_ <= 0.0f; }
  // Drops every buyer and starts a fade-out of one second.
  void dismiss();
  bool is_dismissed() const { return dismissed_; }
  bool has_buyer() const;

  // The centre of the buyer who ordered that very comb, in window
  // coordinates; (0, 0) when none did.
  math::Point2<int> buyer_position(const boost::shared_ptr<Comb>& comb) const;
  // The first buyer who ordered that very comb receives it.
  void deliver_comb(const boost::shared_ptr<Comb>& comb);

  // What the bouquets tutorials show of a buyer: its speech balloon (may be
  // empty), its picture and its absolute position.
  struct BuyerLook {
    boost::shared_ptr<fw::Control> balloon;
    boost::shared_ptr<Pax::Image> picture;
    math::Point2<int> position;
  };
  // Tutorial look-ups, false when no buyer qualifies: the first buyer with a
  // comb, the buyer who ordered that comb, the first buyer with a reward
  // waiting, and the first buyer under the point (whose click action runs
  // first).
  bool find_buyer_with_comb(BuyerLook& out) const;
  bool find_buyer_of_comb(const boost::shared_ptr<Comb>& comb, BuyerLook& out) const;
  bool find_buyer_with_reward(BuyerLook& out) const;
  bool click_buyer_at(const math::Point2<int>& point, BuyerLook& out);

  // One record per buyer, in buyer order.
  void save_buyers(std::list<BuyerData>& out) const;
  // The list must hold one record per buyer; extra records are ignored.
  void restore_buyers(const std::list<BuyerData>& records);

 private:
  Level* level_;
  GetGoldEffectController* gold_;
  BuyerData buyers_[buyer_count];
  bool dismissed_ = false;
  float alpha_ = 1.0f;
};

// A u32 count, then per record: version 0, the comb reference, the reward
// kind, the reward value, the picture name, the wait and the order timers.
// Writing stops when the stream fails. Reading clears the list, accepts the
// marker 0xFFFFFFFE before the count, and stops at the first failed read; a
// count beyond the bytes left fails at once.
void write_buyer_states(io::OStream& stream, const std::list<BouquetsControl::BuyerData>& buyers);
void read_buyer_states(io::IStream& stream, std::list<BouquetsControl::BuyerData>& buyers);

}  // namespace lumbrel
}  // namespace corva
