#pragma once
// Video images: memory images whose pixels are the current frame of a video.
// VP8VideoImage decodes VP8 frames from IVF files through libvpx (with an
// optional "_name" companion video for the alpha channel); TheoraVideoImage
// plays Ogg Theora through the Theora kit under platform/theora.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vpx/vpx_decoder.h>

#include "framework/graphics/MemoryImage.h"
#include "platform/theora/Theora.h"

namespace paklib {
struct PakFile;
}

namespace Pax {

class VideoImage : public MemoryImage {
 public:
  VideoImage();
  ~VideoImage() override = default;

  virtual float GetDuration() = 0;
  virtual void Open(const std::string& file_name) = 0;
  virtual void Close() = 0;
  virtual void OnTimeChanged(float previous_time) = 0;
  virtual void Update() = 0;
  virtual void SetPlaybackMode(int mode) = 0;

  void SetTime(float seconds);
  float GetTime() const { return mTime; }
  void SetPlayMode(int mode) { mPlayMode = mode; }
  int GetPlayMode() const { return mPlayMode; }
  void SetAlphaOnly(bool alpha_only) { mAlphaOnly = alpha_only; }
  bool IsAlphaOnly() const { return mAlphaOnly != 0; }

 protected:
  float mTime = 0.0f;
  float mPreviousTime = -1.0f;
  int32_t mPlayMode = 1;  // 0 stopped, 1 play once, 2 pause, 3 loop
  uint8_t mAlphaOnly = 0;
};

class VideoStream {
 public:
  virtual ~VideoStream() = default;
  virtual void Open(const std::string& file_name) = 0;
  virtual void Close() = 0;
  virtual float GetDuration() = 0;
  virtual float GetFrameDuration() = 0;
  virtual bool DecodeNextFrame() = 0;
  virtual bool CopyFrame(MemoryImage* image) = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
};

// One IVF file of VP8 frames.
class VP8Stream : public VideoStream {
 public:
  VP8Stream() = default;
  ~VP8Stream() override;
  VP8Stream(const VP8Stream&) = delete;
  VP8Stream& operator=(const VP8Stream&) = delete;

  void Open(const std::string& file_name) override;
  void Close() override;
  float GetDuration() override { return mDuration; }
  float GetFrameDuration() override { return mFrameDuration; }
  bool DecodeNextFrame() override;
  bool CopyFrame(MemoryImage* image) override;
  int GetWidth() override { return mWidth; }
  int GetHeight() override { return mHeight; }

  uint8_t mAlpha = 0;  // this stream fills the image's alpha

 private:
  void ReadHeader();
  // Reads the next 12-byte frame header; false at the end of the file or when
  // the frame's size runs past it.
  bool ReadFrameHeader(uint32_t& size, uint64_t& timestamp);
  bool SkipFrame(uint32_t size);
  void Rewind();

  vpx_codec_ctx_t mDecoder{};
  bool mDecoderOpen = false;
  vpx_codec_iter_t mIterator = nullptr;
  uint8_t mFrameHeader[12] = {};
  paklib::PakFile* mFile = nullptr;
  std::vector<uint8_t> mFrameData;  // reused, only grows
  float mDuration = 0.0f;
  float mFrameDuration = 0.0f;
  int mWidth = 0;
  int mHeight = 0;
  std::string mFileName;
  int64_t mFileSize = 0;
  int64_t mFirstFrame = 32;
};

class VP8VideoImage : public VideoImage {
 public:
  VP8VideoImage() = default;
  ~VP8VideoImage() override;

  float GetDuration() override { return mDuration; }
  void Open(const std::string& file_name) override;
  void Close() override;
  void OnTimeChanged(float previous_time) override;
  void Update() override;
  void SetPlaybackMode(int) override {}

  // Converts a decoded 4:2:0 frame into the image: colour bytes only, or the
  // alpha byte only (from the blue value of the frame's pixels).
  static void copy_to_texture(MemoryImage* image, const vpx_image_t* frame);
  static void copy_to_texture_alpha_mode(MemoryImage* image, const vpx_image_t* frame);
  // Either of the two with the vector loops (vector set, on a CPU that has
  // them) or the plain loops alone.
  static void copy_to_texture(MemoryImage* image, const vpx_image_t* frame, bool alpha_mode, bool vector);
  // The clamp table T[j], j from -227 to 481.
  static int clamp_table(int j);

  int GetFramesDecoded() const { return mFramesDecoded; }
  float GetPosition() const { return mPosition; }
  // Creates the image at the header's size, opaque white, once a stream has
  // a decoded picture to copy into it; until then the image is empty.
  void MakeImage();

 private:
  void do_update();
  void Reopen();

  std::unique_ptr<VP8Stream> mColour;
  std::unique_ptr<VP8Stream> mAlphaStream;
  float mFrameDuration = 0.0f;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mFramesDecoded = 0;
  float mPosition = 0.0f;
  float mUpdateTime = 0.0f;
  float mDuration = 0.0f;
  int32_t mLastCopied = -1;
  std::string mFileName;
  bool mImageMade = false;
};

// A Theora data source over the pak layer. Throws std::runtime_error
// "Can't open video file: <name>" when the file does not open.
class PakTheoraFileDataSource : public platform::theora::TheoraDataSource {
 public:
  explicit PakTheoraFileDataSource(const std::string& file_name);
  ~PakTheoraFileDataSource() override;
  PakTheoraFileDataSource(const PakTheoraFileDataSource&) = delete;
  PakTheoraFileDataSource& operator=(const PakTheoraFileDataSource&) = delete;

  int read(void* buffer, int n) override;
  std::string repr() override { return mFileName; }
  void seek(uint64_t position) override;
  uint64_t size() override { return mSize; }
  uint64_t tell() override;

 private:
  paklib::PakFile* mFile = nullptr;
  std::string mFileName;
  uint64_t mSize = 0;
};

class TheoraVideoImage : public VideoImage {
 public:
  TheoraVideoImage() = default;
  ~TheoraVideoImage() override;

  float GetDuration() override;
  void Open(const std::string& file_name) override;
  void Close() override;
  void OnTimeChanged(float previous_time) override;
  void Update() override;
  void SetPlaybackMode(int mode) override;

  platform::theora::TheoraVideoClip* GetClip() const { return mClip; }
  bool IsStarted() const { return mStarted != 0; }

 private:
  float mLastSyncTime = 0.0f;
  uint8_t mStarted = 0;
  platform::theora::TheoraVideoClip* mClip = nullptr;
  platform::theora::TheoraVideoManager* mManager = nullptr;
  std::string mFileName;
};

// Ends the video manager made for Theora images, joining its worker thread
// (also done at process exit).
void ShutdownTheoraVideo();

// Total milliseconds spent decoding VP8 frames on time (shown by the debug overlay).
int64_t GetVP8DecodeTime();

}  // namespace Pax
