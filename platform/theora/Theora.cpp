/*
 * Pulls Ogg pages from a data source, decodes their Theora packets and queues the converted
 * pictures, each with its play time. decodeNextFrame fills a clip's queue, from a worker thread or
 * through a direct decodeAll, while the player calls update, getNextFrame and popFrame to take
 * frames out. Frame buffers circulate between mQueue and mFree. Code that needs both clip locks
 * takes mDecodeMutex before mMutex; the reverse order could deadlock seek against decodeNextFrame.
 */
#include "platform/theora/Theora.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace theora {

namespace {
TheoraVideoManager* g_manager = nullptr;

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
}  // namespace

// libogg and libtheora state of one pass through the stream.
struct TheoraVideoClip::Decoder {
  ogg_sync_state sync;
  ogg_stream_state stream;
  bool stream_open = false;
  th_info info;
  th_comment comment;
  th_setup_info* setup = nullptr;
  th_dec_ctx* ctx = nullptr;
  int serial = 0;
  ogg_packet first_packet;  // the first data packet, read with the headers
  bool have_first = false;
  bool eof = false;

  Decoder() {
    ogg_sync_init(&sync);
    th_info_init(&info);
    th_comment_init(&comment);
  }
  ~Decoder() {
    if (ctx != nullptr) th_decode_free(ctx);
    if (setup != nullptr) th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    // The stream state is first set up when openStream finds the Theora track, so it may be
    // cleared only after that.
    if (stream_open) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
  }
  // Feeds the next chunk of the source; false at its end.
  bool feed(TheoraDataSource* source) {
    char* buffer = ogg_sync_buffer(&sync, 4096);
    if (buffer == nullptr) return false;
    int n = source->read(buffer, 4096);
    // A negative count, like zero, is taken as the end of the data.
    if (n <= 0) return false;
    ogg_sync_wrote(&sync, n);
    return true;
  }
};

// The queue holds at least two frames because getNextFrame drops a late frame only when its
// successor is queued too.
TheoraVideoClip::TheoraVideoClip(std::unique_ptr<TheoraDataSource> source, int output_mode, int precache)
    : mSource(std::move(source)), mOutputMode(output_mode), mPrecache(std::max(2, precache)) {
  if (!mSource || !openStream()) throw std::runtime_error("not a Theora video");
  int64_t last = findLastFrame();
  // Frame indexes start at 0, hence the + 1: a last index of 249 at 0.04 s a frame gives 10 s.
  // With no usable granule position, last is -1 and the duration 0.
  mDuration = static_cast<float>((static_cast<double>(last) + 1.0) * mFrameDuration);
  // findLastFrame has read the source to its end, so the stream is opened again for playback.
  openStream();
}

TheoraVideoClip::~TheoraVideoClip() = default;

// Replaces the whole decoder, so callers other than the constructor hold mDecodeMutex. After a
// failure the new decoder may have no ctx; seek and decodeNextFrame then set mEnded, which keeps
// it from being used.
bool TheoraVideoClip::openStream() {
  mSource->seek(0);
  mDecoder = std::make_unique<Decoder>();
  Decoder& d = *mDecoder;
  ogg_page page;
  int headers = 0;
  bool found = false;
  // Headers: the first pages carry the beginning-of-stream pages of every
  // track; the Theora one is taken, the others ignored.
  for (;;) {
    while (ogg_sync_pageout(&d.sync, &page) != 1)
      if (!d.feed(mSource.get())) return false;
    if (!found) {
      // Ogg puts the opening pages of all tracks first, so any other page here means there is no
      // Theora track.
      if (!ogg_page_bos(&page)) return false;
      ogg_stream_state probe;
      ogg_stream_init(&probe, ogg_page_serialno(&page));
      ogg_stream_pagein(&probe, &page);
      ogg_packet packet;
      bool theora = false;
      if (ogg_stream_packetout(&probe, &packet) == 1) {
        int r = th_decode_headerin(&d.info, &d.comment, &d.setup, &packet);
        theora = r > 0;
      }
      if (theora) {
        // The struct copy takes over the probe's heap buffers, so the probe must not be cleared in
        // this branch.
        d.stream = probe;
        d.stream_open = true;
        d.serial = ogg_page_serialno(&page);
        found = true;
        headers = 1;
      } else {
        ogg_stream_clear(&probe);
      }
      continue;
    }
    if (ogg_page_serialno(&page) != d.serial) continue;
    ogg_stream_pagein(&d.stream, &page);
    ogg_packet packet;
    int r = 0;
    // Stops after the third header, which leaves data packets from the same page in the stream for
    // readPacket.
    while (headers < 3 && (r = ogg_stream_packetout(&d.stream, &packet)) != 0) {
      if (r < 0) continue;
      int h = th_decode_headerin(&d.info, &d.comment, &d.setup, &packet);
      if (h < 0) return false;
      if (h == 0) {  // the first data packet
        d.first_packet = packet;
        d.have_first = true;
        headers = 3;
        break;
      }
      ++headers;
    }
    if (headers >= 3) break;
  }
  if (d.info.frame_width == 0 || d.info.frame_height == 0 || d.info.fps_numerator == 0 ||
      d.info.fps_denominator == 0)
    return false;
  int64_t pixels = int64_t(d.info.frame_width) * int64_t(d.info.frame_height);
  if (pixels > max_frame_pixels) return false;
  d.ctx = th_decode_alloc(&d.info, d.setup);
  if (d.ctx == nullptr) return false;
  mWidth = static_cast<int>(d.info.pic_width);
  mHeight = static_cast<int>(d.info.pic_height);
  if (mWidth <= 0 || mHeight <= 0) return false;
  mFrameDuration = double(d.info.fps_denominator) / double(d.info.fps_numerator);
  return true;
}

// Expects out to point to an ogg_packet. The packet's data belongs to the stream state, so it must
// be decoded before the next call.
bool TheoraVideoClip::readPacket(void* out) {
  Decoder& d = *mDecoder;
  ogg_packet* packet = static_cast<ogg_packet*>(out);
  if (d.have_first) {
    *packet = d.first_packet;
    d.have_first = false;
    return true;
  }
  for (;;) {
    int r = ogg_stream_packetout(&d.stream, packet);
    if (r == 1) return true;
    // A negative result marks a gap in the data; the packets after it can still be read.
    if (r < 0) continue;
    ogg_page page;
    for (;;) {
      if (d.eof) return false;
      int p = ogg_sync_pageout(&d.sync, &page);
      if (p == 1) break;
      // The flag stays set until the stream is reopened, so later calls return false without
      // reading the source again.
      if (!d.feed(mSource.get())) d.eof = true;
    }
    if (ogg_page_serialno(&page) == d.serial) ogg_stream_pagein(&d.stream, &page);
  }
}

int64_t TheoraVideoClip::findLastFrame() {
  // Walks the pages of the Theora track; the last granule position names the last frame.
  Decoder& d = *mDecoder;
  ogg_page page;
  int64_t last = -1;
  for (;;) {
    int p = ogg_sync_pageout(&d.sync, &page);
    if (p == 1) {
      if (ogg_page_serialno(&page) == d.serial && ogg_page_granulepos(&page) >= 0)
        last = std::max<int64_t>(last, th_granule_frame(d.ctx, ogg_page_granulepos(&page)));
      continue;
    }
    if (!d.feed(mSource.get())) break;
  }
  return last;
}

void TheoraVideoClip::convert(VideoFrame& frame) {
  Decoder& d = *mDecoder;
  th_ycbcr_buffer yuv;
  frame.pixels.resize(size_t(mWidth) * size_t(mHeight) * 4);
  if (th_decode_ycbcr_out(d.ctx, yuv) != 0) return;
  // Chroma shifts by format: 4:4:4 has 0 and 0, 4:2:2 halves the width alone (1, 0), 4:2:0 halves
  // both (1, 1).
  int xs = (d.info.pixel_fmt == TH_PF_444) ? 0 : 1;
  int ys = (d.info.pixel_fmt == TH_PF_420) ? 1 : 0;
  int px = static_cast<int>(d.info.pic_x), py = static_cast<int>(d.info.pic_y);
  // Read once, so a frame never mixes two modes; frames already queued keep the mode they were
  // converted with.
  bool white = mOutputMode.load() == output_white_alpha_luma;
  uint8_t* out = frame.pixels.data();
  for (int y = 0; y < mHeight; ++y) {
    const uint8_t* row_y = yuv[0].data + ptrdiff_t(py + y) * yuv[0].stride;
    // The picture offset is added before the shift, since chroma samples line up with the full
    // frame and not with the cropped picture.
    const uint8_t* row_u = yuv[1].data + ptrdiff_t((py + y) >> ys) * yuv[1].stride;
    const uint8_t* row_v = yuv[2].data + ptrdiff_t((py + y) >> ys) * yuv[2].stride;
    for (int x = 0; x < mWidth; ++x, out += 4) {
      // BT.601 limited range in 16.16 fixed point.
      int c = (row_y[px + x] - 16) * 76309;
      if (white) {
        out[0] = out[1] = out[2] = 255;
        // Luma 16 gives alpha 0 and luma 235 gives 255; values outside that range are clamped.
        out[3] = clamp255((c + 32768) >> 16);
        continue;
      }
      int u = row_u[(px + x) >> xs] - 128, v = row_v[(px + x) >> xs] - 128;
      out[0] = clamp255((c + 132201 * u + 32768) >> 16);
      out[1] = clamp255((c - 25675 * u - 53279 * v + 32768) >> 16);
      out[2] = clamp255((c + 104597 * v + 32768) >> 16);
      out[3] = 255;
    }
  }
}

// Holds mDecodeMutex throughout but mMutex just for short steps, so the player can go on taking
// frames during the slow decoding. mFrameNumber and mPass change under mDecodeMutex, which seek
// takes as well.
bool TheoraVideoClip::decodeNextFrame() {
  std::lock_guard<std::mutex> decode_lock(mDecodeMutex);
  std::unique_ptr<VideoFrame> frame;
  double seek_target;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mEnded || static_cast<int>(mQueue.size()) >= mPrecache) return false;
    seek_target = mSeekTarget;
    if (!mFree.empty()) {
      frame = std::move(mFree.back());
      mFree.pop_back();
    }
  }
  if (!frame) frame = std::make_unique<VideoFrame>();
  for (;;) {
    ogg_packet packet;
    if (!mDecoder || !readPacket(&packet)) {
      std::lock_guard<std::mutex> lock(mMutex);
      // Requiring a decoded frame in this pass prevents an endless loop of restarts on a stream
      // that yields none.
      if (mAutoRestart && mFrameNumber > 0 && openStream()) {
        ++mPass;
        mFrameNumber = 0;
        // A seek target this pass never reached (the pages told no length,
        // or a wrong one) is dropped: the next pass shows from its start
        // instead of skipping every frame of every pass.
        seek_target = -1.0;
        mSeekTarget = -1.0;
        continue;
      }
      mEnded = true;
      mFree.push_back(std::move(frame));
      return false;
    }
    ogg_int64_t granule = -1;
    int r = th_decode_packetin(mDecoder->ctx, &packet, &granule);
    // A duplicate frame repeats the previous picture but still takes up a frame time, so it is
    // counted and queued like the others.
    if (r != 0 && r != TH_DUPFRAME) continue;  // damaged packet: skipped
    double in_pass = double(mFrameNumber) * mFrameDuration;
    double time = mPass * double(mDuration) + in_pass;
    ++mFrameNumber;
    // Skips frames that end at or before the target. At 0.04 s a frame and a target of 3.5, frame
    // 86 ends at 3.48 and is skipped; frame 87 ends at 3.52 and is shown.
    if (seek_target >= 0.0 && in_pass + mFrameDuration <= seek_target) continue;  // decoding forward
    convert(*frame);
    frame->time = time;
    std::lock_guard<std::mutex> lock(mMutex);
    mQueue.push_back(std::move(frame));
    if (seek_target >= 0.0) mSeekTarget = -1.0;
    return true;
  }
}

int TheoraVideoClip::getNumReadyFrames() {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mQueue.size());
}

// With auto-restart mTime runs on across passes and is folded here: 23.5 s into a 10 s clip reads
// as 3.5.
float TheoraVideoClip::getTimePosition() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mDuration > 0.0f && mAutoRestart) return static_cast<float>(std::fmod(mTime, double(mDuration)));
  return static_cast<float>(mTime);
}

void TheoraVideoClip::setOutputMode(int mode) { mOutputMode = mode; }

void TheoraVideoClip::play() { mPaused = false; }
void TheoraVideoClip::pause() { mPaused = true; }

// Leaves the clip paused, so play must be called before update moves the time again.
void TheoraVideoClip::stop() {
  pause();
  seek(0.0f);
}

bool TheoraVideoClip::isDone() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mEnded && mQueue.empty();
}

void TheoraVideoClip::update(float seconds) {
  if (mPaused) return;
  std::lock_guard<std::mutex> lock(mMutex);
  mTime += seconds;
}

void TheoraVideoClip::seek(float seconds) {
  std::lock_guard<std::mutex> decode_lock(mDecodeMutex);
  std::lock_guard<std::mutex> lock(mMutex);
  double target = std::max(0.0, double(seconds));
  for (auto& f : mQueue) mFree.push_back(std::move(f));
  mQueue.clear();
  mEnded = !openStream();
  mFrameNumber = 0;
  mPass = 0;
  mTime = target;
  if (mAutoRestart && mDuration > 0.0f) {
    // In doubles: a huge frame rate makes the duration tiny and the pass
    // count far larger than an int.
    const double passes = std::floor(target / double(mDuration));
    // The bound keeps the cast within int64_t, as converting a larger double would be undefined.
    mPass = passes < double(max_passes) ? static_cast<int64_t>(passes) : max_passes;
    target = std::fmod(target, double(mDuration));
  }
  mSeekTarget = target;  // compared with the time within the pass
  if (mSeekTarget <= 0.0) mSeekTarget = -1.0;
}

// The returned frame stays at the front of the queue, so calls at the same play time give it again
// until popFrame. With frames at 0.00, 0.04 and 0.08 and a play time of 0.05, the first is dropped
// and the second returned. The 1e-9 absorbs rounding in the summed times.
VideoFrame* TheoraVideoClip::getNextFrame() {
  std::lock_guard<std::mutex> lock(mMutex);
  // Frames whose successor is also due are late: dropped.
  while (mQueue.size() > 1 && mQueue[1]->time <= mTime + 1e-9) {
    mFree.push_back(std::move(mQueue.front()));
    mQueue.erase(mQueue.begin());
  }
  if (mQueue.empty() || mQueue.front()->time > mTime + 1e-9) return nullptr;
  return mQueue.front().get();
}

void TheoraVideoClip::popFrame() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mQueue.empty()) return;
  // From here decodeNextFrame may refill the buffer, so the caller must be done with its pixels.
  mFree.push_back(std::move(mQueue.front()));
  mQueue.erase(mQueue.begin());
}

// ---- manager ----

TheoraVideoManager::TheoraVideoManager(int worker_threads) {
  // The first manager becomes the singleton; later ones work but do not replace it.
  if (g_manager == nullptr) g_manager = this;
  for (int i = 0; i < worker_threads; ++i) mThreads.emplace_back([this] { work(); });
}

TheoraVideoManager::~TheoraVideoManager() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mQuit = true;
  }
  mWake.notify_all();
  // The workers use mClips and the lock, so they must end before the members are destroyed.
  for (std::thread& t : mThreads) t.join();
  if (g_manager == this) g_manager = nullptr;
}

TheoraVideoManager* TheoraVideoManager::getSingletonPtr() { return g_manager; }

TheoraVideoClip* TheoraVideoManager::createVideoClip(std::unique_ptr<TheoraDataSource> source, int output_mode,
                                                     int precache) {
  std::unique_ptr<TheoraVideoClip> clip;
  try {
    // The constructor scans the whole source, so it runs before the lock is taken and does not
    // hold up decoding of other clips.
    clip = std::make_unique<TheoraVideoClip>(std::move(source), output_mode, precache);
  } catch (const std::exception&) {
    return nullptr;
  }
  TheoraVideoClip* raw = clip.get();
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mClips.push_back(std::move(clip));
  }
  mWake.notify_all();
  return raw;
}

// Waits for the current decoding round, so a clip is never freed while decodeAll is using it. An
// unknown pointer changes nothing.
void TheoraVideoManager::destroyVideoClip(TheoraVideoClip* clip) {
  std::lock_guard<std::mutex> lock(mMutex);
  mClips.erase(std::remove_if(mClips.begin(), mClips.end(),
                              [clip](const std::unique_ptr<TheoraVideoClip>& c) { return c.get() == clip; }),
               mClips.end());
}

bool TheoraVideoManager::decodeAll() {
  std::lock_guard<std::mutex> lock(mMutex);
  bool any = false;
  // The decode call stands left of the ||, otherwise the first success would keep the remaining
  // clips from getting their turn.
  for (auto& clip : mClips) any = clip->decodeNextFrame() || any;
  return any;
}

void TheoraVideoManager::work() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mQuit) return;
    }
    if (!decodeAll()) {
      std::unique_lock<std::mutex> lock(mMutex);
      // Checked again under the lock that the wait releases, since mQuit may have been set during
      // the decoding round.
      if (mQuit) return;
      // Nothing to do: wait for room in a queue (checked every few ms) or the end.
      mWake.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
}

}  // namespace theora
}  // namespace platform
