// Software drawing, purge/restore and decoding, each beside a reference on the
// same buffers: pixman for the blits and fills, raw LZ4, libpng's simplified
// API and libjpeg from memory, and memcpy as the floor.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <pixman.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "bench/support/RatioSummary.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

namespace {

// Times software drawing, compression and image decoding, and sets the measured routines against
// references that do the same job on data of the same size. The picture makers produce fixed
// patterns, so both sides of a drawing pair start from equal pixels, and PixmanPair turns those
// into buffers pixman can draw with. Pictures and files are made before the timed loops, and
// DoNotOptimize keeps the results from being discarded. The decoding pairs share files in a
// temporary directory: the first benchmark of a pair writes what the second reads, so they must
// run in that order. At the end main passes the name pairs to the ratio summary.
constexpr int W = 800, H = 600, SW = 256, SH = 256;

// Gives the same noise-like picture for the same size, with alpha 255 throughout. Since
// premultiplying by 255 changes nothing, its pixels can also be handed to pixman as they are.
std::unique_ptr<Pax::MemoryImage> Opaque(int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    // Bits 8 to 31 of the product become the colour: i = 1 gives 0x9E3779B1, so the pixel is
    // 0xFF9E3779.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    auto img = std::make_unique<Pax::MemoryImage>(nullptr);
    img->SetBits(px.data(), w, h, true);
    return img;
}

// A sprite with transparent corners, soft edges and an opaque middle.
std::unique_ptr<Pax::MemoryImage> Sprite()
{
    std::vector<uint32_t> px(size_t(SW) * SH);
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x) {
            // The centre 127.5 lies between pixels 127 and 128, which makes the disc symmetric in
            // a 256-pixel square.
            const double d = std::hypot(x - 127.5, y - 127.5);
            // The soft ring starts at (128 - 100) * 9 = 252 and falls to 0 near radius 128, so
            // alpha cannot overflow its eight bits. A corner is about 180 from the centre and gets
            // 0.
            const uint32_t a = d < 100 ? 255 : d < 128 ? uint32_t((128 - d) * 9) : 0;
            // Premultiplied-free ARGB; colour arbitrary.
            px[size_t(y * SW + x)] = a << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40;
        }
    auto img = std::make_unique<Pax::MemoryImage>(nullptr);
    img->SetBits(px.data(), SW, SH, true);
    return img;
}

// A sprite of the same size whose every pixel is partly clear: no run of
// alpha 0 or 255 for either side to pass over.
std::unique_ptr<Pax::MemoryImage> HazeSprite()
{
    std::vector<uint32_t> px(size_t(SW) * SH);
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x) {
            // The remainder runs from 0 to 252, so alpha stays within 1 to 253 and meets neither
            // special value. Pixel (255, 255) has 2040 % 253 = 16, hence alpha 17.
            const uint32_t a = 1 + uint32_t(x * 3 + y * 5) % 253;
            px[size_t(y * SW + x)] = a << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40;
        }
    auto img = std::make_unique<Pax::MemoryImage>(nullptr);
    img->SetBits(px.data(), SW, SH, true);
    return img;
}

// pixman wants premultiplied pixels.
std::vector<uint32_t> Premultiplied(const uint32_t* px, size_t n)
{
    // Works on a copy, because the source image must keep its straight alpha for the framework's
    // own blits.
    std::vector<uint32_t> out(px, px + n);
    for (uint32_t& p : out) {
        // Alpha is read before p is overwritten, as all three colour channels are scaled by it.
        const uint32_t a = p >> 24;
        // The division rounds down: a channel of 200 at alpha 128 becomes 25600 / 255 = 100. A
        // pixel with alpha 0 loses its colour completely.
        p = a << 24 | ((p >> 16 & 0xFF) * a / 255) << 16 | ((p >> 8 & 0xFF) * a / 255) << 8 | (p & 0xFF) * a / 255;
    }
    return out;
}

// Draws eight overlapping sprites per iteration. The destination is not reset, so later iterations
// blend onto earlier results, just as the pixman reference does.
void BM_Blt_OpaqueDest_RunLength(benchmark::State& state)
{
    auto dst = Opaque(W, H);
    auto src = Sprite();
    // This call is what sets this run apart from BM_Blt_ArgbDest, which passes true for both
    // flags; the pictures and draws are identical.
    dst->SetAlphaFlags(false, false);
    for (auto _ : state) {
        // The sprites start at x = 50 to 470 and the last ends at 726, with rows 100 to 355, so
        // none is clipped by the 800x600 destination.
        for (int i = 0; i < 8; ++i)
            dst->Blt(src.get(), 50 + 60 * i, 100, Pax::Rect(0, 0, SW, SH), Pax::Color::White, 0);
        benchmark::DoNotOptimize(dst->mBits);
    }
    // Counts source pixels, clear ones included: 8 * 65536 = 524288 per iteration. The reference
    // must use the same formula for item rates to compare.
    state.SetItemsProcessed(state.iterations() * 8 * SW * SH);
}

void BM_Blt_ArgbDest(benchmark::State& state)
{
    auto dst = Opaque(W, H);
    auto src = Sprite();
    dst->SetAlphaFlags(true, true);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            dst->Blt(src.get(), 50 + 60 * i, 100, Pax::Rect(0, 0, SW, SH), Pax::Color::White, 0);
        benchmark::DoNotOptimize(dst->mBits);
    }
    state.SetItemsProcessed(state.iterations() * 8 * SW * SH);
}

// A grey half-transparent tint, as fades and grey pictures draw.
void BM_Blt_ArgbDest_Tinted(benchmark::State& state)
{
    auto dst = Opaque(W, H);
    auto src = Sprite();
    dst->SetAlphaFlags(true, true);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            dst->Blt(src.get(), 50 + 60 * i, 100, Pax::Rect(0, 0, SW, SH), Pax::Color(128, 128, 128, 128), 0);
        benchmark::DoNotOptimize(dst->mBits);
    }
    state.SetItemsProcessed(state.iterations() * 8 * SW * SH);
}

// Same sprites and positions as the plain blits, but the last Blt argument is 1 instead of 0; its
// counterpart composites with PIXMAN_OP_ADD.
void BM_Blt_Additive(benchmark::State& state)
{
    auto dst = Opaque(W, H);
    auto src = Sprite();
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            dst->Blt(src.get(), 50 + 60 * i, 100, Pax::Rect(0, 0, SW, SH), Pax::Color::White, 1);
        benchmark::DoNotOptimize(dst->mBits);
    }
    state.SetItemsProcessed(state.iterations() * 8 * SW * SH);
}

// Owns the pixel buffers and the two pixman images that point into them. pixman does not copy the
// bits, so the vectors must not be resized while the images exist. The images passed in must be W
// by H and SW by SH, since the sizes are fixed here.
struct PixmanPair {
    std::vector<uint32_t> dst, src;
    pixman_image_t* d;
    pixman_image_t* s;
    PixmanPair(Pax::MemoryImage* dImg, Pax::MemoryImage* sImg)
        : dst(dImg->mBits, dImg->mBits + size_t(W) * H), src(Premultiplied(sImg->mBits, size_t(SW) * SH))
    {
        // The vectors are filled by the initialiser list, so their data pointers are already final
        // here. The stride is in bytes: 800 * 4 = 3200.
        d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
        s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SW, SH, src.data(), SW * 4);
    }
    // The destructor body runs before the members are destroyed, so the images are released while
    // their buffers still exist.
    ~PixmanPair()
    {
        pixman_image_unref(d);
        pixman_image_unref(s);
    }
};

// Reference for both the opaque and the ARGB destination blit, so a change here shifts two ratios.
void BM_Pixman_Over(benchmark::State& state)
{
    auto dImg = Opaque(W, H);
    auto sImg = Sprite();
    PixmanPair p(dImg.get(), sImg.get());
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, p.s, nullptr, p.d, 0, 0, 0, 0, 50 + 60 * i, 100, SW, SH);
        benchmark::DoNotOptimize(p.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 8 * SW * SH);
}

// OVER through a solid half-transparent mask: the tinted blit's reference.
void BM_Pixman_OverMasked(benchmark::State& state)
{
    auto dImg = Opaque(W, H);
    auto sImg = Sprite();
    PixmanPair p(dImg.get(), sImg.get());
    // pixman colours have 16 bits per channel: 128 widens to 128 * 257 = 0x8080.
    pixman_color_t c = {0x8080, 0x8080, 0x8080, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&c);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, p.s, mask, p.d, 0, 0, 0, 0, 50 + 60 * i, 100, SW, SH);
        benchmark::DoNotOptimize(p.dst.data());
    }
    pixman_image_unref(mask);
    state.SetItemsProcessed(state.iterations() * 8 * SW * SH);
}

void BM_Pixman_Add(benchmark::State& state)
{
    auto dImg = Opaque(W, H);
    auto sImg = Sprite();
    PixmanPair p(dImg.get(), sImg.get());
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            pixman_image_composite32(PIXMAN_OP_ADD, p.s, nullptr, p.d, 0, 0, 0, 0, 50 + 60 * i, 100, SW, SH);
        benchmark::DoNotOptimize(p.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 8 * SW * SH);
}

// Blends one colour over the whole picture, 480000 pixels per iteration, with no source image
// involved.
void BM_FillRect_Alpha(benchmark::State& state)
{
    auto dst = Opaque(W, H);
    for (auto _ : state) {
        dst->FillRect(Pax::Rect(0, 0, W, H), Pax::Color(200, 100, 50, 128), 0);
        benchmark::DoNotOptimize(dst->mBits);
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_Pixman_FillOver(benchmark::State& state)
{
    auto dImg = Opaque(W, H);
    // Here the destination is a plain copy and PixmanPair is not needed, because the source is a
    // solid colour.
    std::vector<uint32_t> dst(dImg->mBits, dImg->mBits + size_t(W) * H);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
    // The colour is FillRect's (200, 100, 50, 128), premultiplied and widened to 16 bits.
    // Multiplying before dividing keeps the precision: 200 * 128 * 257 / 255 = 25800, while alpha
    // is 32896.
    pixman_color_t c = {uint16_t(200 * 128 * 257 / 255), uint16_t(100 * 128 * 257 / 255),
                        uint16_t(50 * 128 * 257 / 255), uint16_t(128 * 257)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(solid);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * W * H);
}

// The angle 0.5 and the centre (128, 128) must match the transform built in BM_Pixman_Rotation.
void BM_BltWithRotation(benchmark::State& state)
{
    auto dst = Opaque(W, H);
    auto src = Sprite();
    for (auto _ : state) {
        dst->BltWithRotation(src.get(), 200, 150, Pax::Rect(0, 0, SW, SH), Pax::Rect(0, 0, W, H), Pax::Color::White,
                             0, 0.5, 128, 128);
        benchmark::DoNotOptimize(dst->mBits);
    }
    state.SetItemsProcessed(state.iterations() * SW * SH);
}

// pixman with a bilinear filter and the same rotation.
void BM_Pixman_Rotation(benchmark::State& state)
{
    auto dImg = Opaque(W, H);
    auto sImg = Sprite();
    PixmanPair p(dImg.get(), sImg.get());
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    // Each step is applied after the ones before it: move the centre to the origin, turn, move
    // back. Thus (128, 128) maps to itself; without the two moves the sprite would turn about its
    // corner.
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-128), pixman_int_to_fixed(-128));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(0.5)), pixman_double_to_fixed(std::sin(0.5)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(128), pixman_int_to_fixed(128));
    pixman_image_set_transform(p.s, &t);
    pixman_image_set_filter(p.s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // The target box is not enlarged for the turn. The visible disc has a radius of about 128
        // around the box's centre, so it still fits.
        pixman_image_composite32(PIXMAN_OP_OVER, p.s, nullptr, p.d, 0, 0, 0, 0, 200, 150, SW, SH);
        benchmark::DoNotOptimize(p.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * SW * SH);
}

// Stretches the 256x256 source to 400x300 and takes it by ownership, so the same loop serves both
// the disc and the haze sprite.
void BltScaledOf(benchmark::State& state, std::unique_ptr<Pax::MemoryImage> src)
{
    auto dst = Opaque(W, H);
    for (auto _ : state) {
        dst->BltScaled(src.get(), Pax::Rect(0, 0, 400, 300), Pax::Rect(0, 0, SW, SH), Pax::Rect(0, 0, W, H),
                       Pax::Color::White, 0, false);
        benchmark::DoNotOptimize(dst->mBits);
    }
    // Counts destination pixels, 120000 per iteration, unlike the unscaled blits, which count
    // source pixels.
    state.SetItemsProcessed(state.iterations() * 400 * 300);
}

void PixmanScaledOf(benchmark::State& state, std::unique_ptr<Pax::MemoryImage> sImg)
{
    auto dImg = Opaque(W, H);
    PixmanPair p(dImg.get(), sImg.get());
    pixman_transform_t t;
    // pixman transforms map destination to source, so the factors are the inverse of the
    // enlargement: 256 / 400 = 0.64 takes destination x = 100 to source x = 64.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(256.0 / 400), pixman_double_to_fixed(256.0 / 300));
    pixman_image_set_transform(p.s, &t);
    pixman_image_set_filter(p.s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.s, nullptr, p.d, 0, 0, 0, 0, 0, 0, 400, 300);
        benchmark::DoNotOptimize(p.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 400 * 300);
}

void BM_BltScaled(benchmark::State& state) { BltScaledOf(state, Sprite()); }
void BM_Pixman_Scaled(benchmark::State& state) { PixmanScaledOf(state, Sprite()); }
// Every pixel blended: the figure without the clear corners and opaque middle.
void BM_BltScaled_PartAlpha(benchmark::State& state) { BltScaledOf(state, HazeSprite()); }
void BM_Pixman_Scaled_PartAlpha(benchmark::State& state) { PixmanScaledOf(state, HazeSprite()); }

// The three calls depend on their order: mark the pixels changed, drop them, then ask for them
// again. Moving GetBits out of the loop would leave the restore half untimed.
void BM_PurgeRestore(benchmark::State& state)
{
    auto img = Sprite();
    for (auto _ : state) {
        img->OnBitsChanged();  // forces a new compression
        img->PurgeBits();
        benchmark::DoNotOptimize(img->GetBits());
    }
    state.SetBytesProcessed(state.iterations() * SW * SH * 4);
}

void BM_RawLz4(benchmark::State& state)
{
    auto img = Sprite();
    const int bytes = SW * SH * 4;
    // LZ4_compressBound gives the worst-case size, 263188 for these 262144 bytes, so compression
    // cannot run out of room.
    std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(bytes)));
    std::vector<char> back(static_cast<size_t>(bytes));
    for (auto _ : state) {
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(img->mBits), packed.data(), bytes,
                                           int(packed.size()));
        // The compressed length n must come from the call above, as the block does not store its
        // own size.
        benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), back.data(), n, bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Copies 1920000 bytes per iteration. It has no row in main's ratio table and is read as a
// throughput figure by itself.
void BM_MemcpyFloor(benchmark::State& state)
{
    auto src = Opaque(W, H);
    std::vector<uint32_t> dst(size_t(W) * H);
    for (auto _ : state) {
        std::memcpy(dst.data(), src->mBits, dst.size() * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * W * H * 4);
}

// Returns the same path for the same name, which is how the two halves of a decoding pair find one
// file. An already existing directory is not an error.
std::string BenchFile(const char* name)
{
    const auto dir = std::filesystem::temp_directory_path() / "corva-bench-graphics";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened yields an empty vector.
std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Writes bench.png before timing; BM_DecodePng_Simplified reads that file. The timed part covers
// reading by path, decoding and freeing the image.
void BM_DecodePng_ThroughPak(benchmark::State& state)
{
    auto img = Opaque(W, H);
    ImageLib::Image out(W, H);
    std::memcpy(out.mBits, img->mBits, size_t(W) * H * 4);
    const std::string path = BenchFile("bench.png");
    ImageLib::WritePNGImage(path, &out);
    for (auto _ : state) {
        std::unique_ptr<ImageLib::Image> decoded(ImageLib::ReadPNGFile(path));
        benchmark::DoNotOptimize(decoded.get());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_DecodePng_Simplified(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Slurp(BenchFile("bench.png"));
    std::vector<uint8_t> buffer(size_t(W) * H * 4);
    for (auto _ : state) {
        png_image image;
        // libpng requires the structure to be zeroed and its version set before the read begins.
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // Must follow the begin call, which fills in the file's own format; setting it now asks
        // for conversion to four bytes per pixel.
        image.format = PNG_FORMAT_BGRA;
        // A row stride of 0 means tightly packed rows, which matches the W * H * 4 buffer.
        png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_DecodeJpeg_ThroughPak(benchmark::State& state)
{
    auto img = Opaque(W, H);
    ImageLib::Image out(W, H);
    // A gradient whose channels wrap at 256, so x = 300 gives red 44.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out.mBits[y * W + x] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x80;
    const std::string path = BenchFile("bench.jpg");
    ImageLib::WriteJPEGImage(path, &out, 80);
    for (auto _ : state) {
        std::unique_ptr<ImageLib::Image> decoded(ImageLib::ReadJPEGFile(path));
        benchmark::DoNotOptimize(decoded.get());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_DecodeJpeg_LibjpegMemory(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Slurp(BenchFile("bench.jpg"));
    // Holds a single scanline that each read overwrites; its size relies on the file being W
    // pixels wide.
    std::vector<uint8_t> row(size_t(W) * 4);
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr e;
        // The error handler has to be in place before the decompressor is created, since creation
        // already reports through it.
        c.err = jpeg_std_error(&e);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, bytes.data(), bytes.size());
        jpeg_read_header(&c, TRUE);
        // jpeg_read_header chooses a default output format, so this override must come after it
        // and before jpeg_start_decompress. JCS_EXT_BGRA is a libjpeg-turbo extension.
        c.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&c);
        // Each call asks for one row and advances output_scanline, which ends the loop; all rows
        // must be read before jpeg_finish_decompress.
        while (c.output_scanline < c.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&c, &r, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

BENCHMARK(BM_Blt_OpaqueDest_RunLength);
BENCHMARK(BM_Blt_ArgbDest);
BENCHMARK(BM_Pixman_Over);
BENCHMARK(BM_Blt_ArgbDest_Tinted);
BENCHMARK(BM_Pixman_OverMasked);
BENCHMARK(BM_Blt_Additive);
BENCHMARK(BM_Pixman_Add);
BENCHMARK(BM_FillRect_Alpha);
BENCHMARK(BM_Pixman_FillOver);
BENCHMARK(BM_BltWithRotation);
BENCHMARK(BM_Pixman_Rotation);
BENCHMARK(BM_BltScaled);
BENCHMARK(BM_Pixman_Scaled);
BENCHMARK(BM_BltScaled_PartAlpha);
BENCHMARK(BM_Pixman_Scaled_PartAlpha);
BENCHMARK(BM_PurgeRestore);
BENCHMARK(BM_RawLz4);
BENCHMARK(BM_MemcpyFloor);
// Benchmarks run in registration order by default, so the writer of bench.png stays ahead of its
// reader; the JPEG pair below follows the same rule.
BENCHMARK(BM_DecodePng_ThroughPak);
BENCHMARK(BM_DecodePng_Simplified);
BENCHMARK(BM_DecodeJpeg_ThroughPak);
BENCHMARK(BM_DecodeJpeg_LibjpegMemory);

}  // namespace

int main(int argc, char** argv) {
  // Each row holds a label, the measured benchmark and its reference. The names are strings, so
  // renaming a benchmark function means changing them here too.
  return bench_support::run_with_ratios(argc, argv, {
      {"blt opaque dest", "BM_Blt_OpaqueDest_RunLength", "BM_Pixman_Over"},
      {"blt argb dest", "BM_Blt_ArgbDest", "BM_Pixman_Over"},
      {"blt tinted", "BM_Blt_ArgbDest_Tinted", "BM_Pixman_OverMasked"},
      {"blt additive", "BM_Blt_Additive", "BM_Pixman_Add"},
      {"fill rect alpha", "BM_FillRect_Alpha", "BM_Pixman_FillOver"},
      {"blt rotated", "BM_BltWithRotation", "BM_Pixman_Rotation"},
      {"blt scaled", "BM_BltScaled", "BM_Pixman_Scaled"},
      {"blt scaled part alpha", "BM_BltScaled_PartAlpha", "BM_Pixman_Scaled_PartAlpha"},
      {"purge and restore", "BM_PurgeRestore", "BM_RawLz4"},
      {"png through pak", "BM_DecodePng_ThroughPak", "BM_DecodePng_Simplified"},
      {"jpeg through pak", "BM_DecodeJpeg_ThroughPak", "BM_DecodeJpeg_LibjpegMemory"}});
}
