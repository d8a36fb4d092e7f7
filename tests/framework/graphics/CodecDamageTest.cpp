// Image files that claim more than their bytes hold, and files cut short:
// what each reader refuses, what it still loads, and that no reader makes
// an allocation the bytes do not justify.

#include <gtest/gtest.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "framework/graphics/ImageLib.h"
#include "tests/support/AllocationWatch.h"

namespace codec_damage_test_cases {

namespace {

using ImageLib::Image;
using Bytes = std::vector<uint8_t>;
using Decoder = Image* (*)(const uint8_t*, size_t);

// Pseudo-random bytes, so that the encoders cannot squeeze the pictures.
struct Noise {
    uint32_t x;
    uint8_t operator()() { return uint8_t((x = x * 1103515245u + 12345u) >> 23); }
};

// A GIF of side by side pixels whose data holds four of them.
Bytes ShortGif(int side, bool interlaced)
{
    const uint8_t lo = uint8_t(side), hi = uint8_t(side >> 8);
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', lo, hi, lo, hi, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    const uint8_t image[] = {0x2C, 0, 0, 0, 0, lo, hi, lo, hi, uint8_t(interlaced ? 0x40 : 0)};
    b.insert(b.end(), image, image + sizeof(image));
    // Minimum code size 2; codes clear, 0, 1, 1, 0, end; the end of the data; the trailer.
    const uint8_t data[] = {2, 3, 0x44, 0x02, 0x05, 0, 0x3B};
    b.insert(b.end(), data, data + sizeof(data));
    return b;
}

void PngToBytes(png_structp png, png_bytep data, png_size_t n)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}
// CRC-32 of PNG chunks (the polynomial of ISO 3309), bit by bit.
uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// An 8-bit RGB PNG that claims side by side pixels but holds the data of
// only its first rows: a complete file of that many rows whose header then
// claims the full height.
Bytes ShortPng(int side, bool interlaced, int rows)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, PngToBytes, PngFlush);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(rows), 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    Bytes row(size_t(side) * 3, 0x55);
    for (int p = 0; p < passes; ++p)
        for (int y = 0; y < rows; ++y)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The header chunk: length, "IHDR", width at 16, height at 20, ..., CRC at 29.
    if (out.size() < 33 || std::memcmp(out.data() + 12, "IHDR", 4) != 0)
        return Bytes();
    for (int k = 0; k < 4; ++k)
        out[size_t(20 + k)] = uint8_t(uint32_t(side) >> (24 - 8 * k));
    const uint32_t crc = Crc32(out.data() + 12, 17);
    for (int k = 0; k < 4; ++k)
        out[size_t(29 + k)] = uint8_t(crc >> (24 - 8 * k));
    return out;
}

// A JPEG of noise in memory, baseline or progressive, grey or colour.
Bytes Jpeg(int w, int h, bool progressive, int components = 3)
{
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Noise noise{7};
    std::vector<JSAMPLE> row(size_t(w) * size_t(components));
    while (c.next_scanline < c.image_height) {
        for (JSAMPLE& s : row)
            s = noise();
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(mem, mem + size);
    std::free(mem);
    return bytes;
}

// The same JPEG with the size in its frame header replaced.
Bytes ClaimJpegSize(Bytes b, int w, int h)
{
    for (size_t i = 0; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = uint8_t(h >> 8);
            b[i + 6] = uint8_t(h);
            b[i + 7] = uint8_t(w >> 8);
            b[i + 8] = uint8_t(w);
            return b;
        }
    }
    return Bytes();
}

// A lossless WebP of noise whose header then claims w by h pixels.
Bytes LosslessWebPClaimingSize(int claimW, int claimH)
{
    const int w = 8, h = 8;
    Noise noise{3};
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (uint8_t& p : pixels)
        p = noise();
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeLosslessBGRA(pixels.data(), w, h, w * 4, &out);
    Bytes b(out, out + n);
    WebPFree(out);
    // RIFF header, "VP8L" chunk header, the signature byte, then the sizes.
    if (b.size() < 25 || std::memcmp(b.data() + 12, "VP8L", 4) != 0)
        return Bytes();
    uint32_t bits = uint32_t(b[21]) | uint32_t(b[22]) << 8 | uint32_t(b[23]) << 16 | uint32_t(b[24]) << 24;
    bits = (bits & 0xF0000000u) | uint32_t(claimW - 1) | uint32_t(claimH - 1) << 14;
    for (int k = 0; k < 4; ++k)
        b[size_t(21 + k)] = uint8_t(bits >> (8 * k));
    return b;
}
Bytes LosslessWebPClaiming(int side) { return LosslessWebPClaimingSize(side, side); }

// A WebP whose RIFF header is followed straight by a lossless bit stream
// that claims 14417 by 10593 pixels and ends a few bytes later.
const Bytes kHugeWebP = {0x52, 0x49, 0x46, 0x46, 0x72, 0x00, 0x00, 0xf8, 0x57, 0x45, 0x42,
                         0x50, 0x2f, 0x50, 0x38, 0x58, 0x0a, 0x00, 0x00, 0x00, 0x10, 0x00,
                         0x00, 0x00, 0x00, 0x21, 0x00, 0x04, 0x00, 0x00, 0x00, 0x4c, 0x43};

std::unique_ptr<Image> Decode(Decoder d, const Bytes& b) { return std::unique_ptr<Image>(d(b.data(), b.size())); }

// Headers that claim 16384 by 16384 pixels (1 GiB of image) over a few
// bytes of data: each reader refuses the file, and no allocation on the way
// comes near the size claimed.
TEST(CodecDamage, HugeClaimsOverFewBytesAllocateLittle)
{
    const Bytes smallJpeg = Jpeg(16, 16, false), smallProgressive = Jpeg(16, 16, true);
    struct Case {
        const char* name;
        Bytes bytes;
        Decoder decode;
    } cases[] = {
        {"gif", ShortGif(16384, false), ImageLib::DecodeGIF},
        {"interlaced gif", ShortGif(16384, true), ImageLib::DecodeGIF},
        {"png", ShortPng(16384, false, 3), ImageLib::DecodePNG},
        {"interlaced png", ShortPng(16384, true, 3), ImageLib::DecodePNG},
        {"jpeg", ClaimJpegSize(smallJpeg, 16384, 16384), ImageLib::DecodeJPEG},
        {"progressive jpeg", ClaimJpegSize(smallProgressive, 16384, 16384), ImageLib::DecodeJPEG},
        {"lossless webp", LosslessWebPClaiming(16384), ImageLib::DecodeWebP},
        {"webp stream after the riff header", kHugeWebP, ImageLib::DecodeWebP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        ASSERT_LT(c.bytes.size(), 4096u);
        corva_test::largest_allocation = 0;
        corva_test::allocation_tracking = true;
        std::unique_ptr<Image> img(c.decode(c.bytes.data(), c.bytes.size()));
        corva_test::allocation_tracking = false;
        EXPECT_EQ(img, nullptr);
        EXPECT_LT(corva_test::largest_allocation.load(), size_t(4) << 20);
    }
}

// A lossless WebP of 74 bytes whose header claims 16134 by 16384 pixels;
// the library would take seconds over it, filling a gigabyte of output.
const Bytes kFlatHugeWebP = {
    0x52, 0x49, 0x46, 0x46, 0x42, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50,
    0x56, 0x50, 0x38, 0x4c, 0x35, 0x00, 0x00, 0x00, 0x2f, 0x05, 0xff, 0xff,
    0x0f, 0x99, 0x8c, 0xe8, 0x7f, 0x6c, 0x22, 0xa2, 0xff, 0x01, 0x05, 0x6d,
    0xdb, 0x30, 0x6d, 0xb7, 0xd1, 0x18, 0x7f, 0x9e, 0x1f, 0x02, 0x41, 0xb6,
    0x6d, 0x68, 0xdb, 0x0d, 0x2e, 0x16, 0x4c, 0xf1, 0xbe, 0x5c, 0x12, 0x08,
    0xa4, 0x21, 0x82, 0x40, 0x96, 0x79, 0x02, 0x80, 0x62, 0xa9, 0xf9, 0x7f,
    0x03, 0x00,
};

// A lossless WebP of 32 bytes: a flat 2048 by 2048 picture that the
// library's own decoder reads.
const Bytes kFlat2048In32Bytes = {
    0x52, 0x49, 0x46, 0x46, 0x18, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4c,
    0x0c, 0x00, 0x00, 0x00, 0x2f, 0xff, 0xc7, 0xff, 0x11, 0x28, 0x5e, 0x51, 0x8a, 0xdc, 0xff, 0x00,
};

// A w by h picture of one BGRA colour as the library's encoder writes it:
// lossless at the given quality and method (quality 0 and method 0 are
// the fastest lossless preset, which writes flat pictures smallest), or
// lossy at the default quality when quality is negative.
Bytes FlatWebP(int w, int h, uint32_t bgra, float quality, int method)
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return Bytes();
    config.lossless = quality >= 0;
    if (quality >= 0) {
        config.quality = quality;
        config.method = method;
    }
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), bgra);
    picture.width = w;
    picture.height = h;
    picture.use_argb = 1;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPPictureImportBGRA(&picture, reinterpret_cast<const uint8_t*>(pixels.data()), w * 4) &&
                    WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    Bytes b;
    if (ok)
        b.assign(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return b;
}

// The largest block the C library's allocator gave while `largest_malloc_on`
// was set, seen through the sanitizer's allocation hook (the WebP library
// allocates with malloc); none is seen in a build without a sanitizer.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));
std::atomic<bool> largest_malloc_on{false};
std::atomic<size_t> largest_malloc{0};
void OnMalloc(const volatile void*, size_t n)
{
    if (!largest_malloc_on.load(std::memory_order_relaxed))
        return;
    size_t seen = largest_malloc.load(std::memory_order_relaxed);
    while (n > seen && !largest_malloc.compare_exchange_weak(seen, n)) {
    }
}
void OnFree(const volatile void*) {}
bool WatchMalloc()
{
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}

// No WebP picture above 4096 by 4096 pixels is decoded: the 74 bytes above
// are refused before the library decodes anything (it would allocate its
// output for the pixels claimed first), and so is a header claiming one
// column more. Pictures up to that size load whatever their file size: flat
// ones as the library's encoder writes them take a few dozen bytes.
TEST(CodecDamage, WebPAboveThePixelBoundIsRefusedBeforeDecoding)
{
    const uint32_t colour = 0xFFC08040u;  // as BGRA bytes 40 80 C0 FF
    const int64_t any = -1;  // lossy: only as the library decodes it
    struct Case {
        const char* name;
        Bytes bytes;
        int w, h;       // of the picture that loads; 0: refused
        int64_t every;  // the colour of every pixel of a lossless picture
    } cases[] = {
        {"16134 by 16384 in 74 bytes", kFlatHugeWebP, 0, 0, any},
        {"lossless header claiming 4097 by 4096", LosslessWebPClaimingSize(4097, 4096), 0, 0, any},
        {"flat 2048 by 2048 in 32 bytes", kFlat2048In32Bytes, 2048, 2048, any},
        {"flat 2048 by 2048, fastest lossless", FlatWebP(2048, 2048, colour, 0, 0), 2048, 2048, colour},
        {"transparent 2048 by 2048, fastest lossless", FlatWebP(2048, 2048, 0, 0, 0), 2048, 2048, 0},
        {"flat 2048 by 2048, default lossless", FlatWebP(2048, 2048, colour, 75, 4), 2048, 2048, colour},
        {"flat 2048 by 2048, lossy", FlatWebP(2048, 2048, colour, -1, 4), 2048, 2048, any},
        {"flat 4096 by 4096, fastest lossless", FlatWebP(4096, 4096, colour, 0, 0), 4096, 4096, colour},
    };
    const bool watching = WatchMalloc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        largest_malloc = 0;
        largest_malloc_on = true;
        std::unique_ptr<Image> img(Decode(ImageLib::DecodeWebP, c.bytes));
        largest_malloc_on = false;
        if (c.w == 0) {
            EXPECT_EQ(img, nullptr);
            if (watching) {
                EXPECT_LT(largest_malloc.load(), size_t(1) << 20);
            }
            continue;
        }
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->mWidth, c.w);
        ASSERT_EQ(img->mHeight, c.h);
        const size_t n = size_t(c.w) * size_t(c.h);
        if (c.every != any) {
            EXPECT_EQ(std::count(img->mBits, img->mBits + n, uint32_t(c.every)), std::ptrdiff_t(n));
            continue;
        }
        // Every pixel as the library's own decoder gives it.
        int w = 0, h = 0;
        uint8_t* want = WebPDecodeBGRA(c.bytes.data(), c.bytes.size(), &w, &h);
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        EXPECT_EQ(std::memcmp(img->mBits, want, n * 4), 0);
        WebPFree(want);
    }
}

// Rows are allocated as the data reaches them: a PNG whose first 64 rows of
// 4096 decode before its data ends costs about those rows, not the image.
TEST(CodecDamage, MemoryFollowsTheRowsDecoded)
{
    const Bytes png = ShortPng(4096, false, 64);
    ASSERT_FALSE(png.empty());
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    std::unique_ptr<Image> img(ImageLib::DecodePNG(png.data(), png.size()));
    corva_test::allocation_tracking = false;
    EXPECT_EQ(img, nullptr);
    const size_t row = 4096 * 4;
    EXPECT_GE(corva_test::largest_allocation.load(), 64 * row);
    EXPECT_LE(corva_test::largest_allocation.load(), 2 * 65 * row);
}

// A JPEG of one scan that ends early is refused: what follows the end would
// be filler. One that only lacks its end marker still loads.
TEST(CodecDamage, JpegEndingEarly)
{
    for (int components : {1, 3}) {
        const Bytes whole = Jpeg(64, 256, false, components);
        std::unique_ptr<Image> full(Decode(ImageLib::DecodeJPEG, whole));
        ASSERT_TRUE(full);
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole[whole.size() - 1], JPEG_EOI);
        struct Cut {
            size_t size;
            bool loads;
        } cuts[] = {
            {whole.size() - 2, true},
            {whole.size() - 1, true},
            {whole.size() / 4, false},
            {whole.size() / 2, false},
            {whole.size() * 3 / 4, false},
        };
        for (const Cut& c : cuts) {
            SCOPED_TRACE(std::to_string(components) + " components cut to " + std::to_string(c.size));
            std::unique_ptr<Image> img(ImageLib::DecodeJPEG(whole.data(), c.size));
            ASSERT_EQ(img != nullptr, c.loads);
            if (img) {
                EXPECT_EQ(std::vector<uint32_t>(img->mBits, img->mBits + 64 * 256),
                          std::vector<uint32_t>(full->mBits, full->mBits + 64 * 256));
            }
        }
    }
}

// The byte offset just past the last IDAT chunk (its CRC included).
size_t EndOfImageData(const Bytes& b)
{
    size_t pos = 8, end = 0;
    while (pos + 12 <= b.size()) {
        const size_t length = size_t(b[pos]) << 24 | size_t(b[pos + 1]) << 16 | size_t(b[pos + 2]) << 8 | b[pos + 3];
        if (std::memcmp(b.data() + pos + 4, "IDAT", 4) == 0)
            end = pos + 12 + length;
        pos += 12 + length;
    }
    return end;
}

// An interlaced 8-bit RGBA PNG with text chunks after its image data.
Bytes InterlacedPngWithText(int w, int h)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngToBytes, PngFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Noise noise{11};
    std::vector<Bytes> rows(size_t(h), Bytes(size_t(w) * 4));
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) {
        for (uint8_t& p : r)
            p = noise();
        pointers.push_back(r.data());
    }
    png_write_image(png, pointers.data());
    png_text text[2];
    std::memset(text, 0, sizeof(text));
    char key0[] = "Comment", key1[] = "Author", value0[] = "written after the pixels", value1[] = "test";
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = key0;
    text[0].text = value0;
    text[1].compression = PNG_TEXT_COMPRESSION_zTXt;
    text[1].key = key1;
    text[1].text = value1;
    png_set_text(png, info, text, 2);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Nothing after the image data is read: every cut from the end of the last
// IDAT chunk on loads the whole picture; every cut before it is refused.
TEST(CodecDamage, PngCutAfterItsImageDataLoads)
{
    Image plain(9, 7);
    for (int i = 0; i < 63; ++i)
        plain.mBits[i] = 0x01030507u * uint32_t(i + 1);
    const std::string path = std::string(CORVA_TEST_BINARY_DIR) + "/graphics-png-cut.png";
    ASSERT_TRUE(ImageLib::WritePNGImage(path, &plain));
    Bytes written;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        int ch;
        while ((ch = std::fgetc(f)) != EOF)
            written.push_back(uint8_t(ch));
        std::fclose(f);
        std::remove(path.c_str());
    }
    for (const Bytes& file : {written, InterlacedPngWithText(13, 11)}) {
        const size_t end = EndOfImageData(file);
        ASSERT_GT(end, 0u);
        ASSERT_LT(end, file.size());
        std::unique_ptr<Image> full(Decode(ImageLib::DecodePNG, file));
        ASSERT_TRUE(full);
        const size_t n = size_t(full->mWidth) * size_t(full->mHeight);
        for (size_t cut = 0; cut <= file.size(); ++cut) {
            std::unique_ptr<Image> img(ImageLib::DecodePNG(file.data(), cut));
            ASSERT_EQ(img != nullptr, cut >= end) << "cut at " << cut << " of " << file.size();
            if (img) {
                ASSERT_EQ(std::vector<uint32_t>(img->mBits, img->mBits + n),
                          std::vector<uint32_t>(full->mBits, full->mBits + n))
                    << "cut at " << cut;
            }
        }
    }
}

// A GIF whose data stops before its last pixel is refused; one whose data
// covers every pixel loads whatever follows it.
TEST(CodecDamage, GifEndingBeforeItsLastPixel)
{
    struct Case {
        int side;
        bool loads;
    } cases[] = {{2, true}, {3, false}, {16384, false}};
    for (const Case& c : cases) {
        const Bytes b = ShortGif(c.side, false);
        std::unique_ptr<Image> img(Decode(ImageLib::DecodeGIF, b));
        EXPECT_EQ(img != nullptr, c.loads) << c.side;
        if (img) {
            // Pixels 0 1 / 1 0 of a black and white table.
            EXPECT_EQ(std::vector<uint32_t>(img->mBits, img->mBits + 4),
                      (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u}));
        }
    }
}

}  // namespace

}  // namespace codec_damage_test_cases
