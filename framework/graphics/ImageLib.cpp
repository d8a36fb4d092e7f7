#include "framework/graphics/ImageLib.h"

#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "framework/pak/PakInterface.h"

namespace ImageLib {

thread_local uint32_t gAlphaOnlyColor = 0xFFFFFF;

namespace {

// Files larger than this are not images we read.
constexpr size_t kMaxFileBytes = size_t(512) << 20;

bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

// Reads a whole file through the pak layer.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    paklib::PakFile* f = paklib::PakOpen(path, "rb");
    if (!f)
        return false;
    bool ok = paklib::PakSeek(f, 0, SEEK_END) == 0;
    const int32_t size = ok ? paklib::PakTell(f) : -1;
    ok = ok && size >= 0 && size_t(size) <= kMaxFileBytes && paklib::PakSeek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(size));
        ok = size == 0 || paklib::PakRead(out.data(), 1, size_t(size), f) == size_t(size);
    }
    paklib::PakClose(f);
    return ok;
}

// A file read through the pak layer a block at a time, so that a decoder
// that reads as it goes needs no copy of the whole file.
class PakStream {
public:
    explicit PakStream(const std::string& path) : mFile(paklib::PakOpen(path, "rb"))
    {
        if (!mFile)
            return;
        bool ok = paklib::PakSeek(mFile, 0, SEEK_END) == 0;
        const int32_t size = ok ? paklib::PakTell(mFile) : -1;
        ok = ok && size >= 0 && size_t(size) <= kMaxFileBytes && paklib::PakSeek(mFile, 0, SEEK_SET) == 0;
        if (!ok) {
            paklib::PakClose(mFile);
            mFile = nullptr;
            return;
        }
        mSize = size_t(size);
    }
    ~PakStream()
    {
        if (mFile)
            paklib::PakClose(mFile);
    }
    PakStream(const PakStream&) = delete;
    PakStream& operator=(const PakStream&) = delete;

    bool Open() const { return mFile != nullptr; }
    size_t Size() const { return mSize; }

    // The next bytes of the file, at most a block; none at its end.
    size_t Next(const uint8_t*& data)
    {
        if (mPos == mEnd && !Fill())
            return 0;
        data = mBlock.get() + mPos;
        const size_t n = mEnd - mPos;
        mPos = mEnd;
        return n;
    }
    // Copies the next `count` bytes; false when the file ends first.
    bool Read(uint8_t* out, size_t count)
    {
        while (count > 0) {
            if (mPos == mEnd && !Fill())
                return false;
            const size_t n = std::min(count, mEnd - mPos);
            std::memcpy(out, mBlock.get() + mPos, n);
            mPos += n;
            out += n;
            count -= n;
        }
        return true;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;

    bool Fill()
    {
        if (!mBlock)
            mBlock.reset(new (std::nothrow) uint8_t[kBlock]);
        if (!mBlock)
            return false;
        mPos = 0;
        mEnd = paklib::PakRead(mBlock.get(), 1, kBlock, mFile);
        return mEnd > 0;
    }

    paklib::PakFile* mFile;
    size_t mSize = 0;
    std::unique_ptr<uint8_t[]> mBlock;
    size_t mPos = 0, mEnd = 0;
};

Image* NewImage(int w, int h)
{
    try {
        return new Image(w, h);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The pixel rows of an image being decoded, allocated as the decoder reaches
// them: a file that claims a large image but ends early costs no more than
// the rows it filled (the capacity at most doubles the rows reached). Up to
// kRowBytesPerFileByte bytes of rows for each byte of the file are allocated
// at once, so that a whole image is not copied as it grows; rows are only
// written, and so only take memory, as the decoder reaches them.
constexpr size_t kRowBytesPerFileByte = 128;

class RowBuffer {
public:
    // `wholeRows`: the decoder writes every row it is handed whole before it
    // asks for the next, so rows need not be zeroed first.
    RowBuffer(int width, int height, size_t fileBytes = 0, bool wholeRows = false)
        : mWidth(size_t(width)), mHeight(height), mWholeRows(wholeRows),
          mJustified(int(std::min<uint64_t>(uint64_t(height), uint64_t(fileBytes) * kRowBytesPerFileByte /
                                                                    (uint64_t(width) * 4))))
    {
    }
    ~RowBuffer() { delete[] mBits; }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    // Row y, with every row above it; new rows are zero unless the decoder
    // writes whole rows. Null when memory runs out.
    uint32_t* Row(int y)
    {
        if (y >= mRows) {
            // Start with about 64 KiB, then double, never past the image.
            const int first = int(std::max<size_t>(1, (size_t(1) << 14) / mWidth));
            const int rows = std::min(mHeight, std::max({y + 1, first, mRows * 2, mJustified}));
            uint32_t* bits = new (std::nothrow) uint32_t[size_t(rows) * mWidth];
            if (!bits)
                return nullptr;
            if (mReached > 0)
                std::memcpy(bits, mBits, size_t(mReached) * mWidth * 4);
            delete[] mBits;
            mBits = bits;
            mRows = rows;
        }
        if (y >= mReached) {
            if (!mWholeRows)
                std::fill(mBits + size_t(mReached) * mWidth, mBits + size_t(y + 1) * mWidth, 0u);
            mReached = y + 1;
        }
        return mBits + size_t(y) * mWidth;
    }
    // The image of the rows, once the last row has been reached; null before.
    Image* Finish()
    {
        if (mReached < mHeight)
            return nullptr;
        Image* img = new (std::nothrow) Image();
        if (!img)
            return nullptr;
        img->mWidth = int32_t(mWidth);
        img->mHeight = mHeight;
        img->mBits = mBits;
        mBits = nullptr;
        mRows = mReached = 0;
        return img;
    }

private:
    size_t mWidth;
    int mHeight;
    bool mWholeRows;
    int mJustified;
    int mRows = 0;     // rows allocated
    int mReached = 0;  // rows handed out (and zeroed) so far
    uint32_t* mBits = nullptr;
};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool EqualNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

std::atomic<bool> gJ2KOn{false};

}  // namespace

Image::Image(int width, int height) : mWidth(width), mHeight(height)
{
    mBits = new uint32_t[size_t(width) * size_t(height)]();
}

Image::~Image() { delete[] mBits; }

// ---- TGA ----

Image* DecodeTGA(const uint8_t* d, size_t size)
{
    if (size < 18)
        return nullptr;
    const uint8_t idLength = d[0], mapType = d[1], type = d[2], depth = d[16], descriptor = d[17];
    const int w = Le16(d + 12), h = Le16(d + 14);
    // Uncompressed true colour of 32 bits only.
    if (depth != 32 || type != 2 || mapType != 0 || !SizeOk(w, h))
        return nullptr;
    const size_t offset = 18 + size_t(idLength);
    const uint64_t need = uint64_t(w) * uint64_t(h) * 4;
    if (size < offset || size - offset < need)
        return nullptr;
    Image* img = NewImage(w, h);
    if (!img)
        return nullptr;
    const bool topDown = (descriptor & 0x20) != 0;
    const uint8_t* p = d + offset;
    for (int i = 0; i < h; ++i) {
        uint32_t* row = img->mBits + size_t(topDown ? i : h - 1 - i) * size_t(w);
        for (int x = 0; x < w; ++x, p += 4)
            row[x] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    return img;
}

// ---- GIF ----

Image* DecodeGIF(const uint8_t* d, size_t size)
{
    size_t pos = 0;
    auto have = [&](size_t n) { return size - pos >= n; };
    if (!have(13) || (std::memcmp(d, "GIF87", 5) != 0 && std::memcmp(d, "GIF89", 5) != 0))
        return nullptr;
    pos = 6;
    const uint8_t screenFlags = d[pos + 4];
    pos += 7;
    // Reads the colour table a flags byte announces; false when it is cut short.
    auto readTable = [&](uint8_t tableFlags, uint32_t* table, int& count) -> bool {
        count = 1 << ((tableFlags & 7) + 1);
        if (!have(size_t(count) * 3))
            return false;
        for (int i = 0; i < count; ++i, pos += 3)
            table[i] = 0xFF000000u | (uint32_t(d[pos]) << 16) | (uint32_t(d[pos + 1]) << 8) | d[pos + 2];
        return true;
    };
    uint32_t global[256];
    int globalCount = 0;
    if ((screenFlags & 0x80) && !readTable(screenFlags, global, globalCount))
        return nullptr;
    int transparent = -1;
    auto skipSubBlocks = [&]() -> bool {
        while (have(1)) {
            const uint8_t n = d[pos++];
            if (n == 0)
                return true;
            if (!have(n))
                return false;
            pos += n;
        }
        return false;
    };
    while (true) {
        if (!have(1))
            return nullptr;
        const uint8_t intro = d[pos++];
        if (intro == 0x3B)
            return nullptr;
        if (intro == 0x21) {
            if (!have(1))
                return nullptr;
            const uint8_t label = d[pos++];
            if (label == 0xF9 && have(5) && d[pos] >= 4) {
                if (d[pos + 1] & 1)
                    transparent = d[pos + 4];
            }
            if (!skipSubBlocks())
                return nullptr;
            continue;
        }
        if (intro != 0x2C)
            continue;
        if (!have(9))
            return nullptr;
        const int w = Le16(d + pos + 4), h = Le16(d + pos + 6);
        const uint8_t flags = d[pos + 8];
        pos += 9;
        if (!SizeOk(w, h))
            return nullptr;
        uint32_t local[256];
        const uint32_t* palette = global;
        int paletteCount = globalCount;
        if (flags & 0x80) {
            if (!readTable(flags, local, paletteCount))
                return nullptr;
            palette = local;
        }
        if (paletteCount == 0 || !have(1))
            return nullptr;
        const int minCode = d[pos++];
        if (minCode < 1 || minCode > 11)
            return nullptr;
        // Rows are allocated as the data reaches them.
        RowBuffer rows(w, h);
        const bool interlaced = (flags & 0x40) != 0;
        // Output position.
        int row = 0, col = 0, pass = 0;
        static const int passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
        bool full = false, bad = false;
        uint32_t* out = rows.Row(0);
        if (!out)
            return nullptr;
        auto emit = [&](int index) {
            if (full)
                return;
            if (index >= paletteCount) {
                bad = true;
                return;
            }
            out[col] = index == transparent ? 0u : palette[index];
            if (++col < w)
                return;
            col = 0;
            if (!interlaced) {
                if (++row >= h)
                    full = true;
            } else {
                row += passStep[pass];
                while (row >= h) {
                    if (++pass >= 4) {
                        full = true;
                        return;
                    }
                    row = passStart[pass];
                }
            }
            if (!full && !(out = rows.Row(row)))
                bad = true;
        };
        // LZW over the data sub-blocks.
        const int clear = 1 << minCode, endCode = clear + 1;
        int width = minCode + 1, next = clear + 2;
        static thread_local uint16_t prefix[4096];
        static thread_local uint8_t suffix[4096];
        static thread_local uint8_t stack[4097];
        int prev = -1;
        uint8_t firstChar = 0;
        uint32_t bitBuf = 0;
        int bitCount = 0;
        size_t blockLeft = 0;
        bool done = false;
        while (!done && !bad) {
            while (bitCount < width) {
                if (blockLeft == 0) {
                    if (!have(1)) {
                        done = true;
                        break;
                    }
                    blockLeft = d[pos++];
                    if (blockLeft == 0 || !have(blockLeft)) {
                        done = true;
                        break;
                    }
                }
                bitBuf |= uint32_t(d[pos++]) << bitCount;
                bitCount += 8;
                --blockLeft;
            }
            if (done)
                break;
            const int code = int(bitBuf & ((1u << width) - 1));
            bitBuf >>= width;
            bitCount -= width;
            if (code == clear) {
                width = minCode + 1;
                next = clear + 2;
                prev = -1;
                continue;
            }
            if (code == endCode || code > next)
                break;
            if (prev == -1) {
                if (code >= clear) {
                    bad = true;
                    break;
                }
                emit(code);
                firstChar = uint8_t(code);
                prev = code;
                continue;
            }
            int sp = 0, c = code;
            if (code == next) {
                stack[sp++] = firstChar;
                c = prev;
            }
            while (c >= clear) {
                if (c >= next || sp >= 4096) {
                    bad = true;
                    break;
                }
                stack[sp++] = suffix[c];
                c = prefix[c];
            }
            if (bad)
                break;
            stack[sp++] = uint8_t(c);
            firstChar = uint8_t(c);
            while (sp > 0)
                emit(stack[--sp]);
            if (next >= 4096)
                break;
            prefix[next] = uint16_t(prev);
            suffix[next] = firstChar;
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
            prev = code;
        }
        // An image whose data stops before its last pixel is refused.
        if (bad || !full)
            return nullptr;
        return rows.Finish();
    }
}

// ---- PNG ----

namespace {
struct MemReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    MemReader* r = static_cast<MemReader*>(png_get_io_ptr(png));
    if (r->size - r->pos < count)
        png_error(png, "Read Error");
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

void PngReadStream(png_structp png, png_bytep out, png_size_t count)
{
    if (!static_cast<PakStream*>(png_get_io_ptr(png))->Read(out, count))
        png_error(png, "Read Error");
}

void PngSilent(png_structp, png_const_charp) {}
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Decodes a PNG whose first 8 bytes, its signature, have been read; the
// rest comes through `read`. `size` is the size of the whole file.
Image* DecodePNGAfterSignature(png_rw_ptr read, void* io, size_t size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngSilent);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    RowBuffer* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete rows;
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, io, read);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    if (!SizeOk(w, h))
        png_longjmp(png, 1);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4)
        png_longjmp(png, 1);
    // Rows are allocated as the data reaches them; an interlaced image's pass
    // reaches only its own rows.
    rows = new (std::nothrow) RowBuffer(int(w), int(h), size, interlace == PNG_INTERLACE_NONE);
    if (!rows)
        png_longjmp(png, 1);
    for (int p = 0; p < passes; ++p) {
        for (png_uint_32 y = 0; y < h; ++y) {
            uint32_t* row = nullptr;
            if (interlace == PNG_INTERLACE_NONE || PNG_ROW_IN_INTERLACE_PASS(y, p)) {
                row = rows->Row(int(y));
                if (!row)
                    png_longjmp(png, 1);
            }
            png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
        }
    }
    // Nothing after the image data is read: a file cut after it still loads.
    Image* img = rows->Finish();
    delete rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return img;
}
}  // namespace

Image* DecodePNG(const uint8_t* data, size_t size)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return nullptr;
    MemReader reader{data, size, 8};
    return DecodePNGAfterSignature(PngRead, &reader, size);
}

namespace {
Image* ReadPNGStream(const std::string& path)
{
    PakStream stream(path);
    uint8_t signature[8];
    if (!stream.Open() || !stream.Read(signature, 8) || png_sig_cmp(signature, 0, 8) != 0)
        return nullptr;
    return DecodePNGAfterSignature(PngReadStream, &stream, stream.Size());
}
}  // namespace

bool WritePNGImage(const std::string& path, const Image* image)
{
    if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngSilent);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image->mWidth), png_uint_32(image->mHeight), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 bits;
    bits.red = bits.green = bits.blue = bits.alpha = 8;
    bits.gray = 0;
    png_set_sBIT(png, info, &bits);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < image->mHeight; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(image->mBits + size_t(y) * size_t(image->mWidth)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// ---- JPEG ----

namespace {
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}
}  // namespace

namespace {
// The bytes of a JPEG file as the library's data source. When they run out
// the library warns of the early end and is given an end-of-image marker, so
// that decoding finishes; the reader is told through `ranOut`.
struct JpegSource {
    jpeg_source_mgr mgr;
    bool ranOut;
    // The file the bytes come from a block at a time; none for bytes in memory.
    PakStream* stream;
};

void JpegInit(j_decompress_ptr) {}
void JpegTerm(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr cinfo)
{
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (src->stream) {
        const uint8_t* data = nullptr;
        if (const size_t n = src->stream->Next(data)) {
            src->mgr.next_input_byte = data;
            src->mgr.bytes_in_buffer = n;
            return TRUE;
        }
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->ranOut = true;
    src->mgr.next_input_byte = kEnd;
    src->mgr.bytes_in_buffer = 2;
    return TRUE;
}

void JpegSkip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    while (count > 0) {
        if (size_t(count) <= src->bytes_in_buffer) {
            src->next_input_byte += count;
            src->bytes_in_buffer -= size_t(count);
            return;
        }
        count -= long(src->bytes_in_buffer);
        src->bytes_in_buffer = 0;
        (void)src->fill_input_buffer(cinfo);
    }
}
}  // namespace

namespace {
// Decodes a JPEG file of `size` bytes whose bytes come from `source`.
Image* DecodeJPEGFrom(JpegSource& source, size_t size)
{
    if (size == 0 || size > kMaxFileBytes)
        return nullptr;
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.output_message = JpegQuiet;
    RowBuffer* volatile rows = nullptr;
    Image* volatile img = nullptr;
    if (setjmp(err.jump)) {
        delete rows;
        delete img;
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source.mgr;
    jpeg_read_header(&cinfo, TRUE);
    // Four-component (CMYK) files are refused.
    if (cinfo.num_components != 1 && cinfo.num_components != 3)
        JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    if (!SizeOk(cinfo.image_width, cinfo.image_height))
        JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    // With Huffman coding every 8 by 8 block of a component costs at least
    // one bit, so a file cannot hold more blocks than eight times its bytes;
    // a header that claims more is refused before anything is allocated.
    if (!cinfo.arith_code) {
        uint64_t blocks = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
            blocks = std::max(blocks, uint64_t(cinfo.comp_info[c].width_in_blocks) *
                                          uint64_t(cinfo.comp_info[c].height_in_blocks));
        if (blocks > uint64_t(size) * 8)
            JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    // The library writes the rows in the image's layout: B, G, R and an
    // opaque alpha byte, grey copied to the three colours.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    if (cinfo.output_components != 4 || !SizeOk(w, h))
        JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    // A file of one scan is decoded row by row as its data arrives: when the
    // data ends with more than the rows of two block rows still to come, the
    // rest would be filler, and the file is refused.
    const bool oneScan = !jpeg_has_multiple_scans(&cinfo);
    const int blockRows = 2 * cinfo.max_v_samp_factor * DCTSIZE;
    rows = new (std::nothrow) RowBuffer(w, h, size, true);
    if (!rows)
        JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    while (cinfo.output_scanline < cinfo.output_height) {
        uint32_t* out = rows->Row(int(cinfo.output_scanline));
        if (!out)
            JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (oneScan && source.ranOut && int64_t(cinfo.output_scanline) + blockRows < int64_t(h))
            JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    img = rows->Finish();
    delete rows;
    rows = nullptr;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

void InitJpegSource(JpegSource& source, PakStream* stream)
{
    source.mgr.init_source = JpegInit;
    source.mgr.fill_input_buffer = JpegFill;
    source.mgr.skip_input_data = JpegSkip;
    source.mgr.resync_to_restart = jpeg_resync_to_restart;
    source.mgr.term_source = JpegTerm;
    source.mgr.next_input_byte = nullptr;
    source.mgr.bytes_in_buffer = 0;
    source.ranOut = false;
    source.stream = stream;
}

Image* ReadJPEGStream(const std::string& path)
{
    PakStream stream(path);
    if (!stream.Open())
        return nullptr;
    JpegSource source;
    InitJpegSource(source, &stream);
    return DecodeJPEGFrom(source, stream.Size());
}
}  // namespace

Image* DecodeJPEG(const uint8_t* data, size_t size)
{
    JpegSource source;
    InitJpegSource(source, nullptr);
    source.mgr.next_input_byte = data;
    source.mgr.bytes_in_buffer = size;
    return DecodeJPEGFrom(source, size);
}

bool WriteJPEGImage(const std::string& path, const Image* image, int quality)
{
    if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.output_message = JpegQuiet;
    std::vector<JSAMPLE> row(size_t(image->mWidth) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(image->mWidth);
    cinfo.image_height = JDIMENSION(image->mHeight);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* src = image->mBits + size_t(cinfo.next_scanline) * size_t(image->mWidth);
        for (int x = 0; x < image->mWidth; ++x) {
            row[size_t(3 * x)] = JSAMPLE((src[x] >> 16) & 0xFF);
            row[size_t(3 * x + 1)] = JSAMPLE((src[x] >> 8) & 0xFF);
            row[size_t(3 * x + 2)] = JSAMPLE(src[x] & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

// ---- WebP ----

Image* DecodeWebP(const uint8_t* data, size_t size)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK)
        return nullptr;
    const int w = config.input.width, h = config.input.height;
    // The library's encoder writes a flat picture of any size in a few dozen
    // bytes, so the file's size says nothing of the decoder's work; a picture
    // larger than kMaxWebPPixels is refused before anything is decoded.
    if (!SizeOk(w, h) || int64_t(w) * int64_t(h) > kMaxWebPPixels)
        return nullptr;
    // The library decodes into an output of its own, whose pages are only
    // touched by the rows it decodes; the image is made once every row has
    // decoded, so a file that ends early costs no image.
    config.output.colorspace = MODE_BGRA;
    Image* img = nullptr;
    if (WebPDecode(data, size, &config) == VP8_STATUS_OK && config.output.width == w && config.output.height == h) {
        RowBuffer rows(w, h);
        const WebPRGBABuffer& out = config.output.u.RGBA;
        bool ok = true;
        for (int y = 0; y < h && ok; ++y) {
            uint32_t* row = rows.Row(y);
            ok = row != nullptr;
            if (ok)
                std::memcpy(row, out.rgba + size_t(y) * size_t(out.stride), size_t(w) * 4);
        }
        if (ok)
            img = rows.Finish();
    }
    WebPFreeDecBuffer(&config.output);
    return img;
}

// ---- file readers and the search ----

namespace {
template <Image* (*Decode)(const uint8_t*, size_t)>
Image* ReadWith(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return nullptr;
    return Decode(bytes.data(), bytes.size());
}

struct Candidate {
    const char* ext;
    Image* (*read)(const std::string&);
};
}  // namespace

Image* ReadTGAFile(const std::string& path) { return ReadWith<DecodeTGA>(path); }
Image* ReadJPEGFile(const std::string& path) { return ReadJPEGStream(path); }
Image* ReadGIFFile(const std::string& path) { return ReadWith<DecodeGIF>(path); }
Image* ReadPNGFile(const std::string& path) { return ReadPNGStream(path); }
Image* ReadWebPFile(const std::string& path) { return ReadWith<DecodeWebP>(path); }
Image* ReadJ2KFile(const std::string& path)
{
    if (!gJ2KOn.load())
        return nullptr;
    return ReadWith<DecodeJ2K>(path);
}

namespace {
const Candidate kCandidates[] = {
    {".tga", ReadTGAFile},  {".jpg", ReadJPEGFile}, {".gif", ReadGIFFile}, {".png", ReadPNGFile},
    {".webp", ReadWebPFile}, {".wep", ReadWebPFile}, {".j2k", ReadJ2KFile}, {".jp2", ReadJ2KFile},
};

void SplitName(const std::string& name, std::string& base, std::string& ext, size_t& sep)
{
    const size_t slash = name.find_last_of("/\\");
    sep = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= sep) {
        ext = name.substr(dot);
        base = name.substr(0, dot);
    } else {
        ext.clear();
        base = name;
    }
}

Image* ReadByName(const std::string& name)
{
    std::string base, ext;
    size_t sep;
    SplitName(name, base, ext, sep);
    for (const Candidate& c : kCandidates) {
        if (!ext.empty() && !EqualNoCase(ext, c.ext))
            continue;
        if (Image* img = c.read(base + c.ext))
            return img;
    }
    return nullptr;
}

std::string FindByName(const std::string& name)
{
    std::string base, ext;
    size_t sep;
    SplitName(name, base, ext, sep);
    for (const Candidate& c : kCandidates) {
        if (!ext.empty() && !EqualNoCase(ext, c.ext))
            continue;
        if (paklib::PakFileExists(base + c.ext))
            return base + c.ext;
    }
    return std::string();
}

std::string AlphaName(const std::string& name)
{
    std::string base, ext;
    size_t sep;
    SplitName(name, base, ext, sep);
    return name.substr(0, sep) + "_" + name.substr(sep);
}
}  // namespace

Image* GetImage(const std::string& name, bool alphaSearch)
{
    std::unique_ptr<Image> color(ReadByName(name));
    if (!alphaSearch)
        return color.release();
    std::unique_ptr<Image> alpha(ReadByName(AlphaName(name)));
    if (!alpha) {
        std::string base, ext;
        size_t sep;
        SplitName(name, base, ext, sep);
        alpha.reset(ReadByName(base + "_"));
    }
    if (color && alpha) {
        if (color->mWidth == alpha->mWidth && color->mHeight == alpha->mHeight) {
            const size_t n = size_t(color->mWidth) * size_t(color->mHeight);
            for (size_t i = 0; i < n; ++i)
                color->mBits[i] = (color->mBits[i] & 0x00FFFFFF) | ((alpha->mBits[i] & 0xFF) << 24);
        }
        return color.release();
    }
    if (alpha) {
        const size_t n = size_t(alpha->mWidth) * size_t(alpha->mHeight);
        for (size_t i = 0; i < n; ++i)
            alpha->mBits[i] = ((alpha->mBits[i] & 0xFF) << 24) | (gAlphaOnlyColor & 0xFFFFFF);
        return alpha.release();
    }
    return color.release();
}

std::pair<std::string, std::string> FindImageFile(const std::string& name, bool alphaSearch)
{
    std::pair<std::string, std::string> result(FindByName(name), std::string());
    if (alphaSearch) {
        result.second = FindByName(AlphaName(name));
        if (result.second.empty()) {
            std::string base, ext;
            size_t sep;
            SplitName(name, base, ext, sep);
            result.second = FindByName(base + "_");
        }
    }
    return result;
}

void LoadJ2KCodec() { gJ2KOn.store(true); }
void FreeJ2KCodec() { gJ2KOn.store(false); }
bool J2KCodecLoaded() { return gJ2KOn.load(); }

}  // namespace ImageLib
