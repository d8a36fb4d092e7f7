#include "game/state/StateFiles.h"

#include <vector>

#include "corva/File.h"
#include "platform/Debugger.h"
#include "platform/Files.h"

namespace corva {
namespace lumbrel {

namespace {

struct RepairedDamage {
  RepairedData what = RepairedData::players;
  bool kept_aside = false;
};

struct Repairs {
  RepairTeller teller;
  // Not told yet, in the order found; one damage is there once.
  std::vector<RepairedDamage> untold;
  // The one handed to the teller last.
  RepairedDamage current;
};

Repairs& repairs() {
  static Repairs state;
  return state;
}

// True when a notice was told now.
bool tell_untold_repair() {
  Repairs& state = repairs();
  bool told = false;
  while (!state.untold.empty() && state.teller) {
    // The teller may read or save again: the notice counts as told first.
    state.current = state.untold.front();
    state.untold.erase(state.untold.begin());
    const RepairTeller teller = state.teller;
    if (!teller()) {
      state.untold.insert(state.untold.begin(), state.current);
      break;
    }
    told = true;
  }
  return told;
}

// A kind of data whose save failed and that the player has not been told of
// yet, with the reason of its first failure.
struct UntoldFailure {
  SavedData what;
  std::string reason;
};

const std::size_t kinds_of_data = 4;

struct SaveFailures {
  SaveFailureTeller teller;
  // The kinds told through the teller, by SavedData value.
  bool told[kinds_of_data] = {};
  // The kinds that failed and wait to be told, in the order they first failed.
  std::vector<UntoldFailure> untold;
  // A teller runs now: what fails meanwhile waits in the list.
  bool telling = false;
};

std::size_t kind_index(SavedData what) { return static_cast<std::size_t>(what) % kinds_of_data; }

// A failure the teller could not show waits again, first in the list, for the
// next chance to be told.
void wait_again(SaveFailures& failures, const UntoldFailure& failure) {
  failures.told[kind_index(failure.what)] = false;
  failures.untold.insert(failures.untold.begin(), failure);
}

// Longer reasons are cut: the notice has room for one line of it.
const std::size_t reason_length = 48;

SaveFailures& save_failures() {
  static SaveFailures failures;
  return failures;
}

}  // namespace

void report_state_failure(const std::string& text, const std::string& reason) {
  const std::string line = text + ": " + reason + "\n";
  platform::debug_output(line.data(), line.size());
}

void report_save_failure(SavedData what, const std::string& text, const std::string& reason) {
  report_state_failure(text, reason);
  SaveFailures& failures = save_failures();
  // A kind told already, or waiting to be told, stays quiet.
  if (failures.told[kind_index(what)]) return;
  for (const UntoldFailure& failure : failures.untold)
    if (failure.what == what) return;
  // Told at the next tell_untold_save_failure, where the game can show it
  // (not in the middle of a screen's own step, whose next change of screens
  // would cover or close the notice).
  failures.untold.push_back(UntoldFailure{what, reason});
}

void set_save_failure_teller(const SaveFailureTeller& teller) {
  SaveFailures& failures = save_failures();
  failures.teller = teller;
  for (bool& told : failures.told) told = false;
  tell_untold_save_failure();
}

bool tell_untold_save_failure() {
  const bool repair_told = tell_untold_repair();
  SaveFailures& failures = save_failures();
  if (failures.telling) return repair_told;
  bool told_now = false;
  // One kind after another, in the order they failed, while the teller can
  // show them.
  while (!failures.untold.empty() && failures.teller) {
    const UntoldFailure failure = failures.untold.front();
    // The teller may save again (and fail): the kind counts as told first, so
    // that its repeat stays quiet and another kind waits its turn.
    failures.untold.erase(failures.untold.begin());
    failures.told[kind_index(failure.what)] = true;
    const SaveFailureTeller teller = failures.teller;
    bool shown = false;
    failures.telling = true;
    try {
      shown = teller(failure.what, reason_for_player(failure.reason));
    } catch (...) {
      failures.telling = false;
      wait_again(failures, failure);
      throw;
    }
    failures.telling = false;
    if (!shown) {
      wait_again(failures, failure);
      break;
    }
    told_now = true;
  }
  return told_now || repair_told;
}

bool save_failure_untold() { return !save_failures().untold.empty(); }

std::string reason_for_player(const std::string& reason) {
  // The error texts put each file name after the system's words as " ('name')".
  std::string words = reason.substr(0, reason.find(" ('"));
  while (!words.empty() && (words.back() == ' ' || words.back() == '.' || words.back() == '\n')) words.pop_back();
  if (words.size() > reason_length) {
    words.resize(reason_length - 3);
    // Cut at a space when there is one, so that no word is cut in two.
    const std::size_t space = words.rfind(' ');
    if (space != std::string::npos && space > reason_length / 2) words.resize(space);
    words += "...";
  }
  return words;
}

void report_repaired_damage(RepairedData what, bool kept_aside, bool tell_now) {
  Repairs& state = repairs();
  bool waiting = false;
  for (const RepairedDamage& damage : state.untold)
    waiting = waiting || (damage.what == what && damage.kept_aside == kept_aside);
  if (!waiting) {
    RepairedDamage damage;
    damage.what = what;
    damage.kept_aside = kept_aside;
    state.untold.push_back(damage);
  }
  if (tell_now) tell_untold_repair();
}

RepairedData repaired_damage() { return repairs().current.what; }

bool repaired_damage_kept_aside() { return repairs().current.kept_aside; }

void set_repair_teller(const RepairTeller& teller) {
  repairs().teller = teller;
  tell_untold_repair();
}

std::string keep_damaged_copy(const std::string& path, const std::string& reason) {
  std::string failure;
  const std::string aside = keep_copy_aside(path, &failure);
  if (aside.empty())
    report_state_failure("'" + path + "' cannot be read and no copy of it could be kept (" + failure + ")", reason);
  else
    report_state_failure("'" + path + "' cannot be read; a copy is kept as '" + aside + "'", reason);
  return aside;
}

std::string keep_damaged_file(const std::string& path, const std::string& reason) {
  const std::string aside = platform::keep_aside(path);
  if (aside.empty())
    report_state_failure("'" + path + "' cannot be read and could not be kept aside", reason);
  else
    report_state_failure("'" + path + "' cannot be read and is kept as '" + aside + "'", reason);
  return aside;
}

}  // namespace lumbrel
}  // namespace corva
