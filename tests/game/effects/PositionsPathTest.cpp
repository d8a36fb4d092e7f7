// Motion paths: point order taken from path pictures, the walker's timing and
// its ends, and the stored form of a path, whole and damaged.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corva/fw/gui/PositionsPath.h"
#include "corva/io/Stream.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/support/AllocationWatch.h"

using corva::fw::PositionsPath;
using corva::fw::PositionsPathController;
using corva::math::Point2;

namespace {

typedef Point2<int> P;

struct Pixel {
  int x, y;
  std::uint32_t argb;
};

// Starts from a cleared image, so that only the listed pixels can become points. The bits are row
// by row, hence y * w + x: in a picture 4 wide, (2, 2) is element 10. Coordinates are not checked
// and must lie inside the picture.
boost::shared_ptr<Pax::MemoryImage> picture(int w, int h, const std::vector<Pixel>& pixels) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(w, h);
  image->Clear();
  for (const Pixel& p : pixels) image->GetBits()[p.y * w + p.x] = p.argb;
  // The pixels were written straight into the buffer, so the image has to be told that they
  // changed.
  image->OnBitsChanged();
  return image;
}

// Copies the points out in path order, so that a whole path can be compared in one expectation.
std::vector<P> points_of(const PositionsPath& path) {
  std::vector<P> out;
  for (int i = 0; i < path.size(); ++i) out.push_back(path.position(i));
  return out;
}

struct ImageCase {
  const char* name;
  int w, h;
  std::vector<Pixel> pixels;
  std::vector<P> expected;
};

TEST(PositionsPathImage, OrderOfPoints) {
  // The first case lists its pixels out of reading order and gives them all this colour, so the
  // expected order can come only from their places.
  const std::uint32_t c = 0xFF336699u;
  const ImageCase cases[] = {
      // One colour: rows top to bottom, each left to right.
      {"one colour", 4, 3,
       {{3, 0, c}, {1, 0, c}, {0, 1, c}, {2, 2, c}, {0, 2, c}},
       {P(1, 0), P(3, 0), P(0, 1), P(0, 2), P(2, 2)}},
      // A gradient: ascending values; red outweighs green and blue.
      {"gradient", 3, 2,
       {{0, 0, 0xFF030000u}, {1, 0, 0xFF000001u}, {2, 0, 0xFF0000FFu}, {0, 1, 0xFF00FF00u},
        {1, 1, 0xFF010000u}},
       {P(1, 0), P(2, 0), P(0, 1), P(1, 1), P(0, 0)}},
      // Equal values in a gradient keep reading order.
      {"ties", 3, 2,
       {{0, 0, 0xFF000002u}, {1, 0, 0xFF000001u}, {2, 0, 0xFF000002u}, {0, 1, 0xFF000001u},
        {2, 1, 0xFF000002u}},
       {P(1, 0), P(0, 1), P(0, 0), P(2, 0), P(2, 1)}},
      // Transparent pixels are not points.
      {"empty", 2, 2, {}, {}},
  };
  for (const ImageCase& t : cases) {
    SCOPED_TRACE(t.name);
    PositionsPath path(picture(t.w, t.h, t.pixels));
    EXPECT_EQ(t.expected, points_of(path));
  }
}

TEST(PositionsPathImage, AbsentImageKeepsPath) {
  PositionsPath path;
  // A point is stored first; if a null image cleared the path, the comparison below would see an
  // empty list.
  path.push_back(P(4, 5));
  path.assign_image(boost::shared_ptr<Pax::Image>());
  EXPECT_EQ(std::vector<P>{P(4, 5)}, points_of(path));
}

// Strictly greater, so equal values do not precede each other, as a sort comparison requires.
bool descending(std::uint32_t a, std::uint32_t b) { return a > b; }

TEST(PositionsPathImage, GivenOrder) {
  PositionsPath path(picture(3, 1, {{0, 0, 0xFF000001u}, {1, 0, 0xFF000003u}, {2, 0, 0xFF000002u}}),
                     &descending);
  // The values from left to right are 1, 3, 2, so descending order visits x = 1, then 2, then 0.
  EXPECT_EQ((std::vector<P>{P(1, 0), P(2, 0), P(0, 0)}), points_of(path));
}

TEST(PositionsPathWalk, HalfWayThenFinished) {
  PositionsPath path;
  path.push_back(P(0, 0));
  path.push_back(P(100, 0));
  PositionsPathController walker(path);
  walker.set_speed(100.0f);
  walker.reset(false);
  // At 100 pixels per second, half a second covers 50 of the 100 pixels.
  walker.update(0.5f);
  EXPECT_FALSE(walker.is_finished());
  EXPECT_NEAR(50.0f, walker.position().x, 1e-4f);
  EXPECT_NEAR(0.0f, walker.position().y, 1e-4f);
  EXPECT_NEAR(0.5f, walker.progress(), 1e-6f);
  // 1.1 s in all would reach x = 110. The walker must stop on the last point itself, which is why
  // the checks below are exact and not within a tolerance.
  walker.update(0.6f);
  EXPECT_TRUE(walker.is_finished());
  EXPECT_EQ(100.0f, walker.position().x);
  EXPECT_EQ(0.0f, walker.position().y);
  EXPECT_EQ(1.0f, walker.progress());
}

TEST(PositionsPathWalk, ResetOnEmptyPathThrows) {
  PositionsPath path;
  PositionsPathController walker(path);
  // Both directions are tried because each starts from a different end of the path, and an empty
  // path has neither.
  for (bool reverse : {false, true}) {
    try {
      walker.reset(reverse);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("Attempt to take non-existent positions-path's position", e.what());
    }
  }
}

// With all points in one place, no segment uses up any of the step's time, and neither does the
// closing one. A loop that runs until the time is spent would never return, so the walker has to
// finish even though looping is on.
TEST(PositionsPathWalk, LoopOverZeroLengthSegmentsEnds) {
  const std::vector<std::vector<P>> paths = {
      {P(7, 3)},
      {P(7, 3), P(7, 3)},
      {P(7, 3), P(7, 3), P(7, 3), P(7, 3)},
  };
  for (const auto& points : paths) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << points.size() << " points, reverse " << reverse);
      PositionsPath path;
      for (const P& p : points) path.push_back(p);
      PositionsPathController walker(path);
      walker.set_loop(true);
      walker.set_speed(50.0f);
      walker.reset(reverse);
      walker.update(0.1f);  // used to spin here for ever
      EXPECT_TRUE(walker.is_finished());
      EXPECT_EQ(7.0f, walker.position().x);
      EXPECT_EQ(3.0f, walker.position().y);
    }
  }
}

TEST(PositionsPathWalk, LoopGoesOnPastTheLastPoint) {
  PositionsPath path;
  path.push_back(P(0, 0));
  path.push_back(P(10, 0));
  PositionsPathController walker(path);
  walker.set_loop(true);
  walker.set_speed(10.0f);
  walker.reset(false);
  // 1 s to the end, then 0.5 s back along the closing segment.
  walker.update(1.5f);
  // The same 1.5 s would finish the path without the loop flag, as the path itself takes only 1 s.
  EXPECT_FALSE(walker.is_finished());
  EXPECT_NEAR(5.0f, walker.position().x, 1e-4f);
}

// The stored form, written out by hand.
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  // Low byte first: 70000 is 0x00011170 and becomes 70 11 01 00. Negative coordinates arrive here
  // converted to unsigned, so -3 becomes FD FF FF FF.
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
  return s;
}

// Layout: a version word of 0, width, height, an optional marker word, the point count, then x and
// y for each point. Three points without the marker take 16 + 24 = 40 bytes.
std::string stored(std::uint32_t width, std::uint32_t height, const std::vector<P>& points,
                   bool marker = false) {
  std::string s = le32(0) + le32(width) + le32(height);
  if (marker) s += le32(0xFFFFFFFEu);
  s += le32(std::uint32_t(points.size()));
  for (const P& p : points) s += le32(std::uint32_t(p.x)) + le32(std::uint32_t(p.y));
  return s;
}

TEST(PositionsPathStream, WriteGivesStoredForm) {
  PositionsPath path(picture(5, 4, {{1, 2, 0xFF000001u}, {4, 0, 0xFF000002u}}));
  // This point lies outside the 5 x 4 picture, has a negative x and a y too large for 16 bits, so
  // it shows that coordinates are stored as full signed words.
  path.push_back(P(-3, 70000));
  ASSERT_EQ(3, path.size());
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  corva::io::OStream out(&buffer);
  path.write(out);
  EXPECT_EQ(0, out.rdstate());
  EXPECT_EQ(stored(5, 4, {P(1, 2), P(4, 0), P(-3, 70000)}), buffer.str());
}

TEST(PositionsPathStream, RoundTripAndMarker) {
  PositionsPath original;
  original.push_back(P(1, -2));
  original.push_back(P(-300000, 4));
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  corva::io::OStream out(&buffer);
  original.write(out);

  // Both forms must read back alike: the one write() gives, and the one with the marker before the
  // count.
  const std::string forms[] = {buffer.str(), stored(0, 0, {P(1, -2), P(-300000, 4)}, true)};
  for (const std::string& bytes : forms) {
    std::stringbuf in_buffer(bytes, std::ios::in | std::ios::binary);
    corva::io::IStream in(&in_buffer);
    PositionsPath copy;
    // Read must replace what the path held; if it appended, this point would remain in the
    // comparison.
    copy.push_back(P(9, 9));
    ASSERT_TRUE(copy.read(in));
    EXPECT_EQ(0, in.rdstate());
    EXPECT_EQ(points_of(original), points_of(copy));
  }
}

TEST(PositionsPathStream, DamagedInputLeavesPath) {
  const std::string whole = stored(5, 6, {P(1, 2), P(3, 4), P(5, 6)});
  std::vector<std::pair<std::string, std::string>> cases;
  // Stops one short of the full size, since the whole record is valid and would not fail.
  for (size_t cut = 0; cut < whole.size(); ++cut)
    cases.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut)});
  // This count is one above the marker value and has to be taken as a count, with only one word
  // behind it.
  cases.push_back({"count FFFFFFFF", le32(0) + le32(5) + le32(6) + le32(0xFFFFFFFFu) + le32(1)});
  // At 8 bytes a point, 0x40000000 points need 2^33 bytes, which wraps to 0 in 32 bits; a size
  // check done in 32 bits would let it through.
  cases.push_back(
      {"marker, huge count", le32(0) + le32(5) + le32(6) + le32(0xFFFFFFFEu) + le32(0x40000000u) + le32(1)});
  // Two points need 16 bytes, and only 8 follow.
  cases.push_back({"count one too many", le32(0) + le32(5) + le32(6) + le32(2) + le32(1) + le32(2)});
  // A well-formed empty path apart from its first word, so only the version can make it fail.
  cases.push_back({"unknown version", le32(1) + le32(5) + le32(6) + le32(0)});

  // With mask 0 a failure shows in the return value; with the bits set, the stream throws instead.
  // Each damaged input goes through both ways.
  const int masks[] = {0, corva::io::Stream::bad | corva::io::Stream::fail | corva::io::Stream::skipped};
  for (const auto& c : cases)
    for (int mask : masks) {
      SCOPED_TRACE(c.first + ", mask " + std::to_string(mask));
      std::stringbuf buffer(c.second, std::ios::in | std::ios::binary);
      corva::io::IStream in(&buffer);
      in.exceptions(mask);
      PositionsPath path;
      path.push_back(P(8, 9));
      bool ok = true, raised = false;
      // Reset before tracking starts and read after it stops, so that only allocations made during
      // the read and its failure are measured.
      corva_test::largest_allocation = 0;
      corva_test::allocation_tracking = true;
      try {
        ok = path.read(in);
      } catch (const corva::io::Failure&) {
        raised = true;
      }
      corva_test::allocation_tracking = false;
      // Room for the failure text and a log buffer, far below what a
      // damaged count would ask for.
      EXPECT_LE(corva_test::largest_allocation.load(), 65536u + c.second.size());
      EXPECT_TRUE(raised || !ok);
      EXPECT_TRUE(in.failed());
      // The exception must come exactly when the mask asks for it.
      EXPECT_EQ(raised, mask != 0);
      // The old point must survive every failure, so read may not touch the path until the whole
      // input has proved good.
      EXPECT_EQ(std::vector<P>{P(8, 9)}, points_of(path));
    }
}

}  // namespace

namespace {

TEST(PositionsPathShape, EditsMirrorsAndBounds) {
  // A 10 x 6 picture with points at (1, 2) and (9, 0).
  PositionsPath path(picture(10, 6, {{1, 2, 0xFF000001u}, {9, 0, 0xFF000002u}}));
  // Each mirror works on its own copy, so the two results do not build on each other.
  PositionsPath h(path), v(path);
  h.mirror_horizontally();
  // Mirroring uses the picture's size, x to 10 - 1 - x: 1 becomes 8 and 9 becomes 0.
  EXPECT_EQ((std::vector<P>{P(8, 2), P(0, 0)}), points_of(h));
  v.mirror_vertically();
  // Likewise y to 6 - 1 - y: 2 becomes 3 and 0 becomes 5.
  EXPECT_EQ((std::vector<P>{P(1, 3), P(9, 5)}), points_of(v));

  PositionsPath edited;
  const P more[] = {P(5, 5), P(6, 6)};
  edited.push_back(P(1, 1));
  edited.push_front(P(0, 0));
  edited.append(more, 2);
  EXPECT_EQ((std::vector<P>{P(0, 0), P(1, 1), P(5, 5), P(6, 6)}), points_of(edited));

  PositionsPath turned;
  turned.push_back(P(10, 0));
  // A positive angle turns the x axis towards the y axis. The float angle is not exactly a quarter
  // turn, so the tiny error must vanish when the result becomes whole numbers.
  turned.rotate(3.14159265f / 2, P(0, 0));
  EXPECT_EQ(std::vector<P>{P(0, 10)}, points_of(turned));
  PositionsPath scaled;
  // The added half matters for y: 1 + 1.5 alone would truncate to 2, not 3.
  scaled.push_back(P(4, 3));
  scaled.scale(2.5f, 0.75f, P(2, 1));  // (2 + 5 + 0.5, 1 + 1.5 + 0.5) truncated
  EXPECT_EQ(std::vector<P>{P(7, 3)}, points_of(scaled));

  struct Box {
    P top_left;
    int w, h;
    bool inside;
  };
  // Points span (0, 0)..(6, 6).
  const Box boxes[] = {{P(0, 0), 6, 6, true}, {P(0, 0), 5, 6, false}, {P(1, 0), 6, 6, false},
                       {P(-1, -1), 7, 7, true}, {P(0, 0), 6, 5, false}};
  // The right and bottom edges count as inside: a width of 6 from x = 0 still holds x = 6, while 5
  // does not.
  for (const Box& b : boxes)
    EXPECT_EQ(b.inside, edited.inside(b.top_left, b.w, b.h)) << b.top_left.x << "," << b.top_left.y;
  // An empty path has no point that could lie outside, so even a box of no size holds it.
  EXPECT_TRUE(PositionsPath().inside(P(0, 0), 0, 0));
}

}  // namespace
