// The text spot's two line breakers against each other: the one that measures each character once
// must give the lines, offsets and size of the one that measures the whole growing line at every
// character, over random texts, widths, paragraph offsets and fonts with kerning, spacing and
// advances that go back.

#include "tests/corva/fw/gui/statics/FixedFont.h"

#include "corva/fw/gui/TextLayout.h"
#include "corva/fw/gui/TextSpot.h"

#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/fonts/SysFont.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using corva::fw::TextLayoutInput;
using corva::fw::TextLayoutResult;
using corva::fw::TextSpot;

namespace {

const std::wstring kAlphabet = L"abcWiIl.,   \n\x0416\x0430";

// A font of a table: each character's own width and a kerning per pair, some of them pulling
// the next character back past the one before. Its string width is the first character's width
// plus each next character's advance over the one before.
class TableFont : public Pax::Font {
public:
    explicit TableFont(std::mt19937& random)
    {
        mAscent = 9;
        mHeight = 12;
        mLineSpacingOffset = -1;
        std::uniform_int_distribution<int> width(0, 14), kern(-16, 4);
        for (wchar_t c : kAlphabet)
            widths[c] = width(random);
        for (wchar_t a : kAlphabet)
            for (wchar_t b : kAlphabet)
                if (random() % 3 == 0)
                    kerning[{a, b}] = kern(random);
    }
    Pax::Font* Clone() override { return new TableFont(*this); }
    int CharWidth(wchar_t c) override { return widths[c]; }
    int CharAdvance(wchar_t c, wchar_t previous) override
    {
        auto k = kerning.find({previous, c});
        return widths[c] + (k == kerning.end() ? 0 : k->second);
    }
    int StringWidth(const std::wstring& s) override
    {
        int w = 0;
        for (size_t i = 0; i < s.size(); ++i)
            w += i == 0 ? CharWidth(s[i]) : CharAdvance(s[i], s[i - 1]);
        return w;
    }
    std::map<wchar_t, int> widths;
    std::map<std::pair<wchar_t, wchar_t>, int> kerning;
};

// An image font of two layers with random widths, kerning and spacing (negative too): each
// advance is the larger of the two layers'.
std::unique_ptr<Pax::ImageFont> kerned_image_font(std::mt19937& random)
{
    std::unique_ptr<Pax::ImageFont> font(new Pax::ImageFont(Pax::ImagePtr()));
    Pax::FontData* data = font->GetFontData();
    data->mFontLayerList.push_back(std::make_unique<Pax::FontLayer>(data));
    std::uniform_int_distribution<int> width(0, 12), kern(-9, 5), spacing(-3, 2);
    for (const auto& layer : data->mFontLayerList) {
        layer->mHeight = 13;
        layer->mAscent = 10;
        layer->mSpacing = spacing(random);
        for (wchar_t c : kAlphabet) {
            Pax::CharData* d = layer->MakeCharData(uint32_t(c));
            d->mWidth = width(random);
            for (wchar_t next : kAlphabet)
                if (random() % 4 == 0)
                    d->mKerningOffsets[uint16_t(next)] = int8_t(kern(random));
        }
    }
    return font;
}

std::wstring random_text(std::mt19937& random)
{
    const int length = int(random() % 90);
    std::wstring text;
    for (int i = 0; i < length; ++i) {
        // Mostly letters, so that words of several characters form.
        const size_t pick = random() % 4 == 0 ? random() % kAlphabet.size() : random() % 7;
        text += kAlphabet[pick];
    }
    return text;
}

void expect_same_layout(Pax::Font& font, std::mt19937& random, int rounds, const char* name)
{
    for (int round = 0; round < rounds; ++round) {
        const std::wstring text = random_text(random);
        const int width = int(random() % 140) - 6;
        const bool word_break = random() % 4 != 0;
        const int indent = int(random() % 24) - 4, spacing = int(random() % 6);
        const TextLayoutInput in{text, width, word_break, indent, spacing};
        const TextLayoutResult plain = corva::fw::layout_text_plain(font, in);
        const TextLayoutResult fast = corva::fw::layout_text_fast(font, in);
        const std::string where = std::string(name) + " round " + std::to_string(round) + " width " +
                                  std::to_string(width) + (word_break ? "" : " no word break");
        ASSERT_EQ(fast.lines.size(), plain.lines.size()) << where;
        for (size_t k = 0; k < plain.lines.size(); ++k) {
            EXPECT_EQ(fast.lines[k].text, plain.lines[k].text) << where << " line " << k;
            EXPECT_EQ(fast.lines[k].indent, plain.lines[k].indent) << where << " line " << k;
            EXPECT_EQ(fast.lines[k].gap, plain.lines[k].gap) << where << " line " << k;
        }
        EXPECT_EQ(fast.size, plain.size) << where;
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(TextLayout, MeasuringEachCharacterOnceBreaksLikeMeasuringTheGrowingLine)
{
    std::mt19937 random(51);
    statics_test::FixedFont fixed;
    expect_same_layout(fixed, random, 1500, "fixed");
    for (int k = 0; k < 4; ++k) {
        TableFont table(random);
        expect_same_layout(table, random, 1500, "table");
        std::unique_ptr<Pax::ImageFont> image = kerned_image_font(random);
        expect_same_layout(*image, random, 1500, "image");
    }
    Pax::SysFont system(nullptr, "DejaVu Sans", 12, 0);
    ASSERT_NE(system.mFace, nullptr);
    expect_same_layout(system, random, 1500, "system");
}

// The spot lays out through the breaker: its lines are the plain breaker's.
TEST(TextLayout, TheSpotGivesThePlainBreakersLines)
{
    std::mt19937 random(7);
    boost::shared_ptr<TableFont> font(new TableFont(random));
    const std::wstring text = L"Wil. abc\nIIl a\x0416\x0430 cWW iii  lll";
    for (int width = 0; width < 80; width += 3) {
        TextSpot spot;
        spot.set_font(font);
        spot.set_paragraph_offset(5, 2);
        spot.set_dimensions(corva::math::Dimensions2<int>(width, 100));
        spot.set_text(text);
        const TextLayoutResult plain = corva::fw::layout_text_plain(*font, TextLayoutInput{text, width, true, 5, 2});
        ASSERT_EQ(spot.line_count(), plain.lines.size()) << width;
        for (unsigned k = 0; k < spot.line_count(); ++k) {
            EXPECT_EQ(spot.line_text(k), plain.lines[k].text) << width;
            EXPECT_EQ(spot.line_offsets(k), std::make_pair(plain.lines[k].indent, plain.lines[k].gap)) << width;
        }
        EXPECT_EQ(spot.text_dimensions(), plain.size) << width;
    }
}

} // namespace
