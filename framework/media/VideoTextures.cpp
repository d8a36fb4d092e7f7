/*
 * Adapts image classes with play, seek and open calls to the animation library's video texture
 * interface. InstallVideoTextures registers open_video, which the library calls with a kind to get
 * a texture; the texture passes its calls on to the image it owns.
 */
#include "framework/media/VideoTextures.h"

#include <boost/shared_ptr.hpp>
#include <memory>

#include "animation/TextureCache.h"
#include "framework/media/VideoImage.h"

namespace Pax {

namespace {

namespace a3d = corva::fw::a3d;

template <class Image>
class VideoImageTexture : public a3d::VideoTexture {
 public:
  VideoImageTexture() : mImage(new Image()) {}
  void set_play_mode(int mode) override { mImage->SetPlayMode(mode); }
  void set_alpha_only(bool alpha_only) override { mImage->SetAlphaOnly(alpha_only); }
  void open(const std::string& path) override { mImage->Open(path); }
  float duration() override { return mImage->GetDuration(); }
  void set_time(float seconds) override { mImage->SetTime(seconds); }
  a3d::ImagePtr image() override { return mImage; }

 private:
  // Created with the texture and not replaced afterwards, so the forwarding methods need no null
  // check.
  boost::shared_ptr<Image> mImage;
};

std::shared_ptr<a3d::VideoTexture> open_video(a3d::VideoKind kind) {
  if (kind == a3d::VideoKind::vp8) return std::make_shared<VideoImageTexture<VP8VideoImage>>();
  return std::make_shared<VideoImageTexture<TheoraVideoImage>>();
}

}  // namespace

void InstallVideoTextures() { a3d::set_video_opener(&open_video); }

}  // namespace Pax
