/*
 * Keeps a sorted score table for each mode and writes it to disk after every change.
 * high_score_table makes a table on first request and loads it from its file, or from the default
 * scores when that cannot be done. load sets the path before anything else, because insert, which
 * also places the defaults, saves to it at once. All places are found by a scan that expects the
 * points to run from high to low.
 */
#include "game/state/HighScores.h"

#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>

#include "corva/File.h"
#include "corva/Log.h"
#include "corva/fw/xml/Document.h"
#include "corva/io/Channels.h"
#include "corva/io/FStream.h"
#include "game/state/GamePaths.h"
#include "game/state/StateFiles.h"
#include "platform/Files.h"

namespace corva {
namespace lumbrel {

namespace {

// The smallest record: version, empty name, points, flag.
constexpr std::uint64_t smallest_record = 13;

}  // namespace

// A copy of a table carries the path too, so it also writes the file when it is destroyed.
HighScoreTable::~HighScoreTable() { save(); }

const HighScoreEntry& HighScoreTable::entry(int index) const {
  if (index < 0 || index >= size()) throw std::out_of_range("invalid vector<T> subscript");
  return entries_[static_cast<std::size_t>(index)];
}

int HighScoreTable::insert(const HighScoreEntry& entry) {
  // The name's running score goes even when the new entry is final or does not stay in the table,
  // so one unfinished game never takes two places.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->in_progress && it->name == entry.name)
      it = entries_.erase(it);
    else
      ++it;
  }
  // Equal points go below the older entry: with 500, 300, 300 and 100 in the table, a new 300 gets
  // place 3.
  std::size_t place = 0;
  while (place < entries_.size() && entries_[place].points >= entry.points) ++place;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place), entry);
  int result = static_cast<int>(place);
  const std::size_t limit = static_cast<std::size_t>(max_entries_);
  if (entries_.size() > limit) {
    entries_.resize(limit);
    // In a full table of ten, an entry no better than the last gets place 10; the cut back to ten
    // removes it, so the answer is -1.
    if (place >= limit) result = -1;
  }
  save();
  return result;
}

void HighScoreTable::finish_entries(const std::string& name) {
  for (HighScoreEntry& e : entries_)
    if (e.in_progress && e.name == name) e.in_progress = false;
  save();
}

void HighScoreTable::save() {
  if (path_.empty()) return;
  try {
    corva::create_directories(path_);
    io::OFStream out(path_.c_str(), 18, state_file_mask);
    out.write_4(static_cast<std::uint32_t>(entries_.size()));
    for (const HighScoreEntry& e : entries_) {
      if (out.failed()) break;
      out.write_4(std::uint32_t(0));
      io::write_string(out, e.name);
      out.write_4(e.points);
      out.write_1(e.in_progress);
    }
    out.close();
  } catch (const std::exception& error) {
    report_save_failure(SavedData::scores, "The high scores were not saved to " + path_, error.what());
  } catch (...) {
    report_save_failure(SavedData::scores, "The high scores were not saved to " + path_, "unknown error");
  }
}

void HighScoreTable::load(const std::string& mode) {
  path_ = high_scores_path(mode);
  if (path_.empty() || !platform::path_exists(path_.c_str())) {
    load_defaults(mode);
    return;
  }
  try {
    io::IFStream in(path_.c_str(), 1, state_file_mask);
    entries_.clear();
    std::uint32_t count = 0;
    io::read_count(in, count);
    if (count != 0) {
      // The count comes from the file, so it is checked against the bytes left before memory is
      // reserved for it: 10 records need at least 130 bytes. The product is 64-bit and cannot
      // overflow.
      in.check_remaining(count * smallest_record);
      entries_.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        entries_.emplace_back();
        HighScoreEntry& e = entries_.back();
        std::uint32_t version = 0;  // read and not looked at
        in.read_4(version);
        io::read_string(in, e.name);
        in.read_4(e.points);
        in.read_1(e.in_progress);
      }
    }
    // Nothing follows the last record.
    if (in.remaining() > 0) throw io::Failure("bytes after the last record");
    in.close();
  } catch (const std::exception& error) {
    // The damaged file is kept before the defaults write over its name.
    keep_damaged_file(path_, error.what());
    load_defaults(mode);
  }
}

void HighScoreTable::load_defaults(const std::string& mode) {
  // Also drops the records that a failed load had read before it stopped.
  entries_.clear();
  fw::xml::Document document;
  if (!document.load(default_scores_path())) return;
  const fw::xml::Node::Ptr node = document.node("root/scores/" + mode);
  if (!node) return;
  for (const fw::xml::Node::Ptr& child : node->children()) {
    std::string name, points;
    if (!child || !child->get_attribute("name", name) || !child->get_attribute("points", points)) continue;
    // Each insert sorts the entry in and saves, so the mode's file exists after the first default.
    // Points that are no number count as 0.
    insert(HighScoreEntry(name, static_cast<std::int32_t>(std::atoi(points.c_str())), false));
  }
}

HighScoreTable& high_score_table(const std::string& mode) {
  // What a save uses is made before the registry, so that it is destroyed
  // after it: the registry's tables save once more at exit.
  static const bool ready = [] {
    io::io_error_channel();
    io::io_warning_channel();
    io::io_info_channel();
    log_file_name();
    return true;
  }();
  (void)ready;
  // References handed out stay valid when other modes are added, as a std::map does not move its
  // elements.
  static std::map<std::string, HighScoreTable> tables;
  auto found = tables.find(mode);
  if (found != tables.end()) return found->second;
  HighScoreTable& table = tables[mode];
  table.load(mode);
  return table;
}

}  // namespace lumbrel
}  // namespace corva
