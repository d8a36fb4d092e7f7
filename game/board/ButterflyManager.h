#pragma once
// The butterflies of one level: every few gathered chains one settles on a
// random free flower (cover 5); a chain that gathers that flower catches it
// for points, floated up from the cell; a flower removed otherwise takes its
// butterfly along, and a flower that dies lets it fly off, so another one may
// come later.
//
// Also the bouquet prizes the game reads from the levels file.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <set>

#include "corva/fw/properties/GuiTypes.h"
#include "game/board/GameEventsListener.h"
#include "game/effects/Controller.h"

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
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class FlyFlowersEffectLayer;
class Game;

class ButterflyManager : public GameEventsListener {
 public:
  // Draws the first wait (5 to 9 chains), registers with the game's listener
  // list, then binds the properties of "root/common/butterlfy": "points",
  // "font", "color", "min_turns_to_next" and "max_turns_to_next". With a
  // skin, its "root/butterfly/gold" picture must exist. The destructor
  // unregisters.
  ButterflyManager(Game* game, int32_t count);
  ~ButterflyManager() override;
  ButterflyManager(const ButterflyManager&) = delete;
  ButterflyManager& operator=(const ButterflyManager&) = delete;

  // Counts the chain towards the next arrival attempt, then catches every
  // butterfly on the chain's cells: points to the level's and the game's
  // statistics and a floating points text. A butterfly is paid once; its
  // cell's removal ends it.
  void on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) override;
  // A removed butterfly cell loses it for good; a dead one lets it fly off.
  void on_cell_removed(BoardManager& manager, const CellIndex& at) override;
  void on_cell_died(BoardManager& manager, const CellIndex& at) override;

  // One arrival: up to 20 random places (x drawn first) until a normal,
  // idle flower without cover is found. Nothing arrives while as many are
  // present as remain, or on a board without places.
  void try_arrive(BoardManager& manager);
  // The points text in the "font" and "color" properties; a 1 x 1 empty
  // picture without the font.
  void make_points_image();

  // Does nothing.
  void attach_effect_layer(FlyFlowersEffectLayer* layer, ControllerList& controllers);

  int32_t present() const { return present_; }
  int32_t remaining() const { return remaining_; }
  int32_t turns_to_next() const { return turns_to_next_; }
  int32_t points() const { return points_; }
  int32_t min_turns_to_next() const { return min_turns_to_next_; }
  int32_t max_turns_to_next() const { return max_turns_to_next_; }
  const boost::shared_ptr<Pax::MemoryImage>& points_image() const { return points_image_; }

 private:
  friend void write_butterflies(io::OStream& stream, const ButterflyManager& manager);
  friend void read_butterflies(io::IStream& stream, ButterflyManager& manager);

  // min + rand() % (max - min) when 0 < min < max, else 0.
  int32_t draw_wait() const;
  void reset_points_image() { points_image_.reset(); }

  Game* game_;
  boost::shared_ptr<Pax::Image> gold_image_;
  math::Point2<int> gold_target_;
  math::Vector2<int> gold_offset_;
  int32_t present_ = 0;
  int32_t remaining_;
  int32_t turns_to_next_ = 0;
  int32_t points_ = 1000;
  int32_t min_turns_to_next_ = 5;
  int32_t max_turns_to_next_ = 10;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
  boost::shared_ptr<Pax::MemoryImage> points_image_;
  // Places whose butterfly was paid and whose cell is not removed yet: a
  // cell reported again before its removal is not paid twice.
  std::set<CellIndex> paid_;
};

// Version 0, present, remaining, turns to the next arrival.
void write_butterflies(io::OStream& stream, const ButterflyManager& manager);
void read_butterflies(io::IStream& stream, ButterflyManager& manager);

// Fills the game's bouquet prizes from the attributes of "root/bouquet_prizes"
// of the levels file, in name order; none without the element.
void read_bouquet_prizes(Game* game);

}  // namespace lumbrel
}  // namespace corva
