// JPEG 2000 decoding through libopenjp2, from bytes in memory.

#include <openjpeg.h>

#include <cstring>
#include <memory>

#include "framework/graphics/ImageLib.h"

namespace ImageLib {

namespace {
// The bytes belong to the caller of DecodeJ2K and must outlive the stream. The callbacks below
// keep pos at or below size, which is why size - pos cannot wrap.
struct J2KSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

OPJ_SIZE_T J2KRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    J2KSource* s = static_cast<J2KSource*>(user);
    const size_t left = s->size - s->pos;
    // The library expects -1, cast to its unsigned size type, at the end of the data. A short
    // count, such as 5 bytes of 100 asked for, is an ordinary result.
    if (left == 0)
        return OPJ_SIZE_T(-1);
    const size_t n = count < left ? count : left;
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T J2KSkip(OPJ_OFF_T count, void* user)
{
    J2KSource* s = static_cast<J2KSource*>(user);
    if (count < 0) {
        const size_t back = size_t(-count);
        if (back > s->pos)
            return -1;
        s->pos -= back;
        return count;
    }
    const size_t left = s->size - s->pos;
    const size_t n = size_t(count) < left ? size_t(count) : left;
    s->pos += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL J2KSeek(OPJ_OFF_T offset, void* user)
{
    J2KSource* s = static_cast<J2KSource*>(user);
    // An offset equal to size is accepted: it puts the position at the end, where the next J2KRead
    // reports the end of the data.
    if (offset < 0 || uint64_t(offset) > s->size)
        return OPJ_FALSE;
    s->pos = size_t(offset);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// Brings one sample into 0 to 255. A signed sample is first moved up by half its range, so an
// 8-bit -128 becomes 0; then the precision is shifted to 8 bits, so an unsigned 12-bit 4095
// becomes 255. The caller must have checked that data is present and prec is 1 to 31, which keeps
// the shifts within an int.
int Sample(const opj_image_comp_t& c, size_t i)
{
    int v = c.data[i];
    if (c.sgnd)
        v += 1 << (c.prec - 1);
    if (c.prec > 8)
        v >>= (c.prec - 8);
    else if (c.prec < 8)
        v <<= (8 - c.prec);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

const uint8_t kJp2Sig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// The code stream of a file: the file itself, or the content of the first
// code-stream box of a JP2 file. False when a JP2 file has none.
bool FindCodeStream(const uint8_t*& data, size_t& size)
{
    if (size < 12 || std::memcmp(data, kJp2Sig, 12) != 0)
        return true;
    size_t pos = 0;
    while (size - pos >= 8) {
        uint64_t length = Be32(data + pos);
        size_t header = 8;
        // A length of 1 means the real length is in the eight bytes after the type, which makes
        // the header 16 bytes; a length of 0 means the box runs to the end of the file.
        if (length == 1) {
            if (size - pos < 16)
                return false;
            length = uint64_t(Be32(data + pos + 8)) << 32 | Be32(data + pos + 12);
            header = 16;
        } else if (length == 0) {
            length = size - pos;
        }
        // A box must cover its own header, so pos grows by at least 8 each turn and the walk ends.
        // It must also end within the data, so pos cannot pass size. The 12-byte signature box,
        // for example, moves pos from 0 to 12.
        if (length < header || length > size - pos)
            return false;
        if (std::memcmp(data + pos + 4, "jp2c", 4) == 0) {
            data += pos + header;
            size = size_t(length) - header;
            return true;
        }
        pos += size_t(length);
    }
    return false;
}
}  // namespace

bool J2KHeaderFits(const uint8_t* data, size_t size)
{
    if (!data || !FindCodeStream(data, size))
        return false;
    // Start of code stream, then the image and tile size segment.
    if (size < 4 + 38 || Be16(data) != 0xFF4F || Be16(data + 2) != 0xFF51)
        return false;
    const uint8_t* siz = data + 4;
    // The segment length counts its own two bytes, so the offsets below start at that field. Three
    // components give 38 + 9 = 47.
    const size_t length = Be16(siz);
    const uint32_t components = Be16(siz + 36);
    if (components == 0 || length != 38 + 3 * size_t(components) || length > size - 4)
        return false;
    const uint64_t x1 = Be32(siz + 4), y1 = Be32(siz + 8), x0 = Be32(siz + 12), y0 = Be32(siz + 16);
    const uint64_t tw = Be32(siz + 20), th = Be32(siz + 24), tx0 = Be32(siz + 28), ty0 = Be32(siz + 32);
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > uint64_t(kMaxSide) || y1 - y0 > uint64_t(kMaxSide))
        return false;
    // The tile grid must start at or before the image corner, and its first tile must reach into
    // the image. With sides of at most 16384 this leaves at most 16384 tiles along an axis, so the
    // products below fit in 64 bits.
    if (tw == 0 || th == 0 || tx0 > x0 || ty0 > y0 || tx0 + tw <= x0 || ty0 + th <= y0)
        return false;
    // Every tile has at least one tile part: a 12-byte tile header and the
    // 2-byte start of its data. At most 65535 tiles can be numbered.
    const uint64_t tiles = ((x1 - tx0 + tw - 1) / tw) * ((y1 - ty0 + th - 1) / th);
    const uint64_t rest = size - 4 - length;
    // With both origins at 0, a 1000 by 600 image in 256 by 256 tiles has 4 * 3 = 12 tiles, so at
    // least 168 bytes must follow the size segment.
    return tiles <= 65535 && tiles * 14 <= rest;
}

Image* DecodeJ2K(const uint8_t* data, size_t size)
{
    // What the header declares is checked before the library reads it: the
    // library walks every declared tile while reading the header.
    if (size < 12 || !J2KHeaderFits(data, size))
        return nullptr;
    const OPJ_CODEC_FORMAT format = std::memcmp(data, kJp2Sig, 12) == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
    J2KSource src{data, size, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!stream)
        return nullptr;
    // The stream keeps only the address of src, a local, so it must be destroyed before this
    // function returns. The null argument means there is nothing for the library to free.
    opj_stream_set_user_data(stream, &src, nullptr);
    opj_stream_set_user_data_length(stream, size);
    opj_stream_set_read_function(stream, J2KRead);
    opj_stream_set_skip_function(stream, J2KSkip);
    opj_stream_set_seek_function(stream, J2KSeek);
    opj_codec_t* codec = opj_create_decompress(format);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_image_t* image = nullptr;
    Image* result = nullptr;
    if (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && image) {
        const int64_t w = int64_t(image->x1) - image->x0, h = int64_t(image->y1) - image->y0;
        if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && image->numcomps >= 1 &&
            opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
            bool ok = true;
            // One index addresses all the planes read below, so each must be as large as the whole
            // image; a subsampled component gives no image. Components after the third are not
            // read and not checked.
            for (OPJ_UINT32 c = 0; c < image->numcomps && c < 3; ++c) {
                const opj_image_comp_t& comp = image->comps[c];
                if (!comp.data || comp.w != OPJ_UINT32(w) || comp.h != OPJ_UINT32(h) || comp.prec < 1 ||
                    comp.prec > 31)
                    ok = false;
            }
            if (ok) {
                // Caught here so that a failed allocation still reaches the release of the image,
                // codec and stream below.
                try {
                    result = new Image(int(w), int(h));
                } catch (const std::bad_alloc&) {
                    result = nullptr;
                }
            }
            if (result) {
                const size_t n = size_t(w) * size_t(h);
                const bool grey = image->numcomps < 3;
                for (size_t i = 0; i < n; ++i) {
                    const int r = Sample(image->comps[0], i);
                    const int g = grey ? r : Sample(image->comps[1], i);
                    const int b = grey ? r : Sample(image->comps[2], i);
                    // The alpha is always opaque.
                    result->mBits[i] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
                }
            }
        }
    }
    if (image)
        opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return result;
}

}  // namespace ImageLib
