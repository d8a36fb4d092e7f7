/*
 * Keeps the player's stock of bonuses and turns gathered pieces into new ones. A gathered piece
 * raises the piece count, its share of the current price becomes the progress, and a full share
 * becomes an owned bonus. The price depends on the number owned, so it is worked out anew at each
 * gathering and spending. Counts and pieces are two maps under the same names, and a piece can be
 * counted before its bonus has an entry. Loading fills local maps and swaps them in at the end.
 */
#include "game/levels/BonusCounts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "corva/RefPtrIo.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/levels/Bonus.h"

namespace corva {
namespace lumbrel {

namespace {

// Callers add in 64 bits and narrow here, so a sum past the int32 range stops at its limit instead
// of overflowing.
int32_t clamp_int(int64_t value) {
  return static_cast<int32_t>(std::max<int64_t>(std::numeric_limits<int32_t>::min(),
                                                 std::min<int64_t>(std::numeric_limits<int32_t>::max(), value)));
}

// value reduced by step until it is below step (step > 0).
int wrap_below(int value, int step) { return value >= step ? value % step : value; }

// The classic locale keeps the decimal point a point, whatever global locale the program has set.
std::string float_text(float value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

bool refuse(io::IStream& stream, const std::string& why) {
  io::io_error_channel().line() << "Bonus counts refused: " << why << "." << std::endl;
  stream.setstate(io::Stream::fail);
  return false;
}

}  // namespace

// The updaters write straight into these members. A std::map keeps its elements in place when
// others are inserted, so the reference bound for "cut" survives the inserts for "heal_all" and
// "whirl".
struct BonusCounts::Settings {
  Settings() : holder("root/bonuses/inc_bonuses", false) {
    using properties::make_value_updater;
    bind("cut", 5);
    bind("heal_all", 10);
    bind("whirl", 20);
    without_penalty = holder.get_int("bonus_count_without_penalty", without_penalty,
                                     make_value_updater(without_penalty));
  }
  void bind(const char* name, int fallback) {
    int& target = increments[name];
    target = holder.get_int(name, fallback, properties::make_value_updater(target));
  }

  std::map<std::string, int> increments;
  int without_penalty = 10;
  // Last: it goes first, before the values it writes.
  fw::FwPropertyHolder holder;
};

BonusCounts::BonusCounts() : settings_(new Settings) {}
// Defined here because destroying or moving the unique_ptr needs the complete Settings. A
// moved-from object has no settings left, so it may only be destroyed or assigned to before
// further use.
BonusCounts::~BonusCounts() = default;
BonusCounts::BonusCounts(BonusCounts&&) = default;
BonusCounts& BonusCounts::operator=(BonusCounts&&) = default;

int BonusCounts::increment(const std::string& name) const {
  auto it = settings_->increments.find(name);
  return it == settings_->increments.end() ? 0 : it->second;
}

int BonusCounts::bonus_count_without_penalty() const { return settings_->without_penalty; }

void BonusCounts::set_progress(const Bonus& bonus, float value) {
  auto it = counts_.find(bonus.name());
  if (it == counts_.end()) {
    it = counts_.emplace(bonus.name(), BonusCount()).first;
    it->second.prototype = bonus.clone();
  }
  BonusCount& entry = it->second;
  // Each whole one is a bonus more. Taken at once rather than one at a time,
  // so a huge value cannot hold the game in a loop.
  if (value >= 1.0f) {
    const float whole = std::floor(value);
    // 2.25 adds 2 to the count and leaves 0.25 as progress. The cap keeps the float within what
    // int64_t can hold; for a count of zero or more, 4.0e9 already reaches the int32 limit.
    entry.count = clamp_int(int64_t(entry.count) + int64_t(std::min(whole, 4.0e9f)));
    value -= whole;
  }
  entry.progress = value;
}

void BonusCounts::add_count(const Bonus& bonus, int n) {
  auto it = counts_.find(bonus.name());
  if (it != counts_.end()) {
    it->second.count = clamp_int(int64_t(it->second.count) + n);
    return;
  }
  BonusCount& entry = counts_[bonus.name()];
  entry.count = n;
  entry.prototype = bonus.clone();
}

// The +1 prices the bonus about to be made, not the last one owned. With a base of 5 and 10 free
// of penalty, owning 9 gives over = 0 and a price of 5, owning 10 gives 6, and owning 12 gives 8.
int BonusCounts::pieces_needed(const std::string& name) const {
  auto it = counts_.find(name);
  if (it == counts_.end()) return 1;
  const int64_t over = int64_t(it->second.count) - settings_->without_penalty + 1;
  const int64_t needed = int64_t(increment(name)) + std::max<int64_t>(0, over);
  return needed <= 0 ? 1 : clamp_int(needed);
}

// The price n is taken before set_progress, which may raise the count and with it the next price.
// For a name without an entry n is 1, so the first piece gives 1/1: the entry is made, its count
// becomes 1, and the pieces wrap to 0. With n = 5, a third piece shows 0.6.
void BonusCounts::on_piece_gathered(const Bonus& bonus) {
  const std::string& name = bonus.name();
  const int n = pieces_needed(name);
  const int k = clamp_int(int64_t(pieces_[name]) + 1);
  pieces_[name] = k;
  set_progress(bonus, static_cast<float>(static_cast<double>(k) / n));
  pieces_[name] = wrap_below(k, n);
}

// The count drops first because the price follows it. At a base of 5 and 10 free of penalty, going
// from 12 to 10 lowers the price from 8 to 6, so 7 gathered pieces become 1.
void BonusCounts::take(const Bonus& bonus, int n) {
  auto it = counts_.find(bonus.name());
  if (it == counts_.end()) return;
  it->second.count = clamp_int(int64_t(it->second.count) - n);
  const int m = pieces_needed(bonus.name());
  auto piece = pieces_.find(bonus.name());
  if (piece != pieces_.end()) piece->second = wrap_below(piece->second, m);
}

void BonusCounts::save(io::OStream& stream) const {
  stream.write_4(static_cast<int32_t>(0));
  io::write_count(stream, counts_.size());
  for (const Counts::value_type& entry : counts_) {
    if (stream.failed()) return;
    io::write_string(stream, entry.first);
    stream.write_4(static_cast<int32_t>(0));
    stream.write_4(static_cast<int32_t>(entry.second.count));
    stream.write_4(entry.second.progress);
    io::write_shared(stream, entry.second.prototype);
  }
  io::write_count(stream, pieces_.size());
  for (const Pieces::value_type& piece : pieces_) {
    if (stream.failed()) return;
    io::write_string(stream, piece.first);
    stream.write_4(static_cast<int32_t>(piece.second));
  }
}

// Reads in the order save writes. The progress test is phrased as "not within 0 to 1" so that a
// NaN, which fails both comparisons, is refused too.
void BonusCounts::load(io::IStream& stream) {
  int32_t version = 0;
  uint32_t n = 0;
  if (!stream.read_4(version) || !io::read_count(stream, n)) return;
  Counts counts;
  for (uint32_t i = 0; i < n; ++i) {
    std::string name;
    int32_t entry_version = 0;
    BonusCount entry;
    if (!io::read_string(stream, name) || !stream.read_4(entry_version) ||
        !stream.read_4(entry.count) || !stream.read_4(entry.progress) ||
        !io::read_shared(stream, entry.prototype) || !stream.good())
      return;
    // The entry is spent and shown through its prototype, under its name.
    if (!is_bonus_name(name)) return (void)refuse(stream, "unknown bonus \"" + name + "\"");
    if (!entry.prototype) return (void)refuse(stream, "\"" + name + "\" without its bonus");
    if (entry.prototype->name() != name)
      return (void)refuse(stream, "\"" + name + "\" holding \"" + entry.prototype->name() + "\"");
    // The progress is the part of the next bonus gathered, the height its
    // button fills.
    if (!(entry.progress >= 0.0f && entry.progress <= 1.0f))
      return (void)refuse(stream, "\"" + name + "\" with the progress " + float_text(entry.progress));
    counts[name] = entry;
  }
  Pieces pieces;
  if (!io::read_count(stream, n)) return;
  for (uint32_t i = 0; i < n; ++i) {
    std::string name;
    int32_t value = 0;
    if (!io::read_string(stream, name) || !stream.read_4(value)) return;
    if (!is_bonus_name(name)) return (void)refuse(stream, "pieces of unknown bonus \"" + name + "\"");
    pieces[name] = value;
  }
  if (!stream.good()) return;
  counts_.swap(counts);
  pieces_.swap(pieces);
}

}  // namespace lumbrel
}  // namespace corva
