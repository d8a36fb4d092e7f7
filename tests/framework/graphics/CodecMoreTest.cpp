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

namespace {

using ImageLib::Image;

std::vector<uint8_t> LosslessWebP(int w, int h, std::vector<uint32_t>& pixels)
{
    pixels.resize(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint32_t(100 + i) << 24) | uint32_t(i * 0x030507u & 0xFFFFFF);
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w * 4, &out);
    std::vector<uint8_t> bytes(out, out + n);
    WebPFree(out);
    return bytes;
}

struct MemSink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T n, void* user)
{
    MemSink* s = static_cast<MemSink*>(user);
    if (s->bytes.size() < s->pos + n)
        s->bytes.resize(s->pos + n);
    std::memcpy(s->bytes.data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}
OPJ_OFF_T SinkSkip(OPJ_OFF_T n, void* user)
{
    static_cast<MemSink*>(user)->pos += size_t(n);
    return n;
}
OPJ_BOOL SinkSeek(OPJ_OFF_T n, void* user)
{
    static_cast<MemSink*>(user)->pos = size_t(n);
    return OPJ_TRUE;
}

// A lossless three-component JPEG 2000 code stream.
std::vector<uint8_t> LosslessJ2K(int w, int h)
{
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof(parms));
    for (auto& p : parms) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(w);
        p.h = OPJ_UINT32(h);
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int i = 0; i < w * h; ++i) {
        image->comps[0].data[i] = i % 256;
        image->comps[1].data[i] = (i * 3) % 256;
        image->comps[2].data[i] = 200;
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    params.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &params, image);
    MemSink sink;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, SinkWrite);
    opj_stream_set_skip_function(stream, SinkSkip);
    opj_stream_set_seek_function(stream, SinkSeek);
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
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    ImageLib::FreeJ2KCodec();
    EXPECT_EQ(ImageLib::ReadJ2KFile(path), nullptr);
    ImageLib::LoadJ2KCodec();
    std::unique_ptr<Image> loaded(ImageLib::GetImage((dir / "pic").string(), false));
    EXPECT_TRUE(loaded);
    ImageLib::FreeJ2KCodec();
}

TEST(CodecMore, DamagedWebPAndJ2KGiveNothing)
{
    std::vector<uint32_t> pixels;
    const std::vector<std::vector<uint8_t>> files = {LosslessWebP(6, 5, pixels), LosslessJ2K(6, 5)};
    using Decoder = Image* (*)(const uint8_t*, size_t);
    const Decoder decoders[] = {ImageLib::DecodeTGA, ImageLib::DecodeGIF, ImageLib::DecodePNG,
                                ImageLib::DecodeJPEG, ImageLib::DecodeWebP, ImageLib::DecodeJ2K};
    for (size_t f = 0; f < files.size(); ++f) {
        ASSERT_FALSE(files[f].empty());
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

TEST(CodecMore, DamagedLinkFiles)
{
    const std::string text = "texture=..\\a\\b.png\r\nrect=2147483647,-2147483648,99999999999,4\r\nrect=1,2,3,4\r\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        Pax::ImageLink link;
        Pax::ImageLinkRegistry::ParseLink(text.data(), cut, link);
        EXPECT_TRUE(link.mRect == Pax::Rect() || link.mRect == Pax::Rect(1, 2, 3, 4)) << cut;
    }
    Pax::ImageLink empty;
    Pax::ImageLinkRegistry::ParseLink("", 0, empty);
    EXPECT_EQ(empty.mRect, Pax::Rect());
}

}  // namespace
