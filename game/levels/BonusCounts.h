#pragma once
// The player's bonuses by name: how many of each are owned and how far the
// next one has grown. For now it holds only what the bonus panel reads and
// spends.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace corva {
namespace lumbrel {

class Bonus;

struct BonusCount {
  int32_t count = 0;
  float progress = 0.0f;  // the fraction of the next bonus already earned
  boost::shared_ptr<Bonus> prototype;
};

class BonusCounts {
 public:
  typedef std::map<std::string, BonusCount> Counts;

  // In name order.
  Counts& counts() { return counts_; }
  const Counts& counts() const { return counts_; }

  // Spends n of the bonus; a missing entry is made first, with count 0 and
  // no prototype.
  void take(const Bonus& bonus, int n);

 private:
  Counts counts_;
};

}  // namespace lumbrel
}  // namespace corva
