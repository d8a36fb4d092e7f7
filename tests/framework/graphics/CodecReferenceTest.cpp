// PNG and JPEG files of every kind the readers meet, decoded by the readers
// (from memory, from a file and from an archive) and by libpng and libjpeg
// through their own row interfaces: the pixels must be the same.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "framework/graphics/ImageLib.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/PakWriter.h"

namespace codec_reference_test_cases {

namespace {

using ImageLib::Image;
using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

// The state steps by a linear congruence modulo 2^32, and the byte comes from bits 23 to 30
// because the low bits of such a generator repeat after few steps. A fixed seed gives the same
// bytes on each run: from 5 the state becomes 1222621274 and the byte is 145.
struct Noise {
    uint32_t x;
    uint8_t operator()() { return uint8_t((x = x * 1103515245u + 12345u) >> 23); }
};

// libpng hands over the file in many pieces, so each call appends. The io pointer is the vector
// given to png_set_write_fn.
void ToBytes(png_structp png, png_bytep data, png_size_t n)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// A vector has nothing to flush, but a null here would make libpng use its own flush, which takes
// the io pointer for a FILE.
void NoFlush(png_structp) {}

// The depth is in bits per sample, not per pixel, and the name only labels a failure.
struct PngKind {
    const char* name;
    int colorType;
    int depth;
    bool interlaced;
    bool transparency;  // a tRNS chunk
};

// A PNG of noise in the given colour type and depth, written by libpng.
Bytes MakePng(const PngKind& k, int w, int h)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, ToBytes, NoFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), k.depth, k.colorType,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette has as many entries as the depth can index, so no index in the noise falls outside
    // it. Depth 8 gives 256, which just fills the two arrays.
    const int entries = k.colorType == PNG_COLOR_TYPE_PALETTE ? 1 << k.depth : 0;
    png_color palette[256];
    png_byte alphas[256];
    // The products wrap at 256, which spreads the values: entry 7 has red 259 - 256 = 3, green
    // 248, blue 77 and alpha 371 - 256 = 115.
    for (int i = 0; i < entries; ++i) {
        palette[i] = {png_byte(i * 37), png_byte(255 - i), png_byte(i * 11)};
        alphas[i] = png_byte(i * 53);
    }
    if (entries)
        png_set_PLTE(png, info, palette, entries);
    // A palette gets alphas for the first half of its entries, and the rest stay opaque. Other
    // types name one colour as transparent: the brightest grey (15 at 4 bits) or RGB black. Both
    // occur in the rows below: row 15 starts with bytes of 15, and row 0 starts with 16 zero
    // bytes, two whole 16-bit RGB pixels.
    if (k.transparency) {
        png_color_16 colour = {};
        colour.gray = png_uint_16((1 << k.depth) - 1);
        colour.red = colour.green = colour.blue = 0;
        png_set_tRNS(png, info, alphas, entries ? entries / 2 : 0, entries ? nullptr : &colour);
    }
    png_write_info(png, info);
    int channels = 1;
    if (k.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        channels = 2;
    else if (k.colorType == PNG_COLOR_TYPE_RGB)
        channels = 3;
    else if (k.colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        channels = 4;
    // Rows are padded to whole bytes: 301 pixels of 1 bit take (301 + 7) / 8 = 38 bytes, with the
    // last byte partly used.
    const size_t rowBytes = (size_t(w) * size_t(channels) * size_t(k.depth) + 7) / 8;
    // The seed leaves out the interlacing, so the interlaced and plain RGBA kinds of one depth
    // hold the same pixels and differ only in their storage.
    Noise noise{uint32_t(k.colorType * 31 + k.depth)};
    std::vector<Bytes> rows(size_t(h), Bytes(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (size_t y = 0; y < rows.size(); ++y) {
        // Runs of a value among the noise, so the data is neither all noise nor flat.
        for (size_t i = 0; i < rowBytes; ++i)
            rows[y][i] = (i / 16 + y) % 3 == 0 ? uint8_t(y) : noise();
        // The row vectors were made at full size and do not move, so these pointers hold until the
        // image is written.
        pointers.push_back(rows[y].data());
    }
    // Interlaced rows are spread over several passes, and this call runs them all, which is why
    // the whole image is built first.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The bytes are borrowed and must outlive the read. The position stays at or below their size,
// which the check in FromBytes relies on.
struct MemSource {
    const Bytes* bytes;
    size_t pos;
};

void FromBytes(png_structp png, png_bytep out, png_size_t n)
{
    MemSource* s = static_cast<MemSource*>(png_get_io_ptr(png));
    // Subtracting from the size cannot wrap, while adding n to the position could. png_error does
    // not return, so the copy is not reached with too few bytes.
    if (s->bytes->size() - s->pos < n)
        png_error(png, "short");
    std::memcpy(out, s->bytes->data() + s->pos, n);
    s->pos += n;
}

// libpng's whole-image read with the transforms to 8-bit B, G, R (and A),
// packed into 0xAARRGGBB words (no alpha channel: opaque).
Pixels LibpngPixels(const Bytes& file, int& w, int& h)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemSource source{&file, 0};
    png_set_read_fn(png, &source, FromBytes);
    // Expansion turns palettes into RGB, grey below 8 bits into 8 bits and a tRNS chunk into an
    // alpha channel. 16-bit samples keep only their high byte, so 0x12FF becomes 0x12, and the
    // readers have to reduce them in the same way.
    png_read_png(png, info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_BGR,
                 nullptr);
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    // Read after the transforms, this is 3 or 4 and not the count in the file: plain palette goes
    // from 1 to 3, grey with alpha from 2 to 4.
    const int channels = png_get_channels(png, info);
    // The rows belong to the info struct, so they must be copied out before the structs are
    // destroyed.
    png_bytepp rows = png_get_rows(png, info);
    Pixels out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const png_byte* p = rows[y] + size_t(x) * size_t(channels);
            // The alpha is widened to 32 bits before its shift by 24. Bytes 10 20 30 40 (hex) pack
            // to 0x40302010.
            const uint32_t a = channels == 4 ? p[3] : 0xFF;
            out.push_back(a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// libjpeg's decode to RGB (or grey), packed into opaque 0xFFRRGGBB words.
Pixels LibjpegPixels(const Bytes& file, int& w, int& h)
{
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), (unsigned long)file.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    // The output size and component count are set by jpeg_start_decompress, so they cannot be read
    // earlier.
    w = int(c.output_width);
    h = int(c.output_height);
    const int n = c.output_components;
    Bytes row(size_t(w) * size_t(n));
    Pixels out;
    // jpeg_read_scanlines moves output_scanline on, which ends the loop.
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row.data() + size_t(x) * size_t(n);
            // The multiplication copies a grey byte into all three colours: 0x80 gives 0xFF808080.
            out.push_back(n == 1 ? 0xFF000000u | uint32_t(p[0]) * 0x010101u
                                 : 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return out;
}

// The other components keep a factor of 1, so 2 by 2 on the first halves the colour resolution
// both ways, and 2 by 1 halves it only across.
struct JpegKind {
    const char* name;
    int components;
    bool progressive;
    int hSample;  // of the first component; 1 is no subsampling
    int vSample;
};

Bytes MakeJpeg(const JpegKind& k, int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from null and zero, libjpeg allocates the buffer itself and replaces it as the file
    // grows. The final pointer and size are there only after jpeg_finish_compress, and the caller
    // must free the buffer.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = k.components;
    c.in_color_space = k.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space and also set the sampling factors, so the
    // colour space has to come before this call and the chosen factors after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    c.comp_info[0].h_samp_factor = k.hSample;
    c.comp_info[0].v_samp_factor = k.vSample;
    if (k.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Noise noise{5};
    Bytes row(size_t(w) * size_t(k.components));
    while (c.next_scanline < c.image_height) {
        // Four bytes in each seven follow a ramp and three are noise, and the pattern shifts by
        // one per row. Row 0 starts 0, 3, 6, 9 and then takes three noise bytes.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t((i + c.next_scanline) % 7 < 4 ? (i * 3 + c.next_scanline) : noise());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(mem, mem + size);
    std::free(mem);
    return bytes;
}

// The tests share one folder that is not emptied, so a file written under a used name replaces the
// earlier one.
class CodecReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::path(CORVA_TEST_BINARY_DIR) / "graphics-codec-reference";
        std::filesystem::create_directories(dir);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = (dir / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The pixels of a decoded image, checked against the reference's size.
    static Pixels Of(const Image* img, int w, int h)
    {
        // A null image or a wrong size gives an empty list, which differs from the reference's
        // pixels. The test then fails without reading past the image's own bits.
        if (!img || img->mWidth != w || img->mHeight != h)
            return Pixels();
        return Pixels(img->mBits, img->mBits + size_t(w) * size_t(h));
    }
    std::filesystem::path dir;
};

// Odd sizes, and files larger than the blocks a file is read in.
constexpr int kW = 301, kH = 203;

TEST_F(CodecReference, PngKindsMatchLibpng)
{
    const PngKind kinds[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 4-bit with a transparent grey", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey and alpha 16-bit, interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false, false},
        {"palette 8-bit with alpha", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette 4-bit with alpha, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"RGB 16-bit with a transparent colour", PNG_COLOR_TYPE_RGB, 16, false, true},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"RGBA 8-bit, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {"RGBA 16-bit, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    };
    // The width of 301 leaves 5 pixels over after whole groups of 8, and the height of 203 leaves
    // 3, so partial bytes and uneven interlace passes are covered.
    for (const PngKind& k : kinds) {
        SCOPED_TRACE(k.name);
        const Bytes file = MakePng(k, kW, kH);
        int w = 0, h = 0;
        const Pixels expected = LibpngPixels(file, w, h);
        // Without this check an empty reference would equal the empty list that Of returns for a
        // failed decode.
        ASSERT_EQ(expected.size(), size_t(kW) * kH);
        std::unique_ptr<Image> memory(ImageLib::DecodePNG(file.data(), file.size()));
        EXPECT_EQ(Of(memory.get(), w, h), expected);
        std::unique_ptr<Image> disk(ImageLib::ReadPNGFile(Write("kind.png", file)));
        EXPECT_EQ(Of(disk.get(), w, h), expected);
    }
}

TEST_F(CodecReference, JpegKindsMatchLibjpeg)
{
    const JpegKind kinds[] = {
        {"grey", 1, false, 1, 1},
        {"grey, progressive", 1, true, 1, 1},
        {"colour 4:2:0", 3, false, 2, 2},
        {"colour 4:2:2", 3, false, 2, 1},
        {"colour 4:4:4", 3, false, 1, 1},
        {"colour 4:2:0, progressive", 3, true, 2, 2},
    };
    for (const JpegKind& k : kinds) {
        SCOPED_TRACE(k.name);
        const Bytes file = MakeJpeg(k, kW, kH);
        int w = 0, h = 0;
        // JPEG loses detail, so the reference is libjpeg's decode of the file and not the rows
        // that were compressed. Exact equality also binds the readers to its rounding and colour
        // upsampling.
        const Pixels expected = LibjpegPixels(file, w, h);
        ASSERT_EQ(expected.size(), size_t(kW) * kH);
        std::unique_ptr<Image> memory(ImageLib::DecodeJPEG(file.data(), file.size()));
        EXPECT_EQ(Of(memory.get(), w, h), expected);
        std::unique_ptr<Image> disk(ImageLib::ReadJPEGFile(Write("kind.jpg", file)));
        EXPECT_EQ(Of(disk.get(), w, h), expected);
    }
}

// Files inside an archive are read through the pak layer, a block at a time.
TEST_F(CodecReference, ArchiveEntriesMatchTheLibraries)
{
    const Bytes png = MakePng({"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, kW, kH);
    const Bytes jpeg = MakeJpeg({"colour", 3, false, 2, 2}, kW, kH);
    // The raw pixels take 301 * 203 * 4 = 244412 bytes, about two thirds of them noise that
    // deflate cannot shrink. This keeps the entry too big for a single 64 KB block.
    ASSERT_GT(png.size(), size_t(64 * 1024));
    paklib::PakWriterEntry a, b;
    // Entries are stored with a backslash and read below with a forward slash, so the lookup must
    // treat both alike. This test writes no such folder to disk, so the pixels have to come from
    // the archive.
    a.name = "codec_reference_only\\pic.png";
    a.data = png;
    b.name = "codec_reference_only\\pic.jpg";
    b.data = jpeg;
    std::string error;
    const std::string pak = (dir / "pics.pak").string();
    ASSERT_TRUE(paklib::write_pak_file(pak, {a, b}, &error)) << error;
    ASSERT_TRUE(paklib::GetPakInterface()->AddPakFile(pak));
    int w = 0, h = 0;
    const Pixels pngPixels = LibpngPixels(png, w, h);
    std::unique_ptr<Image> fromPng(ImageLib::ReadPNGFile("codec_reference_only/pic.png"));
    EXPECT_EQ(Of(fromPng.get(), w, h), pngPixels);
    const Pixels jpegPixels = LibjpegPixels(jpeg, w, h);
    std::unique_ptr<Image> fromJpeg(ImageLib::ReadJPEGFile("codec_reference_only/pic.jpg"));
    EXPECT_EQ(Of(fromJpeg.get(), w, h), jpegPixels);
}

// A file cut short is refused from disk as from memory.
TEST_F(CodecReference, FilesCutShortAreRefused)
{
    const Bytes png = MakePng({"RGB", PNG_COLOR_TYPE_RGB, 8, false, false}, kW, kH);
    const Bytes jpeg = MakeJpeg({"colour", 3, false, 2, 2}, kW, kH);
    // The signature is 8 bytes, so 7 cuts into it and 8 leaves it with no chunk. The closing IEND
    // chunk takes 12 bytes, so dropping 13 also damages the checksum of the chunk before it.
    for (size_t cut : {size_t(0), size_t(7), size_t(8), png.size() / 2, png.size() - 13}) {
        const Bytes part(png.begin(), png.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(std::unique_ptr<Image>(ImageLib::ReadPNGFile(Write("cut.png", part))), nullptr) << cut;
    }
    // Two bytes hold only the start marker. Half a file has a valid header, and libjpeg's own
    // sources would merely warn and supply an end marker, yet the file reader must return null.
    for (size_t cut : {size_t(0), size_t(2), jpeg.size() / 2}) {
        const Bytes part(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(std::unique_ptr<Image>(ImageLib::ReadJPEGFile(Write("cut.jpg", part))), nullptr) << cut;
    }
}

}  // namespace

}  // namespace codec_reference_test_cases
