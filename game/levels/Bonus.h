#pragma once
// A player bonus. Its name is its key for its sound, its entry in the counts
// and its button. A bonus that is not instant acts on cells the player picks;
// an instant one acts on the whole board.

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include "corva/TypeName.h"
#include "corva/io/Object.h"
#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

class BoardManager;

// "cut", "whirl", "heal_all" and "heal_all_ill": the only names a bonus, its
// count or its pieces may carry in a saved game.
bool is_bonus_name(const std::string& name);

class Bonus : public io::Object {
 public:
  explicit Bonus(const std::string& name);
  ~Bonus() override;
  Bonus& operator=(const Bonus&) = delete;

  // Version 0 and the name. A name that is not a bonus's fails the stream
  // and keeps the name as it was.
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  const std::string& name() const { return name_; }
  virtual bool is_instant() const;
  // A new bonus of the same kind; none from a bonus that is no stored kind.
  virtual boost::shared_ptr<Bonus> clone() const;

  // Uses the bonus on the cells (none for an instant bonus): false, with
  // nothing played or changed, when a cell's view is busy or the cell is no
  // place of the board; otherwise plays "/bonuses/" and the name, applies the
  // bonus and answers true.
  bool use(BoardManager& manager, const std::vector<CellIndex>& cells);

 protected:
  // For the object factories' copies of a kind.
  Bonus(const Bonus&) = default;

  virtual void apply(BoardManager& manager, const std::vector<CellIndex>& cells) = 0;

 private:
  std::string name_;
};

}  // namespace lumbrel
}  // namespace corva

CORVA_TYPE_NAME(corva::lumbrel::Bonus, "class corva::lumbrel::Bonus");
