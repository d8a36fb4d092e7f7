// Animation spots: frame durations and frame indices from the play time, advancing forward and
// backward with and without a loop, the unknown direction, frame data without frames, where
// frames are drawn and placed; the static animation's scale.

#include "tests/corva/fw/gui/SkinSupport.h"
#include "tests/corva/fw/gui/spots/SpotSupport.h"

#include "corva/Exception.h"
#include "corva/fw/gui/AnimationData.h"
#include "corva/fw/gui/AnimationSpot.h"

#include "framework/d3d/D3dImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using spots_test::Box;
using spots_test::Picture;

namespace {

// A sheet of ten 10 by 10 frames side by side.
struct AnimationSpotTest : ::testing::Test {
    AnimationSpotTest() : sheet(new Pax::MemoryImage(nullptr))
    {
        spots_test::fill_pattern(*sheet, px, 100, 10);
        // Cuts the width of 100 into ten frames of 100 / 10 = 10 pixels.
        sheet->mNumCols = 10;
    }
    // The colour expected at a point of the sheet, stored row by row: (33, 4) is px[433].
    uint32_t pattern(int x, int y) const { return px[size_t(y * 100 + x)]; }
    std::vector<uint32_t> px;
    boost::shared_ptr<Pax::MemoryImage> sheet;
};

TEST_F(AnimationSpotTest, SheetGivesTheFramesAndTheSpotTheFrameSize)
{
    AnimationSpot s;
    EXPECT_FALSE(s.has_animation());
    EXPECT_EQ(s.frame_count(), 0);
    s.set_animation(sheet);
    EXPECT_TRUE(s.has_animation());
    EXPECT_EQ(s.frame_count(), 10);
    EXPECT_EQ(s.animation_dimensions(), Dimensions2<int>(10, 10));
    EXPECT_EQ(s.dimensions(), Dimensions2<int>(10, 10));
    // Before the first play there is no current frame, shown as -1; after a stop the index is 0
    // instead.
    EXPECT_EQ(s.frame_index(), -1);
}

TEST_F(AnimationSpotTest, FrameDurationFromThePlayTime)
{
    // The duration is in milliseconds per frame: the play time times 1000, divided by ten frames,
    // plus 0.5, cut to a whole number. 2.345 s gives 234.5 + 0.5 = 235; 0.004 s gives 0.4 + 0.5 =
    // 0.9, cut to 0, which then becomes 100. The play time itself is kept as given.
    struct Case {
        float seconds;
        float play_time;
        int duration;
    } cases[] = {
        {1.0f, 1.0f, 100},
        {0.02f, 0.02f, 2},  // 20 / 10 + 0.5 truncated
        {0.0f, 0.0f, 100},  // a duration of 0 becomes 100
        {0.004f, 0.004f, 100},
        {2.345f, 2.345f, 235},
    };
    for (const Case& c : cases) {
        AnimationSpot s;
        s.set_animation(sheet);
        s.set_play_time(c.seconds);
        EXPECT_FLOAT_EQ(s.play_time(), c.play_time) << c.seconds;
        EXPECT_EQ(s.frame_duration(), c.duration) << c.seconds;
    }
    // With no frames to divide by, the play time has no effect on the duration.
    AnimationSpot no_frames;
    no_frames.set_play_time(1.0f);
    EXPECT_EQ(no_frames.frame_duration(), 100);
}

TEST_F(AnimationSpotTest, FrameIndexFromTheTime)
{
    // The index works out as the elapsed share of the play time times ten frames, cut down: 0.25
    // of 1 s is 2.5, so frame 2, and 0.019 of 0.02 s is 9.5, so frame 9.
    struct Case {
        float play_time, time;
        int frame;
    } cases[] = {
        {1.0f, 0.25f, 2},
        {1.0f, 0.0f, 0},
        {1.0f, 0.999f, 9},
        {1.0f, 1.0f, 9},  // 10 is clamped to the last frame
        {0.02f, 0.005f, 2},
        {0.02f, 0.019f, 9},
    };
    for (const Case& c : cases) {
        AnimationSpot s;
        s.set_animation(sheet);
        s.set_play_time(c.play_time);
        s.play();
        s.set_time(c.time);
        EXPECT_EQ(s.frame_index(), c.frame) << c.play_time << " " << c.time;
        // The frames lie in one row, so frame 2 is the part of the sheet that starts at x = 20, y
        // = 0.
        EXPECT_EQ(s.frame_rect(), Pax::Rect(10 * c.frame, 0, 10, 10));
    }
}

TEST_F(AnimationSpotTest, AdvancingForwardAndBackward)
{
    struct Case {
        // 0 runs forward and 1 backward.
        int direction;
        bool loop;
        float start;                        // seconds
        std::vector<float> steps;           // seconds
        // In these cases true goes with a change of frame: from 0, a step of 0.05 s stays in frame
        // 0 and gives false, and the next one reaches 0.1 s, frame 1, and gives true.
        std::vector<bool> results;          // of each advance
        // Passing an end sets a fixed time and drops the rest. Forward, 0.6 + 0.6 = 1.2 is past
        // 1.0 and gives 0, not 0.2, with or without a loop. Backward, 0.1 - 0.2 = -0.1 gives 1.0
        // with a loop, not 0.9, and 0 without one. Landing exactly on 1.0 is not past the end, so
        // the spot goes on playing.
        float end_time;
        bool playing;
    } cases[] = {
        {0, false, 0.0f, {0.6f, 0.6f}, {true, true}, 0.0f, false},     // ends: finished at 0
        {0, true, 0.0f, {0.6f, 0.6f}, {true, true}, 0.0f, true},       // overshoot dropped
        {0, false, 0.0f, {0.05f, 0.05f}, {false, true}, 0.1f, true},   // frame 0, then frame 1
        {0, false, 0.0f, {1.0f}, {true}, 1.0f, true},                  // at the play time: goes on
        {1, false, 0.1f, {0.2f}, {true}, 0.0f, false},
        {1, true, 0.1f, {0.2f}, {true}, 1.0f, true},                   // loops to the play time
        {1, false, 0.5f, {0.2f}, {true}, 0.3f, true},
    };
    for (const Case& c : cases) {
        AnimationSpot s;
        s.set_animation(sheet);
        s.set_play_time(1.0f);
        s.set_loop(c.loop);
        s.set_direction(c.direction);
        s.play();
        s.set_time(c.start);
        // The steps run on one spot, so a later result depends on the time left by the earlier
        // ones.
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(s.calculate(c.steps[i]), c.results[i]) << c.direction << c.loop << " step " << i;
        EXPECT_FLOAT_EQ(s.time(), c.end_time) << c.direction << c.loop;
        EXPECT_EQ(s.is_playing(), c.playing) << c.direction << c.loop;
    }
}

TEST_F(AnimationSpotTest, PausedOrStoppedSpotsDoNotAdvance)
{
    AnimationSpot s;
    s.set_animation(sheet);
    s.set_play_time(1.0f);
    EXPECT_FALSE(s.calculate(0.5f)) << "not playing";
    s.play();
    s.pause();
    EXPECT_FALSE(s.is_playing());
    EXPECT_FALSE(s.calculate(0.5f));
    EXPECT_FLOAT_EQ(s.time(), 0.0f);
    s.resume();
    // Continues from the held time: 0 + 0.5 is frame 5. Had the half second offered during the
    // pause counted, the time would be 1.0 and the frame 9.
    EXPECT_TRUE(s.calculate(0.5f));
    EXPECT_EQ(s.frame_index(), 5);
    // Unlike pause, this also rewinds the time and the frame.
    s.stop();
    EXPECT_FLOAT_EQ(s.time(), 0.0f);
    EXPECT_EQ(s.frame_index(), 0);
    EXPECT_FALSE(s.calculate(0.5f));
    AnimationSpot empty;
    empty.play();
    EXPECT_FALSE(empty.is_playing()) << "play needs an image";
}

TEST_F(AnimationSpotTest, UnknownDirectionThrowsOnTheFirstAdvance)
{
    AnimationSpot s;
    s.set_animation(sheet);
    s.set_play_time(1.0f);
    // The setter takes the unknown value without complaint, and a spot that is not playing returns
    // before its direction matters.
    s.set_direction(2);
    EXPECT_FALSE(s.calculate(0.1f)) << "not playing yet";
    // Playing starts with a known direction and the unknown one is put back afterwards, so the
    // exception below can only come from the advance.
    s.set_direction(0);
    s.play();
    s.set_direction(2);
    try {
        s.calculate(0.1f);
        FAIL() << "no exception";
    } catch (const corva::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
}

TEST_F(AnimationSpotTest, AlphaAndColour)
{
    // The value is limited to 0 to 1 and kept as a whole number up to 255: 0.5 * 255 = 127.5 is
    // stored as 128 and reads back as 128 / 255, about 0.502. Red, green and blue stay as they
    // were.
    struct Case {
        float alpha;
        int stored;
        float back;
    } cases[] = {{1.0f, 255, 1.0f}, {0.5f, 128, 128 / 255.0f}, {-1.0f, 0, 0.0f}, {3.0f, 255, 1.0f}};
    for (const Case& c : cases) {
        AnimationSpot s;
        s.set_color(Pax::Color(10, 20, 30, 40));
        s.set_alpha(c.alpha);
        EXPECT_EQ(s.color(), Pax::Color(10, 20, 30, c.stored)) << c.alpha;
        EXPECT_FLOAT_EQ(s.alpha(), c.back) << c.alpha;
    }
}

// Drawn unscaled at its position: the current frame's part of the sheet, mirrored as flagged.
TEST_F(AnimationSpotTest, CurrentFrameIsDrawnAtThePosition)
{
    for (bool mirrored : {false, true}) {
        AnimationSpot s;
        s.set_animation(sheet);
        s.set_play_time(1.0f);
        s.set_position(Point2<int>(200, 100));
        s.set_mirrored(mirrored);
        // An animation is set here but never played, and such a spot draws nothing.
        Picture idle;
        Pax::Graphics gi(&idle.image);
        s.draw(&gi);
        EXPECT_TRUE(spots_test::changed_box(idle).empty()) << "not playing";
        s.play();
        // 0.35 of the play time is 3.5, so frame 3, whose pixels start at x = 30 in the sheet.
        s.set_time(0.35f);
        Picture p;
        Pax::Graphics g(&p.image);
        s.draw(&g);
        const Box b = spots_test::changed_box(p);
        EXPECT_EQ(b.left, 200);
        EXPECT_EQ(b.top, 100);
        EXPECT_EQ(b.width(), 10);
        EXPECT_EQ(b.height(), 10);
        // Picture row 104 is row 4 of the frame, since the spot lies at y = 100. Unmirrored,
        // column 200 shows sheet column 30; mirrored it shows 39, and the columns then run
        // backwards to 30.
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(p.at(200 + x, 104), pattern(30 + (mirrored ? 9 - x : x), 4)) << mirrored << " " << x;
    }
}

TEST_F(AnimationSpotTest, FinishedSpotShowsOnlyWhenNotHidden)
{
    for (bool hide : {true, false}) {
        AnimationSpot s;
        s.set_animation(sheet);
        s.set_play_time(1.0f);
        s.set_hide_when_finished(hide);
        s.set_position(Point2<int>(50, 50));
        s.play();
        // Goes past the play time of 1 s without a loop, so the spot ends with its time back at 0.
        s.calculate(2.0f);
        EXPECT_FALSE(s.is_playing());
        Picture p;
        Pax::Graphics g(&p.image);
        s.draw(&g);
        // Not playing does not always mean not drawn: a finished spot that is not to be hidden
        // goes on showing frame 0.
        EXPECT_EQ(spots_test::changed_box(p).empty(), hide) << hide;
        if (!hide) {
            EXPECT_EQ(p.at(50, 50), pattern(0, 0)) << "the first frame";
        }
    }
}

TEST_F(AnimationSpotTest, LocalMatrixPlacesTheFrameAboutItsCentre)
{
    // The frame box's centre goes to the spot's position plus half the frame; its corners
    // are scaled about the centre (an independent model of the placement).
    struct Case {
        // The centre is (200 + 5, 100 + 5) = (205, 105). Scale 2 makes the half size 10, so the
        // box runs from 195 to 215 across and from 95 to 115 down; scale 0.5 makes it 2.5, so
        // 202.5 to 207.5 across. Angles are in radians, and a quarter turn lays the square onto
        // itself.
        float scale, angle;
        float left, top, right, bottom;
    } cases[] = {
        {1.0f, 0.0f, 200, 100, 210, 110},
        {2.0f, 0.0f, 195, 95, 215, 115},
        {0.5f, 0.0f, 202.5f, 102.5f, 207.5f, 107.5f},
        {1.0f, 1.5707964f, 200, 100, 210, 110},  // a quarter turn of a square
    };
    for (const Case& c : cases) {
        AnimationSpot s;
        s.set_animation(sheet);
        s.set_play_time(1.0f);
        s.play();
        s.set_position(Point2<int>(200, 100));
        s.set_scale(c.scale);
        s.set_angle(c.angle);
        const corva::math::FloatBox b = s.bounding_box();
        EXPECT_NEAR(b.left, c.left, 1e-4) << c.scale << " " << c.angle;
        EXPECT_NEAR(b.top, c.top, 1e-4);
        EXPECT_NEAR(b.right, c.right, 1e-4);
        EXPECT_NEAR(b.bottom, c.bottom, 1e-4);
    }
    // An eighth of a turn: the square's half diagonal, 5 * sqrt(2), about the centre (205, 105).
    AnimationSpot s;
    s.set_animation(sheet);
    s.play();
    s.set_position(Point2<int>(200, 100));
    s.set_angle(0.7853982f);
    const corva::math::FloatBox b = s.bounding_box();
    // About 7.071, so the box runs from about 197.93 to 212.07 across.
    const float r = 5.0f * std::sqrt(2.0f);
    EXPECT_NEAR(b.left, 205 - r, 1e-3);
    EXPECT_NEAR(b.right, 205 + r, 1e-3);
    EXPECT_NEAR(b.top, 105 - r, 1e-3);
    EXPECT_NEAR(b.bottom, 105 + r, 1e-3);
    // Without frames the box is empty.
    AnimationSpot none;
    const corva::math::FloatBox zero = none.bounding_box();
    EXPECT_EQ(zero.left + zero.top + zero.right + zero.bottom, 0.0f);
}

TEST_F(AnimationSpotTest, ScaledFrameIsDrawnAboutItsCentre)
{
    // Called before the first draw in the tests that scale or transform a spot; those that draw it
    // unscaled do without.
    Pax::RegisterSoftwareTriangles();
    AnimationSpot s;
    s.set_animation(sheet);
    s.set_play_time(1.0f);
    s.set_position(Point2<int>(200, 100));
    s.set_scale(2.0f);
    s.play();
    Picture p;
    Pax::Graphics g(&p.image);
    s.draw(&g);
    const Box b = spots_test::changed_box(p);
    // Twice the frame about the centre (205, 105) covers 195 to 215 and 95 to 115. One pixel of
    // slack is left for where the drawn edges fall.
    EXPECT_NEAR(b.left, 195, 1);
    EXPECT_NEAR(b.top, 95, 1);
    EXPECT_NEAR(b.width(), 20, 1);
    EXPECT_NEAR(b.height(), 20, 1);
}

// An extra transform moving by (50, 20) after the placement.
TEST_F(AnimationSpotTest, ExtraTransformAppliesAfterThePlacement)
{
    Pax::RegisterSoftwareTriangles();
    AnimationSpot s;
    s.set_animation(sheet);
    s.set_play_time(1.0f);
    s.set_position(Point2<int>(200, 100));
    // Starts as the identity, so the two entries below make it a pure move.
    corva::math::Matrix4<float> move;
    // The fourth row holds the move, x first: 200 + 50 = 250 and 100 + 20 = 120 for the left and
    // top edges.
    move.m[3][0] = 50.0f;
    move.m[3][1] = 20.0f;
    s.set_transform(move);
    s.play();
    const corva::math::FloatBox box = s.bounding_box();
    EXPECT_FLOAT_EQ(box.left, 250.0f);
    EXPECT_FLOAT_EQ(box.top, 120.0f);
    EXPECT_FLOAT_EQ(box.right, 260.0f);
    EXPECT_FLOAT_EQ(box.bottom, 130.0f);
    Picture p;
    Pax::Graphics g(&p.image);
    s.draw(&g);
    const Box b = spots_test::changed_box(p);
    EXPECT_NEAR(b.left, 250, 1);
    EXPECT_NEAR(b.top, 120, 1);
    EXPECT_NEAR(b.width(), 10, 1);
    EXPECT_NEAR(b.height(), 10, 1);
    // Back to the identity: drawn at the position again.
    s.set_transform(corva::math::Matrix4<float>());
    Picture q;
    Pax::Graphics gq(&q.image);
    s.draw(&gq);
    EXPECT_EQ(spots_test::changed_box(q).left, 200);
}

TEST_F(AnimationSpotTest, SubPixelPositionAndCopies)
{
    AnimationSpot s;
    // The whole part is cut towards zero: 12.75 gives 12 and -3.25 gives -3, where rounding down
    // would give -4. The fractions are kept beside it, so position_f returns the full values.
    s.set_position_f(12.75f, -3.25f);
    EXPECT_EQ(s.rect().left, 12);
    EXPECT_EQ(s.rect().top, -3);
    EXPECT_FLOAT_EQ(s.position_f().x, 12.75f);
    EXPECT_FLOAT_EQ(s.position_f().y, -3.25f);
    // The same whole position as before, so a difference in position_f can only come from the
    // dropped fractions.
    s.set_position(Point2<int>(12, -3));
    EXPECT_FLOAT_EQ(s.position_f().x, 12.0f) << "a move clears the fractions";

    AnimationSpot a;
    a.set_animation(sheet);
    a.set_play_time(0.5f);
    a.set_loop(true);
    a.set_additive(true);
    a.set_mirrored(true);
    a.set_color(Pax::Color(1, 2, 3, 99));
    a.set_direction(1);
    a.set_position_f(5.5f, 6.5f);
    a.set_scale(3.0f);
    a.set_angle(0.25f);
    a.play();
    // The clone belongs to the caller, so it is taken into a unique_ptr at once.
    std::unique_ptr<AnimationSpot> b(a.clone());
    // Both spots use the same image; the sheet is not duplicated.
    EXPECT_EQ(b->image(), a.image());
    EXPECT_FLOAT_EQ(b->play_time(), 0.5f);
    // 500 ms over ten frames.
    EXPECT_EQ(b->frame_duration(), 50);
    EXPECT_TRUE(b->loop());
    EXPECT_TRUE(b->is_additive());
    EXPECT_FALSE(b->is_mirrored()) << "the mirrored flag is not copied";
    EXPECT_EQ(b->color(), Pax::Color(255, 255, 255, 99)) << "only the alpha is copied";
    EXPECT_EQ(b->direction(), 1);
    EXPECT_FLOAT_EQ(b->position_f().x, 5.5f);
    EXPECT_FLOAT_EQ(b->scale(), 3.0f);
    EXPECT_FLOAT_EQ(b->angle(), 0.25f);
    // The original is playing, but the copy has to be started on its own.
    EXPECT_FALSE(b->is_playing());
}

TEST_F(AnimationSpotTest, StaticAnimationScaleKeepsTheTopLeft)
{
    StaticAnimation c;
    c.set_animation(sheet);
    struct Case {
        float scale;
        // Scaling works about the centre, so the spot is shifted by 10 * (scale - 1) / 2 to leave
        // the visible top left corner in place. Scale 2 gives 5; scale 0.5 gives -2.5, which the
        // whole-pixel rect shows as -2.
        int x, y;
    } cases[] = {{0.5f, -2, -2}, {2.0f, 5, 5}, {1.0f, 0, 0}};
    // One animation goes through all the scales, so the final 1.0 coming back to 0 shows that the
    // shifts do not add up.
    for (const Case& k : cases) {
        c.set_scale(k.scale);
        EXPECT_EQ(c.spot()->rect().left, k.x) << k.scale;
        EXPECT_EQ(c.spot()->rect().top, k.y) << k.scale;
    }
    c.set_additive();
    AnimationSpot other;
    c.set_play_time(0.3f);
    c.set_loop(true);
    // Hands over the image along with the loop flag, the additive flag and the play time.
    c.copy_settings_to(other);
    EXPECT_EQ(other.image(), c.image());
    EXPECT_TRUE(other.loop());
    EXPECT_TRUE(other.is_additive());
    EXPECT_FLOAT_EQ(other.play_time(), 0.3f);
}

// Frame data from a frame file that holds no frames.
struct EmptyFramesTest : skin_test::SkinScopes {};

TEST_F(EmptyFramesTest, NoFramesGiveTheDefaultDuration)
{
    make_skin("<root/>");
    AnimationOptimizedData none;
    none.set_frame_size(10, 10);
    ASSERT_TRUE(none.save(folder + "/empty_anim.dat"));
    boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(nullptr));
    std::vector<uint32_t> px;
    spots_test::fill_pattern(*image, px, 10, 10);
    // The path leads to the frame data: empty.png goes with empty_anim.dat in the same folder. It
    // has to be set before the image is given to the spot.
    image->mFilePath = folder + "/empty.png";

    AnimationSpot s;
    s.set_animation(image);
    // The file counts as frame data even though it is empty, so the frame count is its 0 and not
    // taken from the image's grid.
    ASSERT_TRUE(s.frame_data());
    EXPECT_EQ(s.frame_count(), 0);
    for (float seconds : {1.0f, 0.0f}) {
        s.set_play_time(seconds);
        EXPECT_EQ(s.frame_duration(), 100) << seconds;
    }
    // Playing and drawing such an animation shows nothing and breaks nothing.
    s.set_play_time(1.0f);
    s.play();
    EXPECT_FALSE(s.calculate(0.3f));
    Picture p;
    Pax::Graphics g(&p.image);
    s.draw(&g);
    EXPECT_TRUE(spots_test::changed_box(p).empty());
}

// Frame files no image can have, given to a spot that is played, drawn mirrored and moved: the
// damaged file gives way to the sheet's own grid, and nothing overflows on the way.
TEST_F(EmptyFramesTest, DamagedFrameFilesGiveWayToTheSheetsGrid)
{
    make_skin("<root/>");
    // 2147483647 is the largest int32_t, so a sum such as 2147483647 + 10 does not fit, and signed
    // overflow is undefined behaviour in C++. Each case puts that value in a different place.
    struct Case {
        const char* name;
        AnimationFrame frame;
        int32_t width, height;
    } cases[] = {
        {"frame width overflow", {0, 0, -2, 0, 2147483647, 10}, 10, 10},
        {"frame offset overflow", {2147483647, 0, 0, 0, 10, 10}, 10, 10},
        {"frame size move overflow", {0, 0, 0, 0, 10, 10}, 10, 2147483647},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name of its own for each case, sheet0 to sheet2, so no case picks up the frame file of
        // the one before.
        const std::string name = folder + "/sheet" + std::to_string(n++);
        AnimationOptimizedData file;
        file.add_frame(c.frame);
        file.set_frame_size(c.width, c.height);
        ASSERT_TRUE(file.save(name + "_anim.dat"));
        boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(nullptr));
        std::vector<uint32_t> px;
        spots_test::fill_pattern(*image, px, 100, 10);
        // The grid that has to take over: ten columns of 10 pixels.
        image->mNumCols = 10;
        image->mFilePath = name + ".png";

        AnimationSpot s;
        s.set_animation(image);
        // The file holds a single frame, so a count of ten shows that the grid is in use.
        EXPECT_EQ(s.frame_count(), 10);
        EXPECT_EQ(s.dimensions(), Dimensions2<int>(10, 10));
        s.set_play_time(1.0f);
        s.play();
        s.calculate(0.35f);
        for (bool mirrored : {false, true}) {
            s.set_mirrored(mirrored);
            // The position is set after the flag, so the move itself is also made while mirrored;
            // the box must still start exactly at the position.
            s.set_position(Point2<int>(mirrored ? 300 : 200, 100));
            Picture p;
            Pax::Graphics g(&p.image);
            s.draw(&g);
            const Box b = spots_test::changed_box(p);
            EXPECT_EQ(b.left, mirrored ? 300 : 200);
            EXPECT_EQ(b.top, 100);
            EXPECT_EQ(b.width(), 10);
            EXPECT_EQ(b.height(), 10);
        }
    }
}

// A sheet cut into more cels than any table could hold: the spot plays it without making a
// frame table (frames of no area show nothing).
TEST_F(EmptyFramesTest, HugeGridsNeedNoTable)
{
    // Columns times rows goes past the int range for both values, and the count stops at
    // 2147483647. 65536 * 65536 is 2 to the power of 32, which cut to 32 bits would be 0 and look
    // like a sheet without frames.
    for (int32_t count : {2147483647, 65536}) {
        SCOPED_TRACE(count);
        boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(nullptr));
        std::vector<uint32_t> px;
        spots_test::fill_pattern(*image, px, 100, 10);
        image->mNumCols = count;
        image->mNumRows = count;
        AnimationSpot s;
        s.set_animation(image);
        EXPECT_EQ(s.frame_count(), 2147483647);
        // 100 / 65536 and 10 / 65536 are both 0 in whole numbers, so a frame has no area and the
        // picture below stays unchanged.
        EXPECT_EQ(s.dimensions(), Dimensions2<int>(0, 0));
        s.set_play_time(10.0f);
        s.play();
        s.calculate(0.5f);
        s.set_position(Point2<int>(200, 100));
        Picture p;
        Pax::Graphics g(&p.image);
        s.draw(&g);
        EXPECT_TRUE(spots_test::changed_box(p).empty());
    }
}

} // namespace
