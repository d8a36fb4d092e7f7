#pragma once

#include <cstdint>

namespace Pax {

class AppHost;
struct TextureData;

// An image whose 32-bit ARGB pixels (0xAARRGGBB, row after row) live in memory.
class MemoryImage {
public:
    MemoryImage();
    // An image registered with the application: its device data is made and
    // dropped with the device. The destructor unregisters it.
    explicit MemoryImage(AppHost* app);
    virtual ~MemoryImage();

    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }

    // The bits changed: the alpha flags are rescanned on the next UpdateAlphaFlags.
    virtual void OnBitsChanged();

    // Rescans the alpha flags when a scan is pending and they were not set explicitly.
    virtual void UpdateAlphaFlags();

    // Copies width * height pixels in; with commit the alpha flags are brought up to date.
    virtual void SetBits(const uint32_t* source, int width, int height, bool commit);

    // The pixels; an image without bits gets new zero-filled ones.
    virtual uint32_t* GetBits();

    // Sets both alpha flags explicitly; later changes of the bits do not rescan them.
    virtual void SetAlphaFlags(bool hasTransparency, bool hasAlpha);

    int mWidth;
    int mHeight;
    uint32_t* mBits;        // width * height + 1 entries (the last is a guard word), or null
    uint32_t* mColorTable;  // 256 entries when the image is held as a colour table, else null
    uint8_t mForced;        // the alpha flags were set explicitly
    uint8_t mHasTrans;      // some pixel has alpha 0
    uint8_t mHasAlpha;      // some pixel has an alpha in 1..254
    uint8_t mAlphaScanPending;
    AppHost* mApp;              // the application the image is registered with, or null
    TextureData* mTextureData;  // made and deleted by the 3D interface, or null

protected:
    void FreeBits();
    void AllocateBits();
};

} // namespace Pax
