#pragma once
// Fillers of a level's board at level start, one per level kind.

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

class CellGenerator;
struct BoardRecord;
struct LevelRecord;

class BoardIniter {
 public:
  BoardIniter(const LevelRecord& record, CellGenerator& generator)
      : record_(record), generator_(generator) {}
  virtual ~BoardIniter() = default;
  virtual void init(Board& board) = 0;

  static Cell make_cell(CellGenerator& generator, int32_t value, const BoardRecord& description,
                        const CellIndex& at);
  // Copies the cell in and re-rolls its type (20 times at most) while it
  // completes a chain with the places filled before it.
  static void place_cell(int32_t x, int32_t y, Board& board, const Cell& cell,
                         CellGenerator& generator);
  static void scatter_ill(Board& board, const LevelRecord& record);
  static void scatter_grass(Board& board, const LevelRecord& record);

  // (int)(share * candidates + 0.5), taken in float.
  static int share_count(float share, std::size_t candidates);

 protected:
  const LevelRecord& record_;
  CellGenerator& generator_;
};

class SimpleBoardIniter : public BoardIniter {
 public:
  using BoardIniter::BoardIniter;
  void init(Board& board) override;
};

class WeedBoardIniter : public BoardIniter {
 public:
  using BoardIniter::BoardIniter;
  void init(Board& board) override;
};

class WebBoardIniter : public BoardIniter {
 public:
  using BoardIniter::BoardIniter;
  void init(Board& board) override;
};

class FairyBoardIniter : public BoardIniter {
 public:
  using BoardIniter::BoardIniter;
  void init(Board& board) override;
};

class PuzzleBoardIniter : public BoardIniter {
 public:
  using BoardIniter::BoardIniter;
  void init(Board& board) override;
};

}  // namespace lumbrel
}  // namespace corva
