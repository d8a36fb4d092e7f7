/*
 * Builds small video clips in memory in which each frame is one flat colour, so a decoder's output
 * can be checked against known Y, U and V values. FlatIvf has libvpx encode the frames and then
 * adds the container bytes itself, while FlatOgv leaves packets and pages to libtheora and libogg.
 * Both take one colour per frame and return the whole file as a byte string, which WriteFile can
 * put on disk. If an encoder can't be created, FlatIvf returns a header announcing zero frames and
 * FlatOgv an empty string.
 */
#pragma once
// VP8 clips for the tests, made with libvpx's encoder and an IVF writer of the tests' own.

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace videotest {

struct Yuv {
  uint8_t y, u, v;
};

// BT.601 limited range, floating point: the independent model of the colours.
inline Yuv RgbToYuv(double r, double g, double b) {
  // Inputs run from 0 to 255, which keeps the results within a byte: white gives 16 + 0.859 * 255
  // = 235.045, so Y 235 with U and V 128, and black gives 16, 128, 128.
  double y = 16 + 0.257 * r + 0.504 * g + 0.098 * b;
  double u = 128 - 0.148 * r - 0.291 * g + 0.439 * b;
  double v = 128 + 0.439 * r - 0.368 * g - 0.071 * b;
  return {uint8_t(std::lround(y)), uint8_t(std::lround(u)), uint8_t(std::lround(v))};
}

// Low byte first, whatever the host's byte order: 320 (0x0140) becomes 40 01. Bits above the
// sixteenth are dropped.
inline void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The fields add up to 32 bytes, the length the header states about itself after the version.
// Timestamps count in units of scale / rate seconds, so 1000 and 1 mean milliseconds.
inline std::string IvfHeader(int w, int h, uint32_t rate, uint32_t scale, uint32_t frames) {
  std::string s = "DKIF";
  Put16(s, 0);
  Put16(s, 32);
  s += "VP80";
  Put16(s, uint32_t(w));
  Put16(s, uint32_t(h));
  Put32(s, rate);
  Put32(s, scale);
  Put32(s, frames);
  Put32(s, 0);
  return s;
}

// The size counts the data alone, not the 12 bytes of frame header. The 64-bit timestamp goes out
// as its low half, then its high half.
inline void IvfFrame(std::string& s, const std::string& data, uint64_t ts) {
  Put32(s, uint32_t(data.size()));
  Put32(s, uint32_t(ts & 0xFFFFFFFF));
  Put32(s, uint32_t(ts >> 32));
  s += data;
}

// Encodes one flat-coloured frame per entry with millisecond timestamps
// 0, step, 2 step ...; returns the VP8 frames.
inline std::vector<std::string> EncodeFlatFrames(int w, int h, const std::vector<Yuv>& colours, int step_ms) {
  vpx_codec_enc_cfg_t cfg;
  vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0);
  cfg.g_w = unsigned(w);
  cfg.g_h = unsigned(h);
  cfg.g_timebase.num = 1;
  cfg.g_timebase.den = 1000;
  // Without lookahead a frame's packet is ready right after its encode call.
  cfg.g_lag_in_frames = 0;
  // A low quantizer range keeps the decoded colours close to the ones put in.
  cfg.rc_min_quantizer = 0;
  cfg.rc_max_quantizer = 4;
  cfg.rc_target_bitrate = 4000;
  cfg.kf_max_dist = 1;
  vpx_codec_ctx_t enc;
  std::vector<std::string> out;
  if (vpx_codec_enc_init(&enc, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) return out;
  vpx_image_t img;
  vpx_img_alloc(&img, VPX_IMG_FMT_I420, unsigned(w), unsigned(h), 16);
  auto drain = [&] {
    // A fresh iterator is needed for each round of packets. The bytes are copied out because the
    // buffer belongs to the encoder and lasts only until the next encode call.
    vpx_codec_iter_t it = nullptr;
    while (const vpx_codec_cx_pkt_t* p = vpx_codec_get_cx_data(&enc, &it))
      if (p->kind == VPX_CODEC_CX_FRAME_PKT)
        out.emplace_back(static_cast<const char*>(p->data.frame.buf), p->data.frame.sz);
  };
  for (size_t i = 0; i < colours.size(); ++i) {
    const Yuv& c = colours[i];
    // Rows are stepped by stride, which the alignment of 16 can make larger than the width.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.planes[0][y * img.stride[0] + x] = c.y;
    // Chroma planes are half size rounded up, so a 5 pixel wide frame has 3 chroma columns.
    for (int y = 0; y < (h + 1) / 2; ++y)
      for (int x = 0; x < (w + 1) / 2; ++x) {
        img.planes[1][y * img.stride[1] + x] = c.u;
        img.planes[2][y * img.stride[2] + x] = c.v;
      }
    vpx_codec_encode(&enc, &img, vpx_codec_pts_t(i) * step_ms, unsigned(step_ms), VPX_EFLAG_FORCE_KF,
                     VPX_DL_GOOD_QUALITY);
    drain();
  }
  // A null image tells the encoder that the input has ended, and the last drain collects whatever
  // it still held.
  vpx_codec_encode(&enc, nullptr, 0, 0, 0, VPX_DL_GOOD_QUALITY);
  drain();
  vpx_img_free(&img);
  vpx_codec_destroy(&enc);
  return out;
}

// A whole IVF file of flat frames; header size may differ from the frames'.
inline std::string FlatIvf(int w, int h, const std::vector<Yuv>& colours, int step_ms = 30, int header_w = -1,
                           int header_h = -1) {
  std::vector<std::string> frames = EncodeFlatFrames(w, h, colours, step_ms);
  std::string s = IvfHeader(header_w < 0 ? w : header_w, header_h < 0 ? h : header_h, 1000, 1,
                            uint32_t(frames.size()));
  for (size_t i = 0; i < frames.size(); ++i) IvfFrame(s, frames[i], uint64_t(i) * uint64_t(step_ms));
  return s;
}

// An Ogg Theora file of flat frames (4:2:0) at fps frames a second.
inline std::string FlatOgv(int w, int h, const std::vector<Yuv>& colours, int fps = 25) {
  th_info info;
  th_info_init(&info);
  // Theora codes whole 16 pixel blocks, so the size is rounded up (20 becomes 32) and the picture
  // size keeps the visible part.
  info.frame_width = unsigned((w + 15) & ~15);
  info.frame_height = unsigned((h + 15) & ~15);
  info.pic_width = unsigned(w);
  info.pic_height = unsigned(h);
  info.pic_x = 0;
  info.pic_y = 0;
  info.fps_numerator = unsigned(fps);
  info.fps_denominator = 1;
  info.aspect_numerator = 1;
  info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.pixel_fmt = TH_PF_420;
  // No target bitrate makes the quality setting decide, and 63 is its highest value.
  info.target_bitrate = 0;
  info.quality = 63;
  th_enc_ctx* enc = th_encode_alloc(&info);
  // The encoder keeps its own copy, so the info can go before the null check and is released on
  // both paths.
  th_info_clear(&info);
  std::string out;
  if (enc == nullptr) return out;
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_page page;
  auto put_page = [&] {
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
  };
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet op;
  while (th_encode_flushheader(enc, &comment, &op) > 0) {
    ogg_stream_packetin(&os, &op);
    // The first header gets a page of its own.
    if (op.b_o_s)
      while (ogg_stream_flush(&os, &page)) put_page();
  }
  while (ogg_stream_flush(&os, &page)) put_page();
  th_comment_clear(&comment);
  int fw = (w + 15) & ~15, fh = (h + 15) & ~15;
  // Both sides are multiples of 16, so a quarter of the luma size is exact: 32 x 32 gives 1024 and
  // 256 bytes.
  std::vector<uint8_t> yp(size_t(fw * fh)), up(size_t(fw * fh / 4)), vp(size_t(fw * fh / 4));
  for (size_t i = 0; i < colours.size(); ++i) {
    std::fill(yp.begin(), yp.end(), colours[i].y);
    std::fill(up.begin(), up.end(), colours[i].u);
    std::fill(vp.begin(), vp.end(), colours[i].v);
    th_ycbcr_buffer buf;
    buf[0] = {fw, fh, fw, yp.data()};
    buf[1] = {fw / 2, fh / 2, fw / 2, up.data()};
    buf[2] = {fw / 2, fh / 2, fw / 2, vp.data()};
    // Packets are drained after each frame, and the flag for the last frame marks the end of the
    // stream.
    th_encode_ycbcr_in(enc, buf);
    while (th_encode_packetout(enc, i + 1 == colours.size(), &op) > 0) ogg_stream_packetin(&os, &op);
    while (ogg_stream_pageout(&os, &page)) put_page();
  }
  while (ogg_stream_flush(&os, &page)) put_page();
  ogg_stream_clear(&os);
  th_encode_free(enc);
  return out;
}

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream f(name, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace videotest
