#pragma once
// Whatever flies over the board and is drawn by the fly-flowers layer.

namespace Pax {
class Graphics;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class FlyFlowersVisualizer {
 public:
  virtual ~FlyFlowersVisualizer();
  virtual void draw(Pax::Graphics* g) = 0;
};

}  // namespace lumbrel
}  // namespace corva
