// The record of data look-ups: nothing without a recorder, every look-up
// with one, and quiet scopes that silence all kinds or one kind on their own
// thread only.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "corva/Lookups.h"

namespace {

using corva::LookupKind;

// Turns each report into one line such as "text fallback root/a/@b", so a test can compare kinds,
// keys, results and order at once.
struct Log : corva::LookupRecorder {
  void on_lookup(LookupKind kind, const std::string& key, bool found) override {
    lines.push_back(std::string(corva::lookup_kind_name(kind)) + (found ? " found " : " fallback ") + key);
  }
  std::vector<std::string> lines;
};

// Hands over a plain pointer, so the Log has to be declared first and outlive this object. The end
// sets null and not an earlier recorder, so two of these cannot be nested.
struct Installed {
  explicit Installed(Log& log) { corva::set_lookup_recorder(&log); }
  ~Installed() { corva::set_lookup_recorder(nullptr); }
};

}  // namespace

TEST(Lookups, RecordedOnlyWhileARecorderIsInstalled) {
  Log log;
  corva::record_lookup(LookupKind::text, "root/a/@b", false);
  EXPECT_FALSE(corva::lookups_recorded());
  {
    Installed on(log);
    EXPECT_TRUE(corva::lookups_recorded());
    corva::record_lookup(LookupKind::text, "root/a/@b", false);
    corva::record_lookup(LookupKind::sound, "data/sounds/board/rotate", true);
  }
  corva::record_lookup(LookupKind::image, "root/x", false);
  // The calls before and after the inner block left nothing.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"text fallback root/a/@b", "sound found data/sounds/board/rotate"}));
}

TEST(Lookups, QuietScopesSilenceTheirKindsOnTheirThread) {
  Log log;
  Installed on(log);
  {
    corva::QuietLookups all;
    corva::record_lookup(LookupKind::image, "quiet image", false);
    // Ends inside the scope for all kinds; both ends must balance, or the last look-up of this
    // test would stay silent.
    corva::QuietLookups nested(LookupKind::property);
  }
  {
    corva::QuietLookups properties(LookupKind::property);
    corva::record_lookup(LookupKind::property, "quiet property", false);
    corva::record_lookup(LookupKind::skin_value, "root/kept/@position", true);
    // Another thread is not quieted by this one's scope.
    std::thread other([] { corva::record_lookup(LookupKind::property, "other thread", false); });
    // Joined before the next look-up: the vector in Log has no lock, and the expected order relies
    // on it.
    other.join();
  }
  corva::record_lookup(LookupKind::property, "after the scopes", false);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"skin_value found root/kept/@position",
                                                 "property fallback other thread",
                                                 "property fallback after the scopes"}));
}
