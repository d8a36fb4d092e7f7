#include "game/state/StateFiles.h"

#include "platform/Debugger.h"
#include "platform/Files.h"

namespace corva {
namespace lumbrel {

void report_state_failure(const std::string& text, const std::string& reason) {
  const std::string line = text + ": " + reason + "\n";
  platform::debug_output(line.data(), line.size());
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
