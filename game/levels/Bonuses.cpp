/*
 * Builds the set of prototypes once, at construction, and stores only the enabled names.
 */
#include "game/levels/Bonuses.h"

#include "corva/io/Stream.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusKinds.h"

namespace corva {
namespace lumbrel {

namespace {

void add_prototype(std::map<std::string, boost::shared_ptr<Bonus>>& prototypes, const Bonus& made) {
  prototypes[made.name()] = made.clone();
}

}  // namespace

// "heal_all_ill" is a valid bonus name but gets no prototype here, so get answers null for it.
Bonuses::Bonuses() {
  add_prototype(prototypes_, CutBonus());
  add_prototype(prototypes_, WhirlBonus());
  add_prototype(prototypes_, HealAllBonus());
}
Bonuses::~Bonuses() = default;

// The pointer stays owned by the map: use clone for a bonus that must outlive this set.
Bonus* Bonuses::get(const std::string& name) const {
  auto it = prototypes_.find(name);
  return it == prototypes_.end() ? nullptr : it->second.get();
}

void Bonuses::save(io::OStream& stream) const {
  stream.write_4(static_cast<int32_t>(0));
  io::write_string_set(stream, enabled_);
}

// The names are read into a local set, so a read that breaks off halfway leaves no partial list
// behind.
void Bonuses::load(io::IStream& stream) {
  int32_t version = 0;
  std::set<std::string> enabled;
  if (stream.read_4(version) && io::read_string_set(stream, enabled) && stream.good())
    enabled_.swap(enabled);
}

}  // namespace lumbrel
}  // namespace corva
