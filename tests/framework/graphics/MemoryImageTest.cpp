// Memory image bits: purge and restore, palette, run-length tables, memory usage.

#include <gtest/gtest.h>

#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "platform/compress/Compress.h"

namespace memory_image_test_cases {

namespace {

using Pax::MemoryImage;

// Opaque pixels in runs of 7, cycling through five colours, so the data repeats every 35 pixels
// and compresses well. The largest colour is 4 * 0x102030 = 0x4080C0, which does not carry into
// the alpha.
std::vector<uint32_t> Pattern(int w, int h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = 0xFF000000u | uint32_t((i / 7) % 5) * 0x102030u;
    return p;
}

TEST(MemoryImage, PurgedBitsComeBackWithTheGuardWord)
{
    MemoryImage img(nullptr);
    const auto pixels = Pattern(64, 32);
    img.SetBits(pixels.data(), 64, 32, true);
    img.PurgeBits();
    ASSERT_EQ(img.mBits, nullptr);
    ASSERT_NE(img.mCompressedBits, nullptr);
    const uint32_t* bits = img.GetBits();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), bits));
    // Index 64 * 32 is one word past the last pixel: the buffer is longer than the picture, and
    // restoring must write that word again too.
    EXPECT_EQ(bits[64 * 32], 0x4BEEFADEu);
}

TEST(MemoryImage, PurgeCompressesOnceUntilTheBitsChange)
{
    MemoryImage img(nullptr);
    const auto pixels = Pattern(40, 40);
    img.SetBits(pixels.data(), 40, 40, true);
    // The counter is read before and after, and the difference is compared, since other
    // compressions may already have raised it.
    const uint64_t before = platform::compress::CompressCount();
    img.PurgeBits();
    img.GetBits();
    // The bits were restored but not changed, so this purge must drop them again without
    // compressing a second time.
    img.PurgeBits();
    EXPECT_EQ(platform::compress::CompressCount() - before, 1u);
    EXPECT_EQ(img.mBits, nullptr);
    img.GetBits();
    // Clear changes the bits, so the block kept from before is out of date and the next purge has
    // to compress again. Reusing the old block would bring the pattern back instead of zeros.
    img.Clear();
    img.PurgeBits();
    EXPECT_EQ(platform::compress::CompressCount() - before, 2u);
    const uint32_t* bits = img.GetBits();
    for (int i = 0; i < 1600; ++i)
        ASSERT_EQ(bits[i], 0u);
}

TEST(MemoryImage, PurgeThatDoesNotPayKeepsTheBits)
{
    MemoryImage img(nullptr);
    const uint32_t one = 0x12345678;
    // Four bytes of pixel data leave nothing to gain. The image keeps its bits, stores no
    // compressed block, and its purge flag is back at 0.
    img.SetBits(&one, 1, 1, true);
    img.PurgeBits();
    EXPECT_NE(img.mBits, nullptr);
    EXPECT_EQ(img.mCompressedBits, nullptr);
    EXPECT_EQ(img.mPurgeBits, 0);
    EXPECT_EQ(img.GetBits()[0], one);
}

TEST(MemoryImage, PaletteOf256ColoursInFirstAppearanceOrderAnd257Fail)
{
    struct Case {
        int colours;
        bool converts;
    } cases[] = {{256, true}, {257, false}};
    for (const Case& c : cases) {
        std::vector<uint32_t> px;
        // Colours in descending order, each twice, so that first appearance differs from sorted order.
        for (int i = 0; i < c.colours; ++i) {
            // Colour i fills pixels 2 * i and 2 * i + 1.
            px.push_back(0xFF000000u | uint32_t(1000 - i));
            px.push_back(0xFF000000u | uint32_t(1000 - i));
        }
        MemoryImage img(nullptr);
        img.SetBits(px.data(), int(px.size()), 1, true);
        EXPECT_EQ(img.ConvertToPalette(), c.converts) << c.colours;
        if (c.converts) {
            EXPECT_EQ(img.mBits, nullptr);
            for (int i = 0; i < c.colours; ++i)
                ASSERT_EQ(img.mColorTable[i], 0xFF000000u | uint32_t(1000 - i));
            // Pixel 35 is the second one of colour 17. GetPixel then has to look through the
            // table, as the direct bits are gone.
            EXPECT_EQ(img.mColorIndices[2 * 17 + 1], 17);
            EXPECT_EQ(img.GetPixel(2 * 17, 0), Pax::Color(0xFF000000u | uint32_t(1000 - 17)));
        } else {
            // A failed conversion leaves the image as it was, with its bits and without a table.
            EXPECT_NE(img.mBits, nullptr);
            EXPECT_EQ(img.mColorTable, nullptr);
        }
    }
}

TEST(MemoryImage, RunLengthAlphaTable)
{
    // Each byte says how many pixels of the same kind are left in the run, itself included. The
    // kinds are clear, opaque and anything between, so alphas 1 and 254 form one run of 2 although
    // they differ.
    struct Case {
        std::vector<uint32_t> alphas;
        std::vector<uint8_t> runs;
    } cases[] = {
        {{0, 0, 255, 128, 128, 128}, {2, 1, 1, 3, 2, 1}},
        {{1, 254, 0, 0}, {2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> px;
        for (uint32_t a : c.alphas)
            px.push_back(a << 24 | 0x336699);
        MemoryImage img(nullptr);
        img.SetBits(px.data(), int(px.size()), 1, true);
        const uint8_t* rl = img.GetRLAlphaData();
        EXPECT_EQ(std::vector<uint8_t>(rl, rl + px.size()), c.runs);
    }
    // A run of 300 is capped at 255 and ends with 1.
    std::vector<uint32_t> px(300, 0xFF000000u);
    MemoryImage img(nullptr);
    img.SetBits(px.data(), 300, 1, true);
    const uint8_t* rl = img.GetRLAlphaData();
    // 300 pixels remain here but a byte holds 255 at most. A reader who skips 255 lands on pixel
    // 255, where the last 45 begin.
    EXPECT_EQ(rl[0], 255);
    EXPECT_EQ(rl[299], 1);
    EXPECT_EQ(rl[298], 2);
    // Width 1: every byte is 1.
    MemoryImage column(nullptr);
    column.SetBits(px.data(), 1, 3, true);
    const uint8_t* cl = column.GetRLAlphaData();
    // Runs stop at the end of a row, so three opaque rows of width 1 do not join.
    EXPECT_EQ(cl[0] + cl[1] + cl[2], 3);
}

TEST(MemoryImage, MemoryUsage)
{
    MemoryImage img(nullptr);
    const auto pixels = Pattern(100, 100);
    img.SetBits(pixels.data(), 100, 100, true);
    // A fixed 172 plus 100 * 100 pixels of 4 bytes. After the purge the compressed size takes the
    // place of the pixel bytes.
    EXPECT_EQ(img.GetMemoryUsage(), 172 + 40000);
    img.PurgeBits();
    ASSERT_GT(img.mCompressedSize, 0);
    EXPECT_EQ(img.GetMemoryUsage(), 172 + img.mCompressedSize);

    auto parent = std::make_shared<MemoryImage>(nullptr);
    parent->SetBits(pixels.data(), 100, 100, true);
    MemoryImage sub(nullptr);
    sub.SetSubImage(parent, Pax::Rect(16, 32, 8, 8));
    // The pixels belong to the parent, so a sub-image counts just its fixed part.
    EXPECT_EQ(sub.GetMemoryUsage(), 172);
    Pax::Image plain;
    plain.SetSubImage(parent, Pax::Rect(16, 32, 8, 8));
    EXPECT_EQ(plain.GetMemoryUsage(), 88);
    // Pixel (1, 1) of the part is (16 + 1, 32 + 1) in the parent, hence index 33 * 100 + 17.
    EXPECT_EQ(plain.GetPixel(1, 1), Pax::Color(pixels[33 * 100 + 17]));
}

TEST(MemoryImage, ForcedAlphaFlagsSurviveChanges)
{
    MemoryImage img(nullptr);
    const uint32_t px[2] = {0x00000000u, 0x80FFFFFFu};
    img.SetBits(px, 2, 1, false);
    // The pixels hold a clear and a part-clear value, so a fresh scan would set both flags. The
    // forced values must outlast the change notice and the update.
    img.SetAlphaFlags(false, false);
    img.OnBitsChanged();
    img.UpdateAlphaFlags();
    EXPECT_EQ(img.mHasTrans, 0);
    EXPECT_EQ(img.mHasAlpha, 0);
}

// The alpha scan finds a single clear or part-clear pixel wherever it lies,
// in blocks that are otherwise opaque, clear or mixed, and in a last short
// block; each case against a plain look at every pixel.
TEST(MemoryImage, AlphaScanFindsEveryKindOfPixelAnywhere)
{
    struct Case {
        const char* name;
        uint32_t fill;
        size_t at;
        uint32_t odd;
    };
    const Case cases[] = {
        {"opaque, one clear late", 0xFF102030u, 1500, 0x00102030u},
        {"opaque, one part-clear late", 0xFF102030u, 1023, 0x7F102030u},
        {"opaque, one alpha 1 in the last block", 0xFFFFFFFFu, 1600, 0x01FFFFFFu},
        {"opaque, one alpha 254 first", 0xFFFFFFFFu, 0, 0xFEFFFFFFu},
        {"clear, one part-clear", 0x00000000u, 700, 0x80000000u},
        {"clear, one opaque", 0x00FFFFFFu, 513, 0xFF000000u},
        {"opaque only", 0xFF000000u, 5, 0xFFFFFFFFu},
        {"clear only", 0x00FFFFFFu, 5, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> px(1601, c.fill);  // three whole blocks and a short one
        px[c.at] = c.odd;
        int trans = 0, alpha = 0;
        // The plain reference: alpha 0 sets trans, and a value from 1 to 254 sets alpha.
        for (uint32_t p : px) {
            trans |= (p >> 24) == 0;
            alpha |= (p >> 24) != 0 && (p >> 24) != 255;
        }
        MemoryImage img(nullptr);
        img.SetBits(px.data(), int(px.size()), 1, true);
        img.OnBitsChanged();
        img.UpdateAlphaFlags();
        EXPECT_EQ(img.mHasTrans, trans);
        EXPECT_EQ(img.mHasAlpha, alpha);
    }
}

TEST(MemoryImage, CopyOfAPurgedImageHasThePixelsAndThePurgeStays)
{
    MemoryImage img(nullptr);
    const auto pixels = Pattern(50, 20);
    img.SetBits(pixels.data(), 50, 20, true);
    img.PurgeBits();
    MemoryImage copy(img);
    // Copying must not restore the source's bits as a side effect; the copy gets its own, with the
    // word after the last of its 1000 pixels.
    EXPECT_EQ(img.mBits, nullptr);
    ASSERT_NE(copy.mBits, nullptr);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), copy.mBits));
    EXPECT_EQ(copy.mBits[1000], 0x4BEEFADEu);
}

TEST(Geometry, RectIntersectionAndColor)
{
    using Pax::Rect;
    // Rects that just touch give an empty rect that keeps its place and height, (10, 0, 0, 5).
    // With a gap of one pixel the result is all zeros.
    struct Case {
        Rect a, b, want;
    } cases[] = {
        {Rect(0, 0, 10, 10), Rect(10, 0, 5, 5), Rect(10, 0, 0, 5)},
        {Rect(0, 0, 10, 10), Rect(11, 0, 5, 5), Rect(0, 0, 0, 0)},
        {Rect(0, 0, 10, 10), Rect(2, 3, 4, 4), Rect(2, 3, 4, 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.Intersection(c.b), c.want);
    // A colour made from one integer takes its top byte as alpha, so 0x00FF0000 is a clear red and
    // not an opaque one.
    const Pax::Color packed(0x00FF0000u);
    EXPECT_EQ(packed.mRed, 255);
    EXPECT_EQ(packed.mAlpha, 0);
    EXPECT_EQ(Pax::Color(255, 0, 0, 255).ToInt(), 0xFFFF0000u);
    MemoryImage img(nullptr);
    std::vector<uint32_t> px(100);
    px[90] = 0xFF010203u;
    img.SetBits(px.data(), 10, 10, true);
    // Coordinates outside are held to the nearest edge: (-5, 1000) becomes (0, 9), which is index
    // 90.
    EXPECT_EQ(img.GetPixel(-5, 1000), Pax::Color(0xFF010203u));
}

TEST(Geometry, AnimInfoCompute)
{
    Pax::ImageAnimInfo ping;
    ping.mAnimType = 2;
    // Type 2 runs forward and back without repeating the two end frames, so 4 frames give 2 * 4 -
    // 2 = 6 cels.
    ping.Compute(4, 0, 0);
    EXPECT_EQ(ping.mFrameMap, (std::vector<int32_t>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(ping.mNumCels, 6);
    Pax::ImageAnimInfo delays;
    delays.mFrameDelay = 10;
    // The 50 applies to the first frame; the others fall back to mFrameDelay, so the total is 50 +
    // 10 + 10 = 70.
    delays.Compute(3, 50, 0);
    EXPECT_EQ(delays.mPerFrameDelay, (std::vector<int32_t>{50, 10, 10}));
    EXPECT_EQ(delays.mTotalAnimTime, 70);
}

}  // namespace

}  // namespace memory_image_test_cases
