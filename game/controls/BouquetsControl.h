#pragma once
// The buyers' counter beside the board. Up to three buyers stand at it: a
// buyer arrives after a wait, prompts for an order in a speech balloon,
// orders a comb when clicked, waits while the player builds it, pays gold
// when it is delivered and leaves when the gold is collected (or after 30
// seconds). New buyers come while the level still wants combs; when nothing
// is left to order or pending, the counter fades out and the level drops it.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "game/board/Cell.h"
#include "game/levels/Comb.h"

namespace Pax {
class Image;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io
namespace fw {
class PropertyControlHolder;
class StaticAnimation;
class Tooltip;
}  // namespace fw

namespace lumbrel {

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
  class Buyer;
  static const int buyer_count = 3;

  // Reads the roll picture (skin path + "/roll") and makes the three buyers
  // (skin path + "/buyer_1" to "/buyer_3"); a missing picture throws as the
  // skin does. Empties the set of buyer pictures in use.
  BouquetsControl(const std::string& skin_path, Level* level, GetGoldEffectController* gold);
  ~BouquetsControl() override;

  // Steps the buyers, lets new ones in and starts the fade-out once nothing
  // is left to order; while fading only the fade goes on.
  void update(float dt);
  // The fade-out has finished.
  bool is_done() const { return done_; }
  // Drops every buyer (their balloons close) and starts the fade-out.
  void dismiss();
  bool is_fading() const { return fading_; }
  float alpha() const { return alpha_; }
  // Buyers that arrived and were not yet paid for a comb.
  int outstanding() const { return outstanding_; }

  bool has_buyer() const;
  // Every buyer is present (true when the buyers were dropped).
  bool all_buyers_present() const;
  // The buyer at a place 0 to 2, or null once dismissed.
  Buyer* buyer(int place) const;

  // The centre of the buyer who ordered that very comb, in window
  // coordinates; (0, 0) when none did.
  math::Point2<int> buyer_position(const boost::shared_ptr<Comb>& comb) const;
  // The first buyer who ordered that very comb is rewarded.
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
  // Gives the buyers their records in order and counts the outstanding ones
  // again. Buyers beyond a shorter list are left without a buyer; records
  // past the third are ignored.
  void restore_buyers(const std::list<BuyerData>& records);

  void on_draw(Pax::Graphics* g) override;

 private:
  Level* level_;
  GetGoldEffectController* gold_;
  CombGenerator generator_;
  std::vector<CellType> cell_types_;
  boost::shared_ptr<Pax::Image> roll_;
  std::vector<boost::shared_ptr<Buyer>> buyers_;
  int outstanding_ = 0;
  bool fading_ = false;
  bool done_ = false;
  float alpha_ = 1.0f;
  std::unique_ptr<fw::PropertyControlHolder> holder_;
};

// One place at the counter and the buyer standing there, a child of the
// counter. It accepts every cursor event: a move tells whether the pointer
// rests on it, a click on a present buyer is its next step.
class BouquetsControl::Buyer : public fw::Control {
 public:
  // Reads the gold picture "root/buyers/gold" (missing throws) and starts
  // with random order (1 to 6 s) and wait (1 to 2 s) timers.
  Buyer(BouquetsControl* counter, const std::string& skin_path, Level* level, const CombGenerator* generator,
        const std::vector<CellType>* cell_types, GetGoldEffectController* gold);
  ~Buyer() override;

  void update(float dt);
  void arrive(const std::string& picture_name);
  // Up to 20 draws of a comb that is neither listed already nor standing on
  // the board; none accepted leaves the buyer without a comb.
  void choose_comb();
  // The click action: collect a pending reward, else order when no comb is
  // ordered yet.
  void next_step();
  void show_order_prompt();
  void show_comb();
  // The ordered comb arrived: its price is paid.
  void reward();
  void pay();
  // The buyer leaves and the gold counts as points.
  void collect();
  void close_balloon();
  void save_to(BuyerData& record) const;
  void restore(const BuyerData& record);

  bool is_present() const { return static_cast<bool>(picture_); }
  boost::shared_ptr<Comb> comb() const { return comb_; }
  boost::shared_ptr<Pax::Image> picture() const { return picture_; }
  const std::string& picture_name() const { return picture_name_; }
  const std::string& reward_kind() const { return reward_kind_; }
  int32_t reward_value() const { return reward_value_; }
  float order_timer() const { return order_timer_; }
  float wait_timer() const { return wait_timer_; }
  float reward_timer() const { return reward_timer_; }
  bool is_hovered() const { return hovered_; }
  const boost::shared_ptr<fw::Tooltip>& balloon() const { return balloon_; }
  const boost::shared_ptr<Pax::MemoryImage>& balloon_image() const { return balloon_image_; }
  // The invisible control over the balloon that takes its clicks, or null.
  fw::Control* balloon_handler() const { return balloon_handler_.get(); }
  const boost::shared_ptr<fw::StaticAnimation>& reward_animation() const { return reward_animation_; }

  // The hover hint: the comb or the buyer with a line of text; none for an
  // absent buyer or one with a pending reward.
  boost::shared_ptr<fw::Tooltip> tooltip() override;
  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

 private:
  // The balloon around a picture, placed beside the buyer and shown; with a
  // handler when clicks on it should act.
  void show_balloon(const boost::shared_ptr<fw::Control>& content, bool clickable);
  std::string pick_comb_kind() const;

  BouquetsControl* counter_;
  Level* level_;
  const CombGenerator* generator_;
  const std::vector<CellType>* cell_types_;
  GetGoldEffectController* gold_;
  boost::shared_ptr<Pax::Image> picture_;
  boost::shared_ptr<Pax::Image> gold_image_;
  math::Point2<int> gold_target_;
  math::Vector2<int> gold_start_;
  std::string picture_name_;
  boost::shared_ptr<Comb> comb_;
  boost::shared_ptr<fw::StaticAnimation> reward_animation_;
  std::string reward_kind_;
  int32_t reward_value_ = 0;
  float order_timer_;
  float wait_timer_;
  bool hovered_ = false;
  boost::shared_ptr<fw::Tooltip> balloon_;
  boost::shared_ptr<Pax::MemoryImage> balloon_image_;
  boost::shared_ptr<fw::Control> balloon_handler_;
  // A handler closed while its own click ran; released at the next step.
  boost::shared_ptr<fw::Control> closed_handler_;
  float reward_wait_ = 30.0f;
  float reward_timer_ = 30.0f;
  std::unique_ptr<fw::PropertyControlHolder> holder_;
};

// "root/buyers/buyer_" followed by a number below the picture count not in
// use, drawn up to 20 times; picture 0 after 20 taken draws. Empty when the
// skin has no buyer picture.
std::string pick_buyer_picture();
// The pictures "root/buyers/buyer_0", "_1", ... the skin has before the
// first missing one; counted again when a counter is made.
int count_buyer_pictures();
// Puts the balloon above and left of the buyer, its right border at the
// buyer's left edge.
void place_buyer_balloon(fw::Tooltip& balloon, const fw::Control& buyer);

// The picture names a saved buyer may carry: empty, or "root/buyers/buyer_"
// followed by decimal digits.
bool is_buyer_picture_name(const std::string& name);
// The reward kinds a saved buyer may carry: empty, "points" or a bonus name.
bool is_buyer_reward_kind(const std::string& kind);

// A u32 count, then per record: version 0, the comb reference, the reward
// kind, the reward value, the picture name, the wait and the order timers.
// Writing stops when the stream fails. Reading clears the list, accepts the
// marker 0xFFFFFFFE before the count, and stops at the first failed read,
// leaving the list empty; a count beyond the bytes left, a picture name or a
// reward kind no buyer can carry fails the stream.
void write_buyer_states(io::OStream& stream, const std::list<BouquetsControl::BuyerData>& buyers);
void read_buyer_states(io::IStream& stream, std::list<BouquetsControl::BuyerData>& buyers);

}  // namespace lumbrel
}  // namespace corva
