#pragma once
// Pieces of the spot tests: a memory picture to draw into, the box of what a draw changed, and
// the test font with a wider advance where a round text width is wanted.

#include "tests/corva/fw/gui/statics/FixedFont.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace spots_test {

const uint32_t kBackground = 0xFF202020u;

// The test font with every character 10 pixels wide: a 10-character text measures 100. Each
// visible character is painted as a box 9 wide, from the ascent line to the baseline.
class TenFont : public statics_test::FixedFont {
public:
    TenFont() : FixedFont(10) {}
    Pax::Font* Clone() override { return new TenFont(*this); }
};

// An 800 by 600 picture filled with the background colour.
struct Picture {
    static const int w = 800, h = 600;
    std::vector<uint32_t> bits = std::vector<uint32_t>(size_t(w) * h, kBackground);
    Pax::MemoryImage image{nullptr};
    Picture() { image.SetBits(bits.data(), w, h, true); }
    const uint32_t* pixels() { return image.GetBits(); }
    uint32_t at(int x, int y) { return pixels()[y * w + x]; }
};

struct Box {
    int left = Picture::w, top = Picture::h, right = -1, bottom = -1;  // right, bottom inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left; }
};

// The box of the pixels that differ from the background.
inline Box changed_box(Picture& p)
{
    Box b;
    const uint32_t* bits = p.pixels();
    for (int y = 0; y < Picture::h; ++y)
        for (int x = 0; x < Picture::w; ++x)
            if (bits[y * Picture::w + x] != kBackground) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// An opaque image whose every pixel differs from the background and from its neighbours.
inline void fill_pattern(Pax::MemoryImage& image, std::vector<uint32_t>& px, int w, int h)
{
    px.assign(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y * w + x)] = 0xFF000080u | uint32_t(x * 2 & 0xFF) << 16 | uint32_t(y * 4 & 0xFF) << 8;
    image.SetBits(px.data(), w, h, true);
}

} // namespace spots_test
