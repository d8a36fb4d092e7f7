/*
 * Queues usage events, saves them with the counters in a state file and posts them in batches from
 * a background thread. start loads the file, counts the run and posts the first events; update,
 * called regularly, adds elapsed seconds and starts a sender about every five minutes; finish
 * posts the last event, saves and waits. post numbers each event, and the sender removes by number
 * only what the server has accepted, so undelivered events remain queued. lock_ guards the queue
 * shared by both threads, and the URL must be set before start.
 */
#include "corva/fw/app/WebStatistics.h"

#include <SDL.h>
#include <curl/curl.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "corva/Log.h"
#include "corva/io/FStream.h"
#include "corva/io/Stream.h"
#include "crypt/Md5.h"
#include "corva/File.h"
#include "platform/Files.h"

namespace corva {
namespace fw {

namespace {

LogChannel ws_channel("corva.ws", 0, 0);

constexpr size_t batch_events = 250;
constexpr size_t batch_length = 10000;
constexpr uint64_t sender_period_ms = 300000;

std::once_flag curl_once;

// libcurl takes any result other than the byte count as a write error and would fail the request.
size_t discard_answer(char*, size_t size, size_t count, void*) { return size * count; }


}  // namespace

WebStatistics& WebStatistics::instance() {
  static WebStatistics statistics;
  return statistics;
}

WebStatistics::WebStatistics() {
  now_ = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  sender_timer_ = clock_ = now_ms();
}

WebStatistics::~WebStatistics() {
  // finish does nothing for a run never started or already ended, so the join follows separately:
  // destroying a joinable std::thread ends the program.
  finish();
  wait_sender();
}

void WebStatistics::set_clock(std::function<uint64_t()> now_ms) {
  now_ = std::move(now_ms);
  sender_timer_ = clock_ = now_();
}

uint64_t WebStatistics::now_ms() const { return now_(); }

std::string WebStatistics::escape(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so that bytes from 128 up give digit indexes 0 to 15; "#a_b" becomes "%23a%5fb".
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '~' || c == '!' ||
        c == '*' || c == '(' || c == ')' || c == '\'') {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string WebStatistics::event_text(const std::string& value) const {
  // The value goes in unescaped because the sender escapes the whole text as one form field; a
  // heatmap value can thus carry fields of its own.
  return "session=" + std::to_string(start_count_) + "&game=" + std::to_string(game_) +
         "&stime=" + std::to_string(stime_) + "&gtime=" + std::to_string(gtime_) + "&value=" + value;
}

// The leading values come from files a user can edit, so they are escaped
// like the events: none of them can add or override a form field.
std::string WebStatistics::body_head() const {
  return "user=" + escape(user_id_) + "&publisher=" + escape(publisher_) + "&title=" + escape(title_) +
         "&language=" + escape(language_) + "&version=" + escape(version_);
}

void WebStatistics::post(const std::string& value) {
  if (!enabled_) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Numbers rise along the queue, which lets the sender delete a delivered batch by its last
  // number.
  queue_.push_back(Event{next_seq_++, event_text(value)});
  while (queue_.size() > max_queued) queue_.pop_front();
}

void WebStatistics::post_once(const std::string& value) {
  std::lock_guard<std::recursive_mutex> hold(lock_);  // a sender may be saving the set
  if (!enabled_ || sent_once_.count(value)) return;
  // post takes lock_ again, which needs the recursive mutex. A value is marked only while
  // statistics are enabled, so one refused while they are off can still be posted later.
  post(value);
  sent_once_.insert(value);
}

void WebStatistics::on_heatmap(const std::string& group, const std::string& location, int x, int y) {
  post("#heatmap&group=" + group + "&location=" + location + "&x=" + std::to_string(x) +
       "&y=" + std::to_string(y));
}

void WebStatistics::on_new_game() {
  ++game_;
  gtime_ = 0;
  post("#new_game");
}

std::vector<std::string> WebStatistics::queued() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<std::string> out;
  for (const Event& e : queue_) out.push_back(e.text);
  return out;
}

WebStatistics::Hardware WebStatistics::machine_hardware() {
  Hardware hw;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      hw.width = mode.w;
      hw.height = mode.h;
    }
  }
  struct sysinfo info;
  // Widened to 64 bits before multiplying, then bytes become mebibytes: 8589934592 >> 20 is 8192.
  if (sysinfo(&info) == 0) hw.memory_mb = (uint64_t(info.totalram) * info.mem_unit) >> 20;
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  hw.cores = cpus > 0 ? static_cast<unsigned>(cpus) : 1;
  struct utsname name;
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d", &hw.os_major, &hw.os_minor);
  return hw;
}

std::string WebStatistics::hardware_value(const Hardware& hw) {
  return "#hardware&lx=" + std::to_string(hw.width) + "&ly=" + std::to_string(hw.height) +
         "&mem=" + std::to_string(hw.memory_mb) + "&cores=" + std::to_string(hw.cores) +
         "&os=" + std::to_string(hw.os_major) + "." + std::to_string(hw.os_minor);
}

std::string WebStatistics::make_user_id() {
  std::random_device random;
  uint32_t parts[4];
  for (uint32_t& p : parts) p = random();
  char guid[40];
  // Sixteen random bytes in GUID form; the 38 characters and the terminator fit the buffer. The id
  // is the first 8 bytes of the text's MD5 digest as 16 hexadecimal digits.
  std::snprintf(guid, sizeof guid, "{%08X-%04X-%04X-%04X-%04X%08X}", parts[0], parts[1] >> 16, parts[1] & 0xFFFF,
                parts[2] >> 16, parts[2] & 0xFFFF, parts[3]);
  crypt::Md5 md5;
  md5.init();
  md5.update(guid, std::strlen(guid));
  const unsigned char* digest = md5.finish();
  static const char digits[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 8; ++i) {
    id += digits[digest[i] >> 4];
    id += digits[digest[i] & 15];
  }
  return id;
}

void WebStatistics::renew_user_id() { user_id_ = make_user_id(); }

void WebStatistics::start(const std::string& state_path) {
  if (url_.empty()) return;  // statistics are off
  std::call_once(curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  finished_ = false;
  state_path_ = state_path;
  // Loading comes before the increment because it can replace the counter, and "#start" comes
  // after it to carry this run's number.
  load();
  ++start_count_;
  post("#start");
  const std::string hardware = hardware_value(hardware_set_ ? hardware_ : machine_hardware());
  // Keyed by the full text, so the facts are sent again only when one of them changes, such as
  // added memory.
  if (enabled_ && !sent_once_.count(hardware)) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    post(hardware);
    sent_once_.insert(hardware);
  }
  started_ = true;
  sender_timer_ = clock_ = now_ms();
  start_sender();
  log_text(ws_channel, "User id: ") << user_id_ << std::endl;
}

void WebStatistics::update() {
  if (!enabled_ || !started_) return;
  if (total_ > 4200) post_once("#hour");
  const uint64_t now = now_ms();
  if (now - sender_timer_ > sender_period_ms) {
    sender_timer_ = now;
    start_sender();
  }
  const uint64_t seconds = (now - clock_) / 1000;
  if (seconds > 0) {
    std::lock_guard<std::recursive_mutex> hold(lock_);  // a sender may be saving the total
    stime_ += seconds;
    total_ += seconds;
    if (game_ != 0) gtime_ += seconds;
    // Only whole seconds are taken: after 2750 ms the counters gain 2 and clock_ moves by 2000,
    // leaving 750 ms for the next call.
    clock_ += seconds * 1000;
  }
}

void WebStatistics::start_sender() {
  if (url_.empty() || sending_) return;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (queue_.empty()) return;
  }
  if (sender_thread_.joinable()) sender_thread_.join();  // the last sender has ended
  // Set before the thread exists, so a second call cannot start another sender while this one
  // runs.
  sending_ = true;
  sender_thread_ = std::thread([this] { sender(); });
}

void WebStatistics::wait_sender() {
  if (sender_thread_.joinable()) sender_thread_.join();
}

void WebStatistics::finish() {
  if (finished_ || !started_) return;
  finished_ = true;
  post("#exit");
  // Saved before sending, so that "#exit" reaches the file even when the request fails.
  save();
  start_sender();
  wait_sender();
}

void WebStatistics::sender() {
  CURL* curl = curl_easy_init();
  if (curl) {
    // A name with nothing after the colon removes the header libcurl would add itself.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");  // the body goes at once
    const std::string url = url_;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "WebStatistics 1");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    // Keeps libcurl from using signals for time-outs, which is needed in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms_);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_timeout_ms_);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard_answer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const std::string head = body_head();
    for (;;) {
      std::string body = head;
      size_t taken = 0;
      uint64_t last_seq = 0;
      {
        // Held only while the batch is copied, not during the request, so post on another thread
        // does not wait for the network.
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (const Event& e : queue_) {
          body += "&post" + std::to_string(taken) + "=" + escape(e.text);
          last_seq = e.seq;
          if (++taken >= batch_events || body.size() > batch_length) break;
        }
      }
      if (taken == 0) break;
      // The size has to be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at
      // once.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
      if (curl_easy_perform(curl) != CURLE_OK) break;
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      if (status < 200 || status > 299) break;  // not delivered: the events stay
      // Events posted meanwhile are behind the batch; events dropped for
      // room are gone already. Either way only the sent ones go.
      std::lock_guard<std::recursive_mutex> hold(lock_);
      while (!queue_.empty() && queue_.front().seq <= last_seq) queue_.pop_front();
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
  save();
  // Last step, after the save: start_sender takes it as the sign that it may join this thread and
  // start a new one.
  sending_ = false;
}

bool WebStatistics::save() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (state_path_.empty()) return false;
  try {
    corva::create_directories(state_path_);
    io::OFStream out(state_path_.c_str());
    if (!out.is_open() || out.failed()) return false;
    // load reads these fields in the same order: version 0, queue, once set, id, total, start
    // count. Sequence numbers are left out; read_queue gives new ones.
    out.write_4(uint32_t(0));
    out.write_4(static_cast<uint32_t>(queue_.size()));
    for (const Event& e : queue_) io::write_string(out, e.text);
    io::write_string_set(out, sent_once_);
    io::write_string(out, user_id_);
    out.write_8(total_);
    out.write_4(start_count_);
    return out.close();
  } catch (...) {
    return false;
  }
}

bool WebStatistics::read_queue(io::IStream& in) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  queue_.clear();
  uint32_t count = 0;
  if (!io::read_count(in, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    if (!io::read_string(in, text)) return false;
    queue_.push_back(Event{next_seq_++, std::move(text)});
    if (queue_.size() > max_queued) queue_.pop_front();
  }
  return true;
}

void WebStatistics::load() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!platform::path_exists(state_path_.c_str())) {
    renew_user_id();
    save();
    return;
  }
  bool whole = false;
  try {
    io::IFStream in(state_path_.c_str());
    uint32_t version = 0;
    if (in.is_open() && !in.failed() && in.read_4(version)) {
      io::check_block_version(version, 0, "ws_version");
      std::set<std::string> once;
      std::string id;
      uint64_t total = 0;
      uint32_t starts = 0;
      // Each part is taken over as soon as it has been read, so a file cut short still gives its
      // leading parts; only reading the start count makes it whole.
      if (read_queue(in) && io::read_string_set(in, once)) {
        sent_once_ = std::move(once);
        if (io::read_string(in, id)) {
          user_id_ = id;
          if (in.read_8(total)) {
            total_ = total;
            if (in.read_4(starts)) {
              start_count_ = starts;
              whole = true;
            }
          }
        }
      }
    }
  } catch (const std::exception& e) {
    log_text(ws_channel, "State file refused: ") << e.what() << std::endl;
  } catch (...) {
  }
  if (!whole) {
    // The damaged file is kept aside; the statistics go on with a new id.
    platform::keep_aside(state_path_);
    renew_user_id();
    save();
  }
}

void WebStatistics::save_ingame_data(io::OStream& out) const {
  out.write_4(uint32_t(0));
  out.write_4(game_);
  out.write_8(gtime_);
}

bool WebStatistics::load_ingame_data(io::IStream& in) {
  uint32_t version = 0, game = 0;
  uint64_t gtime = 0;
  if (!in.read_4(version)) return false;
  io::check_block_version(version, 0, "ws_ingame_data");
  if (!in.read_4(game) || !in.read_8(gtime)) return false;
  // Events posted after this carry the loaded game's number and play time; the session time and
  // start count stay as they are.
  game_ = game;
  gtime_ = gtime;
  return true;
}

}  // namespace fw
}  // namespace corva
