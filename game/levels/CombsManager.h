#pragma once
// The level's list of combs ordered by buyers, with the number of combs the
// level still wants.

#include <list>

#include <boost/shared_ptr.hpp>

#include "game/board/GameEventsListener.h"
#include "game/levels/Comb.h"

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

// One place where a listed comb stands.
struct CombMatch {
  std::list<CellIndex> cells;
  boost::shared_ptr<Comb> comb;
};

class CombsManager : public GameEventsListener {
 public:
  // Registers with the listener list; the destructor unregisters.
  CombsManager(GameEventsListenerList& events, int remaining);
  ~CombsManager() override;
  CombsManager(const CombsManager&) = delete;
  CombsManager& operator=(const CombsManager&) = delete;

  int remaining() const { return remaining_; }
  bool needs_more() const;
  bool empty() const { return combs_.empty(); }
  const std::list<boost::shared_ptr<Comb>>& combs() const { return combs_; }

  // Nothing once `remaining` combs are listed; otherwise the comb moves to
  // (or is appended at) the end.
  void add(const boost::shared_ptr<Comb>& comb);
  // Removes every entry holding this very object.
  bool remove(const boost::shared_ptr<Comb>& comb);
  // Some listed comb equals this one.
  bool contains(const Comb& comb) const;
  void find_on_board(const CellViewGrid& grid, std::list<CombMatch>& out) const;
  // Renders the picture of every listed comb, in list order; combs that came
  // from a saved game have none until then.
  void update_images();

  void on_comb_submitted(BoardManager&, const boost::shared_ptr<Comb>&, const std::list<CellIndex>&) override;

  // Version 0, the count, the comb records, remaining. A damaged block fails
  // the stream and leaves an empty list and remaining unchanged.
  void save(io::OStream& stream) const;
  void load(io::IStream& stream);

 private:
  std::list<boost::shared_ptr<Comb>> combs_;
  GameEventsListenerList* events_;
  int remaining_;
};

}  // namespace lumbrel
}  // namespace corva
