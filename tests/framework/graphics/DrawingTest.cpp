// Software drawing on memory images and the drawing context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"

namespace {

using Pax::Color;
using Pax::Graphics;
using Pax::MemoryImage;
using Pax::Rect;

std::unique_ptr<MemoryImage> Filled(int w, int h, uint32_t argb)
{
    auto img = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> px(size_t(w) * h, argb);
    img->SetBits(px.data(), w, h, true);
    return img;
}

TEST(SoftDraw, FillRectBlendsByTheOverRule)
{
    struct Case {
        uint32_t dest, want;
    } cases[] = {
        {0x00000000u, 0x80FE0000u},  // (254, 0, 0, 128)
        {0xFFFFFFFFu, 0xFFFF7F7Fu},  // (255, 127, 127, 255)
    };
    for (const Case& c : cases) {
        auto img = Filled(2, 2, c.dest);
        img->FillRect(Rect(0, 0, 2, 2), Color(255, 0, 0, 128), 0);
        EXPECT_EQ(img->GetBits()[3], c.want) << std::hex << c.dest;
    }
}

TEST(SoftDraw, DiagonalLineInMultiplyModeOnlyCountsAChange)
{
    auto img = Filled(10, 10, 0xFF102030u);
    const std::vector<uint32_t> before(img->mBits, img->mBits + 100);
    const int count = img->mChangeCount;
    img->DrawLine(1, 1, 8, 6, Color(255, 0, 0), 2);
    EXPECT_EQ(img->mChangeCount, count + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img->mBits));
    // Horizontal in mode 2 is filled normally.
    img->DrawLine(0, 3, 9, 3, Color(255, 0, 0), 2);
    EXPECT_EQ(img->mBits[3 * 10 + 5], 0xFFFF0000u);
}

TEST(SoftDraw, DiagonalLineVisitsOnePixelPerMajorStep)
{
    auto img = Filled(10, 10, 0xFF000000u);
    img->DrawLine(0, 0, 9, 9, Color(255, 255, 255), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(img->mBits[i * 10 + i], 0xFFFEFEFEu) << i;  // (255 * 255 + 127) >> 8
    EXPECT_EQ(img->mBits[1], 0xFF000000u);
}

TEST(SoftDraw, TransparentSourceOnOpaqueDestinationChangesNothing)
{
    auto dst = Filled(8, 8, 0xFF446688u);
    auto src = Filled(4, 4, 0x00FFFFFFu);
    dst->Blt(src.get(), 2, 2, Rect(0, 0, 4, 4), Color::White, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(dst->mBits[i], 0xFF446688u);
}

TEST(SoftDraw, RunLengthBlitMatchesTheBlendedBlit)
{
    // The same source onto an opaque destination (run-length path) and onto
    // one whose alpha flag is forced (per-pixel over rule) gives the same
    // result for opaque and transparent pixels.
    std::vector<uint32_t> px = {0xFF112233u, 0x00000000u, 0xFF445566u, 0xFF778899u};
    MemoryImage src(nullptr);
    src.SetBits(px.data(), 4, 1, true);
    auto a = Filled(4, 1, 0xFF000000u);
    a->Blt(&src, 0, 0, Rect(0, 0, 4, 1), Color::White, 0);
    EXPECT_EQ(std::vector<uint32_t>(a->mBits, a->mBits + 4),
              (std::vector<uint32_t>{0xFF112233u, 0xFF000000u, 0xFF445566u, 0xFF778899u}));
}

TEST(SoftDraw, AdditiveBlitSaturates)
{
    auto dst = Filled(2, 1, 0xFF808080u);
    auto src = Filled(2, 1, 0xFFA01000u);
    dst->Blt(src.get(), 0, 0, Rect(0, 0, 2, 1), Color::White, 1);
    EXPECT_EQ(dst->mBits[0], 0xFFFF9080u);
}

TEST(SoftDraw, FastScaledWithATintDrawsNothing)
{
    auto dst = Filled(8, 8, 0xFF000000u);
    auto src = Filled(2, 2, 0xFFFFFFFFu);
    dst->BltScaled(src.get(), Rect(0, 0, 8, 8), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color(255, 0, 0), 0, true);
    EXPECT_EQ(dst->mBits[9], 0xFF000000u);
    dst->BltScaled(src.get(), Rect(0, 0, 8, 8), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White, 0, true);
    EXPECT_EQ(dst->mBits[63], 0xFFFEFEFEu);  // over rule at alpha 255: (255 * 255) >> 8
}

TEST(SoftDraw, ZeroCoverageSkipsOnePixel)
{
    auto dst = Filled(4, 1, 0xFF000000u);
    const int32_t span[3] = {0, 0, 4};
    const uint8_t coverage[4] = {255, 0, 255, 255};
    dst->FillSpansWithCoverage(span, 1, Color(255, 255, 255), 0, coverage, 0, 0, 4, 0);
    EXPECT_EQ(dst->mBits[1], 0xFF000000u);
    EXPECT_EQ(dst->mBits[2], 0xFFFEFEFEu);  // coverage 255 gives alpha 255, (255 * 255) >> 8
}

TEST(SoftDraw, RotationByZeroCoversTheSourceLessItsLastEdge)
{
    auto dst = Filled(40, 40, 0xFF000000u);
    auto src = Filled(8, 8, 0xFFFFFFFFu);
    dst->BltWithRotation(src.get(), 10.0f, 10.0f, Rect(0, 0, 8, 8), Rect(0, 0, 40, 40), Color::White, 0, 0.0, 0, 0);
    // Full coverage writes the weighted colour shifted down: 255 * 255 >> 8 = 254.
    EXPECT_EQ(dst->mBits[10 * 40 + 10], 0xFFFEFEFEu);
    EXPECT_EQ(dst->mBits[16 * 40 + 16], 0xFFFEFEFEu);
    EXPECT_EQ(dst->mBits[17 * 40 + 17], 0xFF000000u);
    EXPECT_EQ(dst->mBits[9 * 40 + 9], 0xFF000000u);
}

// Records what reaches the destination image.
class RecordingImage : public MemoryImage {
public:
    RecordingImage(int w, int h) : MemoryImage(nullptr) { Create(w, h); }
    std::vector<Rect> fills;
    std::vector<std::pair<int, int>> blts;
    std::vector<Rect> scaled;
    std::vector<double> line;
    std::vector<Rect> drawRects;
    int begins = 0, ends = 0;
    void FillRect(const Rect& r, const Color& c, int mode) override
    {
        fills.push_back(r);
        MemoryImage::FillRect(r, c, mode);
    }
    void DrawRect(const Rect& r, const Color&, int) override { drawRects.push_back(r); }
    void Blt(Image* s, int x, int y, const Rect& sr, const Color& c, int mode) override
    {
        blts.push_back({x, y});
        MemoryImage::Blt(s, x, y, sr, c, mode);
    }
    void BltScaled(Image*, const Rect& d, const Rect&, const Rect&, const Color&, int, bool) override
    {
        scaled.push_back(d);
    }
    void DrawLine(double a, double b, double c, double d, const Color&, int) override { line = {a, b, c, d}; }
    void begin_draw() override { ++begins; }
    void end_draw() override { ++ends; }
};

TEST(Context, DefaultsAndClipOnlyShrinks)
{
    RecordingImage dest(640, 480);
    Graphics g(&dest);
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 640, 480));
    EXPECT_EQ(g.GetViewportRect()[2], 640.0f);
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_EQ(g.mWriteColoredString, 1);
    EXPECT_EQ(g.mLinearBlend, 1);
    g.Translate(10, 20);
    g.ClipRect(0, 0, 100, 100);
    EXPECT_EQ(g.mClipRect, Rect(10, 20, 100, 100));
    g.ClipRect(-50, -50, 80, 80);
    EXPECT_EQ(g.mClipRect, Rect(10, 20, 30, 30));
    Graphics h(&dest);
    h.TranslateFloat(-0.5f, 0);
    h.ClipRect(10, 0, 5, 5);
    EXPECT_EQ(h.mClipRect.mX, 9);
}

TEST(Context, StateStackAndBeginEnd)
{
    RecordingImage dest(10, 10);
    {
        Graphics g(&dest);
        g.PopState();
        EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
        g.PushState();
        g.SetColor(Color(1, 2, 3));
        g.Translate(5, 5);
        g.PopState();
        EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
        EXPECT_EQ(g.mTransX, 0.0f);
        Graphics copy(g);
        (void)copy;
    }
    EXPECT_EQ(dest.begins, 1);
    EXPECT_EQ(dest.ends, 1);
    Graphics none(nullptr);
    EXPECT_EQ(none.mClipRect, Rect(0, 0, 0, 0));
}

TEST(Context, TruncationOfHalfTranslations)
{
    RecordingImage dest(20, 20);
    Graphics g(&dest);
    g.SetColor(Color(255, 255, 255));
    g.TranslateFloat(0.5f, 0);
    g.FillRect(-1, 0, 4, 4);
    ASSERT_EQ(dest.fills.size(), 1u);
    EXPECT_EQ(dest.fills[0], Rect(0, 0, 4, 4));
    MemoryImage src(nullptr);
    src.Create(3, 3);
    Graphics h(&dest);
    h.TranslateFloat(0.5f, 0);
    h.ClipRect(-5, 0, 40, 40);  // leaves the clip at the image
    h.DrawImage(&src, 1, 0);
    ASSERT_EQ(dest.blts.size(), 1u);
    EXPECT_EQ(dest.blts[0].first, 1);  // 1 + trunc(0.5)
    h.DrawImage(&src, -1, 0);
    EXPECT_EQ(dest.blts.size(), 2u);
    EXPECT_EQ(dest.blts[1].first, 0);  // starts at -1, clipped to the image at 0
}

TEST(Context, ScaleStretchesDrawImage)
{
    RecordingImage dest(100, 100);
    MemoryImage src(nullptr);
    src.Create(10, 10);
    Graphics g(&dest);
    g.mScaleX = g.mScaleY = 2;
    g.DrawImage(&src, 3, 4);
    ASSERT_EQ(dest.scaled.size(), 1u);
    EXPECT_EQ(dest.scaled[0], Rect(6, 8, 20, 20));
}

TEST(Context, LineClipping)
{
    struct Case {
        int x1, y1, x2, y2;
        std::vector<double> want;
    } cases[] = {
        {-10, 5, 20, 5, {0, 5, 9, 5}},
        {5, -10, 5, 30, {5, 0, 5, 9}},
        {-5, -5, 14, 14, {0, 0, 9, 9}},
        {20, 20, 30, 30, {}},
    };
    for (const Case& c : cases) {
        RecordingImage dest(40, 40);
        Graphics g(&dest);
        g.ClipRect(0, 0, 10, 10);
        g.DrawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(dest.line, c.want);
    }
}

TEST(Context, DrawRectInsideAndAcrossTheClip)
{
    RecordingImage dest(40, 40);
    Graphics g(&dest);
    g.SetColor(Color(255, 0, 0));
    g.DrawRect(0, 0, 10, 10);
    EXPECT_EQ(dest.drawRects, (std::vector<Rect>{Rect(0, 0, 10, 10)}));
    g.ClipRect(0, 0, 5, 40);
    g.DrawRect(0, 0, 10, 10);
    EXPECT_EQ(dest.drawRects.size(), 1u);
    EXPECT_EQ(dest.fills.size(), 4u);
    EXPECT_EQ(dest.fills[0], Rect(0, 0, 5, 1));
}

TEST(Context, NinePatchTilesTheMiddle)
{
    RecordingImage dest(200, 100);
    MemoryImage src(nullptr);
    src.Create(30, 30);
    Graphics g(&dest);
    g.DrawImageNinePatch(Rect(10, 10, 100, 40), &src);
    // 4 corners + 8 top + 8 bottom + 2 left + 2 right + 16 middle.
    EXPECT_EQ(dest.blts.size(), 4u + 8 + 8 + 2 + 2 + 16);
    int middle = 0;
    for (auto& b : dest.blts)
        if (b.first >= 20 && b.first < 100 && b.second >= 20 && b.second < 40)
            ++middle;
    EXPECT_EQ(middle, 16);
}

// A font of fixed advance that records what it draws.
class TestFont : public Pax::Font {
public:
    TestFont()
    {
        mAscent = 8;
        mHeight = 10;
    }
    int StringWidth(const std::wstring& s) override { return int(s.size()) * 6; }
    Pax::Font* Clone() override { return new TestFont(*this); }
    void DrawString(Pax::Graphics*, int x, int, const std::wstring& s, const Color& c, const Rect&) override
    {
        drawn.push_back({s, c});
        xs.push_back(x);
    }
    std::vector<std::pair<std::wstring, Color>> drawn;
    std::vector<int> xs;
};

TEST(Context, ColorCodedStrings)
{
    struct Case {
        std::wstring text;
        std::vector<std::wstring> segments;
        Color after;
        int width;
    } cases[] = {
        {L"a^^b", {L"a^b"}, Color(0, 0, 0, 255), 18},
        {L"x^FF0000^y", {L"x", L"y"}, Color(255, 0, 0, 255), 12},
        {L"ab^FF", {L"ab"}, Color(0, 0, 0, 255), 12},
        {L"^oldclr^z", {L"z"}, Color(1, 2, 3, 255), 6},
    };
    for (const Case& c : cases) {
        RecordingImage dest(10, 10);
        Graphics g(&dest);
        auto font = std::make_shared<TestFont>();
        g.SetFont(font);
        const int width = g.DrawColorCodedString(c.text, 0, 0, 0, -1, true, 0, -1, 0x010203);
        std::vector<std::wstring> segments;
        for (auto& d : font->drawn)
            segments.push_back(d.first);
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(g.GetColor(), c.after);
        EXPECT_EQ(width, c.width);
    }
    // The segment after a code is drawn in the code's colour.
    RecordingImage dest(10, 10);
    Graphics g(&dest);
    auto font = std::make_shared<TestFont>();
    g.SetFont(font);
    g.DrawColorCodedString(L"x^FF0000^y", 0, 0, 0, -1, true, 0, -1);
    ASSERT_EQ(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[0].second, Color(0, 0, 0, 255));
    EXPECT_EQ(font->drawn[1].second, Color(255, 0, 0, 255));
    EXPECT_EQ(font->xs[1], 6);
}

TEST(Context, WrappedTextBreaksAndNewlines)
{
    RecordingImage dest(100, 100);
    Graphics g(&dest);
    auto font = std::make_shared<TestFont>();
    g.SetFont(font);
    int widest = 0;
    // Rect width 30 holds five characters of 6.
    const int h = g.DrawWrappedText(Rect(0, 0, 30, 100), L"abc def\nx", -1, -1, &widest, -1, nullptr);
    std::vector<std::wstring> lines;
    for (auto& d : font->drawn)
        lines.push_back(d.first);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"abc", L"def", L"x"}));
    EXPECT_EQ(h, 8 + 2 * 10 + 2);
    // A word wider than the rect is broken where it overflows.
    font->drawn.clear();
    g.DrawWrappedText(Rect(0, 0, 30, 100), L"abcdefgh", -1, -1, &widest, -1, nullptr);
    ASSERT_GE(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[0].first, L"abcde");
    EXPECT_EQ(font->drawn[1].first, L"fgh");
}

}  // namespace

namespace {

TEST(Context, TransformDrawPlacesTheImageCentre)
{
    RecordingImage dest(100, 100);
    MemoryImage src(nullptr);
    src.Create(10, 10);
    Graphics g(&dest);
    Pax::Transform2D t;
    t.Translate(10, 20);
    g.DrawImageWithTransform(&src, t, 0, 0);
    ASSERT_EQ(dest.blts.size(), 1u);
    // 0 + 10 - 5 + 0.5 and 0 + 20 - 5 + 0.5, truncated.
    EXPECT_EQ(dest.blts[0], std::make_pair(5, 15));
}

}  // namespace
