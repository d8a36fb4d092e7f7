#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeManager.h"
#include "game/board/GameEventsListener.h"

namespace corva {
namespace lumbrel {
namespace {

using Log = std::vector<std::string>;

// Writes "name:event" lines. The log is held by reference and belongs to the test, so it must be
// created before the recorder and outlive its use.
struct Recorder : GameEventsListener {
  Recorder(const std::string& name_, Log& log_) : name(name_), log(log_) {}
  void note(const std::string& what) { log.push_back(name + ":" + what); }
  void on_cell_rotated(BoardManager&, const CellIndex& at) override {
    note("rotated " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
  void on_rotation_finished(BoardManager&, const std::vector<CellIndex>& cells) override {
    note("finished " + std::to_string(cells.size()));
  }
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>& c) override {
    note("chain " + std::to_string(c.size()));
  }
  void on_cell_removed(BoardManager&, const CellIndex&) override { note("removed"); }
  void on_cell_died(BoardManager&, const CellIndex& at) override {
    note("died " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
  void on_shot(BoardManager&, const boost::shared_ptr<CellView>&,
               const boost::shared_ptr<Cell>&) override {
    note("shot");
  }
  void on_comb_submitted(BoardManager&, const boost::shared_ptr<Comb>&,
                         const std::list<CellIndex>& cells) override {
    note("comb " + std::to_string(cells.size()));
  }
  void on_butterfly_arrived(BoardManager&, const CellIndex&) override { note("butterfly"); }
  void on_board_shown(BoardManager&) override { note("shown"); }
  void on_board_stable(BoardManager&) override { note("stable"); }

  std::string name;
  Log& log;
};

// Turns the cell it hears about one step worse, as the level's ill rule does.
struct Sickener : Recorder {
  Sickener(Log& log_, Board& board_) : Recorder("S", log_), board(board_) {}
  // Notes the event first and then changes the cell. A cell that is already dead matches neither
  // branch and stays as it is.
  void on_cell_rotated(BoardManager& m, const CellIndex& at) override {
    Recorder::on_cell_rotated(m, at);
    Cell& cell = board.cell(at);
    if (cell.state() == state_ill)
      cell.set_state(state_dead);
    else if (cell.state() == state_normal)
      cell.set_state(state_ill);
  }
  Board& board;
};

std::vector<std::string> names(const GameEventsListenerList& list) {
  std::vector<std::string> out;
  // The cast is unchecked, so this may be called only on lists that hold nothing but Recorders; a
  // plain GameEventsListener in the list would make it undefined behaviour.
  for (GameEventsListener* l : list.listeners()) out.push_back(static_cast<Recorder*>(l)->name);
  return out;
}

TEST(GameEventsListenerList, AddMovesToTheEndAndRemoveKeepsOrder) {
  Log log;
  Recorder a("A", log), b("B", log), c("C", log);
  using N = std::vector<std::string>;
  struct Step {
    char op;  // '+' add, '-' remove
    Recorder* who;
    N after;
  };
  const Step steps[] = {
      {'+', &a, N{"A"}},           {'+', &b, N{"A", "B"}},
      {'+', &a, N{"B", "A"}},                                    // a second add moves A to the end
      {'+', &c, N{"B", "A", "C"}}, {'+', &c, N{"B", "A", "C"}},  // already last
      {'-', &a, N{"B", "C"}},      {'-', &a, N{"B", "C"}},       // not in the list: nothing
      {'+', &a, N{"B", "C", "A"}}, {'-', &b, N{"C", "A"}},
  };
  // One list runs through all the steps, so each row starts from the result of the row before and
  // the rows cannot be reordered.
  GameEventsListenerList list;
  for (const Step& s : steps) {
    if (s.op == '+')
      list.add(s.who);
    else
      list.remove(s.who);
    EXPECT_EQ(s.after, names(list));
  }
}

TEST(GameEventsListenerList, EveryAnnouncementReachesListenersInOrder) {
  Log log;
  Recorder a("A", log), b("B", log);
  GameEventsListener silent;  // overrides nothing
  GameEventsListenerList list;
  BoardManager& m = fake_manager();

  list.board_stable(m);  // empty list: nothing happens
  EXPECT_TRUE(log.empty());

  // B is added before A, so the expected order follows the list and not the names or addresses.
  // The silent listener stands between them to show that it neither logs nor stops the walk.
  list.add(&b);
  list.add(&silent);
  list.add(&a);
  list.rotation_finished(m, {CellIndex(0, 0), CellIndex(1, 0), CellIndex(0, 1)});
  list.chain_submitted(m, {CellIndex(0, 0), CellIndex(1, 0), CellIndex(2, 0)});
  list.cell_removed(m, CellIndex(1, 1));
  // Null pointers will do here and in the comb call, because the recorders do not look at these
  // arguments.
  list.shot(m, boost::shared_ptr<CellView>(), boost::shared_ptr<Cell>(new Cell));
  list.comb_submitted(m, boost::shared_ptr<Comb>(), {CellIndex(0, 0), CellIndex(1, 0)});
  list.butterfly_arrived(m, CellIndex(2, 2));
  list.board_shown(m);
  list.board_stable(m);
  // Eight announcements reach two recorders, which makes 16 entries, and both hear one event
  // before the next begins.
  EXPECT_EQ((Log{"B:finished 3", "A:finished 3", "B:chain 3", "A:chain 3", "B:removed", "A:removed",
                 "B:shot", "A:shot", "B:comb 2", "A:comb 2", "B:butterfly", "A:butterfly",
                 "B:shown", "A:shown", "B:stable", "A:stable"}),
            log);
}

TEST(GameEventsListenerList, CellMovedAnnouncesDeathAfterEveryRotation) {
  Board board;
  board.resize(3, 1);
  board.cell(0, 0).set_state(state_ill);     // dies now
  board.cell(1, 0).set_state(state_normal);  // falls ill only
  board.cell(2, 0).set_state(state_dead);    // was dead already
  Log log;
  Recorder first("A", log);
  Sickener sick(log, board);
  Recorder last("B", log);
  GameEventsListenerList list;
  // A is called before the Sickener has changed the cell and B after it. A can hear of the death
  // only if it is announced in a second pass, once the rotation has reached the whole list.
  list.add(&first);
  list.add(&sick);
  list.add(&last);
  BoardManager& m = fake_manager();
  // Death is announced only when the cell becomes dead during the rotation. Cell 0 goes from ill
  // to dead and is announced, cell 1 only from normal to ill, and cell 2 was dead before the call.
  for (int x = 0; x < 3; ++x) list.cell_moved(m, board, CellIndex(x, 0));
  EXPECT_EQ((Log{"A:rotated 0,0", "S:rotated 0,0", "B:rotated 0,0", "A:died 0,0", "S:died 0,0",
                 "B:died 0,0", "A:rotated 1,0", "S:rotated 1,0", "B:rotated 1,0", "A:rotated 2,0",
                 "S:rotated 2,0", "B:rotated 2,0"}),
            log);
}

// A listener that leaves the list from inside a slot, and one that removes
// another listener that is still to be called.
struct Leaver : Recorder {
  Leaver(Log& log_, GameEventsListenerList& list_, GameEventsListener* victim_)
      : Recorder("L", log_), list(list_), victim(victim_) {}
  // Removes itself while the list is calling it, and then the victim if there is one; a null
  // victim means only the listener itself leaves.
  void on_board_stable(BoardManager& m) override {
    Recorder::on_board_stable(m);
    list.remove(this);
    if (victim) list.remove(victim);
  }
  GameEventsListenerList& list;
  GameEventsListener* victim;
};

TEST(GameEventsListenerList, ChangesFromInsideASlotDoNotBreakTheWalk) {
  Log log;
  GameEventsListenerList list;
  Recorder a("A", log), b("B", log);
  Leaver leaver(log, list, &b);
  list.add(&a);
  list.add(&leaver);
  list.add(&b);
  list.board_stable(fake_manager());
  // B was in the list when the walk began but was removed before its turn, so it must not be
  // called. Walking over a plain copy of the list would still reach it.
  EXPECT_EQ((Log{"A:stable", "L:stable"}), log);
  EXPECT_EQ((std::vector<std::string>{"A"}), names(list));
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
