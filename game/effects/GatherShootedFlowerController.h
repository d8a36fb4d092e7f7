#pragma once
// A shot flower on its way to the goal panel: it drops a little and bends
// left, then flies in an arc to its slot, growing to full size and opacity on
// the first half of the way and to the slot's size on the second, with a
// particle trail behind it. It bursts on arrival and finishes once the last
// particle is gone.

#include <boost/shared_ptr.hpp>

#include <memory>

#include "corva/fw/gui/ParticleSystem.h"
#include "corva/fw/gui/ParticleSystemInfo.h"
#include "corva/fw/gui/PositionsPath.h"
#include "corva/fw/properties/GuiTypes.h"
#include "game/effects/Controller.h"

namespace Pax {
class Graphics;
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class Control;
}  // namespace fw

namespace lumbrel {

class Cell;
class CellView;

class GatherShootedFlowerController : public Controller {
 public:
  // The trail's and the burst's records and the trail's particle picture.
  static const char* const trail_path;
  static const char* const burst_path;
  static const char* const trail_image_id;

  // The view is flown from where it stands to the slot of the given size
  // centred on the target; the cell is kept alive with it. The control is
  // redrawn after every update and may be null.
  GatherShootedFlowerController(const boost::shared_ptr<CellView>& view,
                                const boost::shared_ptr<Cell>& cell, fw::Control* control,
                                const math::Point2<int>& target,
                                const math::Dimensions2<int>& target_size);
  ~GatherShootedFlowerController() override;

  void update(float dt) override;
  // The particles, then the flower while it flies.
  void draw(Pax::Graphics* g);
  bool has_arrived() const { return !flying_; }

  const boost::shared_ptr<Cell>& cell() const { return cell_; }
  const boost::shared_ptr<CellView>& view() const { return view_; }
  float end_scale() const { return end_scale_; }
  const fw::PositionsPath& path() const { return path_; }
  const fw::PositionsPathController& walker() const { return *walker_; }
  const fw::ParticleManager& particles() const { return particles_; }

 private:
  boost::shared_ptr<CellView> view_;
  boost::shared_ptr<Cell> cell_;
  fw::Control* control_;
  math::Point2<int> target_;
  math::Dimensions2<int> target_size_;
  float start_scale_;
  float start_alpha_;
  float end_scale_ = 1.0f;
  bool flying_ = true;
  fw::PositionsPath path_;
  std::unique_ptr<fw::PositionsPathController> walker_;
  fw::ParticleManager particles_;
  fw::ParticleSystemInfo trail_;
  fw::ParticleSystemInfo burst_;
  boost::shared_ptr<Pax::Image> trail_image_;
};

}  // namespace lumbrel
}  // namespace corva
