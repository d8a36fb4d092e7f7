/*
 * Plays an Ogg Theora video from a pak file into a memory image. Opening finds or creates the
 * shared video manager, hands it a file source and sizes the image from the resulting clip. Once
 * enough frames are buffered, a changed time is compared with the last synchronised one, the clip
 * is advanced or repositioned, and its next ready frame is copied into the pixels. Without a clip,
 * time changes and playback modes do nothing.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "framework/media/VideoImage.h"
#include "framework/pak/PakInterface.h"

namespace Pax {

namespace {
// The manager made by the first Theora image; destroyed (worker joined) at exit.
std::unique_ptr<platform::theora::TheoraVideoManager>& owned_manager() {
  static std::unique_ptr<platform::theora::TheoraVideoManager> manager;
  return manager;
}
}  // namespace

// Images hold raw pointers to this manager and its clips, so close them before calling this.
void ShutdownTheoraVideo() { owned_manager().reset(); }

// ---- data source ----

PakTheoraFileDataSource::PakTheoraFileDataSource(const std::string& file_name) : mFileName(file_name) {
  mFile = paklib::PakOpen(file_name, "rb");
  if (mFile == nullptr) throw std::runtime_error("Can't open video file: " + file_name);
  // The size is the offset of the end; seeking back makes the first read start at byte 0.
  paklib::PakSeek(mFile, 0, SEEK_END);
  int32_t end = paklib::PakTell(mFile);
  mSize = end > 0 ? static_cast<uint64_t>(end) : 0;
  paklib::PakSeek(mFile, 0, SEEK_SET);
}

PakTheoraFileDataSource::~PakTheoraFileDataSource() {
  if (mFile != nullptr) paklib::PakClose(mFile);
}

int PakTheoraFileDataSource::read(void* buffer, int n) {
  // A negative count would become a huge size_t in the call below.
  if (n <= 0) return 0;
  return static_cast<int>(paklib::PakRead(buffer, 1, static_cast<size_t>(n), mFile));
}

void PakTheoraFileDataSource::seek(uint64_t position) {
  paklib::PakSeek(mFile, static_cast<int32_t>(position), SEEK_SET);
}

uint64_t PakTheoraFileDataSource::tell() {
  int32_t at = paklib::PakTell(mFile);
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

// ---- image ----

TheoraVideoImage::~TheoraVideoImage() { Close(); }

float TheoraVideoImage::GetDuration() { return mClip != nullptr ? mClip->getDuration() : 0.0f; }

void TheoraVideoImage::Open(const std::string& file_name) {
  mFileName = file_name;
  mStarted = 0;
  if (mManager == nullptr) {
    mManager = platform::theora::TheoraVideoManager::getSingletonPtr();
    if (mManager == nullptr) {
      owned_manager() = std::make_unique<platform::theora::TheoraVideoManager>(1);
      mManager = owned_manager().get();
    }
  }
  auto source = std::make_unique<PakTheoraFileDataSource>(file_name);
  mClip = mManager->createVideoClip(std::move(source), platform::theora::output_bgra);
  if (mClip == nullptr) return;
  // Looping is taken from mPlayMode at each open; SetPlaybackMode changes the clip but not
  // mPlayMode, so a reopen returns to the stored mode.
  if (mPlayMode == 3) mClip->setAutoRestart(true);
  Create(mClip->getWidth(), mClip->getHeight());
}

void TheoraVideoImage::Close() {
  if (mClip != nullptr && mManager != nullptr) mManager->destroyVideoClip(mClip);
  mClip = nullptr;
  mManager = nullptr;
}

void TheoraVideoImage::SetPlaybackMode(int mode) {
  if (mClip == nullptr) return;
  switch (mode) {
    case 0:
      mClip->stop();
      break;
    case 1:
      mClip->setAutoRestart(false);
      mClip->play();
      break;
    case 2:
      mClip->pause();
      break;
    case 3:
      mClip->setAutoRestart(true);
      mClip->play();
      break;
    default:
      break;
  }
}

void TheoraVideoImage::OnTimeChanged(float) {
  if (mClip == nullptr || mManager == nullptr) return;
  if (!mStarted) {
    // Returning leaves mLastSyncTime behind mTime, so the next Update tries again. With 16
    // precached frames, playback waits for 8.
    if (mClip->getNumReadyFrames() < mClip->getNumPrecachedFrames() / 2) return;
    mStarted = 1;
  }
  if (mTime == mLastSyncTime) return;
  if (mTime > mLastSyncTime) {
    float jump = mTime - mLastSyncTime;
    // Seeks only when the jump exceeds the precached span: a timing unit of 40 and 16 frames give
    // 0.64, so 0.5 plays on and 1.0 seeks.
    if (jump > mClip->getTimingUnit() * static_cast<float>(mClip->getNumPrecachedFrames()) / 1000.0f)
      mClip->seek(mTime);
    mLastSyncTime = mTime;
    mClip->update(jump);
  } else {
    // Going back to the start reopens the file, which also clears mStarted; going back from 5.0 to
    // 3.0 only seeks.
    if (mTime <= 0.01f) {
      float time = mTime;
      Close();
      Open(mFileName);
      mTime = time;
      if (mClip == nullptr) return;
    }
    mClip->seek(mTime);
    mLastSyncTime = mTime;
    mClip->update(0.0f);
  }
  mClip->setOutputMode(IsAlphaOnly() ? platform::theora::output_white_alpha_luma
                                     : platform::theora::output_bgra);
  Lock lock(this, Rect(0, 0, GetWidth(), GetHeight()), 2);
  if (platform::theora::VideoFrame* frame = mClip->getNextFrame()) {
    size_t bytes = size_t(GetWidth()) * size_t(GetHeight()) * 4;
    uint32_t* bits = GetBits();
    // A frame with too few pixels for the image is not copied, but is still popped.
    if (bits != nullptr && bytes > 0 && frame->pixels.size() >= bytes) std::memcpy(bits, frame->pixels.data(), bytes);
    mClip->popFrame();
  }
}

void TheoraVideoImage::Update() {
  if (mTime != mLastSyncTime) OnTimeChanged(mPreviousTime);
}

}  // namespace Pax
