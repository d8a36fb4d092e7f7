// The software rasterizer against pixman on the same destination buffers.
// Each case reports the time per written pixel; the summary gives the ratio to
// pixman and the multiple of the memset/memcpy floor.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/graphics/Color.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/raster/SoftRaster.h"

using namespace Pax::SoftRaster;

namespace {

// The size is copied by value into the benchmark lambdas, which run long after the loop over
// kSizes has ended.
struct Size {
    int w, h;
};
// At 4 bytes per pixel these are 1,920,000 bytes and 64 MiB. Adding a size here registers every
// case and every floor for it, so the summary finds a floor to match.
const Size kSizes[] = {{800, 600}, {4096, 4096}};

// The result, such as "800x600", is the last part of each benchmark name. SummaryReporter cuts it
// off at the last slash, so it must not contain one itself.
std::string SizeName(const Size& s)
{
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

// Corners in destination pixels, x and y kept apart; ToPixman converts the same values, so both
// rasterizers get one geometry.
struct Tri {
    float x[3], y[3];
};

// A disc of 16 triangles around the centre.
std::vector<Tri> DiscTriangles(const Size& s)
{
    std::vector<Tri> tris;
    // The radius keeps the disc inside the destination: for 800x600 it is 0.48 * 600 = 288 around
    // (400, 300), so y runs from 12 to 588 and nothing needs clipping.
    const float cx = s.w * 0.5f, cy = s.h * 0.5f, r = 0.48f * float(std::min(s.w, s.h));
    for (int i = 0; i < 16; ++i) {
        // The end angle of one triangle and the start angle of the next come from the same
        // expression, 2 * pi * (i + 1) / 16, so neighbours share their rim corner exactly and the
        // disc has no cracks from rounding.
        const double a0 = 2 * M_PI * i / 16, a1 = 2 * M_PI * (i + 1) / 16;
        tris.push_back({{cx, cx + r * float(std::cos(a0)), cx + r * float(std::cos(a1))},
                        {cy, cy + r * float(std::sin(a0)), cy + r * float(std::sin(a1))}});
    }
    return tris;
}

// 20,000 small triangles (legs up to 12 pixels) spread over the destination.
std::vector<Tri> SmallTriangles(const Size& s)
{
    std::vector<Tri> tris;
    // The fixed seed gives the same triangles on each call in a build, so runs can be compared
    // with each other.
    std::mt19937 rng(42);
    // The margin of 14 exceeds the longest leg of 12: at width 800 a corner starts at 786 at most
    // and reaches 798, still inside the destination.
    std::uniform_real_distribution<float> px(0.0f, float(s.w - 14)), py(0.0f, float(s.h - 14)), leg(2.0f, 12.0f);
    for (int i = 0; i < 20000; ++i) {
        const float x = px(rng), y = py(rng);
        // Each leg(rng) draws a new length, four per triangle. The draws inside braces happen from
        // left to right, so the sequence is fixed; moving them into function arguments would lose
        // that order.
        tris.push_back({{x, x + leg(rng), x + leg(rng) * 0.3f}, {y, y + leg(rng) * 0.2f, y + leg(rng)}});
    }
    return tris;
}

// A destination of 4 or 2 bytes per pixel; the buffer always has room for 4.
struct Dest {
    Size size;
    int bytes;
    // Sized by pixels, not by bytes. With 2 bytes per pixel the rows are packed by pitch() into
    // the first half, and the 32-bit fill value then covers two neighbouring pixels.
    std::vector<uint32_t> pixels;
    explicit Dest(const Size& s, uint32_t fill, int bytesPerPixel = 4)
        : size(s), bytes(bytesPerPixel), pixels(size_t(s.w) * s.h, fill)
    {
    }
    // In bytes, as both libraries are given it. Pixman wants a multiple of 4, which a 2-byte
    // format meets only with an even width: 800 gives 1600, but 3 would give 6.
    int pitch() const { return size.w * bytes; }
};

// A destination format: our format code and pixman's.
struct Format {
    // Prefix of the case name. SummaryReporter recognises the 2-byte formats by how it begins, so
    // a new 2-byte format needs its prefix added there as well.
    const char* name;
    int code;
    pixman_format_code_t pixman;
    int bytes;
};
// The empty prefix leaves these cases with plain names such as "textured_point_1.5".
const Format kArgb = {"", 0, PIXMAN_a8r8g8b8, 4};
const Format kTexturedFormats[] = {
    {"x8r8g8b8_", 0x888, PIXMAN_x8r8g8b8, 4},
    {"r5g6b5_", 0x565, PIXMAN_r5g6b5, 2},
    {"x1r5g5b5_", 0x555, PIXMAN_x1r5g5b5, 2},
};

// Draws each triangle with a call of its own, so the time includes the set-up per call; pixman
// gets the whole list in one call.
void OursTriangles(Dest& dest, const std::vector<Tri>& tris, uint32_t colour)
{
    const ClipRect clip = {0, 0, dest.size.w, dest.size.h};
    for (const Tri& t : tris) {
        const PolyVertex v[3] = {{t.x[0], t.y[0], 0, 0, colour}, {t.x[1], t.y[1], 0, 0, colour},
                                 {t.x[2], t.y[2], 0, 0, colour}};
        DrawTriangles(v, 3, nullptr, Pax::Color::White, 0, clip, dest.pixels.data(), dest.pitch(), 0, false, true);
    }
}

// Pixman draws straight into the buffer of dest and does not own it: dest must outlive the image,
// and the caller must unref the image.
pixman_image_t* DestImage(Dest& dest, pixman_format_code_t format = PIXMAN_a8r8g8b8)
{
    return pixman_image_create_bits(format, dest.size.w, dest.size.h, dest.pixels.data(), dest.pitch());
}

// Creates and releases its images on each call, so that cost is part of pixman's time. The a1 mask
// format means no antialiasing: a pixel is either covered or not.
void PixmanTriangles(Dest& dest, const std::vector<pixman_triangle_t>& tris, uint32_t colour)
{
    pixman_image_t* dst = DestImage(dest);
    // Pixman takes 16 bits per channel in the order red, green, blue, alpha. Multiplying by 257
    // repeats the byte, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    const pixman_color_t c = {uint16_t(((colour >> 16) & 0xFF) * 257), uint16_t(((colour >> 8) & 0xFF) * 257),
                              uint16_t((colour & 0xFF) * 257), uint16_t((colour >> 24) * 257)};
    pixman_image_t* src = pixman_image_create_solid_fill(&c);
    pixman_composite_triangles(PIXMAN_OP_OVER, src, dst, PIXMAN_a1, 0, 0, 0, 0, int(tris.size()), tris.data());
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Converts to pixman's 16.16 fixed point, whose range of about 32767 holds the largest coordinate
// here, 4096. Done at registration, so it is not timed.
std::vector<pixman_triangle_t> ToPixman(const std::vector<Tri>& tris)
{
    std::vector<pixman_triangle_t> out;
    for (const Tri& t : tris) {
        pixman_triangle_t p;
        p.p1 = {pixman_double_to_fixed(t.x[0]), pixman_double_to_fixed(t.y[0])};
        p.p2 = {pixman_double_to_fixed(t.x[1]), pixman_double_to_fixed(t.y[1])};
        p.p3 = {pixman_double_to_fixed(t.x[2]), pixman_double_to_fixed(t.y[2])};
        out.push_back(p);
    }
    return out;
}

// Pixels our fill writes for the geometry.
double CountWritten(const Size& s, const std::vector<Tri>& tris)
{
    // Starts from zero and draws opaque white, so a non-zero pixel is a written one. A pixel
    // covered by several triangles counts once, which matters for the small triangles, as they may
    // overlap.
    Dest d(s, 0);
    OursTriangles(d, tris, 0xFFFFFFFFu);
    double n = 0;
    for (uint32_t p : d.pixels)
        n += p != 0;
    return n;
}

struct Texture {
    int w, h;
    std::vector<uint32_t> texels;
    Pax::MemoryImage image;
    Texture(int tw, int th, uint32_t alpha) : w(tw), h(th), texels(size_t(tw) * th)
    {
        // The fixed seed gives our benchmark and pixman's, which each build their own Texture,
        // identical texels. Only the alpha is chosen by the case.
        std::mt19937 rng(9);
        for (uint32_t& t : texels)
            t = (alpha << 24) | (rng() & 0x00FFFFFFu);
        image.SetBits(texels.data(), w, h, true);
    }
};

void OursQuad(Dest& dest, Texture& tex, bool filter, int format)
{
    const float w = float(dest.size.w), h = float(dest.size.h);
    // Corners in the order top left, top right, bottom left, bottom right, with texture
    // coordinates from 0 to 1, so the whole texture is stretched over the whole destination.
    const PolyVertex v[4] = {{0, 0, 0, 0, 0xFFFFFFFFu}, {w, 0, 1, 0, 0xFFFFFFFFu}, {0, h, 0, 1, 0xFFFFFFFFu},
                             {w, h, 1, 1, 0xFFFFFFFFu}};
    const ClipRect clip = {0, 0, dest.size.w, dest.size.h};
    DrawTriangles(v, 4, &tex.image, Pax::Color::White, 0, clip, dest.pixels.data(), dest.pitch(), format, filter,
                  false);
}

void PixmanQuad(Dest& dest, Texture& tex, bool filter, pixman_op_t op, pixman_format_code_t format)
{
    pixman_image_t* dst = DestImage(dest, format);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, tex.w, tex.h, tex.texels.data(), tex.w * 4);
    pixman_transform_t t;
    // A pixman transform leads from destination to source, so the scale is texture size over
    // destination size: 533 / 800 = 0.66625 enlarges the texture about 1.5 times.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(tex.w) / dest.size.w),
                                pixman_double_to_fixed(double(tex.h) / dest.size.h));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dest.size.w, dest.size.h);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// --- Results ---------------------------------------------------------------

struct Row {
    // Zero means that no run has reported yet; PrintSummary then prints 0 for the ratio.
    double ours = 0, pixman = 0;
    std::string floor = "memset"; // the floor it is measured against
};
std::map<std::string, Row> gRows;      // key: case/size
std::map<std::string, double> gFloor;  // key: memset/size, memcpy/size

// Both flags together turn the count into time per pixel: the rate divides it by the seconds, and
// the inversion flips that. 480,000 pixels over 1000 iterations give 0.48 after the factor 1e-9;
// in 0.48 s the rate is 1, so 1 ns per pixel.
void Record(benchmark::State& state, double pixels)
{
    state.counters["ns_per_px"] =
        benchmark::Counter(pixels * double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Keeps the usual console table; the rest only collects figures for PrintSummary.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // One figure per case: the median when repeated, else the single run.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median)
                continue;
            const std::string name = run.run_name.function_name;
            // Runs without the counter, such as those that ended in an error, are left out of the
            // summary.
            const auto it = run.counters.find("ns_per_px");
            if (it == run.counters.end())
                continue;
            const double nsPerPx = it->second.value;
            // Names: impl/case/size
            const size_t a = name.find('/'), b = name.rfind('/');
            // "ours/r5g6b5_textured_point_1.5/800x600" splits into impl "ours", key
            // "r5g6b5_textured_point_1.5/800x600", what "r5g6b5_textured_point_1.5" and size
            // "800x600". Our run and pixman's share the key and so land in one row. Any impl other
            // than "floor" and "ours" is stored as pixman's.
            const std::string impl = name.substr(0, a), key = name.substr(a + 1);
            const std::string size = name.substr(b + 1), what = name.substr(a + 1, b - a - 1);
            if (impl == "floor")
                gFloor[what + "/" + size] = nsPerPx;
            else if (impl == "ours")
                gRows[key].ours = nsPerPx;
            else
                gRows[key].pixman = nsPerPx;
            // Textured cases copy: the floor is memcpy of the destination's bytes per pixel.
            if (what.find("textured") != std::string::npos)
                gRows[key].floor = what.rfind("r5g", 0) == 0 || what.rfind("x1r5", 0) == 0 ? "memcpy16" : "memcpy";
        }
    }
};

void PrintSummary()
{
    std::printf("\n%-44s %12s %12s %10s %12s\n", "case", "ours ns/px", "pixman ns/px", "ours/pixman", "ours/floor");
    for (const auto& [key, row] : gRows) {
        const std::string size = key.substr(key.rfind('/') + 1);
        // If a filter left the floor out, operator[] adds it as 0. The ratio below then prints as
        // 0.0 instead of dividing by zero, and the floor is listed with 0.
        const double floor = gFloor[row.floor + "/" + size];
        std::printf("%-44s %12.3f %12.3f %10.2f %10.1f (%s)\n", key.c_str(), row.ours, row.pixman,
                    row.pixman > 0 ? row.ours / row.pixman : 0.0, floor > 0 ? row.ours / floor : 0.0,
                    row.floor.c_str());
    }
    for (const auto& [key, ns] : gFloor)
        std::printf("floor %-26s %12.3f\n", key.c_str(), ns);
}

void RegisterAll()
{
    // Needed this early because registration itself rasterises: CountWritten draws each triangle
    // case below, even those a filter will skip.
    InitFillTable();
    for (const Size& s : kSizes) {
        const std::string sn = SizeName(s);
        const double all = double(s.w) * s.h;

        // The lambdas run only after RegisterAll has returned, so they capture by value; a
        // reference to s, c or a local would dangle.
        benchmark::RegisterBenchmark(("floor/memset/" + sn).c_str(), [s, all](benchmark::State& state) {
            Dest d(s, 0);
            for (auto _ : state) {
                std::memset(d.pixels.data(), 0x5A, d.pixels.size() * 4);
                benchmark::ClobberMemory();
            }
            Record(state, all);
        })->Unit(benchmark::kMicrosecond);
        for (int bytes : {4, 2}) {
            const std::string name = bytes == 4 ? "floor/memcpy/" : "floor/memcpy16/";
            benchmark::RegisterBenchmark((name + sn).c_str(), [s, all, bytes](benchmark::State& state) {
                Dest d(s, 0), e(s, 1);
                for (auto _ : state) {
                    // With 2 bytes this copies only the first half of the buffer, 960,000 bytes at
                    // 800x600, while the pixel count stays the same. That gives the floor per
                    // 16-bit pixel.
                    std::memcpy(d.pixels.data(), e.pixels.data(), d.pixels.size() * size_t(bytes));
                    benchmark::ClobberMemory();
                }
                Record(state, all);
            })->Unit(benchmark::kMicrosecond);
        }

        struct TriCase {
            const char* name;
            std::vector<Tri> tris;
            uint32_t colour;
            uint32_t destFill;
        };
        const std::vector<TriCase> triCases = {
            {"opaque_triangles", DiscTriangles(s), 0xFF3060C0u, 0x80404040u},
            {"blended_triangles", DiscTriangles(s), 0x803060C0u, 0x80404040u},
            {"blended_triangles_opaque_dest", DiscTriangles(s), 0x803060C0u, 0xFF404040u},
            {"small_triangles_20000", SmallTriangles(s), 0xFF3060C0u, 0x80404040u},
        };
        for (const TriCase& c : triCases) {
            // Our count serves pixman's benchmark too, so the ratio of the two figures is the
            // plain ratio of their times.
            const double written = CountWritten(s, c.tris);
            const auto pix = ToPixman(c.tris);
            benchmark::RegisterBenchmark((std::string("ours/") + c.name + "/" + sn).c_str(),
                                         [s, c, written](benchmark::State& state) {
                                             InitFillTable();
                                             // Filled once, before the timed loop: from the second
                                             // iteration on, the blended cases draw over their own
                                             // result.
                                             Dest d(s, c.destFill);
                                             for (auto _ : state) {
                                                 OursTriangles(d, c.tris, c.colour);
                                                 benchmark::ClobberMemory();
                                             }
                                             Record(state, written);
                                         })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((std::string("pixman/") + c.name + "/" + sn).c_str(),
                                         [s, c, pix, written](benchmark::State& state) {
                                             Dest d(s, c.destFill);
                                             for (auto _ : state) {
                                                 PixmanTriangles(d, pix, c.colour);
                                                 benchmark::ClobberMemory();
                                             }
                                             Record(state, written);
                                         })
                ->Unit(benchmark::kMicrosecond);
        }

        struct TexCase {
            const char* name;
            bool filter;
            uint32_t alpha;
            // Used by pixman's benchmark only; OursQuad is given no operator.
            pixman_op_t op;
        };
        // Captures by reference because it is called only within this pass of the loop. The
        // benchmarks it registers copy what they need, f and c included.
        auto registerTextured = [&](const Format& f, const TexCase& c) {
            // Truncated: 800x600 gives a 533x400 texture, 4096x4096 one of 2730x2730.
            const int tw = int(s.w / 1.5), th = int(s.h / 1.5);
            const std::string name = std::string(f.name) + c.name + "/" + sn;
            benchmark::RegisterBenchmark(("ours/" + name).c_str(), [s, c, f, tw, th](benchmark::State& state) {
                InitFillTable();
                Texture tex(tw, th, c.alpha);
                Dest d(s, 0x80404040u, f.bytes);
                for (auto _ : state) {
                    OursQuad(d, tex, c.filter, f.code);
                    benchmark::ClobberMemory();
                }
                // Counts one column and one row fewer than pixman's benchmark does: 799 * 599 =
                // 478,601 pixels against 480,000 at 800x600.
                Record(state, double(s.w - 1) * (s.h - 1));
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("pixman/" + name).c_str(), [s, c, f, tw, th, all](benchmark::State& state) {
                Texture tex(tw, th, c.alpha);
                Dest d(s, 0x80404040u, f.bytes);
                for (auto _ : state) {
                    PixmanQuad(d, tex, c.filter, c.op, f.pixman);
                    benchmark::ClobberMemory();
                }
                Record(state, all);
            })->Unit(benchmark::kMicrosecond);
        };
        const TexCase argbCases[] = {
            {"textured_point_1.5", false, 0xFF, PIXMAN_OP_SRC},
            {"textured_bilinear_1.5", true, 0xFF, PIXMAN_OP_OVER},
            {"textured_bilinear_1.5_alpha", true, 0xA0, PIXMAN_OP_OVER},
        };
        for (const TexCase& c : argbCases)
            registerTextured(kArgb, c);
        // Point and bilinear, opaque and blended, into the formats without alpha.
        const TexCase formatCases[] = {
            {"textured_point_1.5", false, 0xFF, PIXMAN_OP_SRC},
            {"textured_point_1.5_alpha", false, 0xA0, PIXMAN_OP_OVER},
            {"textured_bilinear_1.5", true, 0xFF, PIXMAN_OP_OVER},
            {"textured_bilinear_1.5_alpha", true, 0xA0, PIXMAN_OP_OVER},
        };
        for (const Format& f : kTexturedFormats)
            for (const TexCase& c : formatCases)
                registerTextured(f, c);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags, such as the filter and the repetitions, out of argv before
    // anything runs.
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Must follow the run, since the reporter fills gRows and gFloor while the benchmarks finish.
    PrintSummary();
    return 0;
}
