#pragma once
// The goal panel of the gather-flowers and shoot-flowers levels: one slot per
// flower type, filling as flowers of that type are gathered, complete once
// its count reaches the target. Types the level does not ask for are complete
// from the start. A slot is complete exactly when its opening animation
// exists.

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Graphics;
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class AnimationSpot;
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class CellSkin;

class GatheredFlowersControl : public fw::Control {
 public:
  struct Slot;

  // One slot's rectangle in the property editor: its position moves the
  // slot; its size is the flower picture's and cannot be edited.
  class PointRectPropHolder : public fw::RectanglePropertyHolder {
   public:
    PointRectPropHolder(GatheredFlowersControl* control, Slot* slot, const std::string& path);
    math::Point2<int> screen_position() override;
    bool is_visible() override;

   private:
    GatheredFlowersControl* control_;
    Slot* slot_;
  };

  struct Slot {
    math::Point2<int> position;
    boost::shared_ptr<Pax::Image> image;
    int gathered = 0;
    boost::shared_ptr<fw::Control> hint;
    boost::shared_ptr<fw::AnimationSpot> open_animation;
    boost::shared_ptr<PointRectPropHolder> holder;
  };

  GatheredFlowersControl(const std::string& skin_path, CellSkin* cell_skin);
  ~GatheredFlowersControl() override;

  // The number of flowers wanted of every wanted type; set before any slot.
  void set_max(int count);
  // Adds the slot of a type (its gathered count 0), the next slot number.
  void add_flower(int type);
  // False, changing nothing, for a type without a slot or a complete slot.
  bool add_gathered(int type, int count);
  // Makes a slot complete at once, adding it first when missing.
  void set_complete(int type);
  // Every slot complete (true with no slots).
  bool is_all_complete() const;
  // True for a type without a slot or with a complete slot.
  bool is_complete(int type) const;
  // The slot's count; the max count for a missing or complete slot.
  int gathered(int type) const;
  // The slot's centre relative to the control; false without a slot.
  bool slot_center(int type, math::Point2<int>& out) const;
  // The size at which a flower picture is drawn.
  const math::Dimensions2<int>& flowers_dim() const { return flowers_dim_; }
  int max_count() const { return max_count_; }
  // The slots by flower type (drawing order).
  const std::map<int, Slot>& slots() const { return slots_; }
  // The rows of the fill drawn for a slot that is not complete.
  int fill_rows(const Slot& slot) const;

  // Steps the opening animations that are playing.
  void update(float dt);

  void on_draw(Pax::Graphics* g) override;

 private:
  void start_open_animation(Slot& slot);
  void refresh_hint(Slot& slot);

  CellSkin* cell_skin_;
  std::map<int, Slot> slots_;
  int max_count_ = 0;
  int complete_count_ = 0;
  math::Dimensions2<int> flowers_dim_;
  boost::shared_ptr<Pax::Image> back_, fore_, fill_;
  boost::shared_ptr<fw::FwPropertyHolder> holder_;
};

}  // namespace lumbrel
}  // namespace corva
