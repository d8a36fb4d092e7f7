/*
 * Keeps an ordered list of shared combs and a count of how many are still wanted. Callers add
 * combs up to that count and search the board for the listed ones. A submission event lowers only
 * the count, so taking the comb off the list is a separate call to remove. Loading replaces list
 * and count together or ends with an empty list.
 */
#include "game/levels/CombsManager.h"

#include "corva/RefPtrIo.h"
#include "corva/io/Stream.h"

namespace corva {
namespace lumbrel {

CombsManager::CombsManager(GameEventsListenerList& events, int remaining)
    : events_(&events), remaining_(remaining) {
  events_->add(this);
}

CombsManager::~CombsManager() {
  if (events_) events_->remove(this);
}

// Compared as signed 64-bit values: remaining_ has no floor at 0, and a count of -1 turned
// unsigned would look huge and ask for more combs.
bool CombsManager::needs_more() const { return static_cast<long long>(combs_.size()) < remaining_; }

// The limit is tested before the old entry is taken out: with remaining 3 and A, B listed, adding
// A gives B, A, but with three listed, adding A again changes nothing.
void CombsManager::add(const boost::shared_ptr<Comb>& comb) {
  if (static_cast<long long>(combs_.size()) >= remaining_) return;
  combs_.remove(comb);
  combs_.push_back(comb);
}

bool CombsManager::remove(const boost::shared_ptr<Comb>& comb) {
  const std::size_t before = combs_.size();
  combs_.remove(comb);
  return combs_.size() != before;
}

bool CombsManager::contains(const Comb& comb) const {
  for (const boost::shared_ptr<Comb>& listed : combs_)
    if (listed && listed->equals(comb)) return true;
  return false;
}

void CombsManager::find_on_board(const CellViewGrid& grid, std::list<CombMatch>& out) const {
  out.clear();
  std::list<std::list<CellIndex>> placements;
  for (const boost::shared_ptr<Comb>& comb : combs_) {
    comb->find_on_board(grid, placements);
    for (std::list<CellIndex>& cells : placements) out.push_back(CombMatch{std::move(cells), comb});
  }
}

void CombsManager::update_images() {
  for (const boost::shared_ptr<Comb>& comb : combs_) comb->update_image();
}

void CombsManager::on_comb_submitted(BoardManager&, const boost::shared_ptr<Comb>&, const std::list<CellIndex>&) {
  --remaining_;
}

void CombsManager::save(io::OStream& stream) const {
  stream.write_4(static_cast<std::int32_t>(0));
  io::write_count(stream, combs_.size());
  for (const boost::shared_ptr<Comb>& comb : combs_) {
    if (stream.failed()) return;
    io::write_shared(stream, comb);
  }
  if (stream.failed()) return;
  stream.write_4(static_cast<std::int32_t>(remaining_));
}

void CombsManager::load(io::IStream& stream) {
  combs_.clear();
  // Records collect in a local list that is swapped in only after remaining was read, so a failure
  // at the third record drops the first two as well.
  std::list<boost::shared_ptr<Comb>> combs;
  std::int32_t version = 0;
  std::uint32_t count = 0;
  std::int32_t remaining = remaining_;
  // The count is checked against the bytes left, and the list grows one
  // record at a time, so a damaged count cannot allocate beyond the block.
  if (stream.read_4(version) && io::read_count(stream, count)) {
    for (std::uint32_t i = 0; i < count; ++i) {
      boost::shared_ptr<Comb> comb;
      if (!io::read_shared(stream, comb) || !stream.good()) break;
      // A null record stands for no comb; a list of combs holds none.
      if (!comb) {
        stream.setstate(io::Stream::fail);
        break;
      }
      combs.push_back(comb);
    }
    if (stream.good()) stream.read_4(remaining);
  }
  if (!stream.good()) return;
  combs_.swap(combs);
  remaining_ = remaining;
}

}  // namespace lumbrel
}  // namespace corva
