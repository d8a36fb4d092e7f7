#pragma once
// The four kinds of player bonus. Each is stored in a saved game under its
// class name and can be made again from it.

#include "game/levels/Bonus.h"

namespace corva {
namespace lumbrel {

// Removes the picked cells one by one; each removed cell counts as a
// gathered chain of one.
class CutBonus : public Bonus {
 public:
  CutBonus() : Bonus("cut") {}
  // Its own version 0, then the bonus block.
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
  boost::shared_ptr<Bonus> clone() const override;

 protected:
  void apply(BoardManager& manager, const std::vector<CellIndex>& cells) override;
};

// Starts the level's whirl at the centre of the picked cells.
class WhirlBonus : public Bonus {
 public:
  WhirlBonus() : Bonus("whirl") {}
  // Its own version 0, then the bonus block.
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
  boost::shared_ptr<Bonus> clone() const override;

 protected:
  void apply(BoardManager& manager, const std::vector<CellIndex>& cells) override;
};

// Buzzes the whole board and heals every ill and dead cell.
class HealAllBonus : public Bonus {
 public:
  HealAllBonus() : Bonus("heal_all") {}
  bool is_instant() const override { return true; }
  // Its own version 0, then the bonus block.
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
  boost::shared_ptr<Bonus> clone() const override;

 protected:
  void apply(BoardManager& manager, const std::vector<CellIndex>& cells) override;
};

// Buzzes the whole board and heals every ill cell; dead cells stay dead.
class HealAllIllBonus : public Bonus {
 public:
  HealAllIllBonus() : Bonus("heal_all_ill") {}
  bool is_instant() const override { return true; }
  // Its own version 0, then the bonus block.
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
  boost::shared_ptr<Bonus> clone() const override;

 protected:
  void apply(BoardManager& manager, const std::vector<CellIndex>& cells) override;
};

}  // namespace lumbrel
}  // namespace corva

CORVA_TYPE_NAME(corva::lumbrel::CutBonus, "class corva::lumbrel::CutBonus");
CORVA_TYPE_NAME(corva::lumbrel::WhirlBonus, "class corva::lumbrel::WhirlBonus");
CORVA_TYPE_NAME(corva::lumbrel::HealAllBonus, "class corva::lumbrel::HealAllBonus");
CORVA_TYPE_NAME(corva::lumbrel::HealAllIllBonus, "class corva::lumbrel::HealAllIllBonus");
