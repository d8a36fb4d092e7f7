#pragma once
// Fonts of the system, chosen by face name and point size. They measure with
// the face's hinted advances (no kerning) and draw through an image font of
// their glyphs rendered once on the first drawing.

#include <atomic>
#include <memory>
#include <string>

#include "framework/graphics/Font.h"

namespace platform {
namespace fonts {
class Face;
}
}  // namespace platform

namespace Pax {

class AppHost;
class ImageFont;

class SysFont : public Font {
public:
    // The process's application, 96 dots per inch.
    SysFont(const std::string& faceName, int pointSize, bool bold = false, bool italic = false,
            bool underline = false);
    // The character set is accepted and ignored.
    SysFont(AppHost* app, const std::string& faceName, int pointSize, int charSet, bool bold = false,
            bool italic = false, bool underline = false);
    ~SysFont() override;
    SysFont(const SysFont&) = delete;
    SysFont& operator=(const SysFont&) = delete;

    int StringWidth(const std::wstring& text) override;
    void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                    const Rect& clip) override;
    Font* Clone() override;

    // Renders the glyphs into one image and builds the drawing image font.
    ImageFont* RenderToImageFont();

    // Cells in the glyph image: 225 characters from 31 to 255, 256 of the
    // Cyrillic block and unused cells up to this count.
    static constexpr int kCells = 514;
    // No glyph image is made with more pixels than this (the font then draws nothing).
    static constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

    AppHost* mApp = nullptr;
    std::unique_ptr<platform::fonts::Face> mFace;
    ImageFont* mDrawFont = nullptr;
    // Strings measured through the face (an empty string is never measured).
    int mMeasureCount = 0;

private:
    void Init();
    // The face's advance of one character, kept after the first asking for the characters the
    // glyph image holds (loading a glyph costs far more than the sum of a string).
    int Advance(uint32_t c);

    static constexpr uint32_t kKeptAdvances = 0x500;
    std::unique_ptr<std::atomic<int32_t>[]> mAdvances;

    std::string mFaceName;
    int mPointSize = 0;
    bool mBold = false, mItalic = false, mUnderline = false;
};

}  // namespace Pax
