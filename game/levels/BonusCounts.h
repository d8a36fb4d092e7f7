#pragma once
// The player's bonuses by name: how many of each are owned, how far the next
// one has grown, and the pieces gathered towards it. One bonus needs a base
// number of pieces ("root/bonuses/inc_bonuses"), and one more for each bonus
// owned past the count without penalty.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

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
  typedef std::map<std::string, int> Pieces;

  // Empty; the increments and the count without penalty come from their
  // properties, and follow later edits of them.
  BonusCounts();
  ~BonusCounts();
  BonusCounts(BonusCounts&&);
  BonusCounts& operator=(BonusCounts&&);
  BonusCounts(const BonusCounts&) = delete;
  BonusCounts& operator=(const BonusCounts&) = delete;

  // In name order.
  Counts& counts() { return counts_; }
  const Counts& counts() const { return counts_; }
  Pieces& pieces() { return pieces_; }
  const Pieces& pieces() const { return pieces_; }
  // The base number of pieces for one bonus; 0 for a name without one.
  int increment(const std::string& name) const;
  int bonus_count_without_penalty() const;

  // Sets the progress of the bonus, each whole one turning into a bonus
  // owned. A missing entry is made first, with count 0 and a clone of the
  // bonus as its prototype.
  void set_progress(const Bonus& bonus, float value);
  // Adds n owned; a missing entry is made with count n and progress 0.
  void add_count(const Bonus& bonus, int n);
  // The pieces one more bonus of the name takes; 1 for a name without an
  // entry, and never less than 1.
  int pieces_needed(const std::string& name) const;
  // A piece of the bonus has reached its button: the progress shows the
  // pieces gathered of those needed; the last one makes one more bonus.
  void on_piece_gathered(const Bonus& bonus);
  // Spends n of the bonus; the gathered pieces wrap below the new
  // requirement. A bonus without an entry has none to spend: nothing
  // changes.
  void take(const Bonus& bonus, int n);

  // Version 0, the entries with their prototypes, the pieces. A damaged block
  // (a name that is not a bonus's, an entry without its prototype or with
  // another's) fails the stream and leaves the counts and pieces as they were.
  void save(io::OStream& stream) const;
  void load(io::IStream& stream);

 private:
  struct Settings;

  Counts counts_;
  Pieces pieces_;
  // On the heap so that the properties stay bound where they write.
  std::unique_ptr<Settings> settings_;
};

}  // namespace lumbrel
}  // namespace corva
