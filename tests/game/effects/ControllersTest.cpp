// The controller lists: who is stepped in a walk, with what step, and when
// finished controllers leave; successors of drawing controllers.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>
#include <string>
#include <vector>

#include "game/effects/Controller.h"
#include "game/effects/Controller2.h"

using namespace corva::lumbrel;

namespace {

// Small probe controllers write each update or draw into a shared log, so a test can compare the
// order and step of a whole walk with a literal list. Each test fills a list, runs one or more
// walks over it, then checks both the log and what remains in the list. Probes hold the log by
// reference, so each test declares it before the list and the probes, which makes it outlive them.
typedef std::vector<std::string> Log;

// Logs "name:dt" for each update; finishes in the update given (1 = first),
// and then runs its completion.
class Probe : public Controller {
 public:
  // With finish_in left at 0 the probe never finishes by itself, because the count is already 1 at
  // its first comparison.
  Probe(Log& log, const std::string& name, int finish_in = 0,
        std::function<void()> completion = nullptr)
      : log_(log), name_(name), finish_in_(finish_in), completion_(completion) {}
  void update(float dt) override {
    // Five characters keep three decimals of a step below 10: 0.25 becomes "0.250000" and is
    // logged as "0.250".
    log_.push_back(name_ + ":" + std::to_string(dt).substr(0, 5));
    if (++updates_ == finish_in_) {
      // The completion runs before finish(), so whatever it appends joins the list while this
      // probe is still in the middle of its update.
      if (completion_) completion_();
      finish();
    }
  }

 private:
  Log& log_;
  std::string name_;
  int finish_in_;
  int updates_ = 0;
  std::function<void()> completion_;
};

TEST(Controllers, OneAppendedByACompletionIsSteppedInTheSameWalk) {
  Log log;
  ControllerList list;
  list.push_back(boost::make_shared<Probe>(log, "a", 1, [&] {
    list.push_back(boost::make_shared<Probe>(log, "c", 1));
  }));
  list.push_back(boost::make_shared<Probe>(log, "b"));

  update_controllers(list, 0.25f);
  EXPECT_EQ((Log{"a:0.250", "b:0.250", "c:0.250"}), log);
  EXPECT_EQ(3u, list.size());  // the finished ones stay until the next walk

  log.clear();
  update_controllers(list, 0.125f);
  // Both a and c finished in the first walk, so this one drops them without a step and only b
  // logs.
  EXPECT_EQ((Log{"b:0.125"}), log);
  ASSERT_EQ(1u, list.size());
}

TEST(Controllers, AFinishedControllerIsErasedWithoutAnUpdate) {
  Log log;
  ControllerList list;
  boost::shared_ptr<Probe> kept = boost::make_shared<Probe>(log, "kept", 2);
  list.push_back(kept);
  update_controllers(list, 0.5f);
  update_controllers(list, 0.5f);
  EXPECT_TRUE(kept->is_done());
  update_controllers(list, 0.5f);
  EXPECT_EQ((Log{"kept:0.500", "kept:0.500"}), log);
  EXPECT_TRUE(list.empty());
  // A second holder keeps it alive after its entry went.
  EXPECT_EQ(1, kept.use_count());

  // Finished from outside before any walk: never updated.
  boost::shared_ptr<Probe> stopped = boost::make_shared<Probe>(log, "stopped");
  stopped->finish();
  list.push_back(stopped);
  update_controllers(list, 0.5f);
  EXPECT_TRUE(list.empty());
  // Still the two entries of "kept": the stopped probe added none.
  EXPECT_EQ(2u, log.size());

  ControllerList empty;
  update_controllers(empty, 0.5f);
  EXPECT_TRUE(empty.empty());
}

// The drawing counterpart of Probe: it has no completion, since what follows it is given through
// set_next().
class Probe2 : public Controller2 {
 public:
  Probe2(Log& log, const std::string& name, int finish_in = 0)
      : log_(log), name_(name), finish_in_(finish_in) {}
  void update(float dt) override {
    log_.push_back(name_ + ":" + std::to_string(dt).substr(0, 5));
    if (++updates_ == finish_in_) finish();
  }
  // The graphics pointer is ignored, which lets the tests draw with nullptr.
  void draw(Pax::Graphics*) override { log_.push_back("draw " + name_); }

 private:
  Log& log_;
  std::string name_;
  int finish_in_;
  int updates_ = 0;
};

TEST(Controllers2, ASuccessorTakesThePlaceAndIsUpdatedInTheSameWalk) {
  Log log;
  Controller2List list;
  boost::shared_ptr<Probe2> a = boost::make_shared<Probe2>(log, "a", 1);
  boost::shared_ptr<Probe2> b = boost::make_shared<Probe2>(log, "b");
  a->set_next(b);
  list.push_back(a);
  list.push_back(boost::make_shared<Probe2>(log, "z"));

  update_controllers2(list, 0.25f);
  EXPECT_EQ((Log{"a:0.250", "z:0.250"}), log);
  log.clear();
  // A finished controller is still drawn until a walk replaces it.
  draw_controllers2(list, nullptr);
  EXPECT_EQ((Log{"draw a", "draw z"}), log);

  log.clear();
  update_controllers2(list, 0.125f);
  EXPECT_EQ((Log{"b:0.125", "z:0.125"}), log);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(b, list.front());
  // Only the local pointer still holds a, so the list let go of it when b took its place.
  EXPECT_EQ(1, a.use_count());
}

TEST(Controllers2, SuccessorsAlreadyDoneHandOverInTurnOrGo) {
  Log log;
  Controller2List list;
  boost::shared_ptr<Probe2> a = boost::make_shared<Probe2>(log, "a");
  boost::shared_ptr<Probe2> b = boost::make_shared<Probe2>(log, "b");
  boost::shared_ptr<Probe2> c = boost::make_shared<Probe2>(log, "c");
  a->set_next(b);
  b->set_next(c);
  a->finish();
  b->finish();
  list.push_back(a);
  list.push_back(boost::make_shared<Probe2>(log, "lone"));
  list.back()->finish();

  update_controllers2(list, 0.5f);
  // One walk passes over a and b, both done, and steps c with the full 0.5; "lone" is done without
  // a successor, so its entry goes.
  EXPECT_EQ((Log{"c:0.500"}), log);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(c, list.front());

  Controller2List empty;
  update_controllers2(empty, 0.5f);
  draw_controllers2(empty, nullptr);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
