// Controllers: time mapping, controller lists, records and copies.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AnimTestSupport.h"
#include "corva/Factory.h"

namespace controller_test_cases {

using namespace anim_test;

namespace {

boost::shared_ptr<Probe> probe(int id) { return boost::shared_ptr<Probe>(new Probe(id)); }

// Gives the ids front to back, with -1 for a null entry. The downcast is unchecked, so a non-null
// controller in the object has to be a Probe.
std::vector<int> ids(const g::ControlledObj& object) {
  std::vector<int> out;
  for (const auto& c : object.controllers()) out.push_back(c ? static_cast<Probe*>(c.get())->id : -1);
  return out;
}

const float inf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(TimeMapping, Table) {
  struct Case {
    int loop;
    float start, end, t, expected;
  } cases[] = {
      {1, 0, 2, 5, 1},    {1, 0, 2, -0.5f, 1.5f}, {2, 0, 2, 3, 1},   {2, 0, 2, 5, 1},
      {2, 0, 2, -0.5f, 0.5f}, {0, 0, 2, 5, 2},   {0, 0, 2, -1, 0}, {1, 0, inf, 50, 50},
      {1, 3, inf, -1, 3}, {1, 1, 1, 7, 1},       {2, 1, 1, 7, 1},  {2, 0, 2, 1.5f, 1.5f},
  };
  for (const Case& c : cases) {
    Probe p;
    p.set_loop_mode(c.loop);
    p.set_start(c.start);
    p.set_end(c.end);
    EXPECT_FLOAT_EQ(p.local_time(c.t), c.expected) << c.loop << " " << c.t;
  }
}

// Speed is applied before offset: 3 * 2 + 1 = 7, whereas adding the offset first would give 8.
TEST(TimeMapping, SpeedOffsetAndDisabled) {
  Probe p;
  p.set_loop_mode(0);
  p.set_speed(2);
  p.set_offset(1);
  EXPECT_FLOAT_EQ(p.local_time(3), 7);
  // A disabled controller holds the last local time it computed, so the call made while enabled
  // has to come first.
  p.set_enabled(false);
  EXPECT_FLOAT_EQ(p.local_time(100), 7);
  EXPECT_FLOAT_EQ(p.local_time(-4), 7);
}

TEST(ControllerList, AddPutsNewestFirstAndUpdatesInListOrder) {
  g::ControlledObj object;
  for (int id : {1, 2, 3}) object.add_controller(probe(id));
  EXPECT_EQ(ids(object), (std::vector<int>{3, 2, 1}));
  // The record of updates is static and shared by all probes, so it is emptied before the update
  // under test.
  Probe::updates.clear();
  object.update(0.5f);
  EXPECT_EQ(Probe::updates, (std::vector<int>{3, 2, 1}));
  for (const auto& c : object.controllers()) EXPECT_EQ(c->owner(), &object);

  object.remove_controller(object.controllers().front().get());
  EXPECT_EQ(ids(object), (std::vector<int>{2, 1}));
  // Removal goes by address. This probe was never added, so asking for its removal must leave the
  // list alone.
  Probe other;
  object.remove_controller(&other);
  EXPECT_EQ(ids(object), (std::vector<int>{2, 1}));
}

// Controller 2 sits at the front when it expires, so the update has to drop it, skip its own
// update and still go on to controller 1.
TEST(ControllerList, ExpiredControllerIsDroppedAtTheNextUpdate) {
  g::ControlledObj object;
  auto a = probe(1), b = probe(2);
  object.add_controller(a);
  object.add_controller(b);
  b->set_expired(true);
  Probe::updates.clear();
  object.update(0);
  EXPECT_EQ(Probe::updates, (std::vector<int>{1}));
  EXPECT_EQ(ids(object), (std::vector<int>{1}));
}

// Loading keeps what the target already holds and appends after it, without setting an owner.
// Copying clones the controllers, makes the copy their owner and turns the order round: 1, 2, 3
// becomes 3, 2, 1.
TEST(ControllerList, ReadAppendsInFileOrderAndCopyReverses) {
  g::ControlledObj source;
  for (int id : {3, 2, 1}) source.add_controller(probe(id));  // list 1, 2, 3
  const std::string bytes = written([&](io::OStream& s) { source.save(s); });

  g::ControlledObj target;
  target.add_controller(probe(9));
  Reader r(bytes);
  target.load(r.stream);
  EXPECT_TRUE(r.stream.good());
  EXPECT_EQ(ids(target), (std::vector<int>{9, 1, 2, 3}));
  for (const auto& c : target.controllers())
    if (static_cast<Probe*>(c.get())->id != 9) EXPECT_EQ(c->owner(), nullptr);

  g::ControlledObj copy(source);
  EXPECT_EQ(ids(copy), (std::vector<int>{3, 2, 1}));
  auto it = source.controllers().begin();
  for (const auto& c : copy.controllers()) {
    EXPECT_EQ(c->owner(), &copy);
    EXPECT_NE(c.get(), it->get());
    ++it;
  }
}

TEST(ControllerList, BackReferenceSharesOneOwner) {
  // One controller written in two lists of one stream.
  auto shared = probe(5);
  g::ControlledObj a, b;
  a.add_controller(shared);
  b.add_controller(shared);
  // Both lists go into one stream, because the second can refer back only to a controller already
  // written to that same stream.
  const std::string bytes = written([&](io::OStream& s) {
    a.save(s);
    b.save(s);
  });
  g::ControlledObj ra, rb;
  {
    Reader r(bytes);
    ra.load(r.stream);
    rb.load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  ASSERT_EQ(ra.controllers().size(), 1u);
  ASSERT_EQ(rb.controllers().size(), 1u);
  EXPECT_EQ(ra.controllers().front(), rb.controllers().front());
  // The reader has gone out of scope, so the two lists are the remaining owners. Two separate
  // owner counts for one object would each show 1 and delete it twice.
  EXPECT_EQ(ra.controllers().front().use_count(), 2);
}

TEST(ControllerList, NullEntriesRoundTripAndAreSkipped) {
  g::ControlledObj source;
  source.add_controller(probe(1));
  source.add_controller(g::ControllerPtr());
  const std::string bytes = written([&](io::OStream& s) { source.save(s); });
  g::ControlledObj target;
  Reader r(bytes);
  target.load(r.stream);
  EXPECT_EQ(ids(target), (std::vector<int>{-1, 1}));
  target.update(1);  // the null entry is skipped
}

TEST(ControllerRecord, Is28BytesWithMarker) {
  Probe p;
  p.set_loop_mode(2);
  p.set_start(0.5f);
  p.set_end(3);
  p.set_offset(0.25f);
  p.set_speed(2);
  p.set_expired(true);
  // The qualified call bypasses Probe's override, so just the base record is written. Without the
  // stream header, the marker 0xff02 starts at byte 0, low byte first.
  const std::string bytes = written([&](io::OStream& s) { p.Controller::save(s); }, false);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x02);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xff);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[3], 1);
  // Two marker bytes, two flags and this 4-byte reference come first. The loop mode and four
  // floats add 20 bytes, which makes 28.
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));

  Probe back;
  Reader r(bytes, false);
  back.Controller::load(r.stream);
  EXPECT_TRUE(r.stream.good());
  EXPECT_EQ(back.loop_mode(), 2);
  EXPECT_EQ(back.start(), 0.5f);
  EXPECT_EQ(back.end(), 3.0f);
  EXPECT_EQ(back.offset(), 0.25f);
  EXPECT_EQ(back.speed(), 2.0f);
  EXPECT_TRUE(back.expired());
}

TEST(ControllerRecord, OlderForms) {
  // 0xff01: no expired byte.
  std::string v1 = std::string("\x01\xff\x00", 3) + std::string(4, '\0');
  const char tail[] = {2, 0, 0, 0};
  v1.append(tail, 4);
  float values[4] = {1, 5, 0, 1};
  v1.append(reinterpret_cast<const char*>(values), 16);
  Probe a;
  // Set beforehand so that the load has to clear it: a record without the expired byte must not
  // leave the old value standing.
  a.set_expired(true);
  {
    Reader r(v1, false);
    a.Controller::load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  EXPECT_FALSE(a.expired());
  EXPECT_EQ(a.loop_mode(), 2);
  EXPECT_EQ(a.end(), 5.0f);

  // Below 0xff00: the oldest form, u32 enabled then a reference.
  const std::string oldest("\x00\x00\x00\x00\x00\x00\x00\x00", 8);
  Probe b;
  {
    Reader r(oldest, false);
    b.Controller::load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  EXPECT_FALSE(b.enabled());
  // The oldest record does not store these fields, so the load has to supply them: loop mode 1, an
  // endless range and speed 1.
  EXPECT_EQ(b.loop_mode(), 1);
  EXPECT_EQ(b.end(), inf);
  EXPECT_EQ(b.speed(), 1.0f);
}

namespace {
// Unlike Probe, this class has no CORVA_TYPE_NAME entry, so cloning cannot find a factory for it.
class Unnamed : public g::Controller {
 public:
  void update(float) override {}
};
}  // namespace

TEST(CloneController, CopiesThroughTheFactoryOrThrows) {
  Probe p(4);
  p.set_speed(3);
  g::ControlledObj owner;
  p.set_owner(&owner);
  // The clone comes back as a raw pointer that the caller must delete. It keeps the settings but
  // not the owner, so it belongs to no list yet.
  std::unique_ptr<g::Controller> copy(g::clone_controller(p));
  ASSERT_TRUE(dynamic_cast<Probe*>(copy.get()));
  EXPECT_EQ(static_cast<Probe*>(copy.get())->id, 4);
  EXPECT_EQ(copy->speed(), 3.0f);
  EXPECT_EQ(copy->owner(), nullptr);

  Unnamed u;
  EXPECT_THROW(g::clone_controller(u), corva::FactoryExc);
}

}  // namespace controller_test_cases
