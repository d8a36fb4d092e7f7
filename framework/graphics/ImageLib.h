#pragma once
// Image files: readers of TGA, JPEG, GIF, PNG, WebP and JPEG 2000 through the
// pak layer, the search by name with its alpha companion, and PNG/JPEG writers.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace ImageLib {

// A decoded image: width * height 0xAARRGGBB words, top row first.
class Image {
public:
    Image() = default;
    Image(int width, int height);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    uint32_t* mBits = nullptr;
};

// No reader accepts a side above this.
constexpr int kMaxSide = 16384;
// The most pixels a WebP picture may hold (4096 by 4096). Its header is
// checked against it before decoding: a flat picture takes a few dozen bytes
// at any size, while the decoder fills every pixel the header claims.
constexpr int64_t kMaxWebPPixels = int64_t(4096) * 4096;

// The colour of an image made from an alpha file alone (per thread: worker
// threads decode at once).
extern thread_local uint32_t gAlphaOnlyColor;

Image* GetImage(const std::string& name, bool alphaSearch = true);
std::pair<std::string, std::string> FindImageFile(const std::string& name, bool alphaSearch = true);

Image* ReadTGAFile(const std::string& path);
Image* ReadJPEGFile(const std::string& path);
Image* ReadGIFFile(const std::string& path);
Image* ReadPNGFile(const std::string& path);
Image* ReadWebPFile(const std::string& path);
Image* ReadJ2KFile(const std::string& path);

// Decoders over bytes in memory (the readers above read the file and call these).
Image* DecodeTGA(const uint8_t* data, size_t size);
Image* DecodeJPEG(const uint8_t* data, size_t size);
Image* DecodeGIF(const uint8_t* data, size_t size);
Image* DecodePNG(const uint8_t* data, size_t size);
Image* DecodeWebP(const uint8_t* data, size_t size);
Image* DecodeJ2K(const uint8_t* data, size_t size);

// Whether the main header of a JPEG 2000 file (code stream or JP2) declares
// no more than its bytes can hold: a size within the readers' limit, and no
// more tiles than there is room for tile parts. The JPEG 2000 reader refuses
// the file before decoding anything otherwise.
bool J2KHeaderFits(const uint8_t* data, size_t size);

bool WritePNGImage(const std::string& path, const Image* image);
bool WriteJPEGImage(const std::string& path, const Image* image, int quality);

// The JPEG 2000 codec is linked in; these switch its use on and off.
void LoadJ2KCodec();
void FreeJ2KCodec();
bool J2KCodecLoaded();

}  // namespace ImageLib
