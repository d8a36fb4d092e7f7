#pragma once
// A font of the tests: every character advances 8 pixels, ascent 10, height 14 and 2 pixels
// between lines. It records what it is asked to draw and paints each visible character as a
// box of the colour, one pixel narrower than the advance, from the ascent line to the baseline.

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"

#include <string>
#include <vector>

namespace statics_test {

struct DrawnString {
    int x, y;
    std::wstring text;
    Pax::Color color;
    Pax::Rect clip;
};

class FixedFont : public Pax::Font {
public:
    // Each character advances this many pixels.
    explicit FixedFont(int advance_ = 8) : advance(advance_)
    {
        mAscent = 10;
        mHeight = 14;
        mLineSpacingOffset = 2;
    }
    Pax::Font* Clone() override { return new FixedFont(*this); }
    int StringWidth(const std::wstring& s) override { return advance * int(s.size()); }
    int CharWidth(wchar_t) override { return advance; }
    void DrawString(Pax::Graphics* g, int x, int y, const std::wstring& s, const Pax::Color& color,
                    const Pax::Rect& clip) override
    {
        drawn.push_back(DrawnString{x, y, s, color, clip});
        Pax::Image* dest = g ? g->GetDestImage() : nullptr;
        if (!dest || dest->GetWidth() <= 1)
            return;
        int pen = x + int(g->mTransX);
        const int top = y + int(g->mTransY) - mAscent;
        for (wchar_t c : s) {
            if (c != L' ') {
                const Pax::Rect r = Pax::Rect(pen, top, advance - 1, mAscent).Intersection(clip);
                if (r.mWidth > 0 && r.mHeight > 0)
                    dest->FillRect(r, color, 0);
            }
            pen += advance;
        }
    }
    int advance;
    std::vector<DrawnString> drawn;
};

} // namespace statics_test
