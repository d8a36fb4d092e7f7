#pragma once
// The fairy of a fairy level: a standing animation, replaced for one play by
// a flying one whenever a bound place loses its cell, and six bond pictures
// fixed to six places of the board. A bond is freed when the cell on its
// place is removed; which bonds are still in place is saved with the level.

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Control.h"
#include "game/board/Cell.h"
#include "game/board/GameEventsListener.h"

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io
namespace fw {
class ImageSpot;
}  // namespace fw

namespace lumbrel {

class FairyControl : public fw::Control, public GameEventsListener {
 public:
  static constexpr int bond_count = 6;
  typedef std::map<CellIndex, int32_t> BoundPlaces;
  typedef std::vector<boost::shared_ptr<fw::ImageSpot>> Bonds;

  // The animations "<path>/stand/<type>" and "<path>/fly/<type>" at the
  // positions of "<path>/stand" and "<path>/fly"; the bonds "<path>/bind_1"
  // to "<path>/bind_6" at their own positions.
  FairyControl(const std::string& skin_path, const std::string& fairy_type);
  ~FairyControl() override;

  // Steps the animation that plays; a finished flight stands again.
  void update(float dt);
  // A removed cell on a fairy-bound place makes the fairy fly and frees the
  // place's bond.
  void on_cell_removed(BoardManager& manager, const CellIndex& at) override;
  void on_draw(Pax::Graphics* g) override;

  // Version 0, the bound places (count, then x, y, bond), the bond bytes
  // (count, then 1 in place or 0 freed). A block with more than six bond
  // bytes or a place naming no bond fails the stream and leaves the control
  // as it was.
  void save(io::OStream& stream) const;
  void load(io::IStream& stream);

  const BoundPlaces& bound_places() const { return bound_places_; }
  const Bonds& bonds() const { return bonds_; }
  bool is_bond_in_place(int bond) const;
  const fw::AnimationSpot& stand_animation() const { return stand_; }
  const fw::AnimationSpot& fly_animation() const { return fly_; }
  bool is_flying() const { return fly_.is_playing(); }
  // The position taken from the skin at construction.
  const math::Point2<int>& base_position() const { return base_position_; }

 private:
  fw::AnimationSpot stand_;
  fw::AnimationSpot fly_;
  Bonds bonds_;
  BoundPlaces bound_places_;
  math::Point2<int> base_position_;
};

}  // namespace lumbrel
}  // namespace corva
