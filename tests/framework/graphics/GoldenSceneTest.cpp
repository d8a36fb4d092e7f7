// One scene of every software drawing path, compared with a checked-in picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

namespace golden_scene_test_cases {

namespace {

using Pax::Color;
using Pax::Graphics;
using Pax::MemoryImage;
using Pax::Rect;

// A 32 by 32 image: a colour gradient with a soft round alpha edge.
std::unique_ptr<MemoryImage> Sprite()
{
    std::vector<uint32_t> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // 15.5 is the middle of pixels 0 to 31, so the disc is symmetrical.
            const double d = std::hypot(x - 15.5, y - 15.5);
            // Solid inside radius 12, then falling by 63 for each pixel of distance: 252 at 12,
            // 126 at 14 and 0 from 16 outwards.
            const int a = d < 12 ? 255 : d < 16 ? int((16 - d) * 63) : 0;
            px[size_t(y * 32 + x)] = uint32_t(a) << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x60;
            if (y >= 6 && y < 11 && x >= 6 && x < 26)  // a bar that shows the turn
                px[size_t(y * 32 + x)] = 0xFF2020FFu;
        }
    auto img = std::make_unique<MemoryImage>(nullptr);
    img->SetBits(px.data(), 32, 32, true);
    return img;
}

// A 30 by 30 frame for the nine-patch: dark border, light middle with a dot.
std::unique_ptr<MemoryImage> Frame()
{
    std::vector<uint32_t> px(30 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // The border is 10 wide, a third of the frame, so the nine cells are equal and the
            // light area is exactly the middle one.
            const bool border = x < 10 || y < 10 || x >= 20 || y >= 20;
            uint32_t c = border ? 0xFF203060u : 0xFFC0D0E0u;
            // One red dot in the middle cell marks each repeat of that tile in the scene.
            if (!border && x == 15 && y == 15)
                c = 0xFFFF0000u;
            // Diagonal stripes make a border tile that is shifted or swapped visible.
            if (border && (x + y) % 6 == 0)
                c = 0xFF80A0FFu;
            px[size_t(y * 30 + x)] = c;
        }
    auto img = std::make_unique<MemoryImage>(nullptr);
    img->SetBits(px.data(), 30, 30, true);
    return img;
}

std::vector<uint32_t> BuildScene()
{
    // Comes before the drawing so that the DrawTrianglesTex calls at the end can work on a memory
    // image.
    Pax::RegisterSoftwareTriangles();
    MemoryImage scene(nullptr);
    std::vector<uint32_t> bg(256 * 256);
    // Green grows with y up to 127 and blue with x up to 63, so blended pixels depend on where
    // they land.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            bg[size_t(y * 256 + x)] = 0xFF000000u | uint32_t(y / 2) << 8 | uint32_t(x / 4);
    scene.SetBits(bg.data(), 256, 256, true);
    auto sprite = Sprite();
    auto frame = Frame();
    Graphics g(&scene);

    // Both line kinds.
    g.SetColor(Color(255, 255, 0));
    for (int i = 0; i < 5; ++i)
        g.DrawLine(4, 4 + i * 12, 120, 20 + i * 20);
    // These go straight to the image with their own colour and fractional ends, so the context's
    // yellow does not affect them.
    for (int i = 0; i < 5; ++i)
        scene.DrawSmoothLine(130.3, 4 + i * 12.5, 250.7, 30 + i * 17.25, Color(255, 255, 255, 200), 0);
    g.SetColor(Color(255, 0, 255, 128));
    g.FillRect(8, 100, 40, 20);

    // Plain and additive blits.
    g.DrawImage(sprite.get(), 60, 96);
    // Mode 1 adds. This sprite overlaps the one before it, so the order of the two matters, and
    // the mode must go back to 0 or everything after it would add as well.
    g.SetDrawMode(1);
    g.DrawImage(sprite.get(), 76, 104);
    g.SetDrawMode(0);

    // Rotation.
    g.DrawImageWithRotation(sprite.get(), 120.0f, 96.0f, 0.6, 16.0f, 16.0f);

    // Resampling: enlarge and shrink.
    g.DrawImage(sprite.get(), Rect(170, 90, 80, 50), Rect(0, 0, 32, 32));
    g.DrawImage(sprite.get(), Rect(8, 130, 20, 12), Rect(0, 0, 32, 32));

    // Nine-patch.
    g.DrawImageNinePatch(Rect(8, 150, 110, 50), frame.get());

    // Triangles: a textured pair and a vertex-coloured one.
    Pax::TriVertex tex[6] = {
        {130, 150, 0, 1, 0, 0, 0, 0, 0}, {240, 160, 0, 1, 1, 0, 0, 0, 0}, {140, 240, 0, 1, 0, 1, 0, 0, 0},
        {240, 160, 0, 1, 1, 0, 0, 0, 0}, {230, 250, 0, 1, 1, 1, 0, 0, 0}, {140, 240, 0, 1, 0, 1, 0, 0, 0},
    };
    // The two triangles share the edge from (240, 160) to (140, 240), so a gap or a changed fill
    // rule along it alters the picture.
    g.DrawTrianglesTex(sprite.get(), tex, 2);
    Pax::TriVertex col[3] = {
        {20, 210, 0, 1, 0, 0, 0, 0, 0xFFFF0000u},
        {120, 220, 0, 1, 0, 0, 0, 0, 0xFF00FF00u},
        {60, 252, 0, 1, 0, 0, 0, 0, 0xFF0000FFu},
    };
    // No texture here: the colours come from the vertices, one each of red, green and blue.
    g.DrawTrianglesTex(nullptr, col, 1);
    // The pointer is tied to the local scene image, so the pixels are copied out before it is
    // destroyed.
    const uint32_t* bits = scene.GetBits();
    return std::vector<uint32_t>(bits, bits + 256 * 256);
}

TEST(GoldenScene, MatchesTheCheckedInPicture)
{
    const std::vector<uint32_t> pixels = BuildScene();
    ImageLib::Image out(256, 256);
    std::copy(pixels.begin(), pixels.end(), out.mBits);
    const std::string written = std::string(CORVA_TEST_BINARY_DIR) + "/golden-scene.png";
    // The scene is written before the golden picture is read, so a missing or different golden
    // still leaves a file to look at.
    ASSERT_TRUE(ImageLib::WritePNGImage(written, &out));
    const std::string golden = std::string(CORVA_TEST_DATA_DIR) + "/graphics/golden-scene.png";
    std::unique_ptr<ImageLib::Image> want(ImageLib::ReadPNGFile(golden));
    ASSERT_TRUE(want) << "missing " << golden << "; the scene was written to " << written;
    // Both sizes must hold before the loop, which indexes the golden bits by the scene's 65536
    // pixels.
    ASSERT_EQ(want->mWidth, 256);
    ASSERT_EQ(want->mHeight, 256);
    // Counts differing pixels with no tolerance: one step in one channel is enough to fail.
    int differ = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        differ += want->mBits[i] != pixels[i];
    EXPECT_EQ(differ, 0) << "compare " << written << " with " << golden;
}

}  // namespace

}  // namespace golden_scene_test_cases
