#pragma once
// The level as the board manager sees it, for tests and benchmarks that run a
// manager without a whole level: its own controller list stepped by the
// caller, one kind of new cell, the game-event list, and the rules the
// derived fixture chooses. Free of GoogleTest, so benchmarks use it too.

#include <vector>

#include "game/board/BoardLevel.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/GameEventsListener.h"
#include "game/effects/Controller.h"
#include "game/effects/ControllerBoardAnimator.h"

namespace corva {
namespace lumbrel {

// Every new cell is grass, or one fixed type when asked.
class FixedGenerator : public CellGenerator {
 public:
  CellType type = cell_grass;
  int calls = 0;
  void cell_types(std::vector<CellType>& out) const override { out.assign(1, type); }
  Cell generate() override {
    ++calls;
    return Cell(type);
  }
  void save(io::OStream&) const override {}
  void load(io::IStream&) override {}
};

struct FakePlay : BoardLevel {
  ControllerList controllers;
  ControllerBoardAnimator animator_{controllers};
  FixedGenerator generator;
  GameEventsListenerList list;

  BoardAnimator& animator() override { return animator_; }
  CellGenerator& cell_generator() override { return generator; }
  GameEventsListenerList& listeners() override { return list; }
};

}  // namespace lumbrel
}  // namespace corva
