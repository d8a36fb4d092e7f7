// Tooltips: layout around the content from the border insets and paddings, the flips, the
// nine-piece frame as drawn, the text tooltip's width and clicks, and anchor placement.

#include "tests/corva/fw/gui/statics/FixedFont.h"
#include "tests/support/TempFolder.h"

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include "animation/a3d/Animation.h"
#include "framework/app/PaxAppBase.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "platform/window/Headless.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

// Every tooltip in these tests is built on this path, with its insets in "/border" and its
// paddings in "/padding" below it. The layout tests fill those through the Properties fixture
// before building a tooltip, then read back paddings, size, transform or pixels; the anchor and
// text tests fill neither.
const char* const kPath = "root/tooltips/tooltip";

// The common property manager over a file of a private folder; sets can be filled before a
// tooltip reads them and changed afterwards.
struct Properties : ::testing::Test {
    // Some table tests call SetUp and TearDown again for each case, on top of the calls gtest
    // makes, so both must stand being repeated. The manager is registered before the selecter
    // becomes the instance, so a tooltip finds it at once.
    void SetUp() override
    {
        selecter.reset(new PropertyManagerSelecter);
        // A file of its own for every set-up: a case never reads what an earlier one saved.
        selecter->register_property_manager(common_property_manager_id,
                                            temp.path() + "/common" + std::to_string(++files) + ".xml");
        PropertyManagerSelecter::set_instance(selecter);
    }
    void TearDown() override
    {
        PropertyManagerSelecter::set_instance(boost::shared_ptr<PropertyManagerSelecter>());
        selecter.reset();
    }
    corva::properties::PropertyManager* manager() { return selecter->manager(common_property_manager_id); }
    // The early return keeps a name from being added twice, so the same call works before a
    // tooltip exists and for later changes.
    void set(const std::string& set, const std::string& name, const std::string& value)
    {
        corva::properties::Properties* s = manager()->properties(set);
        if (!s)
            s = manager()->create_properties(set);
        if (corva::properties::Property* p = s->own_property(name)) {
            p->set_value(value);
            return;
        }
        s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(name, value)));
    }
    void insets(const std::string& l, const std::string& t, const std::string& r, const std::string& b)
    {
        set(std::string(kPath) + "/border", "left", l);
        set(std::string(kPath) + "/border", "top", t);
        set(std::string(kPath) + "/border", "right", r);
        set(std::string(kPath) + "/border", "bottom", b);
    }
    // Declared before the selecter and so destroyed after it: the folder outlives a manager whose
    // file lies inside.
    TempFolder temp;
    // The set-up made by gtest takes common1.xml, so the first case of a table test that calls
    // SetUp itself gets common2.xml.
    int files = 0;
    boost::shared_ptr<PropertyManagerSelecter> selecter;
};

boost::shared_ptr<Control> sized(int w, int h)
{
    boost::shared_ptr<Control> c = boost::make_shared<Control>();
    c->set_dimensions(Dimensions2<int>(w, h));
    return c;
}

// A 30 by 30 border image cut at L10 T8 R12 B9 into nine single-colour regions.
const int kCols[3] = {0, 10, 18}, kRows[3] = {0, 8, 21};
// The table is indexed row first while the arguments come column first: region_colour(2, 0) is the
// top right region, 0xFF0000FF. Any two of the nine differ by at least 127 in some channel, far
// more than near_colour lets through, so a wrong region cannot pass for the right one.
uint32_t region_colour(int col, int row)
{
    static const uint32_t colours[3][3] = {{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu},
                                           {0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu},
                                           {0xFF808080u, 0xFFFFFFFFu, 0xFF804000u}};
    return colours[row][col];
}

// The caller's vector is first sized to 900, which keeps y * 30 + x in range. Filling it again
// gives the same picture, so a loop may reuse one vector.
boost::shared_ptr<Pax::Image> nine_region_image(std::vector<uint32_t>& pixels)
{
    pixels.assign(30 * 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // The cuts are tried from the far side, so the first match is the right one: x 17 is
            // column 1 and x 18 already column 2. They follow from the insets: 30 - 12 = 18 here
            // and 30 - 9 = 21 for the rows.
            const int col = x >= kCols[2] ? 2 : x >= kCols[1] ? 1 : 0;
            const int row = y >= kRows[2] ? 2 : y >= kRows[1] ? 1 : 0;
            pixels[size_t(y * 30 + x)] = region_colour(col, row);
        }
    boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(nullptr));
    image->SetBits(pixels.data(), 30, 30, true);
    return image;
}

// The drawing modulates the texture by white in integer steps: a channel may come out a few
// units darker.
bool near_colour(uint32_t want, uint32_t got)
{
    // Compares the four bytes one by one, alpha included, as signed ints so that the difference
    // may go either way. 0xFF against 0xF7 differs by 8 and passes; 0xF6 fails.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((want >> shift) & 0xFF), b = int((got >> shift) & 0xFF);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

bool finite_matrix(const corva::math::Matrix4<float>& m)
{
    for (auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

} // namespace

using TooltipLayout = Properties;

// The size is the content plus the paddings, but no less than the insets together. The first case
// gives 10 + 100 + 12 = 122 by 8 + 20 + 9 = 37. In the last, zero paddings leave only 5 by 5, so
// the insets decide: 15 + 15 = 30 by 10 + 10 = 20.
TEST_F(TooltipLayout, ContentPlacedAtThePaddingsAndSizeFromInsetsAndPaddings)
{
    struct Case {
        const char* name;
        const char* border[4];
        const char* padding[4]; // null: not set, the rounded inset is the default
        int content_w, content_h;
        int paddings[4];
        Dimensions2<int> size;
        Point2<int> content_at;
    } cases[] = {
        {"default paddings", {"10", "8", "12", "9"}, {nullptr, nullptr, nullptr, nullptr}, 100, 20,
         {10, 8, 12, 9}, {122, 37}, {10, 8}},
        {"fractional insets round half up", {"9.5", "7.4", "0.5", "2.6"}, {nullptr, nullptr, nullptr, nullptr},
         10, 10, {10, 7, 1, 3}, {21, 20}, {10, 7}},
        {"a small content keeps the border's size", {"15", "10", "15", "10"}, {"0", "0", "0", "0"}, 5, 5,
         {0, 0, 0, 0}, {30, 20}, {0, 0}},
    };
    static const char* const sides[4] = {"left", "top", "right", "bottom"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        insets(c.border[0], c.border[1], c.border[2], c.border[3]);
        // An unset padding must stay absent, not be written as zero: absence brings in the rounded
        // inset, 9.5 giving 10 and 0.5 giving 1, while a "0" counts as a real padding.
        for (int i = 0; i < 4; ++i)
            if (c.padding[i])
                set(std::string(kPath) + "/padding", sides[i], c.padding[i]);
        boost::shared_ptr<Control> content = sized(c.content_w, c.content_h);
        Tooltip t(kPath, content, common_property_manager_id);
        EXPECT_EQ(c.paddings[0], t.padding_left());
        EXPECT_EQ(c.paddings[1], t.padding_top());
        EXPECT_EQ(c.paddings[2], t.padding_right());
        EXPECT_EQ(c.paddings[3], t.padding_bottom());
        EXPECT_EQ(c.size, t.dimensions());
        EXPECT_EQ(c.content_at, content->position());
        EXPECT_EQ(&t, content->parent());
        // The tooltip is still in scope, so it is destroyed after the fixture has cleared the
        // instance and let go of the selecter.
        TearDown();
    }
}

// Building the frame must leave 70 by 40 alone, as there is no content to fit. The preferred size
// still comes from the insets: 10 + 12 = 22 by 8 + 9 = 17.
TEST_F(TooltipLayout, WithoutContentTheGivenSizeStays)
{
    insets("10", "8", "12", "9");
    Tooltip t(kPath, common_property_manager_id);
    t.set_dimensions(Dimensions2<int>(70, 40));
    std::vector<uint32_t> pixels;
    t.set_border_image(nine_region_image(pixels));
    t.refresh_frame();
    EXPECT_EQ(Dimensions2<int>(70, 40), t.dimensions());
    EXPECT_EQ(Dimensions2<int>(22, 17), t.preferred_dimensions());
}

// A flip swaps the two paddings of its axis and moves the content along, while their sum, and so
// the size, stays the same. Property names keep meaning the unflipped sides: after the flips
// "left" lands in padding_right and "bottom" in padding_top. No call on the tooltip follows a
// property change, so the getters must show it by themselves.
TEST_F(TooltipLayout, PaddingChangesFollowTheFlips)
{
    insets("10", "8", "12", "9");
    boost::shared_ptr<Control> content = sized(100, 20);
    Tooltip t(kPath, content, common_property_manager_id);

    t.flip_horizontal();
    EXPECT_EQ(12, t.padding_left());
    EXPECT_EQ(10, t.padding_right());
    EXPECT_EQ(Point2<int>(12, 8), content->position());
    EXPECT_EQ(Dimensions2<int>(122, 37), t.dimensions());

    // While flipped, the "left" property writes the effective right padding.
    set(std::string(kPath) + "/padding", "left", "4");
    EXPECT_EQ(12, t.padding_left());
    EXPECT_EQ(4, t.padding_right());

    t.flip_vertical();
    EXPECT_EQ(9, t.padding_top());
    EXPECT_EQ(8, t.padding_bottom());
    set(std::string(kPath) + "/padding", "bottom", "1");
    EXPECT_EQ(1, t.padding_top());
    EXPECT_EQ(8, t.padding_bottom());
}

TEST_F(TooltipLayout, FlippingTwiceGivesTheSamePaddingsAndTheIdentityTransform)
{
    insets("10", "8", "12", "9");
    boost::shared_ptr<Control> content = sized(100, 20);
    Tooltip t(kPath, content, common_property_manager_id);
    std::vector<uint32_t> pixels;
    t.set_border_image(nine_region_image(pixels));
    const corva::math::Matrix4<float> identity;

    struct Case {
        const char* name;
        // A pointer to member takes both flips through the same steps. The vertical case runs on
        // the tooltip the horizontal one has flipped back, so anything left over from the first
        // pair would show in the second.
        void (Tooltip::*flip)();
    } cases[] = {{"horizontal", &Tooltip::flip_horizontal}, {"vertical", &Tooltip::flip_vertical}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (t.*c.flip)();
        t.refresh_frame();
        EXPECT_FALSE(corva::math::is_identity(t.transform()));
        (t.*c.flip)();
        t.refresh_frame();
        EXPECT_TRUE(corva::math::is_identity(t.transform()));
        EXPECT_EQ(10, t.padding_left());
        EXPECT_EQ(8, t.padding_top());
        EXPECT_EQ(12, t.padding_right());
        EXPECT_EQ(9, t.padding_bottom());
    }
}

// The tooltip is 122 by 37, so a horizontal flip takes x to 122 - x and a vertical one y to 37 -
// y: the point 30, 5 becomes 92, 5 or 30, 32, and 92, 32 with both. These are coordinates, not
// pixel indices, so 0 goes to 122 and not to 121.
TEST_F(TooltipLayout, OneFlipMirrorsAboutTheCentre)
{
    insets("10", "8", "12", "9");
    std::vector<uint32_t> pixels;
    struct Case {
        bool h, v;
        float x, y, want_x, want_y;
    } cases[] = {
        {true, false, 0, 0, 122, 0},   {true, false, 30, 5, 92, 5},
        {false, true, 0, 0, 0, 37},    {false, true, 30, 5, 30, 32},
        {true, true, 30, 5, 92, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Tooltip u(kPath, sized(100, 20), common_property_manager_id);
        u.set_border_image(nine_region_image(pixels));
        if (c.h)
            u.flip_horizontal();
        if (c.v)
            u.flip_vertical();
        u.refresh_frame();
        corva::math::Vector3<float> out;
        corva::math::transform_point(out, corva::math::Vector3<float>(c.x, c.y, 0), u.transform());
        EXPECT_FLOAT_EQ(c.want_x, out.x);
        EXPECT_FLOAT_EQ(c.want_y, out.y);
    }
}

// The frame drawn into memory: each part of the tooltip shows the colour of its border-image
// region, the corners unscaled and the edges and centre stretched; mirrored when flipped.
TEST_F(TooltipLayout, FrameDrawsTheNineRegions)
{
    Pax::RegisterSoftwareTriangles();
    insets("10", "8", "12", "9");
    std::vector<uint32_t> pixels;
    boost::shared_ptr<Pax::Image> border = nine_region_image(pixels);
    const int W = 122, H = 37;
    // Sample points inside each drawn region, clear of its edges by more than half a source
    // pixel (the drawing filters between neighbouring pixels).
    const int xs[3][2] = {{2, 7}, {20, 100}, {112, 119}};
    // The centre column stretches 8 source pixels over 100, so half a source pixel covers 6.25
    // drawn ones; the samples at 20 and 100 keep 10 away from the ends at 10 and 110. The centre
    // row stretches 13 over 20, and 12 and 24 keep 4 away from 8 and 28.
    const int ys[3][2] = {{2, 5}, {12, 24}, {31, 34}};
    // The counter serves as two bits: 1 flips horizontally, 2 vertically, 3 both ways.
    for (int flips = 0; flips < 4; ++flips) {
        const bool fh = flips & 1, fv = flips & 2;
        SCOPED_TRACE("flips " + std::to_string(flips));
        Tooltip t(kPath, sized(100, 20), common_property_manager_id);
        t.set_border_image(border);
        if (fh)
            t.flip_horizontal();
        if (fv)
            t.flip_vertical();
        // An ASSERT, since the sample points and the mirroring below are worked out for this size.
        // It holds for each flip because swapping paddings keeps their sum.
        ASSERT_EQ(Dimensions2<int>(W, H), t.dimensions());
        std::vector<uint32_t> bg(size_t(200 * 100), 0xFF000000u);
        Pax::MemoryImage dest(nullptr);
        dest.SetBits(bg.data(), 200, 100, true);
        Pax::Graphics g(&dest);
        g.Translate(20, 30);
        t.on_draw(&g);
        const uint32_t* bits = dest.GetBits();
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                for (int sx : xs[col])
                    for (int sy : ys[row]) {
                        // Mirrored: the point shows the region on the other side.
                        const int x = fh ? W - 1 - sx : sx, y = fv ? H - 1 - sy : sy;
                        // Adds back the translation: the unflipped point 2, 2 is at 32 * 200 + 22
                        // = 6422. Flipped horizontally, the sample 2 is looked up at 121 - 2 = 119
                        // and must still show the colour of region column 0.
                        const uint32_t got = bits[size_t((y + 30) * 200 + x + 20)];
                        EXPECT_TRUE(near_colour(region_colour(col, row), got))
                            << "region " << col << "," << row << " at " << x << "," << y << ": " << std::hex
                            << got;
                    }
        // Nothing outside the tooltip.
        if (flips == 0) {
            EXPECT_EQ(0xFF000000u, bits[size_t(29 * 200 + 19)]);
            // Row 67, column 142: the first pixel diagonally past the bottom right corner.
            EXPECT_EQ(0xFF000000u, bits[size_t((30 + H) * 200 + 20 + W)]);
        }
    }
}

// Without "border" insets every piece but the centre has no area: those are neither made nor
// drawn, and nothing divides by zero (the sanitizers report any inf or NaN conversion).
TEST_F(TooltipLayout, ZeroInsetsMakeNoEmptyPiece)
{
    Pax::RegisterSoftwareTriangles();
    std::vector<uint32_t> pixels;
    boost::shared_ptr<Pax::Image> border = nine_region_image(pixels);
    struct Case {
        const char* name;
        const char* border[4];
        // The vectors are compared whole, so the order of the pieces counts too. A corner needs
        // both of its insets: with left and right at 4 and top and bottom at 0, the corners are 4
        // wide but 0 high and are left out.
        std::vector<std::string> made;
    } cases[] = {
        {"no insets", {"0", "0", "0", "0"}, {"center"}},
        {"only left and right", {"4", "0", "4", "0"}, {"left", "right", "center"}},
        {"only the top", {"0", "6", "0", "0"}, {"top", "center"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        insets(c.border[0], c.border[1], c.border[2], c.border[3]);
        Tooltip t(kPath, sized(40, 10), common_property_manager_id);
        t.set_border_image(border);
        // One flip makes the transform differ from the identity, so the finite check below looks
        // at values that had to be computed.
        t.flip_horizontal();
        std::vector<uint32_t> bg(size_t(100 * 50), 0xFF000000u);
        Pax::MemoryImage dest(nullptr);
        dest.SetBits(bg.data(), 100, 50, true);
        Pax::Graphics g(&dest);
        t.on_draw(&g);
        ASSERT_TRUE(t.frame());
        std::vector<std::string> made;
        for (const auto& object : t.frame()->objects) {
            made.push_back(object->name);
            EXPECT_TRUE(finite_matrix(object->transformation.matrix())) << object->name;
        }
        EXPECT_EQ(c.made, made);
        EXPECT_TRUE(finite_matrix(t.transform()));
        TearDown();
    }
}

// Insets alone make no frame. Drawing must cope with the null frame and leave all 20,000 pixels as
// they were.
TEST_F(TooltipLayout, NoBorderImageDrawsNothing)
{
    insets("10", "8", "12", "9");
    Tooltip t(kPath, sized(100, 20), common_property_manager_id);
    EXPECT_FALSE(t.frame());
    std::vector<uint32_t> bg(size_t(200 * 100), 0xFF000000u);
    Pax::MemoryImage dest(nullptr);
    dest.SetBits(bg.data(), 200, 100, true);
    Pax::Graphics g(&dest);
    t.on_draw(&g);
    for (size_t i = 0; i < bg.size(); ++i)
        ASSERT_EQ(0xFF000000u, dest.GetBits()[i]) << i;
}

// Unflipped, the tooltip stands above the anchor with its right edge 5 past it: x is 200 + 5 - 50
// = 155 and y is 100 - 30 = 70. Flipped horizontally it starts 5 before the anchor, at 195;
// flipped vertically it hangs down from 100. The offset shifts x only.
TEST(TooltipAnchor, EachFlipMovesTheTooltipToTheOtherSide)
{
    struct Case {
        bool h, v;
        Point2<int> at;
    } cases[] = {
        {false, false, {200 + 5 - 50, 100 - 30}},
        {false, true, {200 + 5 - 50, 100}},
        {true, false, {200 - 5, 100 - 30}},
        {true, true, {200 - 5, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + std::to_string(c.v));
        boost::shared_ptr<Tooltip> t = boost::make_shared<Tooltip>(kPath, common_property_manager_id);
        t->set_dimensions(Dimensions2<int>(50, 30));
        if (c.h)
            t->flip_horizontal();
        if (c.v)
            t->flip_vertical();
        Tooltip::place_at_anchor(t, Point2<int>(200, 100), 5);
        EXPECT_EQ(c.at, t->position());
    }
}

namespace {

// An application 800 wide over the headless window system: the text tooltip's default width.
struct App800 : ::testing::Test {
    App800()
    {
        platform::set_window_system(&ws);
        app.reset(new Pax::PaxAppBase);
        app->mWidth = 800;
        app->mHeight = 600;
    }
    // The application goes while the window system is still installed. The pointer to ws is
    // cleared here because the member itself dies right after this body.
    ~App800() override
    {
        app.reset();
        platform::set_window_system(nullptr);
    }
    platform::HeadlessWindowSystem ws;
    std::unique_ptr<Pax::PaxAppBase> app;
};

const std::wstring kLong =
    L"a tooltip text long enough to be broken into several lines at a third of the width";

} // namespace

using TextTooltipTest = App800;

// One tooltip goes through the cases in order, so the last one proves that set_width(0) undoes the
// 120 set before it. The default is a third of the application's 800, cut to a whole number: 266.
TEST_F(TextTooltipTest, LaidOutAThirdOfTheApplicationWidthUnlessAWidthIsSet)
{
    boost::shared_ptr<Pax::Font> font(new statics_test::FixedFont);
    struct Case {
        const char* name;
        int width;      // given to set_width; 0: none
        int laid_out;   // the width the text is laid out in
    } cases[] = {{"no width", 0, 266}, {"a width", 120, 120}, {"back to none", -1, 266}};
    boost::shared_ptr<TextTooltip> t = make_text_tooltip_with_font(kPath, font, kLong);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width > 0)
            t->set_width(c.width);
        else if (c.width < 0)
            t->set_width(0);
        // The same text fitted by a static text of that width, independently.
        StaticText model;
        model.set_font(font);
        model.set_text(kLong);
        model.set_dimensions(Dimensions2<int>(c.laid_out, 0));
        model.fit_to_text();
        const Dimensions2<int> want = model.dimensions();
        // Guards the model: had its text come out empty, the comparisons below could match two
        // zero heights and prove nothing.
        EXPECT_GT(want.height, 14);
        EXPECT_EQ(want, t->static_text()->dimensions());
        EXPECT_EQ(Dimensions2<int>(want.width, want.height), t->dimensions());
        EXPECT_EQ(kLong, t->text());
    }
}

TEST_F(TextTooltipTest, MarginsAddToTheSize)
{
    boost::shared_ptr<Pax::Font> font(new statics_test::FixedFont);
    boost::shared_ptr<TextTooltip> t = make_text_tooltip_with_font(kPath, font, L"short");
    // Copied before the margins go in. They are given as left, top, right, bottom, so the width
    // grows by 1 + 3 = 4, the height by 2 + 4 = 6, and the text moves to 1, 2.
    const Dimensions2<int> text = t->static_text()->dimensions();
    t->set_margins(1, 2, 3, 4);
    EXPECT_EQ(Dimensions2<int>(text.width + 4, text.height + 6), t->dimensions());
    EXPECT_EQ(Point2<int>(1, 2), t->static_text()->position());
}

// A press passes test_event in all four cases, even outside or without a handler; process_event is
// what weighs the handler, the receiver and the cursor. Each case that must not run the handler
// spoils just one of the three.
TEST_F(TextTooltipTest, AClickRunsTheHandlerOnlyWhenOneIsInstalledAndNobodyHandledIt)
{
    boost::shared_ptr<Pax::Font> font(new statics_test::FixedFont);
    boost::shared_ptr<TextTooltip> t = make_text_tooltip_with_font(kPath, font, L"click me");
    t->set_position(Point2<int>(100, 100));
    Input input;
    struct Case {
        const char* name;
        bool handler;
        bool other_receiver;
        Point2<int> at;
        bool handled;
        int calls;
    } cases[] = {
        {"no handler", false, false, {105, 105}, false, 0},
        {"a handler", true, false, {105, 105}, true, 1},
        {"already handled", true, true, {105, 105}, false, 0},
        {"outside", true, false, {50, 50}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The lambda refers to this round's counter, so it must not run once the round is over.
        // The next round replaces it, or clears it with an empty function, before its own press.
        t->set_click_handler(c.handler ? boost::function<void()>([&calls] { ++calls; }) : boost::function<void()>());
        input.set_cursor(c.at.x, c.at.y);
        SelectPressEvent press(&input);
        Control other;
        press.set_receiver(c.other_receiver ? &other : nullptr);
        EXPECT_TRUE(t->test_event(press).accepted());
        EXPECT_EQ(c.handled, t->process_event(press).handled());
        EXPECT_EQ(c.calls, calls);
    }
    // The cursor is still at 50, 50, where test_event accepted a press, and the last handler is
    // still installed. The refusal therefore comes from the kind of event.
    SelectReleaseEvent release(&input);
    EXPECT_FALSE(t->test_event(release).accepted());
    EXPECT_FALSE(t->process_event(release).handled());
}
