#pragma once
// The per-mode high-score tables: at most ten entries, best first, shared by
// every user and kept in "<mode>.hs" in the profiles folder. Besides final
// results a table holds at most one entry in progress per user: the running
// score of that user's unfinished game.

#include <cstdint>
#include <string>
#include <vector>

namespace corva {
namespace lumbrel {

struct HighScoreEntry {
  HighScoreEntry() = default;
  HighScoreEntry(const std::string& name_, std::int32_t points_, bool in_progress_)
      : name(name_), points(points_), in_progress(in_progress_) {}

  std::string name;
  std::int32_t points = 0;
  bool in_progress = false;
};

class HighScoreTable {
 public:
  HighScoreTable() = default;
  HighScoreTable(const HighScoreTable&) = default;
  HighScoreTable& operator=(const HighScoreTable&) = default;
  // Saves the table (nothing without a path).
  ~HighScoreTable();

  // Reads the mode's file; a missing or unreadable one gives the defaults of
  // the language's default-scores file (an unreadable one is kept aside
  // first as "<mode>.hs.bad").
  void load(const std::string& mode);
  // Writes the file; nothing without a path. A failure is reported (and told
  // to the player once in the run) and the table kept; the next save tries
  // again.
  void save();
  // Removes the name's entries in progress, places the entry below every
  // entry of at least its points, cuts the table to ten and saves. The
  // entry's place, or -1 when it did not stay.
  int insert(const HighScoreEntry& entry);
  // The name's entries in progress become final; then the table is saved.
  void finish_entries(const std::string& name);

  std::int32_t size() const { return static_cast<std::int32_t>(entries_.size()); }
  // Throws std::out_of_range for an index outside the table.
  const HighScoreEntry& entry(int index) const;
  const std::string& path() const { return path_; }

 private:
  void load_defaults(const std::string& mode);

  std::vector<HighScoreEntry> entries_;
  std::int32_t max_entries_ = 10;
  std::string path_;
};

// The table of the mode, loaded on its first use and kept (and saved once
// more) until the process ends.
HighScoreTable& high_score_table(const std::string& mode);

}  // namespace lumbrel
}  // namespace corva
