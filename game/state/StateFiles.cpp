#include "game/state/StateFiles.h"

#include "platform/Debugger.h"
#include "platform/Files.h"

namespace corva {
namespace lumbrel {

namespace {

struct SaveFailures {
  SaveFailureTeller teller;
  bool told = false;
  bool untold = false;
  std::string reason;  // of the failure not told yet
};

SaveFailures& save_failures() {
  static SaveFailures failures;
  return failures;
}

}  // namespace

void report_state_failure(const std::string& text, const std::string& reason) {
  const std::string line = text + ": " + reason + "\n";
  platform::debug_output(line.data(), line.size());
}

void report_save_failure(const std::string& text, const std::string& reason) {
  report_state_failure(text, reason);
  SaveFailures& failures = save_failures();
  if (failures.told || failures.untold) return;
  failures.untold = true;
  failures.reason = reason;
  tell_untold_save_failure();
}

void set_save_failure_teller(const SaveFailureTeller& teller) {
  SaveFailures& failures = save_failures();
  failures.teller = teller;
  failures.told = false;
  tell_untold_save_failure();
}

void tell_untold_save_failure() {
  SaveFailures& failures = save_failures();
  if (!failures.untold || failures.told || !failures.teller) return;
  // The teller may save again (and fail): the notice counts as told first.
  failures.told = true;
  const SaveFailureTeller teller = failures.teller;
  if (teller(failures.reason)) {
    failures.untold = false;
    failures.reason.clear();
  } else {
    failures.told = false;
  }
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
