// One frame step of a level's controller list of 50 controllers, against a
// plain loop doing the same work on the same objects without the list.

#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <vector>

#include "game/board/Cell.h"
#include "game/board/CellView.h"
#include "game/effects/Controller.h"

using namespace corva::lumbrel;

namespace {

constexpr int controller_count = 50;
constexpr float frame = 0.01f;

// Slides a view down and back, for ever: the work of a typical cell motion.
class Slide : public Controller {
 public:
  explicit Slide(CellView* view) : view_(view) {}
  void update(float dt) override { step(dt); }
  void step(float dt) {
    progress_ += dt * 4;
    if (progress_ > 1.0f) progress_ -= 1.0f;
    view_->set_position_f(start_x_, start_y_ + progress_ * 26.0f);
  }

 private:
  CellView* view_;
  float progress_ = 0.0f;
  float start_x_ = 42.0f, start_y_ = 26.0f;
};

struct Scene {
  Board board;
  CellViewGrid views;
  std::vector<boost::shared_ptr<Slide>> slides;
  Scene() {
    board.resize(10, 5);
    views = CellViewGrid(board, nullptr);
    for (int i = 0; i < controller_count; ++i)
      slides.push_back(boost::shared_ptr<Slide>(new Slide(views.views()[size_t(i)].get())));
  }
};

void BM_UpdateControllers50(benchmark::State& state) {
  Scene scene;
  ControllerList list(scene.slides.begin(), scene.slides.end());
  for (auto _ : state) {
    update_controllers(list, frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UpdateControllers50);

void BM_PlainLoop50(benchmark::State& state) {
  Scene scene;
  std::vector<Slide*> plain;
  for (const boost::shared_ptr<Slide>& s : scene.slides) plain.push_back(s.get());
  for (auto _ : state) {
    for (Slide* s : plain) s->step(frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainLoop50);

}  // namespace

BENCHMARK_MAIN();
