#pragma once
// Usage statistics: short events queued in order, kept between runs in a
// state file and sent in batches by a background sender over HTTP POST.
// Everything is off while no service URL is set.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace fw {

class WebStatistics {
 public:
  // The most events kept waiting; a post beyond it drops the oldest.
  static constexpr size_t max_queued = 5000;

  struct Hardware {
    int width = 0, height = 0;
    uint64_t memory_mb = 0;
    unsigned cores = 0;
    int os_major = 0, os_minor = 0;
  };

  static WebStatistics& instance();

  WebStatistics();
  ~WebStatistics();
  WebStatistics(const WebStatistics&) = delete;
  WebStatistics& operator=(const WebStatistics&) = delete;

  void set_title(const std::string& text) { title_ = text; }
  void set_publisher(const std::string& text) { publisher_ = text; }
  void set_language(const std::string& text) { language_ = text; }
  void set_version(const std::string& text) { version_ = text; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  // The service URL (the settings value "statistics/@url"); empty: off.
  void set_url(const std::string& url) { url_ = url; }
  // Connect and total time-outs of one request, in milliseconds.
  void set_timeouts(long connect_ms, long total_ms) {
    connect_timeout_ms_ = connect_ms;
    total_timeout_ms_ = total_ms;
  }
  // The clock in milliseconds (a monotonic clock unless replaced).
  void set_clock(std::function<uint64_t()> now_ms);
  // Replaces the facts of the machine the hardware event reports.
  void set_hardware(const Hardware& hardware) {
    hardware_ = hardware;
    hardware_set_ = true;
  }

  void start(const std::string& state_path);
  // The state file that save and load use (start sets it too).
  void set_state_path(const std::string& path) { state_path_ = path; }
  void update();
  void post(const std::string& value);
  void post_once(const std::string& value);
  void on_heatmap(const std::string& group, const std::string& location, int x, int y);
  void on_new_game();
  void start_sender();
  // Ends the run: posts "#exit", saves, sends what waits and waits for the
  // sender, which the request time-outs bound.
  void finish();

  // The state file (temporary file renamed over the old one).
  bool save();
  void load();
  // The saved-game block.
  void save_ingame_data(io::OStream& stream) const;
  // False on a short or failed read (nothing replaced); a newer block throws
  // corva::io::IOVersionException.
  bool load_ingame_data(io::IStream& stream);
  // Replaces the queue by the texts read; false on a damaged stream.
  bool read_queue(io::IStream& stream);

  static std::string make_user_id();
  // The facts of this machine: SDL's primary display (0 by 0 without a
  // display), physical memory, processors, the kernel release.
  static Hardware machine_hardware();
  // The value of the hardware event.
  static std::string hardware_value(const Hardware& hardware);
  // Form escaping: letters, digits and ~ ! * ( ) ' stay, every other byte is
  // "%" and two lower-case hexadecimal digits.
  static std::string escape(const std::string& text);

  // Inspection.
  std::vector<std::string> queued() const;
  const std::set<std::string>& sent_once() const { return sent_once_; }
  const std::string& user_id() const { return user_id_; }
  uint32_t start_count() const { return start_count_; }
  uint32_t game() const { return game_; }
  uint64_t gtime() const { return gtime_; }
  uint64_t stime() const { return stime_; }
  uint64_t total() const { return total_; }
  bool sending() const { return sending_; }
  bool started() const { return started_; }
  // Waits for the sender thread started last, if any.
  void wait_sender();
  // Test access to the counters kept in the state file.
  void set_total(uint64_t seconds) { total_ = seconds; }
  void set_game(uint32_t game, uint64_t gtime) {
    game_ = game;
    gtime_ = gtime;
  }

 private:
  struct Event {
    uint64_t seq;
    std::string text;
  };
  std::string event_text(const std::string& value) const;
  std::string body_head() const;
  void sender();
  void renew_user_id();
  uint64_t now_ms() const;

  mutable std::recursive_mutex lock_;  // the queue and the state file
  std::list<Event> queue_;
  uint64_t next_seq_ = 1;
  std::set<std::string> sent_once_;
  std::string user_id_;
  uint32_t start_count_ = 0;
  uint32_t game_ = 0;
  uint64_t gtime_ = 0;
  uint64_t stime_ = 0;
  uint64_t total_ = 0;
  std::string title_, publisher_, language_, version_;
  std::string state_path_;
  std::string url_;
  long connect_timeout_ms_ = 5000;
  long total_timeout_ms_ = 15000;
  uint64_t sender_timer_ = 0;  // start of the time since the sender was last started
  std::atomic<bool> sending_{false};
  bool finished_ = true;
  std::thread sender_thread_;
  uint64_t clock_ = 0;  // the time not yet added to the counters starts here
  bool enabled_ = true;
  bool started_ = false;
  std::function<uint64_t()> now_;
  Hardware hardware_;
  bool hardware_set_ = false;
};

}  // namespace fw
}  // namespace corva
