// JPEG 2000 decoding through libopenjp2, from bytes in memory.

#include <openjpeg.h>

#include <cstring>
#include <memory>

#include "framework/graphics/ImageLib.h"

namespace ImageLib {

namespace {
struct J2KSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

OPJ_SIZE_T J2KRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    J2KSource* s = static_cast<J2KSource*>(user);
    const size_t left = s->size - s->pos;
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
    if (offset < 0 || uint64_t(offset) > s->size)
        return OPJ_FALSE;
    s->pos = size_t(offset);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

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
}  // namespace

Image* DecodeJ2K(const uint8_t* data, size_t size)
{
    if (size < 12)
        return nullptr;
    static const uint8_t kJp2Sig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const OPJ_CODEC_FORMAT format = std::memcmp(data, kJp2Sig, 12) == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
    J2KSource src{data, size, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!stream)
        return nullptr;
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
            for (OPJ_UINT32 c = 0; c < image->numcomps && c < 3; ++c) {
                const opj_image_comp_t& comp = image->comps[c];
                if (!comp.data || comp.w != OPJ_UINT32(w) || comp.h != OPJ_UINT32(h) || comp.prec < 1 ||
                    comp.prec > 31)
                    ok = false;
            }
            if (ok) {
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
