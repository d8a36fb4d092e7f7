/*
 * Loads weighted bonus names from the levels file at construction and draws one of them on
 * request. The constructor turns the accepted attributes of the bonuses node into entries, whose
 * weights can be overridden by properties. random_bonus asks the game on each call which names are
 * enabled, so the same entries can give different odds as the game goes on.
 */
#include "game/board/LocalBonusGenerator.h"

#include "corva/Log.h"
#include "corva/Rand.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "corva/fw/xml/Document.h"
#include "game/board/Cell.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

LogChannel bonus_log("LocalBonuses", 2, 0);

bool is_bonus_name(const std::string& name) {
  return name == "cut" || name == "whirl" || name == "heal_all" || name == "heal_all_ill";
}

const std::string& no_bonus() {
  static const std::string none;
  return none;
}

}  // namespace

LocalBonusGenerator::LocalBonusGenerator(Game* game) : LocalBonusGenerator(game, levels_file_path()) {}

LocalBonusGenerator::LocalBonusGenerator(Game* game, const std::string& levels_file) : game_(game) {
  fw::xml::Document document;
  if (!document.load(levels_file)) return;
  const boost::shared_ptr<fw::xml::Node> node = document.node("root/bonuses");
  if (!node) return;
  for (const fw::xml::Attribute& a : node->attributes()) {
    const std::string& file_name = a.name();
    // Every name a new cell gets is saved with the board and must read back.
    if (file_name != "none" && !is_local_bonus_name(file_name) && !is_bonus_name(file_name)) {
      bonus_log.line() << "Unknown bonus \"" << file_name << "\" in root/bonuses is ignored" << std::endl;
      continue;
    }
    // Each entry is its own heap object, so the probability field that the updater is made from
    // keeps its address while entries_ grows.
    boost::shared_ptr<BonusData> entry(new BonusData);
    entry->name = file_name == "none" ? std::string() : file_name;
    entry->probability = a.as_float();
    entry->holder.reset(new fw::FwPropertyHolder("root/bonuses/" + file_name, false));
    entry->holder->get_float("probability", entry->probability,
                             properties::make_value_updater(entry->probability));
    entries_.push_back(entry);
  }
}

LocalBonusGenerator::~LocalBonusGenerator() = default;

const std::string& LocalBonusGenerator::random_bonus() const {
  std::vector<const BonusData*> candidates;
  candidates.reserve(entries_.size());
  float total = 0.0f;
  for (const boost::shared_ptr<BonusData>& entry : entries_)
    if (entry->name.empty() || (game_ && game_->is_enabled(entry->name))) {
      candidates.push_back(entry.get());
      total += entry->probability;
    }
  const float r = static_cast<float>(corva::rand() / 32767.0);
  // The weights need not add up to 1. With weights 3 and 1 and r = 0.8, x is 3.2: the first
  // interval, 0 to 3, misses it, and the second, 3 to 4, takes it.
  const float x = r * total;
  float s = 0.0f;
  for (const BonusData* candidate : candidates) {
    if (s <= x && x < s + candidate->probability) return candidate->name;
    s += candidate->probability;
  }
  // Reached when there is no candidate, when the weights are all zero, or when r is 1 and x equals
  // the total, which lies outside the last half-open interval.
  return no_bonus();
}

}  // namespace lumbrel
}  // namespace corva
