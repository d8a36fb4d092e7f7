/*
 * Builds sound files in memory as byte strings and moves such strings to and from disk. Sine makes
 * 16-bit samples, WavBytes or OggBytes wraps them in a container, and WriteFile puts the result
 * where a loader can find it. A gtest test calls EnterTestFolder first, because the relative paths
 * it uses afterwards depend on the working folder.
 */
#pragma once
// Sound files made for the tests with an independent writer and libvorbisenc.

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace mediatest {

// Each test works in a folder of its own: ctest runs tests in parallel
// processes that share one working folder.
inline void EnterTestFolder() {
  // gtest returns null here when no test is running, so call this only from a test or its fixture.
  // The folder is relative: a second call would nest one inside the first.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = std::string(info->test_suite_name()) + "." + info->name();
  mkdir(dir.c_str(), 0700);
  // mkdir may fail because the folder remains from an earlier run; only entering it has to
  // succeed.
  if (chdir(dir.c_str()) != 0) std::abort();
}

inline void put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

inline std::string WavBytes(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
  std::string s = "RIFF";
  // 36 counts what follows this field besides the samples: 4 for "WAVE", 24 for the format chunk,
  // 8 for the data chunk's header. Three samples give 42.
  put32(s, uint32_t(36 + samples.size() * 2));
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 1);
  put16(s, channels);
  put32(s, rate);
  put32(s, rate * channels * 2);
  put16(s, uint16_t(channels * 2));
  put16(s, 16);
  s += "data";
  put32(s, uint32_t(samples.size() * 2));
  for (int16_t v : samples) put16(s, uint16_t(v));
  return s;
}

inline std::vector<int16_t> Sine(double hz, uint32_t rate, size_t frames, double amplitude) {
  std::vector<int16_t> out(frames);
  for (size_t i = 0; i < frames; ++i)
    out[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
  return out;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Mono 16-bit samples as an Ogg Vorbis file.
inline std::string OggBytes(const std::vector<int16_t>& samples, uint32_t rate) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 1, long(rate), 0.4f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  std::string out;
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  ogg_page page;
  // Flushing closes the page after the three headers, so audio starts on a fresh page, as Vorbis
  // in Ogg requires.
  while (ogg_stream_flush(&os, &page)) {
    out.append(reinterpret_cast<char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<char*>(page.body), size_t(page.body_len));
  }
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    size_t n = std::min<size_t>(1024, samples.size() - at);
    if (n == 0) {
      // Zero frames tell libvorbis that the input is over. It then marks its last packet, whose
      // page sets eos and ends the loop.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i) buf[0][i] = samples[at + i] / 32768.0f;
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &page)) {
          out.append(reinterpret_cast<char*>(page.header), size_t(page.header_len));
          out.append(reinterpret_cast<char*>(page.body), size_t(page.body_len));
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace mediatest
