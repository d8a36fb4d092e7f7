// Image file codecs, the search by name, alpha companions and image links.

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
#include "framework/graphics/ImageLink.h"
#include "framework/graphics/MemoryImage.h"

namespace codec_test_cases {

namespace fs = std::filesystem;

namespace {

using ImageLib::Image;

// Each test works in a folder named after itself, so equal file names in two tests do not meet.
class Codec : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(CORVA_TEST_BINARY_DIR) / "graphics-codec" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run could satisfy a search by name that should fail, so the
        // folder starts empty.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // Names may contain folders, as in images/menu/ball.ilnk, and opening a file for writing
        // does not create them.
        fs::create_directories(fs::path(P(name)).parent_path());
        std::ofstream(P(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       std::streamsize(bytes.size()));
    }
    void WritePng(const std::string& name, int w, int h, uint32_t argb) const
    {
        fs::create_directories(fs::path(P(name)).parent_path());
        Image img(w, h);
        // Adding the index gives each pixel its own value, so a test can tell which one it got.
        // Past 255 the sum carries into green: index 4225 on 0xFF000000 gives 0xFF001081.
        for (int i = 0; i < w * h; ++i)
            img.mBits[i] = argb + uint32_t(i);
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(ImageLib::WritePNGImage(P(name), &img));
    }
    fs::path dir;
};

// The pixels are given in the order they are stored, so the descriptor decides which row is the
// top. Four bytes are written per pixel whatever depth the header claims.
std::vector<uint8_t> Tga(int w, int h, const std::vector<uint32_t>& fileOrder, uint8_t descriptor = 0,
                         uint8_t depth = 32, uint8_t idLength = 0)
{
    std::vector<uint8_t> b(18, 0);
    // The header is 18 bytes with little-endian sizes, and type 2 is uncompressed true colour. The
    // idLength bytes inserted after it push the pixels back.
    b[0] = idLength;
    b[2] = 2;
    b[12] = uint8_t(w);
    b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h);
    b[15] = uint8_t(h >> 8);
    b[16] = depth;
    b[17] = descriptor;
    b.insert(b.end(), idLength, 'x');
    // Low byte first gives the file's order of blue, green, red, alpha: 0xFF0000FF is stored as FF
    // 00 00 FF, an opaque blue.
    for (uint32_t p : fileOrder)
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(p >> (8 * k)));
    return b;
}

// A 2 by 2 GIF89a, palette black/red/green/blue, pixels 0 1 / 1 0, index 0 transparent.
std::vector<uint8_t> Gif()
{
    // The flag byte 0x81 announces a global palette of 2^(1 + 1) = 4 entries, which is the 12
    // bytes that follow the header.
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0};
    const uint8_t pal[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    b.insert(b.end(), pal, pal + 12);
    const uint8_t gce[] = {0x21, 0xF9, 4, 1, 0, 0, 0, 0};
    b.insert(b.end(), gce, gce + sizeof(gce));
    const uint8_t desc[] = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0};
    b.insert(b.end(), desc, desc + sizeof(desc));
    // Codes clear, 0, 1, 1 (3 bits), 0, end (4 bits), least significant bit first.
    const uint8_t data[] = {2, 3, 0x44, 0x02, 0x05, 0, 0x3B};
    b.insert(b.end(), data, data + sizeof(data));
    return b;
}

TEST_F(Codec, TgaRowsAndRefusals)
{
    // Descriptor 0 stores the bottom row first, so the stored rows 1 2 and 3 4 come out as 3 4 and
    // then 1 2.
    WriteBytes("up.tga", Tga(2, 2, {1, 2, 3, 4}));
    std::unique_ptr<Image> up(ImageLib::ReadTGAFile(P("up.tga")));
    ASSERT_TRUE(up);
    EXPECT_EQ(std::vector<uint32_t>(up->mBits, up->mBits + 4), (std::vector<uint32_t>{3, 4, 1, 2}));
    // Bit 0x20 means the top row comes first, so the order is kept. The 3 identification bytes
    // move the pixels from offset 18 to 21, and a reader that ignored them would return shifted
    // values.
    WriteBytes("down.tga", Tga(2, 2, {1, 2, 3, 4}, 0x20, 32, 3));
    std::unique_ptr<Image> down(ImageLib::ReadTGAFile(P("down.tga")));
    ASSERT_TRUE(down);
    EXPECT_EQ(std::vector<uint32_t>(down->mBits, down->mBits + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    // The file still holds 16 pixel bytes where 24-bit depth needs 12, so it is the depth that is
    // refused and not a lack of data.
    WriteBytes("rgb.tga", Tga(2, 2, {1, 2, 3, 4}, 0, 24));
    EXPECT_EQ(ImageLib::ReadTGAFile(P("rgb.tga")), nullptr);
    // Three of the four pixels are there, 12 bytes of 16.
    WriteBytes("short.tga", Tga(2, 2, {1, 2, 3}));
    EXPECT_EQ(ImageLib::ReadTGAFile(P("short.tga")), nullptr);
}

TEST_F(Codec, GifTransparentIndex)
{
    WriteBytes("t.gif", Gif());
    std::unique_ptr<Image> img(ImageLib::ReadGIFFile(P("t.gif")));
    ASSERT_TRUE(img);
    // Index 0 is black and marked transparent, so it gives 0, while index 1 is opaque red.
    EXPECT_EQ(std::vector<uint32_t>(img->mBits, img->mBits + 4),
              (std::vector<uint32_t>{0x00000000u, 0xFFFF0000u, 0xFFFF0000u, 0x00000000u}));
    // A minimum code size of 12 is refused.
    auto bad = Gif();
    // The last seven bytes are the image data array, which starts with the minimum code size. GIF
    // codes have at most 12 bits, and a minimum of 12 would need 13 for the first code.
    bad[bad.size() - 7] = 12;
    EXPECT_EQ(ImageLib::DecodeGIF(bad.data(), bad.size()), nullptr);
}

TEST_F(Codec, GreyJpegIsOpaqueGrey)
{
    FILE* f = std::fopen(P("grey.jpg").c_str(), "wb");
    ASSERT_TRUE(f);
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    // JPEG centres its samples on 128, so a flat 128 has only zero coefficients and comes back
    // exactly, with no tolerance needed in the check.
    std::vector<JSAMPLE> row(16, 128);
    while (c.next_scanline < 16) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // libjpeg does not close the file, and it must be closed before the reader opens it so that
    // buffered bytes are on disk.
    std::fclose(f);
    std::unique_ptr<Image> img(ImageLib::ReadJPEGFile(P("grey.jpg")));
    ASSERT_TRUE(img);
    // Pixel 37 is row 2, column 5 of the 16 wide image, and the expected value is 0xFF808080.
    EXPECT_EQ(img->mBits[37], 0xFF000000u | 128u * 0x010101u);
}

// Writes a 16-bit RGBA PNG, interlaced or not, with libpng directly.
void Write16(const std::string& path, int w, int h, bool interlaced)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Four channels of two bytes make 8 bytes a pixel.
    std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 8));
    std::vector<png_bytep> ptrs;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t v[4] = {uint8_t(x * 10), uint8_t(y * 10), uint8_t(x + y), uint8_t(200 + x)};
            for (int k = 0; k < 4; ++k) {
                // With both bytes equal, a reader may keep the high byte or scale by 257 and still
                // get v: 200 is stored as 0xC8C8 = 51400, and 51400 / 257 = 200. Byte order makes
                // no difference either.
                rows[size_t(y)][size_t(x) * 8 + size_t(2 * k)] = v[k];
                rows[size_t(y)][size_t(x) * 8 + size_t(2 * k) + 1] = v[k];  // v * 257
            }
        }
        ptrs.push_back(rows[size_t(y)].data());
    }
    png_write_image(png, ptrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST_F(Codec, SixteenBitAndInterlacedPngs)
{
    // At 13 by 9 neither side is a multiple of 8, so the interlace passes have uneven sizes.
    for (bool interlaced : {false, true}) {
        const std::string path = P(interlaced ? "i.png" : "n.png");
        Write16(path, 13, 9, interlaced);
        std::unique_ptr<Image> img(ImageLib::ReadPNGFile(path));
        ASSERT_TRUE(img) << interlaced;
        // The four channels follow different formulas, so swapped channels or misplaced pixels
        // show up. At x 3, y 2 the word is 0xCB1E1405: alpha 203, red 30, green 20, blue 5.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(img->mBits[y * 13 + x], (uint32_t(200 + x) << 24) | (uint32_t(x * 10) << 16) |
                                                      (uint32_t(y * 10) << 8) | uint32_t(x + y))
                    << x << "," << y << " " << interlaced;
    }
}

TEST_F(Codec, PngWriteReadRoundTrip)
{
    Image img(7, 5);
    // The alphas run from 0x81 to 0xA3, so all pixels are partly transparent, and colours
    // multiplied by alpha on the way would not match. The first pixel is 0x81FD03FB.
    for (int i = 0; i < 35; ++i)
        img.mBits[i] = 0x01020304u * uint32_t(i + 1) ^ 0x80FF00FFu;
    ASSERT_TRUE(ImageLib::WritePNGImage(P("rt.png"), &img));
    std::unique_ptr<Image> back(ImageLib::ReadPNGFile(P("rt.png")));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<uint32_t>(back->mBits, back->mBits + 35), std::vector<uint32_t>(img.mBits, img.mBits + 35));
}

TEST_F(Codec, SearchOrderAndAlphaCompanion)
{
    // Both files share a base name but not a colour, so the pixel tells which one was loaded.
    // Without an extension the TGA wins. A given extension, in either case, selects that format
    // alone, and a missing bmp gives null instead of another format.
    WriteBytes("ball.tga", Tga(1, 1, {0xFF0000FFu}));
    WritePng("ball.png", 1, 1, 0xFF00FF00u);
    std::unique_ptr<Image> tga(ImageLib::GetImage(P("ball"), false));
    ASSERT_TRUE(tga);
    EXPECT_EQ(tga->mBits[0], 0xFF0000FFu);
    std::unique_ptr<Image> png(ImageLib::GetImage(P("ball.PNG"), false));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->mBits[0], 0xFF00FF00u);
    EXPECT_EQ(ImageLib::GetImage(P("ball.bmp"), false), nullptr);

    // The low byte of the companion replaces the alpha of the image: 0x40 over 0xFF102030 gives
    // 0x40102030. The second pixel of each file is one higher, hence 0x41102031.
    WritePng("c.png", 2, 1, 0xFF102030u);
    WritePng("_c.png", 2, 1, 0xFF000040u);
    std::unique_ptr<Image> merged(ImageLib::GetImage(P("c.png")));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->mBits[0], 0x40102030u);
    EXPECT_EQ(merged->mBits[1], 0x41102031u);

    // A companion of 3 by 1 does not fit an image of 2 by 1 and is ignored, so the alpha stays
    // 0xFF.
    WritePng("d.png", 2, 1, 0xFF102030u);
    WritePng("_d.png", 3, 1, 0xFF000040u);
    std::unique_ptr<Image> unchanged(ImageLib::GetImage(P("d.png")));
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->mBits[0], 0xFF102030u);

    // There is no e.png here, so the image is built from the alpha file alone: 0x77 as alpha over
    // the colour in gAlphaOnlyColor.
    WritePng("e_.png", 1, 1, 0xFF000077u);
    ImageLib::gAlphaOnlyColor = 0x123456;
    std::unique_ptr<Image> only(ImageLib::GetImage(P("e")));
    // The global is put back before the assertion, because a failed ASSERT leaves the test at once
    // and would pass the changed colour on to later tests.
    ImageLib::gAlphaOnlyColor = 0xFFFFFF;
    ASSERT_TRUE(only);
    EXPECT_EQ(only->mBits[0], 0x77123456u);
    const auto found = ImageLib::FindImageFile(P("ball"), false);
    EXPECT_EQ(found.first, P("ball.tga"));
    EXPECT_EQ(found.second, "");
}

TEST_F(Codec, DamagedFilesGiveNothing)
{
    // Every cut of each valid file, and huge sizes, decode to null without a fault.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
    files.push_back({"tga", Tga(3, 2, {1, 2, 3, 4, 5, 6})});
    files.push_back({"gif", Gif()});
    WritePng("p.png", 5, 4, 0xFF000000u);
    Image rgb(8, 8);
    ASSERT_TRUE(ImageLib::WriteJPEGImage(P("j.jpg"), &rgb, 80));
    for (const char* name : {"p.png", "j.jpg"}) {
        std::ifstream in(P(name), std::ios::binary);
        files.push_back({name, std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {})});
    }
    using Decoder = Image* (*)(const uint8_t*, size_t);
    // Each file goes to all the decoders and not only its own, so data of a foreign format must
    // also give null.
    const Decoder decoders[] = {ImageLib::DecodeTGA, ImageLib::DecodeGIF, ImageLib::DecodePNG,
                                ImageLib::DecodeJPEG, ImageLib::DecodeWebP, ImageLib::DecodeJ2K};
    for (auto& f : files) {
        for (size_t cut = 0; cut < f.second.size(); ++cut) {
            for (Decoder d : decoders) {
                std::unique_ptr<Image> img(d(f.second.data(), cut));
                if (img) {
                    // Only a GIF cut after its image data, a JPEG (the decoder
                    // ends a cut file with an end marker) and a PNG cut inside
                    // its closing IEND chunk may load.
                    const std::string kind = f.first;
                    // The IEND chunk is 12 bytes: length, type and checksum. A cut within it
                    // leaves all the pixel data in place. Adding 12 to the cut avoids subtracting
                    // from an unsigned size.
                    const bool inEnd = kind == "p.png" && cut + 12 >= f.second.size();
                    EXPECT_TRUE(kind == "gif" || kind == "j.jpg" || inEnd) << kind << " cut at " << cut;
                    // The largest valid file is the 8 by 8 JPEG with 64 pixels, so a cut file must
                    // not yield a bigger image.
                    EXPECT_LE(size_t(img->mWidth) * img->mHeight, 64u);
                }
            }
        }
    }
    auto huge = Tga(1, 1, {1});
    // Both sides become 65535, which would need about 17 GB of pixels, more than 32 bits can
    // count, while the file holds 4 bytes of them.
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
    EXPECT_EQ(ImageLib::DecodeTGA(huge.data(), huge.size()), nullptr);
    auto bigGif = Gif();
    bigGif[6] = bigGif[7] = 0xFF;
    bigGif[29] = bigGif[30] = bigGif[31] = bigGif[32] = 0xFF;
    EXPECT_EQ(ImageLib::DecodeGIF(bigGif.data(), bigGif.size()), nullptr);
}

TEST_F(Codec, ImageLinks)
{
    WritePng("images/shared/atlas.png", 64, 128, 0xFF000000u);
    // The texture path is relative to the folder of the link file and uses backslashes: from
    // images/menu it leads to images/shared/atlas.png.
    const std::string link = "texture=..\\shared\\atlas.png\r\nrect=0,64,32,32\r\n";
    WriteBytes("images/menu/ball.ilnk", std::vector<uint8_t>(link.begin(), link.end()));
    WriteBytes("images/menu/cup.ilnk", std::vector<uint8_t>(link.begin(), link.end()));
    auto& reg = Pax::ImageLinkRegistry::Get();
    const std::string atlas = P("images/shared/atlas.png");
    {
        // No ball.png exists, so the extension in the request is set aside and ball.ilnk beside it
        // is used. The request for cup below has no extension and works the same way.
        Pax::ImagePtr ball = reg.LoadLinkedImage(P("images/menu/ball.png"), true);
        ASSERT_TRUE(ball);
        EXPECT_EQ(ball->mWidth, 32);
        EXPECT_EQ(ball->mSubRect, Pax::Rect(0, 64, 32, 32));
        // Coordinates count from the corner of the rect, so row 2 is atlas row 64 + 2 = 66, and 66
        // * 64 + 1 = 4225 is the index added to the colour.
        EXPECT_EQ(ball->GetPixel(1, 2), Pax::Color(0xFF000000u + uint32_t(66 * 64 + 1)));
        Pax::ImagePtr cup = reg.LoadLinkedImage(P("images/menu/cup"), true);
        ASSERT_TRUE(cup);
        // Both links must share one decoded texture. The count follows the images that hold it, so
        // dropping cup takes it from 2 to 1, and leaving the block releases ball.
        EXPECT_EQ(cup->mParentTexture, ball->mParentTexture);
        EXPECT_EQ(reg.UserCount(atlas), 2);
        cup.reset();
        EXPECT_EQ(reg.UserCount(atlas), 1);
    }
    EXPECT_EQ(reg.UserCount(atlas), 0);
    // The texture is decoded anew.
    fs::remove(atlas);
    // The new file has another base colour, so a texture kept from before would show: the pixel
    // must be 0xFF101000 and not 0xFF001000.
    WritePng("images/shared/atlas.png", 64, 128, 0xFF100000u);
    Pax::ImagePtr again = reg.LoadLinkedImage(P("images/menu/ball"), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetPixel(0, 0), Pax::Color(0xFF100000u + uint32_t(64 * 64)));
    EXPECT_FALSE(reg.LoadLinkedImage(P("images/menu/none.png"), true));
    // A rect outside its texture gives no link.
    const std::string outside = "texture=..\\shared\\atlas.png\r\nrect=40,64,32,32";
    WriteBytes("images/menu/out.ilnk", std::vector<uint8_t>(outside.begin(), outside.end()));
    EXPECT_FALSE(reg.LoadLinkedImage(P("images/menu/out.png"), true));
}

// Lines may end in CRLF or LF, and the last needs no ending. Commas and semicolons separate the
// numbers but spaces do not, three numbers leave the rect at its default, and a later rect
// replaces an earlier one.
TEST(LinkFormat, Lines)
{
    struct Case {
        std::string text;
        Pax::Rect rect;
        std::string texture;
    } cases[] = {
        {"texture=a.png\r\nrect=1,2,3,4\r\n", Pax::Rect(1, 2, 3, 4), "a.png"},
        {"texture=a.png\nrect=1,2,3,4", Pax::Rect(1, 2, 3, 4), "a.png"},
        {"rect=0,0,32\r\n", Pax::Rect(), ""},
        {"rect=0 0 32 32\r\n", Pax::Rect(), ""},
        {"rect=1,2,3,4\r\nrect=5;6;7;8", Pax::Rect(5, 6, 7, 8), ""},
    };
    for (const Case& c : cases) {
        // A new link for each case keeps values of the previous one from hiding a line that was
        // not accepted.
        Pax::ImageLink link;
        Pax::ImageLinkRegistry::ParseLink(c.text.data(), c.text.size(), link);
        EXPECT_EQ(link.mRect, c.rect) << c.text;
        EXPECT_EQ(link.mTextureName, c.texture) << c.text;
    }
}

}  // namespace

}  // namespace codec_test_cases
