#pragma once
// Our Theora video kit: a data source interface, clips that demux an Ogg
// Theora stream and decode frames ahead into a queue on a worker thread, and
// a manager that owns the clips and the worker threads. Audio tracks are ignored.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace theora {

// Where a clip's bytes come from.
class TheoraDataSource {
 public:
  virtual ~TheoraDataSource() = default;
  // Reads up to n bytes; returns the count read (0 at the end).
  virtual int read(void* buffer, int n) = 0;
  virtual std::string repr() = 0;
  virtual void seek(uint64_t position) = 0;
  virtual uint64_t size() = 0;
  virtual uint64_t tell() = 0;
};

// Output modes: 5 BGRA with alpha 255; 3 white with the alpha from the luma.
constexpr int output_bgra = 5;
constexpr int output_white_alpha_luma = 3;
// Pictures larger than this many pixels are refused (no allocation on a damaged header).
constexpr int64_t max_frame_pixels = int64_t(4096) * 4096;

struct VideoFrame {
  std::vector<uint8_t> pixels;  // width x height x 4, BGRA order in memory
  double time = 0.0;            // play time at which the frame is shown
};

class TheoraVideoClip {
 public:
  // Reads the stream headers and the duration; throws std::runtime_error
  // when the source holds no decodable Theora stream.
  TheoraVideoClip(std::unique_ptr<TheoraDataSource> source, int output_mode, int precache);
  ~TheoraVideoClip();
  TheoraVideoClip(const TheoraVideoClip&) = delete;
  TheoraVideoClip& operator=(const TheoraVideoClip&) = delete;

  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }
  float getDuration() const { return mDuration; }
  // The frame duration in milliseconds.
  float getTimingUnit() const { return static_cast<float>(mFrameDuration * 1000.0); }
  int getNumPrecachedFrames() const { return mPrecache; }
  int getNumReadyFrames();
  float getTimePosition();

  void setOutputMode(int mode);
  int getOutputMode() const { return mOutputMode.load(); }
  void setAutoRestart(bool on) { mAutoRestart = on; }
  bool getAutoRestart() const { return mAutoRestart.load(); }

  void play();
  void pause();
  // Stops and goes back to the start.
  void stop();
  bool isPaused() const { return mPaused.load(); }
  // The stream ended (and does not restart) and every frame was shown.
  bool isDone();

  // Moves the play time on by seconds (not when paused).
  void update(float seconds);
  // Goes to a time: the stream is reopened and decoded forward to it.
  void seek(float seconds);

  // The frame due at the play time, or null; frames already late are dropped.
  // The pointer stays valid until popFrame.
  VideoFrame* getNextFrame();
  void popFrame();

  // Decodes one frame into the queue when there is room; false when nothing
  // was done (queue full, or the stream ended). Called by the worker threads.
  bool decodeNextFrame();

 private:
  struct Decoder;
  bool openStream();  // (re)reads the headers from the start of the source
  bool readPacket(void* packet);
  void convert(VideoFrame& frame);
  int64_t findLastFrame();

  std::unique_ptr<TheoraDataSource> mSource;
  std::unique_ptr<Decoder> mDecoder;
  std::mutex mMutex;        // the queue, time and stream state
  std::mutex mDecodeMutex;  // one decoder user at a time
  std::vector<std::unique_ptr<VideoFrame>> mQueue;
  std::vector<std::unique_ptr<VideoFrame>> mFree;
  std::atomic<int> mOutputMode;
  std::atomic<bool> mAutoRestart{false};
  std::atomic<bool> mPaused{false};
  int mPrecache;
  int mWidth = 0, mHeight = 0;
  double mFrameDuration = 0.04;
  float mDuration = 0.0f;
  double mTime = 0.0;          // play time
  double mSeekTarget = -1.0;   // frames before it are decoded and dropped
  int64_t mFrameNumber = 0;    // frames decoded in the current pass
  int64_t mPass = 0;           // passes through the stream (auto-restart)
  static constexpr int64_t max_passes = int64_t(1) << 53;
  bool mEnded = false;
  uint64_t mGeneration = 0;    // bumped on every reopen; stale decodes are dropped
};

class TheoraVideoManager {
 public:
  // Starts the worker threads (0: the owner calls decodeAll itself).
  explicit TheoraVideoManager(int worker_threads = 1);
  // Joins the worker threads and destroys the clips left.
  ~TheoraVideoManager();
  TheoraVideoManager(const TheoraVideoManager&) = delete;
  TheoraVideoManager& operator=(const TheoraVideoManager&) = delete;

  // A clip on the source, or null when it holds no Theora stream.
  TheoraVideoClip* createVideoClip(std::unique_ptr<TheoraDataSource> source, int output_mode,
                                   int precache = 16);
  void destroyVideoClip(TheoraVideoClip* clip);
  // One decoding round over every clip; true when any frame was decoded.
  bool decodeAll();

  // The process's manager, or null.
  static TheoraVideoManager* getSingletonPtr();

 private:
  void work();

  std::mutex mMutex;
  std::vector<std::unique_ptr<TheoraVideoClip>> mClips;
  std::vector<std::thread> mThreads;
  std::condition_variable mWake;
  bool mQuit = false;
};

}  // namespace theora
}  // namespace platform
