#pragma once
// Decides which bonus name, if any, a cell arriving on the board carries.
// For now no arriving cell carries one.

#include <string>

namespace corva {
namespace lumbrel {

class Game;

class LocalBonusGenerator {
 public:
  explicit LocalBonusGenerator(Game* game) : game_(game) {}
  LocalBonusGenerator(const LocalBonusGenerator&) = delete;
  LocalBonusGenerator& operator=(const LocalBonusGenerator&) = delete;

  // The name for the next arriving cell; empty for none.
  const std::string& random_bonus() const { return none_; }
  Game* game() const { return game_; }

 private:
  Game* game_;
  const std::string none_;
};

}  // namespace lumbrel
}  // namespace corva
