#pragma once
// The stream object standing for the running game. Combs keep a weak
// reference to it; the game file writes its shared pointer first, so every
// later reference in the same stream is a back reference to one object.

#include "corva/TypeName.h"
#include "corva/io/Object.h"

namespace corva {
namespace lumbrel {

class CellSkin;
class Game;

class GameHolder : public io::Object {
 public:
  GameHolder() = default;
  explicit GameHolder(Game* game) : game_(game) {}

  // The holder stores the word 0 and ignores it when read back.
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  Game* game() const { return game_; }
  void set_game(Game* game) { game_ = game; }

  // The cell skin comb pictures are drawn from: the one set here, else the
  // running level's; null while neither exists.
  const CellSkin* cell_skin() const;
  void set_cell_skin(const CellSkin* skin) { cell_skin_ = skin; }

 private:
  Game* game_ = nullptr;
  const CellSkin* cell_skin_ = nullptr;
};

}  // namespace lumbrel
}  // namespace corva

CORVA_TYPE_NAME(corva::lumbrel::GameHolder, "class corva::lumbrel::GameHolder");
