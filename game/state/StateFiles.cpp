#include "game/state/StateFiles.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "corva/io/FStream.h"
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

namespace {

// Reads up to size bytes; the count read, -1 on failure.
long long read_some(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const long long n = platform::read_file(fd, buffer + done, size - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

// The two files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
  const int fa = platform::open_file(a.c_str(), platform::Access::read, platform::Creation::open_existing);
  const int fb = platform::open_file(b.c_str(), platform::Access::read, platform::Creation::open_existing);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> ba(16 * 1024), bb(16 * 1024);
  while (same) {
    const long long na = read_some(fa, ba.data(), ba.size());
    const long long nb = read_some(fb, bb.data(), bb.size());
    if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) same = false;
    if (na <= 0) break;
  }
  if (fa >= 0) platform::close_file(fa);
  if (fb >= 0) platform::close_file(fb);
  return same;
}

// Copies the file to a new file at copy, written whole beside it and only
// then put in place: a copy stopped half-way leaves no file under that name.
void copy_file(const std::string& path, const std::string& copy) {
  const int in = platform::open_file(path.c_str(), platform::Access::read, platform::Creation::open_existing);
  if (in < 0) throw std::runtime_error(platform::error_text(platform::last_error()));
  try {
    io::OFStream out(copy.c_str(), 18, state_file_mask, false);
    std::vector<char> buffer(16 * 1024);
    for (;;) {
      const long long n = read_some(in, buffer.data(), buffer.size());
      if (n < 0) throw std::runtime_error(platform::error_text(platform::last_error()));
      if (n == 0) break;
      out.write(buffer.data(), static_cast<std::size_t>(n));
    }
    out.close();
  } catch (...) {
    platform::close_file(in);
    throw;
  }
  platform::close_file(in);
}

}  // namespace

std::string keep_damaged_copy(const std::string& path, const std::string& reason) {
  std::string failure = "no free name";
  // An older kept copy is never replaced.
  const int most_copies = 1000;
  for (int number = 0; number < most_copies; ++number) {
    const std::string aside = path + ".bad" + (number == 0 ? std::string() : "." + std::to_string(number));
    if (platform::path_exists(aside.c_str())) {
      if (!platform::is_directory(aside.c_str()) && same_bytes(path, aside)) {
        report_state_failure("'" + path + "' cannot be read; a copy is kept as '" + aside + "'", reason);
        return aside;
      }
      continue;
    }
    try {
      copy_file(path, aside);
      report_state_failure("'" + path + "' cannot be read; a copy is kept as '" + aside + "'", reason);
      return aside;
    } catch (const std::exception& error) {
      failure = error.what();
    }
    break;
  }
  report_state_failure("'" + path + "' cannot be read and no copy of it could be kept (" + failure + ")", reason);
  return std::string();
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
