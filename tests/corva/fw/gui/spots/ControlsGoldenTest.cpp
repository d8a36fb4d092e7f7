// The controls in one picture: each button kind in its four looks, a tooltip unflipped and
// flipped each way, string, table, image and animation spots, drawn into an 800x600 memory
// image with the test image font; checked piece by piece, then against the checked-in picture.

#include "tests/corva/fw/gui/controls/ButtonFixtures.h"
#include "tests/corva/fw/gui/spots/SpotSupport.h"
#include "tests/framework/fonts/FontsTestSupport.h"

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/StringSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include "framework/d3d/D3dImages.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Rect2;

namespace {

const int kW = 800, kH = 600;
const uint32_t kBackground = spots_test::kBackground;
const char* const kTooltipPath = "root/tooltips/golden";

// A 30 by 30 frame image cut at L10 T8 R12 B9 into nine single-colour regions.
const uint32_t kRegions[3][3] = {{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu},
                                 {0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu},
                                 {0xFF808080u, 0xFFFFFFFFu, 0xFF804000u}};  // [row][column]

boost::shared_ptr<Pax::Image> frame_image(std::vector<uint32_t>& px)
{
    px.assign(30 * 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int col = x >= 18 ? 2 : x >= 10 ? 1 : 0;
            const int row = y >= 21 ? 2 : y >= 8 ? 1 : 0;
            px[size_t(y * 30 + x)] = kRegions[row][col];
        }
    boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(nullptr));
    image->SetBits(px.data(), 30, 30, true);
    return image;
}

bool near(uint32_t want, uint32_t got, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

struct ControlsGolden : skin_test::SkinScopes {
    // The application of the images made on the way; it outlives every one of them.
    fontstest::TestHost host;
    void SetUp() override
    {
        skin_test::SkinScopes::SetUp();
        loaders = std::make_shared<controls_test::ButtonLoaders>();
        set_skin_loaders(loaders);
        make_skin(controls_test::button_skin_xml());
    }
    void TearDown() override
    {
        set_skin_loaders(nullptr);
        skin_test::SkinScopes::TearDown();
    }
    std::shared_ptr<controls_test::ButtonLoaders> loaders;
    Input input;
};

TEST_F(ControlsGolden, ButtonsTooltipsAndSpotsMatchThePicture)
{
    Pax::RegisterSoftwareTriangles();
    boost::shared_ptr<Pax::Font> font(new Pax::ImageFont(&host, fontstest::test_font_path()));
    ASSERT_GT(font->StringWidth(L"Push"), 0);

    Pax::MemoryImage dest(nullptr);
    std::vector<uint32_t> bg(size_t(kW) * kH, kBackground);
    dest.SetBits(bg.data(), kW, kH, true);
    Pax::Graphics g(&dest);

    // Buttons: one column of every kind per look, normal, active, selected, disabled.
    std::vector<controls_test::ButtonSet> sets;
    for (int look = 0; look < 4; ++look) {
        sets.push_back(controls_test::make_buttons(nullptr, *loaders, font, Point2<int>(20 + 150 * look, 20)));
        controls_test::ButtonSet& s = sets.back();
        BasicButton* buttons[] = {s.string_button.get(), s.push_button.get(), s.image_button.get(),
                                  s.check_button.get()};
        for (BasicButton* b : buttons) {
            controls_test::show_look(*b, look, input);
            ASSERT_EQ(b->state(), look);
        }
        for (BasicButton* b : buttons)
            controls_test::draw_control(*b, g);
    }

    // Tooltips around a string: unflipped, flipped left to right, top to bottom, and both.
    corva::properties::PropertyManager* common = selecter->manager(common_property_manager_id);
    add(common, std::string(kTooltipPath) + "/border", "left", "10");
    add(common, std::string(kTooltipPath) + "/border", "top", "8");
    add(common, std::string(kTooltipPath) + "/border", "right", "12");
    add(common, std::string(kTooltipPath) + "/border", "bottom", "9");
    std::vector<uint32_t> frame_px;
    boost::shared_ptr<Pax::Image> frame = frame_image(frame_px);
    std::vector<boost::shared_ptr<Tooltip>> tooltips;
    for (int flips = 0; flips < 4; ++flips) {
        boost::shared_ptr<StaticString> label(new StaticString);
        label->set_font(font);
        label->set_color(Pax::Color(20, 20, 20));
        label->set_text(L"Tip");
        label->set_dimensions(Dimensions2<int>(100, 20));
        boost::shared_ptr<Tooltip> t(new Tooltip(kTooltipPath, label, common_property_manager_id));
        t->set_border_image(frame);
        if (flips & 1)
            t->flip_horizontal();
        if (flips & 2)
            t->flip_vertical();
        t->set_position(Point2<int>(20 + 150 * flips, 200));
        ASSERT_EQ(t->dimensions(), Dimensions2<int>(122, 37));
        controls_test::draw_control(*t, g);
        controls_test::draw_control(*label, g);
        tooltips.push_back(t);
    }

    // String spots: plain, centred on x 700, turned.
    StringSpot plain, centred, turned;
    StringSpot* strings[] = {&plain, &centred, &turned};
    for (StringSpot* s : strings) {
        s->set_font(font);
        s->set_color(Pax::Color(255, 255, 255));
        s->set_text(L"String spot");
    }
    plain.set_rect(Rect2<int>(20, 270, 320, 290));
    centred.set_centered();
    centred.set_rect(Rect2<int>(700, 270, 1000, 290));
    turned.set_angle(0.3f);
    turned.set_rect(Rect2<int>(20, 320, 60, 340));
    plain.draw(&g);
    centred.draw(&g);
    turned.draw(&g);

    // A table of three rows: labels at the left, values right-aligned and centred on the edge.
    StringTableSpot table;
    table.set_font(font);
    table.set_color(Pax::Color(255, 220, 90));
    table.resize(3, 2);
    table.set_column_width(0, 120);
    table.set_column_width(1, 100);
    table.set_row_height(StringTableSpot::all, 20);
    table.set_cell_alignment(StringTableSpot::all, 1, 2);
    table.set_cell_alignment(2, 1, 1);
    const wchar_t* labels[] = {L"Score", L"Level", L"Time"};
    const wchar_t* values[] = {L"12345", L"7", L"3:05"};
    for (unsigned r = 0; r < 3; ++r) {
        table.set_cell_text(r, 0, labels[r]);
        table.set_cell_text(r, 1, values[r]);
    }
    table.set_position(Point2<int>(400, 300));
    table.draw(&g);

    // Image spots of a 100 by 50 picture: unscaled, half, one and a half, mirrored and tinted.
    boost::shared_ptr<Pax::MemoryImage> picture(new Pax::MemoryImage(nullptr));
    std::vector<uint32_t> picture_px;
    spots_test::fill_pattern(*picture, picture_px, 100, 50);
    ImageSpot images[4];
    const int image_x[4] = {20, 150, 300, 480};
    for (int i = 0; i < 4; ++i) {
        images[i].set_image(picture);
        images[i].set_rect(Rect2<int>(image_x[i], 420, image_x[i] + 100, 470));
    }
    images[1].set_scale(0.5f);
    images[2].set_scale(1.5f);
    images[3].set_mirrored(true);
    images[3].set_color(Pax::Color(255, 128, 128, 160));
    for (ImageSpot& s : images)
        s.draw(&g);

    // Animation spots of a sheet of six 40 by 40 frames: frames 0, 2 and 5, one turned, one
    // doubled, one mirrored and one through an extra transform.
    boost::shared_ptr<Pax::MemoryImage> sheet(new Pax::MemoryImage(nullptr));
    std::vector<uint32_t> sheet_px(240 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x) {
            const int frame_no = x / 40, fx = x % 40;
            const bool ring = (fx - 20) * (fx - 20) + (y - 20) * (y - 20) < 18 * 18;
            sheet_px[size_t(y * 240 + x)] =
                ring ? 0xFF000000u | uint32_t(40 * frame_no) << 16 | uint32_t(fx * 6) << 8 | 0xC0u
                     : (fx < y ? 0xFF406040u : 0u);
        }
    sheet->SetBits(sheet_px.data(), 240, 40, true);
    sheet->mNumCols = 6;
    AnimationSpot anims[6];
    const float times[6] = {0.0f, 0.25f, 0.55f, 0.25f, 0.4f, 0.1f};
    for (int i = 0; i < 6; ++i) {
        anims[i].set_animation(sheet);
        anims[i].set_play_time(0.6f);
        anims[i].set_position(Point2<int>(20 + 110 * i, 530));
        anims[i].play();
        anims[i].set_time(times[i]);
    }
    anims[3].set_angle(0.6f);
    anims[4].set_scale(1.5f);
    anims[5].set_mirrored(true);
    corva::math::Matrix4<float> shear;
    shear.m[1][0] = 0.5f;  // x += y / 2, about the line y = 550
    shear.m[3][0] = -275.0f;
    anims[2].set_transform(shear);
    for (AnimationSpot& a : anims)
        a.draw(&g);

    const uint32_t* bits = dest.GetBits();
    ASSERT_TRUE(fontstest::write_png("controls-golden.png", bits, kW, kH));

    // The image looks: the middle of each image button shows the look's colour.
    const uint32_t looks[4] = {0xFF808080u, 0xFF3070F0u, 0xFF30C040u, 0xFF404040u};
    for (int look = 0; look < 4; ++look) {
        const Point2<int> c = controls_test::centre(*sets[size_t(look)].image_button);
        EXPECT_TRUE(near(looks[look], bits[c.y * kW + c.x], 2)) << "look " << look;
    }
    // The tooltips' top-left corners show the region the flips bring there.
    const uint32_t corners[4] = {kRegions[0][0], kRegions[0][2], kRegions[2][0], kRegions[2][2]};
    for (int flips = 0; flips < 4; ++flips)
        EXPECT_TRUE(near(corners[flips], bits[(200 + 2) * kW + 20 + 150 * flips + 2], 8)) << "flips " << flips;
    // The half-scaled picture covers (25, 13, 50, 25) of its spot.
    EXPECT_TRUE(near(picture_px[0], bits[(420 + 13) * kW + 150 + 25], 4));
    EXPECT_EQ(bits[(420 + 12) * kW + 150 + 25], kBackground);
    EXPECT_EQ(bits[(420 + 13) * kW + 150 + 24], kBackground);
    // The mirrored picture: its top-left shows the picture's top-right pixel, tinted.
    EXPECT_NE(bits[(420 + 10) * kW + 480 + 10], kBackground);
    // The first animation frame at its spot, unscaled: the sheet's own pixel.
    EXPECT_EQ(bits[(530 + 20) * kW + 20 + 20], sheet_px[20 * 240 + 20]);

    std::unique_ptr<ImageLib::Image> golden(
        ImageLib::ReadPNGFile(std::string(CORVA_TEST_DATA_DIR) + "/gui/controls-golden.png"));
    ASSERT_TRUE(golden) << "no checked-in picture; this run's is controls-golden.png in the run folder";
    ASSERT_EQ(golden->mWidth, kW);
    ASSERT_EQ(golden->mHeight, kH);
    int differing = 0;
    for (int i = 0; i < kW * kH; ++i)
        differing += bits[i] != golden->mBits[i];
    EXPECT_EQ(differing, 0) << "see controls-golden.png in the test's run folder";
}

} // namespace
