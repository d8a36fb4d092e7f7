#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>
#include <sys/stat.h>

#include "MediaTestSupport.h"
#include "tests/support/AllocationWatch.h"
#include "VideoTestSupport.h"
#include "animation/TextureCache.h"
#include "framework/media/VideoImage.h"
#include "framework/media/VideoTextures.h"

namespace video_test_cases {

using namespace videotest;

namespace {

uint32_t Pixel(Pax::MemoryImage& image, int x, int y) {
  return image.GetBits()[size_t(y) * size_t(image.GetWidth()) + size_t(x)];
}

void ExpectColour(uint32_t argb, int r, int g, int b, int tolerance) {
  EXPECT_NEAR(int((argb >> 16) & 0xFF), r, tolerance);
  EXPECT_NEAR(int((argb >> 8) & 0xFF), g, tolerance);
  EXPECT_NEAR(int(argb & 0xFF), b, tolerance);
}

std::string FrameBytes(size_t n) { return std::string(n, '\x55'); }

}  // namespace

TEST(VideoTest, ClampTableMatchesWorkedValues) {
  struct Case {
    int j, expected;
  } cases[] = {{16, 0}, {128, 130}, {235, 255}, {-227, 0}, {481, 255}, {15, 0}, {236, 255}};
  for (const Case& c : cases) EXPECT_EQ(Pax::VP8VideoImage::clamp_table(c.j), c.expected) << c.j;
}

TEST(VideoTest, FrameDurationFromHeader) {
  mediatest::EnterTestFolder();
  struct Case {
    uint32_t rate, scale, count;
    std::vector<uint64_t> stamps;
    double frame_duration;
  } cases[] = {
      {1000, 1, 10, {0, 30, 60, 90, 120, 150, 180, 210, 240, 270}, 0.03},
      {1000, 1, 12, {0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440}, 0.04},
      {1000, 1, 3, {0, 50, 100}, 0.05},
      {1000, 1, 1, {70}, 0.03},  // one header read: no interval, the default stays
      {1000, 1, 2, {0, 0}, 0.03},
      {30, 1, 4, {0, 1, 2, 3}, 1.0 / 15},
      {60, 1, 4, {0, 1, 2, 3}, 1.0 / 30},
  };
  for (const Case& c : cases) {
    std::string s = IvfHeader(16, 16, c.rate, c.scale, c.count);
    for (uint64_t t : c.stamps) IvfFrame(s, FrameBytes(7), t);
    WriteFile("d.ivf", s);
    Pax::VP8Stream stream;
    stream.Open("d.ivf");
    EXPECT_NEAR(stream.GetFrameDuration(), c.frame_duration, 1e-6) << c.rate << " " << c.count;
    EXPECT_NEAR(stream.GetDuration(), c.count * c.frame_duration, 1e-5);
    EXPECT_EQ(stream.GetWidth(), 16);
    // The file is back at the first frame.
    int frames = 0;
    while (stream.DecodeNextFrame()) ++frames;
    EXPECT_EQ(frames, int(c.stamps.size()));
  }
}

TEST(VideoTest, MissingFrameCountIsCountedFromTheFrames) {
  mediatest::EnterTestFolder();
  std::string s = IvfHeader(16, 16, 30, 1, 0);
  for (int i = 0; i < 6; ++i) IvfFrame(s, FrameBytes(5 + i), uint64_t(i));
  WriteFile("n.ivf", s);
  Pax::VP8Stream stream;
  stream.Open("n.ivf");
  EXPECT_NEAR(stream.GetDuration(), 6.0 / 15, 1e-6);
  int frames = 0;
  while (stream.DecodeNextFrame()) ++frames;
  EXPECT_EQ(frames, 6);
}

TEST(VideoTest, NonIvfFilesThrowWithTheName) {
  mediatest::EnterTestFolder();
  const std::string inputs[] = {"", "DKI", std::string("RIFF") + std::string(40, '\0'),
                                std::string("DKIF") + std::string(20, '\0')};
  for (const std::string& bytes : inputs) {
    WriteFile("bad.ivf", bytes);
    Pax::VP8Stream stream;
    try {
      stream.Open("bad.ivf");
      ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "bad.ivf is not an IVF file.");
    }
  }
  Pax::VP8Stream missing;
  EXPECT_THROW(missing.Open("nothing-here.ivf"), std::runtime_error);
}

TEST(VideoTest, OneColourClipDecodesToItsColour) {
  mediatest::EnterTestFolder();
  struct Case {
    int r, g, b;
  } cases[] = {{200, 100, 50}, {30, 180, 220}, {128, 128, 128}, {240, 240, 20}};
  for (const Case& c : cases) {
    Yuv yuv = RgbToYuv(c.r, c.g, c.b);
    WriteFile("c.ivf", FlatIvf(64, 48, {yuv, yuv, yuv}));
    Pax::VP8VideoImage image;
    image.Open("c.ivf");
    image.SetTime(0.0f);
    ASSERT_EQ(image.GetWidth(), 64);
    EXPECT_EQ(image.GetFramesDecoded(), 1);
    for (int y : {0, 23, 47})
      for (int x : {0, 31, 63}) {
        uint32_t p = Pixel(image, x, y);
        ExpectColour(p, c.r, c.g, c.b, 2);
        EXPECT_EQ(p >> 24, 255u);  // no alpha companion: opaque
      }
  }
}

TEST(VideoTest, LoopModeRestartsAtZeroInTheSameUpdate) {
  mediatest::EnterTestFolder();
  Yuv first = RgbToYuv(220, 30, 30), rest = RgbToYuv(30, 30, 220);
  WriteFile("l.ivf", FlatIvf(32, 32, {first, rest, rest, rest, rest}));
  Pax::VP8VideoImage image;
  image.SetPlayMode(3);
  image.Open("l.ivf");
  EXPECT_NEAR(image.GetDuration(), 0.15, 1e-6);
  image.SetTime(0.13f);
  EXPECT_EQ(image.GetFramesDecoded(), 5);
  ExpectColour(Pixel(image, 5, 5), 30, 30, 220, 4);
  image.SetTime(0.16f);  // the sixth frame is due: the end restarts the clip
  EXPECT_EQ(image.GetPosition(), 0.0f);
  EXPECT_EQ(image.GetFramesDecoded(), 1);
  EXPECT_EQ(image.GetPlayMode(), 3);
  ExpectColour(Pixel(image, 5, 5), 220, 30, 30, 4);
}

TEST(VideoTest, PlayOnceStopsOnTheLastFrame) {
  mediatest::EnterTestFolder();
  Yuv a = RgbToYuv(220, 30, 30), b = RgbToYuv(30, 220, 30);
  WriteFile("o.ivf", FlatIvf(32, 32, {a, b}));
  Pax::VP8VideoImage image;
  image.Open("o.ivf");
  image.SetTime(1.0f);
  EXPECT_EQ(image.GetPlayMode(), 0);
  EXPECT_EQ(image.GetFramesDecoded(), 2);
  ExpectColour(Pixel(image, 1, 1), 30, 220, 30, 4);
}

TEST(VideoTest, TimeBackwardsReopensAndDecodesFromTheStart) {
  mediatest::EnterTestFolder();
  std::vector<Yuv> colours(200, RgbToYuv(90, 90, 90));
  WriteFile("b.ivf", FlatIvf(16, 16, colours));
  Pax::VP8VideoImage image;
  image.Open("b.ivf");
  image.SetTime(5.0f);
  EXPECT_EQ(image.GetFramesDecoded(), 167);  // frames 0 .. 166 start at or before 5.0 s
  image.SetTime(1.0f);
  EXPECT_NEAR(image.GetPosition(), 1.0, 1e-6);
  EXPECT_EQ(image.GetFramesDecoded(), 34);
}

TEST(VideoTest, AlphaComesFromTheCompanionFile) {
  mediatest::EnterTestFolder();
  mkdir("dir", 0700);
  Yuv colour = RgbToYuv(200, 100, 50);
  Yuv grey = RgbToYuv(128, 128, 128);  // scaled luma of a grey: 128
  WriteFile("dir/a.ivf", FlatIvf(32, 32, {colour}));
  WriteFile("dir/_a.ivf", FlatIvf(32, 32, {grey}));
  WriteFile("dir/b.ivf", FlatIvf(32, 32, {colour}));
  {
    Pax::VP8VideoImage image;
    image.Open("dir/a.ivf");
    image.SetTime(0.0f);
    uint32_t p = Pixel(image, 3, 3);
    ExpectColour(p, 200, 100, 50, 2);
    EXPECT_NEAR(int(p >> 24), 128, 2);
  }
  {
    Pax::VP8VideoImage image;
    image.Open("dir/b.ivf");
    image.SetTime(0.0f);
    EXPECT_EQ(Pixel(image, 3, 3) >> 24, 255u);
  }
  {
    Pax::VP8VideoImage image;
    image.SetAlphaOnly(true);
    image.Open("dir/_a.ivf");
    image.SetTime(0.0f);
    uint32_t p = Pixel(image, 3, 3);
    EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(int(p >> 24), 128, 2);
  }
}

TEST(VideoTest, FrameOfAnotherSizeWritesOnlyTheOverlap) {
  mediatest::EnterTestFolder();
  Yuv colour = RgbToYuv(30, 180, 220);
  struct Case {
    int header_w, header_h;
  } cases[] = {{16, 8}, {128, 96}, {80, 20}};
  for (const Case& c : cases) {
    WriteFile("s.ivf", FlatIvf(64, 48, {colour}, 30, c.header_w, c.header_h));
    Pax::VP8VideoImage image;
    image.Open("s.ivf");
    image.SetTime(0.0f);
    ASSERT_EQ(image.GetWidth(), c.header_w);
    ASSERT_EQ(image.GetHeight(), c.header_h);
    for (int y = 0; y < c.header_h; ++y)
      for (int x = 0; x < c.header_w; ++x) {
        uint32_t p = Pixel(image, x, y);
        if (x < 64 && y < 48)
          ExpectColour(p, 30, 180, 220, 2);
        else
          ASSERT_EQ(p, 0xFFFFFFFFu) << x << "," << y;
      }
  }
}

// The conversion's vector loops write what its plain loops write, colour
// and alpha modes, on random planes of odd sizes and strides, into images
// larger and smaller than the frame; the bytes the mode keeps stay.
TEST(VideoTest, ConversionVectorMatchesPlainLoop) {
  uint32_t seed = 3;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 60; ++round) {
    const int fw = 1 + int(next() % 70), fh = 1 + int(next() % 23);
    const int iw = round % 4 == 0 ? fw : 1 + int(next() % 80), ih = round % 4 == 0 ? fh : 1 + int(next() % 25);
    const int cw = (fw + 1) / 2, ch = (fh + 1) / 2;
    const int strides[3] = {fw + int(next() % 9), cw + int(next() % 5), cw + int(next() % 5)};
    std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(size_t(strides[0]) * fh),
                                      std::vector<uint8_t>(size_t(strides[1]) * ch),
                                      std::vector<uint8_t>(size_t(strides[2]) * ch)};
    for (auto& plane : planes)
      for (uint8_t& b : plane) b = uint8_t(next());
    vpx_image_t frame{};
    frame.fmt = VPX_IMG_FMT_I420;
    frame.d_w = unsigned(fw);
    frame.d_h = unsigned(fh);
    for (int i = 0; i < 3; ++i) {
      frame.planes[i] = planes[i].data();
      frame.stride[i] = strides[i];
    }
    std::vector<uint32_t> start(size_t(iw) * ih);
    for (uint32_t& p : start) p = next() << 8 | (next() & 0xFF);
    for (bool alpha : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (alpha ? " alpha" : " colour"));
      Pax::MemoryImage plain, vector;
      plain.SetBits(start.data(), iw, ih, true);
      vector.SetBits(start.data(), iw, ih, true);
      Pax::VP8VideoImage::copy_to_texture(&plain, &frame, alpha, false);
      Pax::VP8VideoImage::copy_to_texture(&vector, &frame, alpha, true);
      const std::vector<uint32_t> a(plain.GetBits(), plain.GetBits() + start.size());
      const std::vector<uint32_t> b(vector.GetBits(), vector.GetBits() + start.size());
      ASSERT_EQ(b, a);
      for (size_t i = 0; i < start.size(); ++i) {
        const uint32_t kept = alpha ? 0x00FFFFFFu : 0xFF000000u;
        ASSERT_EQ(a[i] & kept, start[i] & kept) << i;
      }
    }
  }
}

// Every luma value against every chroma value: row y has luma y, and each
// chroma row holds every U and every V value, so each row meets all
// blue and red terms and a spread of green ones, in whole and partial blocks
// of the vector loops (the frame's width, 33 steps of 16 pixels and 11 more,
// leaves an odd step and a rest for the narrower loops).
TEST(VideoTest, ConversionVectorMatchesPlainLoopOverAllValues) {
  const int fw = 33 * 16 + 11, fh = 256, cw = (fw + 1) / 2, ch = fh / 2;
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(size_t(fw) * fh), std::vector<uint8_t>(size_t(cw) * ch),
                                    std::vector<uint8_t>(size_t(cw) * ch)};
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) planes[0][size_t(y) * fw + x] = uint8_t(y);
  for (int c = 0; c < ch; ++c)
    for (int i = 0; i < cw; ++i) {
      planes[1][size_t(c) * cw + i] = uint8_t(i + c);
      planes[2][size_t(c) * cw + i] = uint8_t(3 * i + 5 * c);
    }
  vpx_image_t frame{};
  frame.fmt = VPX_IMG_FMT_I420;
  frame.d_w = unsigned(fw);
  frame.d_h = unsigned(fh);
  const int strides[3] = {fw, cw, cw};
  for (int i = 0; i < 3; ++i) {
    frame.planes[i] = planes[i].data();
    frame.stride[i] = strides[i];
  }
  const std::vector<uint32_t> start(size_t(fw) * fh, 0x80402010u);
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha" : "colour");
    Pax::MemoryImage plain, vector;
    plain.SetBits(start.data(), fw, fh, true);
    vector.SetBits(start.data(), fw, fh, true);
    Pax::VP8VideoImage::copy_to_texture(&plain, &frame, alpha, false);
    Pax::VP8VideoImage::copy_to_texture(&vector, &frame, alpha, true);
    for (size_t i = 0; i < start.size(); ++i)
      ASSERT_EQ(vector.GetBits()[i], plain.GetBits()[i]) << "pixel " << i % fw << "," << i / fw;
  }
}

TEST(VideoTest, DamagedIvfEndsCleanly) {
  mediatest::EnterTestFolder();
  Yuv colour = RgbToYuv(90, 160, 40);
  const std::string whole = FlatIvf(32, 32, {colour, colour, colour});
  // Every cut offset: a short header throws, anything else plays what is whole.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    WriteFile("cut.ivf", whole.substr(0, cut));
    Pax::VP8VideoImage image;
    image.SetPlayMode(3);
    if (cut < 32) {
      EXPECT_THROW(image.Open("cut.ivf"), std::runtime_error) << cut;
      continue;
    }
    image.Open("cut.ivf");
    image.SetTime(0.05f);
    image.SetTime(0.5f);
    EXPECT_LE(image.GetFramesDecoded(), 3);
  }
  // Huge sizes: a frame size or frame count past the bytes allocates nothing and ends the stream.
  struct Case {
    size_t offset;
    uint32_t value;
  } cases[] = {{32, 0xFFFFFFFFu}, {32, 0x7FFFFFF0u}, {24, 0xFFFFFFFFu}, {12, 0xFFFFFFFFu}, {12, 0x4000u}};
  for (const Case& c : cases) {
    std::string bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[c.offset + size_t(i)] = char((c.value >> (8 * i)) & 0xFF);
    WriteFile("huge.ivf", bytes);
    Pax::VP8Stream stream;
    if (c.offset == 12) {
      // A picture side past VP8's 16383 is refused before any image is made.
      EXPECT_THROW(stream.Open("huge.ivf"), std::runtime_error);
      continue;
    }
    stream.Open("huge.ivf");
    int frames = 0;
    while (stream.DecodeNextFrame() && frames < 10) ++frames;
    EXPECT_LE(frames, 3) << c.offset;
    if (c.offset == 32) {
      EXPECT_EQ(frames, 0);
    }
  }
}

// A header claiming a picture of up to 16383 x 16383 pixels before frames
// that decode to nothing (the fuzzing round's file had 200 such bytes): no
// image is made for it, at the open nor at the reopens of a looping play.
TEST(VideoTest, HugeHeaderSizeMakesNoImageWithoutAPicture) {
  mediatest::EnterTestFolder();
  std::string garbage;
  for (int i = 0; i < 60; ++i) garbage.push_back(char(0x85 ^ (i * 29)));
  struct Case {
    int w, h;
  } cases[] = {{16383, 16383}, {14416, 10288}, {16383, 1}};
  for (const Case& c : cases) {
    std::string bytes = IvfHeader(c.w, c.h, 1000, 1, 3);
    for (int i = 0; i < 3; ++i) IvfFrame(bytes, garbage, uint64_t(i) * 30);
    WriteFile("huge.ivf", bytes);
    Pax::VP8VideoImage image;
    image.SetPlayMode(3);
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    image.Open("huge.ivf");
    for (float t : {0.05f, 0.5f, 0.0f, 0.2f, 0.1f}) image.SetTime(t);
    corva_test::allocation_tracking = false;
    EXPECT_LT(corva_test::largest_allocation.load(), size_t(1) << 20) << c.w << "x" << c.h;
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
  }
  // A real picture makes the image at the header's size.
  WriteFile("real.ivf", FlatIvf(32, 16, {RgbToYuv(10, 200, 10)}, 30, 40, 20));
  Pax::VP8VideoImage image;
  image.Open("real.ivf");
  EXPECT_EQ(image.GetWidth(), 0);
  image.SetTime(0.0f);
  ASSERT_EQ(image.GetWidth(), 40);
  ASSERT_EQ(image.GetHeight(), 20);
  ExpectColour(Pixel(image, 3, 3), 10, 200, 10, 2);
  EXPECT_EQ(Pixel(image, 35, 18), 0xFFFFFFFFu);
}

// ---- Theora ----

namespace {

// Overwrites bytes inside the first Ogg page (the Theora identification
// header) and sets the page's checksum again, so that only the header is damaged.
std::string PatchFirstPage(std::string bytes, size_t body_offset, const std::vector<uint8_t>& patch) {
  ogg_page page;
  unsigned char* data = reinterpret_cast<unsigned char*>(&bytes[0]);
  int segments = data[26];
  page.header = data;
  page.header_len = 27 + segments;
  page.body = data + page.header_len;
  page.body_len = 0;
  for (int i = 0; i < segments; ++i) page.body_len += data[27 + i];
  for (size_t i = 0; i < patch.size(); ++i) page.body[body_offset + i] = patch[i];
  ogg_page_checksum_set(&page);
  return bytes;
}

}  // namespace

TEST(TheoraVideoTest, MissingFileThrowsTheText) {
  mediatest::EnterTestFolder();
  platform::theora::TheoraVideoManager manual(0);
  Pax::TheoraVideoImage image;
  try {
    image.Open("none.ogv");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Can't open video file: none.ogv");
  }
}

TEST(TheoraVideoTest, ShowsFramesOnceHalfThePrecacheIsReady) {
  mediatest::EnterTestFolder();
  Yuv red = RgbToYuv(220, 30, 30), blue = RgbToYuv(30, 30, 220);
  std::vector<Yuv> colours(20, blue);
  colours[0] = red;
  WriteFile("v.ogv", FlatOgv(32, 24, colours));
  platform::theora::TheoraVideoManager manual(0);
  ASSERT_EQ(platform::theora::TheoraVideoManager::getSingletonPtr(), &manual);
  Pax::TheoraVideoImage image;
  image.Open("v.ogv");
  ASSERT_NE(image.GetClip(), nullptr);
  EXPECT_EQ(image.GetWidth(), 32);
  EXPECT_EQ(image.GetHeight(), 24);
  EXPECT_NEAR(image.GetDuration(), 20 / 25.0, 1e-5);
  EXPECT_NEAR(image.GetClip()->getTimingUnit(), 40.0, 1e-4);
  int half = image.GetClip()->getNumPrecachedFrames() / 2;
  for (int i = 0; i < half - 1; ++i) ASSERT_TRUE(manual.decodeAll());
  image.SetTime(0.01f);
  EXPECT_FALSE(image.IsStarted());
  EXPECT_EQ(Pixel(image, 4, 4), 0u);  // nothing copied yet
  ASSERT_TRUE(manual.decodeAll());
  image.SetTime(0.02f);
  EXPECT_TRUE(image.IsStarted());
  uint32_t p = Pixel(image, 4, 4);
  ExpectColour(p, 220, 30, 30, 3);
  EXPECT_EQ(p >> 24, 255u);
  image.SetTime(0.05f);  // the second frame (0.04 s) is due
  ExpectColour(Pixel(image, 4, 4), 30, 30, 220, 3);
  // Back to the start: the clip is reopened and shows the first frame again.
  image.SetTime(0.0f);
  ASSERT_NE(image.GetClip(), nullptr);
  for (int i = 0; i < half; ++i) manual.decodeAll();
  image.SetTime(0.001f);
  image.SetTime(0.002f);
  ExpectColour(Pixel(image, 4, 4), 220, 30, 30, 3);
}

TEST(TheoraVideoTest, AlphaOnlyGivesWhiteWithLumaAlpha) {
  mediatest::EnterTestFolder();
  std::vector<Yuv> colours(20, Yuv{126, 128, 128});  // luma 126: (126 - 16) x 1.164 = 128
  WriteFile("a.ogv", FlatOgv(16, 16, colours));
  platform::theora::TheoraVideoManager manual(0);
  Pax::TheoraVideoImage image;
  image.SetAlphaOnly(true);
  image.Open("a.ogv");
  ASSERT_NE(image.GetClip(), nullptr);
  int half = image.GetClip()->getNumPrecachedFrames() / 2;
  for (int i = 0; i < half; ++i) manual.decodeAll();
  image.SetTime(0.01f);  // starts; the clip's output mode becomes 3 for the frames decoded next
  EXPECT_EQ(image.GetClip()->getOutputMode(), platform::theora::output_white_alpha_luma);
  while (manual.decodeAll()) {
  }
  image.SetTime(0.5f);
  uint32_t p = Pixel(image, 2, 2);
  EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NEAR(int(p >> 24), 128, 2);
}

TEST(TheoraVideoTest, SeekDecodesForwardAndLoopRestarts) {
  mediatest::EnterTestFolder();
  std::vector<Yuv> colours;
  for (int i = 0; i < 10; ++i) colours.push_back(i < 5 ? RgbToYuv(220, 30, 30) : RgbToYuv(30, 220, 30));
  WriteFile("s.ogv", FlatOgv(16, 16, colours));
  platform::theora::TheoraVideoManager manual(0);
  auto source = std::make_unique<Pax::PakTheoraFileDataSource>("s.ogv");
  platform::theora::TheoraVideoClip* clip = manual.createVideoClip(std::move(source), 5, 4);
  ASSERT_NE(clip, nullptr);
  clip->seek(0.25f);  // frame 6 (0.24 s) is the one due
  manual.decodeAll();
  platform::theora::VideoFrame* frame = clip->getNextFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frame->time, 0.24, 1e-9);
  EXPECT_NEAR(frame->pixels[1], 220, 3);  // green, BGRA order
  clip->setAutoRestart(true);
  while (manual.decodeAll()) {
    clip->update(0.04f);
    while (clip->getNextFrame() != nullptr) clip->popFrame();
    if (clip->getTimePosition() > 0.0f && clip->getTimePosition() < 0.2f) break;
  }
  EXPECT_FALSE(clip->isDone());
  EXPECT_LT(clip->getTimePosition(), 0.2f);  // wrapped past the end to the start
  manual.destroyVideoClip(clip);
}

TEST(TheoraVideoTest, WorkerThreadDecodesAhead) {
  mediatest::EnterTestFolder();
  std::vector<Yuv> colours(30, RgbToYuv(40, 90, 200));
  WriteFile("w.ogv", FlatOgv(16, 16, colours));
  ASSERT_EQ(platform::theora::TheoraVideoManager::getSingletonPtr(), nullptr);
  {
    Pax::TheoraVideoImage image;
    image.Open("w.ogv");
    ASSERT_NE(platform::theora::TheoraVideoManager::getSingletonPtr(), nullptr);
    ASSERT_NE(image.GetClip(), nullptr);
    for (int i = 0; i < 2000 && image.GetClip()->getNumReadyFrames() < 8; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    image.SetTime(0.01f);
    image.SetTime(0.02f);
    ExpectColour(Pixel(image, 1, 1), 40, 90, 200, 3);
  }
  Pax::ShutdownTheoraVideo();
  EXPECT_EQ(platform::theora::TheoraVideoManager::getSingletonPtr(), nullptr);
}

TEST(TheoraVideoTest, DamagedOgvLoadsFailCleanly) {
  mediatest::EnterTestFolder();
  std::vector<Yuv> colours(3, RgbToYuv(90, 160, 40));
  const std::string whole = FlatOgv(16, 16, colours);
  ASSERT_GT(whole.size(), 100u);
  platform::theora::TheoraVideoManager manual(0);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    WriteFile("cut.ogv", whole.substr(0, cut));
    Pax::TheoraVideoImage image;
    image.Open("cut.ogv");
    if (image.GetClip() == nullptr) continue;
    for (int i = 0; i < 5; ++i) manual.decodeAll();
    image.SetTime(0.01f);
    image.SetTime(0.1f);
    EXPECT_LE(image.GetClip()->getNumReadyFrames(), 3);
  }
  // Identification header: frame size in macroblocks at 10, picture size at 14.
  struct Case {
    size_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {10, {0xFF, 0xFF, 0xFF, 0xFF}},                    // 1048560 x 1048560 frame
      {10, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // and picture
      {14, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},        // picture past the frame
      {0, {0x00}},                                       // not a Theora header
  };
  for (const Case& c : cases) {
    WriteFile("huge.ogv", PatchFirstPage(whole, c.offset, c.bytes));
    Pax::TheoraVideoImage image;
    image.Open("huge.ogv");
    EXPECT_EQ(image.GetClip(), nullptr) << c.offset;
  }
}

namespace {

// Every page of frames (its first packet byte has the high bit clear, unlike
// the headers') loses its granule position: -1, "no packet ends here".
std::string WithoutGranules(const std::string& bytes) {
  std::string out;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, long(bytes.size()));
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (page.body_len > 0 && (page.body[0] & 0x80) == 0) {
      for (int i = 0; i < 8; ++i) page.header[6 + i] = 0xFF;
      ogg_page_checksum_set(&page);
    }
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
  }
  ogg_sync_clear(&sync);
  return out;
}

}  // namespace

// Frame rates from the identification header (numerator at 22, denominator
// at 26, big-endian): a huge numerator makes a frame last 2.3e-10 s; seeking
// a looping clip far on must not overflow the pass count.
TEST(TheoraVideoTest, HugeFrameRatesSeekCleanly) {
  mediatest::EnterTestFolder();
  const std::string whole = FlatOgv(16, 16, std::vector<Yuv>(3, RgbToYuv(200, 40, 40)));
  platform::theora::TheoraVideoManager manual(0);
  struct Case {
    std::vector<uint8_t> rate;  // numerator, denominator
  } cases[] = {{{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}}, {{0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3}}};
  for (const Case& c : cases) {
    WriteFile("fast.ogv", PatchFirstPage(whole, 22, c.rate));
    auto source = std::make_unique<Pax::PakTheoraFileDataSource>("fast.ogv");
    platform::theora::TheoraVideoClip* clip = manual.createVideoClip(std::move(source), 5, 4);
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->getDuration(), 0.0f);
    EXPECT_LT(clip->getDuration(), 1e-8f);
    clip->setAutoRestart(true);
    for (float t : {100.0f, 3.0e9f, 1.0e30f}) {
      clip->seek(t);
      EXPECT_TRUE(manual.decodeAll()) << t;
      EXPECT_GE(clip->getTimePosition(), 0.0f);
      EXPECT_LT(clip->getTimePosition(), clip->getDuration());
    }
    // The image drives the same seeks through its time.
    Pax::TheoraVideoImage image;
    image.SetPlayMode(3);
    image.Open("fast.ogv");
    ASSERT_NE(image.GetClip(), nullptr);
    for (int i = 0; i < 4; ++i) manual.decodeAll();
    for (float t : {0.5f, 20.0f, 7.0e9f}) {
      image.SetTime(t);
      manual.decodeAll();
    }
    manual.destroyVideoClip(clip);
  }
}

// Pages without a granule position give the clip no length. A looping clip
// seeked past what one pass holds shows the next pass from its start; the
// decoding call returns with a frame, it does not restart for ever.
TEST(TheoraVideoTest, ClipWithoutGranulesDoesNotRestartForEver) {
  mediatest::EnterTestFolder();
  std::vector<Yuv> colours = {RgbToYuv(220, 30, 30), RgbToYuv(30, 220, 30), RgbToYuv(30, 30, 220)};
  WriteFile("nog.ogv", WithoutGranules(FlatOgv(16, 16, colours)));
  platform::theora::TheoraVideoManager manual(0);
  auto source = std::make_unique<Pax::PakTheoraFileDataSource>("nog.ogv");
  platform::theora::TheoraVideoClip* clip = manual.createVideoClip(std::move(source), 5, 4);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->getDuration(), 0.0f);
  clip->setAutoRestart(true);
  clip->seek(5.0f);  // one pass holds 0.12 s
  ASSERT_TRUE(manual.decodeAll());
  clip->update(1.0f);
  platform::theora::VideoFrame* frame = clip->getNextFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frame->pixels[2], 220, 3);  // red, BGRA order: the first frame of a pass
  // Without restarts the stream ends after its three frames.
  clip->setAutoRestart(false);
  clip->seek(5.0f);
  EXPECT_FALSE(manual.decodeAll());
  EXPECT_TRUE(clip->isDone());
  manual.destroyVideoClip(clip);
}

TEST(VideoTextureTest, AnimationOpensVideoImages) {
  mediatest::EnterTestFolder();
  Yuv colour = RgbToYuv(200, 100, 50);
  WriteFile("t.ivf", FlatIvf(32, 32, {colour, colour}));
  WriteFile("t.ogv", FlatOgv(16, 16, {colour, colour}));
  platform::theora::TheoraVideoManager manual(0);
  namespace a3d = corva::fw::a3d;
  a3d::VideoOpener previous = a3d::set_video_opener(nullptr);
  Pax::InstallVideoTextures();
  ASSERT_NE(a3d::video_opener(), nullptr);
  std::shared_ptr<a3d::VideoTexture> vp8 = a3d::video_opener()(a3d::VideoKind::vp8);
  vp8->set_play_mode(3);
  vp8->open("t.ivf");
  EXPECT_NEAR(vp8->duration(), 0.06, 1e-6);
  vp8->set_time(0.0f);
  auto* image = dynamic_cast<Pax::VP8VideoImage*>(vp8->image().get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetPlayMode(), 3);
  ExpectColour(Pixel(*image, 1, 1), 200, 100, 50, 2);
  std::shared_ptr<a3d::VideoTexture> theora = a3d::video_opener()(a3d::VideoKind::theora);
  theora->open("t.ogv");
  EXPECT_NEAR(theora->duration(), 2 / 25.0, 1e-6);
  EXPECT_NE(dynamic_cast<Pax::TheoraVideoImage*>(theora->image().get()), nullptr);
  theora.reset();
  a3d::set_video_opener(previous);
}

}  // namespace video_test_cases
