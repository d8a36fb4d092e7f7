// The scaled blits' row form: the weights, the ring of horizontally resampled
// rows, the choice of instruction set and the portable row loops.

#include "framework/graphics/ScaleRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace Pax {
namespace ScaleRows {

namespace {

corva::g::VectorLevelSwitch gLevel;

inline uint32_t A(uint32_t p) { return p >> 24; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t B(uint32_t p) { return p & 0xFF; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

void Channels(const uint32_t* row, int count, double* channels)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        channels[4 * i] = B(p);
        channels[4 * i + 1] = G(p);
        channels[4 * i + 2] = R(p);
        channels[4 * i + 3] = A(p);
    }
}

void Horizontal(const double* channels, const int* start, const int* index, const double* weight, int count,
                double* mid)
{
    for (int j = 0; j < count; ++j) {
        double m[4] = {0, 0, 0, 0};
        for (int t = start[j]; t < start[j + 1]; ++t)
            for (int k = 0; k < 4; ++k)
                m[k] += channels[4 * index[t] + k] * weight[t];
        std::memcpy(mid + 4 * j, m, sizeof m);
    }
}

void Horizontal2(const double* channels, const int* offsets, const double* weights, int count, double* mid)
{
    for (int j = 0; j < count; ++j) {
        const double* p = channels + offsets[2 * j];
        const double* q = channels + offsets[2 * j + 1];
        for (int k = 0; k < 4; ++k)
            mid[4 * j + k] = p[k] * weights[2 * j] + q[k] * weights[2 * j + 1];
    }
}

// The smooth blit's rule: s blended over d.
inline uint32_t BlendPixel(uint32_t d, uint32_t s)
{
    const uint32_t a = A(s);
    if (!a)
        return d;
    return Pack(A(d) + (255 - A(d)) * a / 255, ((R(d) * (256 - a)) >> 8) + ((R(s) * a) >> 8),
                ((G(d) * (256 - a)) >> 8) + ((G(s) * a) >> 8), ((B(d) * (256 - a)) >> 8) + ((B(s) * a) >> 8));
}

void Vertical(const double* const* rows, const double* weights, int taps, int count, uint32_t* out, bool blend)
{
    for (int j = 0; j < count; ++j) {
        uint32_t v[4];
        for (int k = 0; k < 4; ++k) {
            double ch = 0;
            for (int t = 0; t < taps; ++t)
                ch += rows[t][4 * j + k] * weights[t];
            v[k] = uint32_t(std::max(0.0, std::min(255.0, std::floor(ch + 0.5))));
        }
        const uint32_t s = Pack(v[3], v[2], v[1], v[0]);
        out[j] = blend ? BlendPixel(out[j], s) : s;
    }
}

void Blend(uint32_t* dest, const uint32_t* src, int count)
{
    for (int j = 0; j < count; ++j)
        dest[j] = BlendPixel(dest[j], src[j]);
}

void Over(uint32_t* dest, const uint32_t* src, int count)
{
    for (int j = 0; j < count; ++j) {
        const uint32_t p = src[j], a = A(p);
        if (a == 0)
            continue;
        const uint32_t d = dest[j], da = A(d);
        const uint32_t n = da == 255 ? 255 : da + (255 - da) * a / 255;
        const uint32_t w = da == 255 ? a : a * 255 / n;
        dest[j] = Pack(n, (R(d) * (256 - w) + R(p) * w) >> 8, (G(d) * (256 - w) + G(p) * w) >> 8,
                       (B(d) * (256 - w) + B(p) * w) >> 8);
    }
}

const Kernels kPortable = {Channels, Horizontal, Horizontal2, Vertical, Blend, Over};

const Kernels* KernelsFor(VectorLevel level)
{
    if (level == VectorLevel::scalar)
        return nullptr;
#if defined(__x86_64__)
    if (level >= VectorLevel::avx2)
        return &Avx2Kernels();
#endif
    return &kPortable;
}

// Row y of the source, as ARGB pixels indexed by source column: the bits
// themselves, or the columns [lo, hi] looked up in the colour table into buffer.
const uint32_t* SourceRow(const Source& src, int y, int lo, int hi, std::vector<uint32_t>& buffer)
{
    if (src.bits)
        return src.bits + size_t(y) * size_t(src.width);
    buffer.resize(size_t(src.width));
    const uint8_t* in = src.indices + size_t(y) * size_t(src.width);
    for (int x = lo; x <= hi; ++x)
        buffer[size_t(x)] = src.table[in[x]];
    return buffer.data();
}

// The first and the last of count pixels with alpha above 0 (count and -1 when none).
void AlphaSpan(const uint32_t* row, int count, int& first, int& last)
{
    // Blocks of eight: the OR of the pixels shows an alpha above 0 in its top byte.
    auto any = [row](int at) {
        uint32_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= row[at + k];
        return bits >> 24 != 0;
    };
    int a = 0;
    while (a + 8 <= count && !any(a))
        a += 8;
    while (a < count && !(row[a] >> 24))
        ++a;
    first = a;
    last = -1;
    if (a == count)
        return;
    int b = count;  // one past the last
    while (b - 8 > a && !any(b - 8))
        b -= 8;
    while (!(row[b - 1] >> 24))
        --b;
    last = b - 1;
}

// Doubles starting on a 32-byte boundary: a pixel's four channels never straddle a cache line.
class AlignedDoubles {
public:
    // Left unset: every value is written before it is read.
    explicit AlignedDoubles(size_t count) : storage_(new double[count + 4])
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(storage_.get());
        data_ = storage_.get() + ((32 - at % 32) % 32) / sizeof(double);
    }
    double* data() { return data_; }

private:
    std::unique_ptr<double[]> storage_;
    double* data_;
};

} // namespace

VectorLevel Level()
{
    return gLevel.level();
}

void SetLevel(int level)
{
    gLevel.set(level);
}

const Kernels& PortableKernels() { return kPortable; }

Axis MakeAxis(double start, double length, int outCount, int lo, int hi)
{
    Axis ax;
    ax.start.reserve(size_t(outCount) + 1);
    ax.index.reserve(size_t(outCount) * 2);
    ax.weight.reserve(size_t(outCount) * 2);
    ax.start.push_back(0);
    auto add = [&](int i, double w) {
        ax.index.push_back(std::max(lo, std::min(hi, i)));
        ax.weight.push_back(w);
    };
    if (length >= outCount) {
        // Each output averages the source samples its box covers, by the part of each covered.
        const double step = length / outCount;
        for (int k = 0; k < outCount; ++k) {
            const double a = start + k * step, b = a + step;
            const size_t first = ax.index.size();
            double total = 0;
            for (int i = int(std::floor(a)); double(i) < b; ++i) {
                const double overlap = std::min(b, double(i + 1)) - std::max(a, double(i));
                if (overlap <= 0)
                    continue;
                add(i, overlap);
                total += overlap;
            }
            for (size_t t = first; t < ax.weight.size(); ++t)
                ax.weight[t] /= total;
            ax.start.push_back(int(ax.index.size()));
        }
    } else {
        // Each output mixes the two source samples about its position.
        for (int k = 0; k < outCount; ++k) {
            const double pos = outCount > 1 ? start + (length - 1) / (outCount - 1) * k : start;
            const int i = int(std::floor(pos));
            const double f = pos - i;
            add(i, 1 - f);
            if (f > 0)
                add(i + 1, f);
            ax.start.push_back(int(ax.index.size()));
        }
    }
    for (int k = 0; k < outCount; ++k) {
        const int first = ax.start[size_t(k)], end = ax.start[size_t(k) + 1];
        ax.maxTaps = std::max(ax.maxTaps, end - first);
        if (end > first) {
            const auto range = std::minmax_element(ax.index.begin() + first, ax.index.begin() + end);
            ax.window = std::max(ax.window, *range.second - *range.first + 1);
        }
    }
    return ax;
}

bool Smooth(const Source& src, uint32_t* dest, int pitch, const Rect& cd, double sx, double sw, double sy,
            double sh, int xlo, int xhi, int ylo, int yhi, bool replace)
{
    const Kernels* k = KernelsFor(Level());
    // A blit of an image onto itself reads pixels the plain loops read before any is written.
    if (!k || (src.bits && src.bits == dest))
        return false;
    const int width = cd.mWidth, height = cd.mHeight;
    const Axis ax = MakeAxis(sx, sw, width, xlo, xhi);
    const Axis ay = MakeAxis(sy, sh, height, ylo, yhi);
    // Only the source columns the weights use are converted to doubles; the
    // indices count from the first of them.
    const int used0 = ax.index.empty() ? xlo : *std::min_element(ax.index.begin(), ax.index.end());
    const int used1 = ax.index.empty() ? xlo : *std::max_element(ax.index.begin(), ax.index.end());
    std::vector<int> index(ax.index);
    for (int& x : index)
        x -= used0;
    // With at most two taps a column the horizontal pass takes exactly two, the
    // second of weight 0 where the column has one: adding 0 leaves the sum as it is.
    const bool two = ax.maxTaps <= 2;
    std::vector<int> offsets;
    std::vector<double> weights;
    if (two) {
        offsets.assign(size_t(width) * 2, 0);
        weights.assign(size_t(width) * 2, 0.0);
        for (int j = 0; j < width; ++j) {
            const int first = ax.start[size_t(j)], taps = ax.start[size_t(j) + 1] - first;
            if (taps > 0) {
                offsets[2 * size_t(j)] = offsets[2 * size_t(j) + 1] = 4 * index[size_t(first)];
                weights[2 * size_t(j)] = ax.weight[size_t(first)];
            }
            if (taps > 1) {
                offsets[2 * size_t(j) + 1] = 4 * index[size_t(first) + 1];
                weights[2 * size_t(j) + 1] = ax.weight[size_t(first) + 1];
            }
        }
    }
    // In a blend, an output pixel whose taps all reach source pixels of alpha 0
    // has a resampled alpha of exactly 0 (each product is 0, no weight being
    // negative) and leaves the destination as it is. So each output row is
    // resampled only over the columns whose taps reach, in one of its source
    // rows, the span from the first to the last source pixel of alpha above 0,
    // and each source row only over the columns those output rows read.
    // The columns' lowest and highest taps must then grow with the column, so
    // that those columns are one run found by a binary search.
    std::vector<int> lowTap(static_cast<size_t>(width)), highTap(static_cast<size_t>(width));
    bool trim = !replace;
    for (int j = 0; j < width && trim; ++j) {
        const int first = ax.start[size_t(j)], end = ax.start[size_t(j) + 1];
        if (end == first) {
            trim = false;
            break;
        }
        const auto range = std::minmax_element(index.begin() + first, index.begin() + end);
        lowTap[size_t(j)] = *range.first;
        highTap[size_t(j)] = *range.second;
        trim = j == 0 || (lowTap[size_t(j)] >= lowTap[size_t(j) - 1] && highTap[size_t(j)] >= highTap[size_t(j) - 1]);
    }
    const int used = used1 - used0 + 1;
    std::vector<uint32_t> expanded;
    // Each output row's columns [outFirst, outEnd) and each source row's
    // columns [needFirst, needEnd) that the output rows using it read: all of
    // them, or when trimming the columns from the first whose highest tap
    // reaches the span of alpha above 0 of one of the row's source rows to the
    // last whose lowest tap does.
    std::vector<int> outFirst(size_t(height), 0), outEnd(size_t(height), width);
    std::vector<int> needFirst, needEnd;
    if (trim) {
        const size_t sourceRows = size_t(yhi - ylo + 1);
        std::vector<int> spanFirst(sourceRows), spanLast(sourceRows);
        std::vector<char> known(sourceRows, 0);
        needFirst.assign(sourceRows, width);
        needEnd.assign(sourceRows, 0);
        for (int i = 0; i < height; ++i) {
            const int first = ay.start[size_t(i)], taps = ay.start[size_t(i) + 1] - first;
            int from = used, to = -1;
            for (int t = 0; t < taps; ++t) {
                const size_t y = size_t(ay.index[size_t(first + t)] - ylo);
                if (!known[y]) {
                    AlphaSpan(SourceRow(src, int(y) + ylo, used0, used1, expanded) + used0, used, spanFirst[y],
                              spanLast[y]);
                    known[y] = 1;
                }
                from = std::min(from, spanFirst[y]);
                to = std::max(to, spanLast[y]);
            }
            const auto reaches =
                std::partition_point(highTap.begin(), highTap.end(), [from](int x) { return x < from; });
            const auto past = std::partition_point(lowTap.begin(), lowTap.end(), [to](int x) { return x <= to; });
            const int j0 = int(reaches - highTap.begin()), j1 = int(past - lowTap.begin());
            if (taps == 0 || j0 >= j1) {
                outEnd[size_t(i)] = 0;
                continue;
            }
            outFirst[size_t(i)] = j0;
            outEnd[size_t(i)] = j1;
            for (int t = 0; t < taps; ++t) {
                const size_t y = size_t(ay.index[size_t(first + t)] - ylo);
                needFirst[y] = std::min(needFirst[y], j0);
                needEnd[y] = std::max(needEnd[y], j1);
            }
        }
    }
    // The horizontally resampled rows the current output row uses: row y sits
    // in slot (y - ylo) % window, and the rows one output uses never share a slot.
    const int window = ay.window;
    const size_t rowSize = size_t(width) * 4;
    AlignedDoubles ring(size_t(window) * rowSize);
    std::vector<int> held(size_t(window), -1);
    std::vector<const double*> rows(size_t(std::max(1, ay.maxTaps)));
    AlignedDoubles channels(size_t(used) * 4);
    for (int i = 0; i < height; ++i) {
        const int j0 = outFirst[size_t(i)], j1 = outEnd[size_t(i)];
        if (j0 >= j1)
            continue;
        const int first = ay.start[size_t(i)], taps = ay.start[size_t(i) + 1] - first;
        for (int t = 0; t < taps; ++t) {
            const int y = ay.index[size_t(first + t)];
            const size_t slot = size_t((y - ylo) % window);
            double* mid = ring.data() + slot * rowSize;
            if (held[slot] != y) {
                // Only the columns this row's outputs read, from the source
                // columns their taps reach.
                const int c0 = trim ? needFirst[size_t(y - ylo)] : 0;
                const int c1 = trim ? needEnd[size_t(y - ylo)] : width;
                const int s0 = trim ? lowTap[size_t(c0)] : 0;
                const int s1 = trim ? highTap[size_t(c1) - 1] : used - 1;
                const uint32_t* row = SourceRow(src, y, used0 + s0, used0 + s1, expanded) + used0;
                k->channels(row + s0, s1 - s0 + 1, channels.data() + size_t(s0) * 4);
                if (two)
                    k->horizontal2(channels.data(), offsets.data() + size_t(c0) * 2, weights.data() + size_t(c0) * 2,
                                   c1 - c0, mid + size_t(c0) * 4);
                else
                    k->horizontal(channels.data(), ax.start.data() + c0, index.data(), ax.weight.data(), c1 - c0,
                                  mid + size_t(c0) * 4);
                held[slot] = y;
            }
            rows[size_t(t)] = mid + size_t(j0) * 4;
        }
        k->vertical(rows.data(), ay.weight.data() + first, taps, j1 - j0,
                    dest + size_t(cd.mY + i) * size_t(pitch) + size_t(cd.mX) + j0, !replace);
    }
    return true;
}

bool FastStretch(const Source& src, uint32_t* dest, int pitch, const Rect& cd, double sx, double sw, double sy,
                 double sh, int xlo, int xhi, int ylo, int yhi)
{
    const Kernels* k = KernelsFor(Level());
    if (!k || (src.bits && src.bits == dest))
        return false;
    // The source column of each destination column is the same on every row.
    std::vector<int> cols(size_t(cd.mWidth));
    for (int j = 0; j < cd.mWidth; ++j)
        cols[size_t(j)] = std::max(xlo, std::min(xhi, int(sx + j * sw / cd.mWidth)));
    bool contiguous = true;
    for (int j = 1; j < cd.mWidth && contiguous; ++j)
        contiguous = cols[size_t(j)] == cols[0] + j;
    // A gathered row serves every destination row that shows the same source row.
    std::vector<uint32_t> gathered;
    int gatheredRow = -1;
    for (int i = 0; i < cd.mHeight; ++i) {
        const int row = std::max(ylo, std::min(yhi, int(sy + i * sh / cd.mHeight)));
        const uint32_t* in;
        if (src.bits && contiguous) {
            in = src.bits + size_t(row) * size_t(src.width) + size_t(cols[0]);
        } else {
            if (row != gatheredRow) {
                gathered.resize(size_t(cd.mWidth));
                const size_t base = size_t(row) * size_t(src.width);
                for (int j = 0; j < cd.mWidth; ++j) {
                    const size_t at = base + size_t(cols[size_t(j)]);
                    gathered[size_t(j)] = src.bits ? src.bits[at] : src.table[src.indices[at]];
                }
                gatheredRow = row;
            }
            in = gathered.data();
        }
        k->over(dest + size_t(cd.mY + i) * size_t(pitch) + size_t(cd.mX), in, cd.mWidth);
    }
    return true;
}

} // namespace ScaleRows
} // namespace Pax
