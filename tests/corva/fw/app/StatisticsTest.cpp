// Usage statistics: event texts, escaping, counters, the state file and the
// saved-game block with their damage, and sending to a local sink.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "ShellSupport.h"
#include "corva/fw/app/WebStatistics.h"
#include "corva/io/FStream.h"
#include "corva/io/Stream.h"

using corva::fw::WebStatistics;
using namespace shelltest;

namespace {

// Checks the usage statistics from single event texts up to whole program runs. Posted texts wait
// in a queue, and load and save carry it through the state file together with the once-only texts,
// the user id, the total and the count of starts. The sending tests start a local Sink process,
// fill in the request fields with facts before start, and compare what the sink logged or what
// stayed queued. Others move a clock by hand or damage stored bytes to see what survives.
WebStatistics::Hardware fixed_hardware() {
  WebStatistics::Hardware hw;
  hw.width = 1024;
  hw.height = 768;
  hw.memory_mb = 2048;
  hw.cores = 4;
  hw.os_major = 6;
  hw.os_minor = 1;
  return hw;
}

// FirstRunSendsStartAndHardware spells out the same publisher, title, language and version in its
// pattern, so the two have to change together.
void facts(WebStatistics& ws, const std::string& url) {
  ws.set_url(url);
  ws.set_publisher("corvanta71");
  ws.set_title("Lumbrel2");
  ws.set_language("en");
  ws.set_version("1.004");
  ws.set_hardware(fixed_hardware());
  ws.set_timeouts(2000, 5000);
}

// Counts the events when given "&post" and a request body, since an "&" inside an event is sent as
// %26 and cannot match.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// Letters, digits and ~!*()' pass unchanged, but - _ . are escaped, unlike in usual URL encoding.
// The work goes byte by byte with lower-case hex, so the two UTF-8 bytes of one letter give
// %c3%a9.
TEST(Statistics, EscapingTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"AZaz09", "AZaz09"},
      {"~!*()'", "~!*()'"},
      {"-_. ", "%2d%5f%2e%20"},
      {"a&b=c", "a%26b%3dc"},
      {"#start", "%23start"},
      {"\xc3\xa9", "%c3%a9"},
      {"/?%", "%2f%3f%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(WebStatistics::escape(c.in), c.out) << c.in;
}

// The queue holds plain text: the "&" in the location a&b stays bare until the whole text becomes
// one request field. on_new_game raises the game counter before its own text is built, hence
// game=1 there.
TEST(Statistics, EventTextsAndCounters) {
  WebStatistics ws;
  uint64_t now = 1000;
  ws.set_clock([&] { return now; });
  ws.on_heatmap("menu", "a&b", 3, -4);
  ws.on_new_game();
  const auto q = ws.queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], "session=0&game=0&stime=0&gtime=0&value=#heatmap&group=menu&location=a&b&x=3&y=-4");
  EXPECT_EQ(q[1], "session=0&game=1&stime=0&gtime=0&value=#new_game");
  EXPECT_EQ(WebStatistics::hardware_value(fixed_hardware()), "#hardware&lx=1024&ly=768&mem=2048&cores=4&os=6.1");
  // A value holding "&" travels as %26 inside its field.
  EXPECT_NE(WebStatistics::escape(q[0]).find("location%3da%26b%26x"), std::string::npos);
}

TEST(Statistics, QueueKeepsTheNewestFiveThousand) {
  WebStatistics ws;
  // With room for 5000, the 5003 texts push out the three oldest, e0 to e2.
  for (int i = 0; i < 5003; ++i) ws.post("e" + std::to_string(i));
  const auto q = ws.queued();
  ASSERT_EQ(q.size(), WebStatistics::max_queued);
  EXPECT_NE(q.front().find("value=e3"), std::string::npos);
  EXPECT_NE(q.back().find("value=e5002"), std::string::npos);
}

TEST(Statistics, UserIdIsSixteenHexDigits) {
  const std::string a = WebStatistics::make_user_id(), b = WebStatistics::make_user_id();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{16}"))) << a;
  EXPECT_NE(a, b);
}

TEST(Statistics, SavedGameBlock) {
  std::stringbuf buffer;
  {
    WebStatistics ws;
    ws.set_game(3, 125);
    corva::io::OStream out(&buffer);
    ws.save_ingame_data(out);
  }
  const std::string bytes = buffer.str();
  // Little-endian: four bytes of version 0, four of game 3, eight of game time 125 (0x7d). The
  // length 16 must be passed, as a string made from the literal alone would end at its first zero
  // byte.
  ASSERT_EQ(bytes, std::string("\0\0\0\0\3\0\0\0\x7d\0\0\0\0\0\0\0", 16));
  {
    WebStatistics ws;
    std::stringbuf in_buffer(bytes);
    corva::io::IStream in(&in_buffer);
    ASSERT_TRUE(ws.load_ingame_data(in));
    EXPECT_EQ(ws.game(), 3u);
    EXPECT_EQ(ws.gtime(), 125u);
  }
  // Every cut fails and leaves the counters alone.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    WebStatistics ws;
    // Nothing may be assigned before the whole block is read: at cut 8 the game 3 is already
    // complete, yet 9 has to remain.
    ws.set_game(9, 9);
    std::stringbuf in_buffer(bytes.substr(0, cut));
    corva::io::IStream in(&in_buffer);
    EXPECT_FALSE(ws.load_ingame_data(in)) << cut;
    EXPECT_EQ(ws.game(), 9u);
    EXPECT_EQ(ws.gtime(), 9u);
  }
  // A newer block is refused with the version text.
  std::string newer = bytes;
  // Turns version 0 into 1. A newer block throws, while a short one returns false, so callers have
  // two failures to handle.
  newer[0] = 1;
  WebStatistics ws;
  std::stringbuf in_buffer(newer);
  corva::io::IStream in(&in_buffer);
  try {
    ws.load_ingame_data(in);
    ADD_FAILURE() << "no version error";
  } catch (const corva::io::IOVersionException& e) {
    EXPECT_NE(std::string(e.what()).find("Attempt to load a newer version (1) of io-block ws_ingame_data"),
              std::string::npos)
        << e.what();
  }
}

class StatisticsState : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_folder("ws");
    // The folder sub does not exist yet, so saving has to create it.
    path = folder + "sub/ws.dat";
  }
  std::string folder, path;
};

TEST_F(StatisticsState, RoundTrip) {
  std::string id;
  {
    WebStatistics ws;
    ws.set_state_path(path);
    ws.load();  // no file yet: a new id, written at once
    id = ws.user_id();
    ASSERT_TRUE(platform::path_exists(path.c_str()));
    ws.post("one");
    ws.post("two & three");
    // post_once queues the text and also remembers it, so three events come back below and #hour
    // is in sent_once as well.
    ws.post_once("#hour");
    ws.set_total(4321);
    ASSERT_TRUE(ws.save());
  }
  WebStatistics ws;
  ws.set_state_path(path);
  ws.load();
  EXPECT_EQ(ws.user_id(), id);
  EXPECT_EQ(ws.total(), 4321u);
  const auto q = ws.queued();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_NE(q[1].find("value=two & three"), std::string::npos);
  EXPECT_EQ(ws.sent_once().count("#hour"), 1u);
  EXPECT_FALSE(platform::path_exists((path + ".bad").c_str()));
}

TEST_F(StatisticsState, DamageTable) {
  {
    WebStatistics ws;
    ws.set_state_path(path);
    ws.load();
    ws.post("event");
    ws.post_once("#hour");
    ws.set_total(77);
    ASSERT_TRUE(ws.save());
  }
  const std::string whole = read_file(path);
  // Reading the good file back gives the full event texts, whose session and time fields make them
  // longer than what was posted. Their sizes are needed to find where the stream header ends.
  WebStatistics reference;
  reference.set_state_path(path);
  reference.load();
  const std::string id = reference.user_id();
  // The bytes after the stream header: version, one event, one once-only
  // text, the id, the total and the count of starts.
  size_t payload = 4 + 4 + 4 + (4 + 5) + (4 + 16) + 8 + 4;
  // The fixed part is 53 bytes; each queued text adds a four-byte length and its characters. #hour
  // counts in both places, being queued as well as remembered.
  for (const std::string& e : reference.queued()) payload += 4 + e.size();
  ASSERT_GT(whole.size(), payload);
  const std::string header = whole.substr(0, whole.size() - payload);

  std::vector<std::pair<std::string, std::string>> damaged;
  for (size_t cut = 0; cut < whole.size(); ++cut) damaged.push_back({"cut " + std::to_string(cut), whole.substr(0, cut)});
  damaged.push_back({"version 1", header + std::string("\1\0\0\0", 4) + whole.substr(header.size() + 4)});
  // Version 0, an event count of 4294967294 and a first length of 2147483647, with no data behind
  // them. Loading has to end in the damage path and not in a giant allocation.
  damaged.push_back({"huge count", header + std::string("\0\0\0\0\xfe\xff\xff\xff\xff\xff\xff\x7f", 12)});
  damaged.push_back({"huge length", header + std::string("\0\0\0\0\1\0\0\0\xf0\xff\xff\xff", 12)});
  for (const auto& d : damaged) {
    write_file(path, d.second);
    // The copy from the round before has to go, so that the one compared below comes from this
    // load.
    platform::remove_file((path + ".bad").c_str());
    WebStatistics ws;
    ws.set_state_path(path);
    ws.load();
    EXPECT_NE(ws.user_id(), id) << d.first;
    EXPECT_EQ(ws.user_id().size(), 16u) << d.first;
    EXPECT_EQ(read_file(path + ".bad"), d.second) << d.first;  // kept aside
    // The rewritten file holds the new id.
    WebStatistics again;
    again.set_state_path(path);
    again.load();
    EXPECT_EQ(again.user_id(), ws.user_id()) << d.first;
  }
}

TEST(Statistics, CountersKeepTheFractionAndHourOnce) {
  Sink sink("200");
  ASSERT_TRUE(sink.ok());
  const std::string folder = fresh_folder("ws-count");
  WebStatistics ws;
  uint64_t now = 50000;
  ws.set_clock([&] { return now; });
  facts(ws, sink.url());
  ws.start(folder + "ws.dat");
  ws.wait_sender();
  // Thirteen steps of 200 ms make 2600 ms: two seconds counted, 600 ms carried, and the 400 ms
  // after the loop complete the third. Dropping the rest at each update would leave the counter at
  // 0, as no single step reaches a second.
  for (int i = 0; i < 13; ++i) {
    now += 200;
    ws.update();
  }
  EXPECT_EQ(ws.stime(), 2u);  // 2.6 s: two whole seconds, the rest kept
  EXPECT_EQ(ws.gtime(), 0u);  // no game yet
  now += 400;
  ws.update();
  EXPECT_EQ(ws.stime(), 3u);
  ws.on_new_game();
  now += 1000;
  ws.update();
  EXPECT_EQ(ws.gtime(), 1u);
  ws.set_total(4201);
  ws.update();
  ws.update();
  size_t hours = 0;
  for (const std::string& e : ws.queued()) hours += e.find("value=#hour") != std::string::npos;
  EXPECT_EQ(hours, 1u);
  ws.finish();
}

TEST(Statistics, FirstRunSendsStartAndHardware) {
  Sink sink("200");
  ASSERT_TRUE(sink.ok());
  const std::string folder = fresh_folder("ws-first");
  {
    WebStatistics ws;
    facts(ws, sink.url());
    ws.start(folder + "ws.dat");
    ws.wait_sender();
    EXPECT_TRUE(ws.queued().empty());
    ws.finish();
    ws.finish();  // the second does nothing
  }
  const auto requests = sink.requests();
  ASSERT_EQ(requests.size(), 2u);  // the start batch and the exit
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/ws/ws.php");
    EXPECT_EQ(r.agent, "WebStatistics 1");
    EXPECT_EQ(r.cookie, "-");
    EXPECT_EQ(r.auth, "-");
  }
  // Each postN field is a whole event, so its own = & and # appear as %3d %26 %23.
  const std::regex head(
      "user=[0-9a-f]{16}&publisher=corvanta71&title=Lumbrel2&language=en&version=1%2e004&post0="
      "session%3d1%26game%3d0%26stime%3d0%26gtime%3d0%26value%3d%23start"
      "&post1=session%3d1%26game%3d0%26stime%3d0%26gtime%3d0%26value%3d%23hardware%26lx%3d1024.*");
  EXPECT_TRUE(std::regex_match(requests[0].body, head)) << requests[0].body;
  EXPECT_NE(requests[1].body.find("&post0=session%3d1%26game%3d0%26stime%3d0%26gtime%3d0%26value%3d%23exit"),
            std::string::npos)
      << requests[1].body;

  // The second run: the same id, the hardware event not again.
  {
    WebStatistics ws;
    facts(ws, sink.url());
    ws.start(folder + "ws.dat");
    ws.wait_sender();
    ws.finish();
  }
  const auto second = sink.requests();
  ASSERT_EQ(second.size(), 4u);
  // "user=" and 16 digits are 21 characters, so this compares the ids. The sink's log runs on,
  // which puts the second run's start batch at index 2.
  EXPECT_EQ(second[2].body.substr(0, 21), requests[0].body.substr(0, 21));
  EXPECT_NE(second[2].body.find("session%3d2"), std::string::npos);
  EXPECT_EQ(second[2].body.find("hardware"), std::string::npos);
}

TEST(Statistics, BatchesOfTwoHundredFifty) {
  Sink sink("200");
  ASSERT_TRUE(sink.ok());
  const std::string folder = fresh_folder("ws-batch");
  {
    // A state file as the format gives it: 600 short events waiting.
    corva::io::OFStream out((folder + "ws.dat").c_str());
    // These writes follow the file format in order: version, counted events, counted once-only
    // texts, id, total, count of starts. If the format changes, they must change with it, or load
    // takes the file as damaged.
    out.write_4(uint32_t(0));
    out.write_4(uint32_t(600));
    for (int i = 0; i < 600; ++i) corva::io::write_string(out, "e" + std::to_string(i));
    out.write_4(uint32_t(0));
    corva::io::write_string(out, "0123456789abcdef");
    out.write_8(uint64_t(0));
    out.write_4(uint32_t(0));
    ASSERT_TRUE(out.close());
  }
  WebStatistics ws;
  facts(ws, sink.url());
  ws.set_enabled(false);  // nothing of its own joins the 600
  ws.start(folder + "ws.dat");
  ws.wait_sender();
  EXPECT_TRUE(ws.queued().empty());
  const auto requests = sink.requests();
  ASSERT_EQ(requests.size(), 3u);
  const size_t expected[] = {250, 250, 100};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(count_of(requests[i].body, "&post"), expected[i]) << i;
    // Numbering restarts at post0 in each request, so the last field is post249 in the first two
    // and post99 in the third.
    EXPECT_NE(requests[i].body.find("&post0="), std::string::npos) << i;
    EXPECT_NE(requests[i].body.find("&post" + std::to_string(expected[i] - 1) + "="), std::string::npos) << i;
    EXPECT_EQ(requests[i].body.find("&post" + std::to_string(expected[i]) + "="), std::string::npos) << i;
    EXPECT_EQ(requests[i].body.substr(0, 22), "user=0123456789abcdef&") << i;
  }
}

TEST(Statistics, LongEventsStopTheBatch) {
  Sink sink("200");
  ASSERT_TRUE(sink.ok());
  const std::string folder = fresh_folder("ws-long");
  {
    WebStatistics ws;
    ws.set_state_path(folder + "ws.dat");
    ws.load();
    ws.post(std::string(6000, 'x'));
    ws.post(std::string(6000, 'y'));
    ws.post(std::string(12000, 'z'));
    ASSERT_TRUE(ws.save());
  }
  WebStatistics ws;
  facts(ws, sink.url());
  ws.set_enabled(false);
  ws.start(folder + "ws.dat");
  ws.wait_sender();
  const auto requests = sink.requests();
  // The size is checked after an event is added: 6000 leaves room, the second passes the limit and
  // closes the batch, and the third goes alone. An event longer than the limit is therefore still
  // sent.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(count_of(requests[0].body, "&post"), 2u);  // the second takes it past 10000
  EXPECT_EQ(count_of(requests[1].body, "&post"), 1u);
}

// The start and hardware events stay queued after the refused request. finish adds the exit event
// and makes one more attempt, giving three events and two requests.
TEST(Statistics, ServerErrorKeepsTheEvents) {
  Sink sink("500");
  ASSERT_TRUE(sink.ok());
  const std::string folder = fresh_folder("ws-500");
  size_t queued = 0;
  {
    WebStatistics ws;
    facts(ws, sink.url());
    ws.start(folder + "ws.dat");
    ws.wait_sender();
    queued = ws.queued().size();
    EXPECT_EQ(queued, 2u);
    ws.finish();
    EXPECT_EQ(ws.queued().size(), 3u);
  }
  EXPECT_EQ(sink.requests().size(), 2u);
  // They are still in the state file for the next run.
  WebStatistics ws;
  ws.set_state_path(folder + "ws.dat");
  ws.load();
  const auto q = ws.queued();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_NE(q[0].find("#start"), std::string::npos);
  EXPECT_NE(q[2].find("#exit"), std::string::npos);
}

TEST(Statistics, SilentSinkCannotHoldFinish) {
  Sink sink("hang");
  ASSERT_TRUE(sink.ok());
  const std::string folder = fresh_folder("ws-hang");
  WebStatistics ws;
  facts(ws, sink.url());
  // Must follow facts, which sets longer time-outs. wait_sender is not called, so finish itself
  // has to cope with a request that may still be open.
  ws.set_timeouts(500, 1000);
  const auto began = std::chrono::steady_clock::now();
  ws.start(folder + "ws.dat");
  ws.finish();
  // Bounded by the time-outs of the requests, not by the silent server.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
  EXPECT_FALSE(ws.sending());
  EXPECT_EQ(ws.queued().size(), 3u);
}

// With an empty url start makes no id and writes no file, and the calls after it have to cope with
// that state.
TEST(Statistics, OffWithoutUrl) {
  Sink sink("200");
  ASSERT_TRUE(sink.ok());
  const std::string folder = fresh_folder("ws-off");
  {
    WebStatistics ws;
    facts(ws, "");
    ws.start(folder + "ws.dat");
    ws.post("x");
    ws.update();
    ws.start_sender();
    ws.finish();
    EXPECT_FALSE(ws.started());
    EXPECT_TRUE(ws.user_id().empty());
    EXPECT_FALSE(ws.sending());
  }
  EXPECT_FALSE(platform::path_exists((folder + "ws.dat").c_str()));
  EXPECT_TRUE(sink.requests().empty());
}
