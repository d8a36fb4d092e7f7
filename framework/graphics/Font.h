#pragma once
// The interface every font offers the drawing context: metrics, widths and drawing.

#include <string>

#include "framework/graphics/Color.h"

namespace Pax {

class Graphics;

class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    virtual ~Font() = default;
    virtual int GetMemoryUsage() { return int(sizeof(Font)); }
    virtual int GetAscent() { return mAscent; }
    virtual int GetAscentPadding() { return mAscentPadding; }
    virtual int GetDescent() { return mHeight - mAscent; }
    virtual int GetHeight() { return mHeight; }
    virtual int GetLineSpacingOffset() { return mLineSpacingOffset; }
    virtual int GetLineSpacing() { return mHeight + mLineSpacingOffset; }
    virtual int StringWidth(const std::wstring&) { return 0; }
    virtual int CharWidth(wchar_t c) { return StringWidth(std::wstring(1, c)); }
    virtual int CharAdvance(wchar_t c, wchar_t) { return CharWidth(c); }
    // x is the left end of the string, y its baseline.
    virtual void DrawString(Graphics*, int, int, const std::wstring&, const Color&, const Rect&) {}
    // A new font like this one, owned by the caller.
    virtual Font* Clone() = 0;

    int mAscent = 0;
    int mAscentPadding = 0;
    int mHeight = 0;
    int mLineSpacingOffset = 0;
};

} // namespace Pax
