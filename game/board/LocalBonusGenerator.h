#pragma once
// Decides which bonus name, if any, a cell arriving on the board carries: a
// weighted draw among the entries of "root/bonuses" in the levels file that
// the game allows at this moment. The entry "none" stands for no bonus and
// is always allowed. Each weight is the property "probability" of
// "root/bonuses/<name>", whose default is the file's value.

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace corva {
namespace fw {
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class Game;

class LocalBonusGenerator {
 public:
  struct BonusData {
    std::string name;  // empty for "none"
    float probability = 0.0f;
    boost::shared_ptr<fw::FwPropertyHolder> holder;
  };

  // Reads the levels file; without "root/bonuses" there are no entries. An
  // entry whose name is neither "none", a local bonus nor a bonus is left
  // out (and logged).
  explicit LocalBonusGenerator(Game* game);
  LocalBonusGenerator(Game* game, const std::string& levels_file);
  ~LocalBonusGenerator();
  LocalBonusGenerator(const LocalBonusGenerator&) = delete;
  LocalBonusGenerator& operator=(const LocalBonusGenerator&) = delete;

  // The name for the next arriving cell; empty for none.
  const std::string& random_bonus() const;

  Game* game() const { return game_; }
  const std::vector<boost::shared_ptr<BonusData>>& entries() const { return entries_; }

 private:
  Game* game_;
  std::vector<boost::shared_ptr<BonusData>> entries_;
};

}  // namespace lumbrel
}  // namespace corva
