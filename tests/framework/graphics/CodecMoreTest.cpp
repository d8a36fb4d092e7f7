// WebP and JPEG 2000 files made by their libraries' encoders, their damage
// tables, and the damage table of link files.

#include <gtest/gtest.h>
#include <openjpeg.h>
#include <webp/encode.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLink.h"

namespace codec_more_test_cases {

namespace {

using ImageLib::Image;

// Encodes a w by h test picture and leaves its source pixels in `pixels`, so a caller can compare
// them with what a decoder returns. Whatever `pixels` held before is replaced.
std::vector<uint8_t> LosslessWebP(int w, int h, std::vector<uint32_t>& pixels)
{
    pixels.resize(size_t(w) * h);
    // Alpha starts at 100 and rises by one per pixel, so it stays above zero for the small
    // pictures used here: 9 by 7 ends at 162. That matters because the encoder may change the
    // colour beneath fully transparent pixels, even in lossless mode. Pixel 1 is 0x65030507, which
    // a little-endian machine stores as the bytes B 07, G 05, R 03, A 65.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint32_t(100 + i) << 24) | uint32_t(i * 0x030507u & 0xFFFFFF);
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w * 4, &out);
    std::vector<uint8_t> bytes(out, out + n);
    WebPFree(out);
    return bytes;
}

// Growing memory buffer that stands in for an output file. `pos` is kept apart from the size of
// `bytes` because the library may move back and overwrite what it wrote earlier.
struct MemSink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T n, void* user)
{
    MemSink* s = static_cast<MemSink*>(user);
    // Grow only when the write runs past the end, so a write after a seek backwards replaces bytes
    // in place and keeps the tail. If a skip moved `pos` beyond the end, resize fills the gap with
    // zeros.
    if (s->bytes.size() < s->pos + n)
        s->bytes.resize(s->pos + n);
    std::memcpy(s->bytes.data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}
OPJ_OFF_T SinkSkip(OPJ_OFF_T n, void* user)
{
    // A negative n becomes a huge unsigned value, and the wrapping addition then moves `pos` back
    // by the intended amount.
    static_cast<MemSink*>(user)->pos += size_t(n);
    return n;
}
OPJ_BOOL SinkSeek(OPJ_OFF_T n, void* user)
{
    static_cast<MemSink*>(user)->pos = size_t(n);
    return OPJ_TRUE;
}

// A lossless three-component JPEG 2000 code stream, cut into tiles of the
// given size when one is given.
std::vector<uint8_t> LosslessJ2K(int w, int h, int tile = 0)
{
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof(parms));
    // A step of 1 in both directions gives each component full resolution. The fields not set here
    // stay zero from the memset, which makes the samples unsigned.
    for (auto& p : parms) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(w);
        p.h = OPJ_UINT32(h);
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    // The image area on the reference grid is set by hand, since opj_image_create takes just the
    // component sizes.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int i = 0; i < w * h; ++i) {
        // The three components come back as red, green and blue. Pixel 100 is 100, 300 % 256 = 44
        // and 200, so the tests expect 0xFF642CC8 for it.
        image->comps[0].data[i] = i % 256;
        image->comps[1].data[i] = (i * 3) % 256;
        image->comps[2].data[i] = 200;
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // A rate of 0 for the single quality layer means no truncation, which keeps the stream
    // lossless so that the tests can compare exact pixels.
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    params.numresolution = 2;
    if (tile > 0) {
        params.tile_size_on = OPJ_TRUE;
        params.cp_tdx = tile;
        params.cp_tdy = tile;
    }
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &params, image);
    MemSink sink;
    // OPJ_FALSE makes this an output stream. The sink is a local object, so no function to free it
    // is passed with the user data below.
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, SinkWrite);
    opj_stream_set_skip_function(stream, SinkSkip);
    opj_stream_set_seek_function(stream, SinkSeek);
    // The calls must run in this order, and the first failure skips the rest. A failure yields an
    // empty vector, which the callers assert against.
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? sink.bytes : std::vector<uint8_t>();
}

TEST(CodecMore, WebPDecodesToBgra)
{
    std::vector<uint32_t> pixels;
    const auto bytes = LosslessWebP(9, 7, pixels);
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<Image> img(ImageLib::DecodeWebP(bytes.data(), bytes.size()));
    ASSERT_TRUE(img);
    EXPECT_EQ(std::vector<uint32_t>(img->mBits, img->mBits + 63), pixels);
}

// Decodes from memory first, without LoadJ2KCodec, and then checks that the load and free calls
// govern reading from disk.
TEST(CodecMore, J2KFullSizeOpaqueAndSwitchedByTheCodecCalls)
{
    const auto bytes = LosslessJ2K(17, 11);
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<Image> img(ImageLib::DecodeJ2K(bytes.data(), bytes.size()));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->mWidth, 17);
    EXPECT_EQ(img->mHeight, 11);
    for (int i = 0; i < 17 * 11; ++i)
        ASSERT_EQ(img->mBits[i], 0xFF000000u | uint32_t(i % 256) << 16 | uint32_t((i * 3) % 256) << 8 | 200u) << i;

    const auto dir = std::filesystem::path(CORVA_TEST_BINARY_DIR) / "graphics-j2k";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "pic.j2k").string();
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // anything reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    ImageLib::FreeJ2KCodec();
    // The file holds the same bytes that decoded above, so a null here comes from the freed codec
    // and not from the data.
    EXPECT_EQ(ImageLib::ReadJ2KFile(path), nullptr);
    ImageLib::LoadJ2KCodec();
    // The path has no extension, so GetImage has to find pic.j2k by itself.
    std::unique_ptr<Image> loaded(ImageLib::GetImage((dir / "pic").string(), false));
    EXPECT_TRUE(loaded);
    ImageLib::FreeJ2KCodec();
}

TEST(CodecMore, DamagedWebPAndJ2KGiveNothing)
{
    std::vector<uint32_t> pixels;
    // The order matters: the check below takes index 1 to be the JPEG 2000 stream.
    const std::vector<std::vector<uint8_t>> files = {LosslessWebP(6, 5, pixels), LosslessJ2K(6, 5)};
    using Decoder = Image* (*)(const uint8_t*, size_t);
    const Decoder decoders[] = {ImageLib::DecodeTGA, ImageLib::DecodeGIF, ImageLib::DecodePNG,
                                ImageLib::DecodeJPEG, ImageLib::DecodeWebP, ImageLib::DecodeJ2K};
    for (size_t f = 0; f < files.size(); ++f) {
        ASSERT_FALSE(files[f].empty());
        // Runs through each proper prefix, from zero bytes to one short of the whole file, and
        // hands it to each decoder, including those for other formats.
        for (size_t cut = 0; cut < files[f].size(); ++cut) {
            for (Decoder d : decoders) {
                std::unique_ptr<Image> img(d(files[f].data(), cut));
                // A cut JPEG 2000 stream may still decode its first layers at full size.
                if (img) {
                    EXPECT_EQ(f, 1u) << "webp cut at " << cut;
                    EXPECT_EQ(img->mWidth * img->mHeight, 30);
                }
            }
        }
    }
}

// The start of a code stream: the start marker and the image and tile size
// segment, followed by `rest` bytes standing for the tile parts.
std::vector<uint8_t> J2KHeader(uint32_t x1, uint32_t y1, uint32_t x0, uint32_t y0, uint32_t tw, uint32_t th,
                               uint32_t tx0, uint32_t ty0, uint16_t components, size_t rest,
                               int lengthChange = 0)
{
    // Builds the segment field by field in big-endian order. `lengthChange` alters just the
    // declared length, not the bytes written, so a nonzero value makes the two disagree.
    std::vector<uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51};
    auto be16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto be32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
    // The length counts itself (2), the capabilities (2), eight 32-bit sizes (32) and the
    // component count (2), plus 3 bytes per component: 47 for three components.
    be16(uint32_t(38 + 3 * components + lengthChange));
    be16(0);
    for (uint32_t v : {x1, y1, x0, y0, tw, th, tx0, ty0})
        be32(v);
    be16(components);
    // Each component is 8-bit unsigned, stored as depth minus one, with no subsampling.
    for (int c = 0; c < components; ++c)
        b.insert(b.end(), {7, 1, 1});
    b.insert(b.end(), rest, 0);
    return b;
}

// A JP2 file: the signature box, then the given box holding the code stream.
std::vector<uint8_t> InJp2(const std::vector<uint8_t>& stream, const char* type)
{
    std::vector<uint8_t> b = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    // A box length includes its own 8-byte header of length and type. `type` must supply at least
    // four characters.
    const uint32_t n = uint32_t(stream.size() + 8);
    b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

// What a JPEG 2000 header may declare is checked before the library reads
// it: a side of at most 16384, tiles of a valid grid, at most 65535 tiles
// and no more than the bytes after the header can start (14 bytes each:
// tile-part header and start of data).
TEST(CodecMore, J2KHeaderMustFitItsBytes)
{
    // Tiles are counted from the tile origin, rounding up. A 6 by 5 image in 2 by 2 tiles has 3 *
    // 3 = 9, so 126 bytes after the header fit and 125 do not. With origin (1, 1), tiles of 5 and
    // an end at (10, 9), it is 2 * 2 = 4. Sides are measured from the image origin: 16386 - 1 =
    // 16385 is one too many. A first tile ending at x = 6 is refused when the image starts there,
    // as it would cover none of it.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fits;
    } cases[] = {
        {"one tile", J2KHeader(6, 5, 0, 0, 6, 5, 0, 0, 3, 14), true},
        {"one tile, no room for its part", J2KHeader(6, 5, 0, 0, 6, 5, 0, 0, 3, 13), false},
        {"nine tiles", J2KHeader(6, 5, 0, 0, 2, 2, 0, 0, 3, 9 * 14), true},
        {"nine tiles, room for fewer", J2KHeader(6, 5, 0, 0, 2, 2, 0, 0, 3, 9 * 14 - 1), false},
        {"image origin inside the first tile", J2KHeader(10, 9, 4, 3, 5, 5, 1, 1, 1, 4 * 14), true},
        {"widest", J2KHeader(16384, 1, 0, 0, 16384, 1, 0, 0, 1, 14), true},
        {"too wide", J2KHeader(16385, 1, 0, 0, 16385, 1, 0, 0, 1, 14), false},
        {"too tall past its origin", J2KHeader(1, 16386, 0, 1, 1, 16386, 0, 0, 1, 14), false},
        {"empty", J2KHeader(6, 5, 6, 0, 6, 5, 0, 0, 3, 14), false},
        {"tile width 0", J2KHeader(6, 5, 0, 0, 0, 5, 0, 0, 3, 14), false},
        {"tile origin past the image origin", J2KHeader(6, 5, 0, 0, 6, 5, 1, 0, 3, 14), false},
        {"first tile before the image", J2KHeader(12, 5, 6, 0, 6, 5, 0, 0, 3, 14), false},
        {"65536 tiles", J2KHeader(16384, 4, 0, 0, 1, 1, 0, 0, 1, 65536 * 14), false},
        {"65535 tiles", J2KHeader(13107, 5, 0, 0, 1, 1, 0, 0, 1, 65535 * 14), true},
        {"segment length off by one", J2KHeader(6, 5, 0, 0, 6, 5, 0, 0, 3, 14, 1), false},
        {"no components", J2KHeader(6, 5, 0, 0, 6, 5, 0, 0, 0, 14), false},
        {"in a JP2 file", InJp2(J2KHeader(6, 5, 0, 0, 2, 2, 0, 0, 3, 9 * 14), "jp2c"), true},
        {"in a JP2 file, tiles without room", InJp2(J2KHeader(6, 5, 0, 0, 2, 2, 0, 0, 3, 14), "jp2c"), false},
        {"JP2 file without a code stream", InJp2(J2KHeader(6, 5, 0, 0, 6, 5, 0, 0, 3, 14), "free"), false},
        // 58255 tiles of 9 by 6 over a line 524297 pixels wide, in 225 bytes.
        {"many tiles over a wide line", J2KHeader(524297, 6, 0, 0, 9, 6, 0, 0, 3, 175), false},
        {"many small tiles in few bytes", J2KHeader(4096, 4096, 0, 0, 64, 64, 0, 0, 3, 200), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageLib::J2KHeaderFits(c.bytes.data(), c.bytes.size()), c.fits) << c.name;
        // Headers that fit are not decoded here, because zeros stand where their tile parts would
        // be. For the others, the decoder must refuse as well as the check.
        if (!c.fits) {
            std::unique_ptr<Image> img(ImageLib::DecodeJ2K(c.bytes.data(), c.bytes.size()));
            EXPECT_EQ(img, nullptr) << c.name;
        }
    }
    // Files the encoder makes fit, tiled or not, and decode.
    for (int tile : {0, 4, 3}) {
        // Tile 0 leaves the image as one tile. Sizes 4 and 3 do not divide 17 by 11, giving 5 * 3
        // = 15 and 6 * 4 = 24 tiles with partial ones at the right and bottom edges.
        const auto bytes = LosslessJ2K(17, 11, tile);
        ASSERT_FALSE(bytes.empty()) << tile;
        EXPECT_TRUE(ImageLib::J2KHeaderFits(bytes.data(), bytes.size())) << tile;
        std::unique_ptr<Image> img(ImageLib::DecodeJ2K(bytes.data(), bytes.size()));
        ASSERT_TRUE(img) << tile;
        for (int i = 0; i < 17 * 11; ++i)
            ASSERT_EQ(img->mBits[i], 0xFF000000u | uint32_t(i % 256) << 16 | uint32_t((i * 3) % 256) << 8 | 200u)
                << tile << " " << i;
    }
}

TEST(CodecMore, DamagedLinkFiles)
{
    // The first rect has a number too large for 32 bits, so it must be dropped whole, not stored
    // in part. The last number of the second is a single digit, so no cut can turn it into a
    // different complete rect: "rect=1,2,3," must leave the default.
    const std::string text = "texture=..\\a\\b.png\r\nrect=2147483647,-2147483648,99999999999,4\r\nrect=1,2,3,4\r\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        // A fresh link for each cut keeps a rect parsed earlier from hiding a failure.
        Pax::ImageLink link;
        Pax::ImageLinkRegistry::ParseLink(text.data(), cut, link);
        EXPECT_TRUE(link.mRect == Pax::Rect() || link.mRect == Pax::Rect(1, 2, 3, 4)) << cut;
    }
    Pax::ImageLink empty;
    Pax::ImageLinkRegistry::ParseLink("", 0, empty);
    EXPECT_EQ(empty.mRect, Pax::Rect());
}

}  // namespace

}  // namespace codec_more_test_cases
