#pragma once
// The process-wide texture cache of animations, and the seams through which
// the animation library gets its images, videos and message boxes from the
// application: an animation loader supplies images, a video opener (set by
// the application) makes video textures, and a message-box hook shows the
// errors of error mode 1.

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

namespace Pax {
class Image;
}

namespace corva {
namespace fw {
namespace a3d {

using ImagePtr = boost::shared_ptr<Pax::Image>;

// Supplies the images of an animation's textures.
class AnimationLoaderBase {
 public:
  virtual ~AnimationLoaderBase() = default;
  // The image of a path without extension; null when it cannot be had.
  virtual ImagePtr load_image(const std::string& path) = 0;
};

// Shows an error box (text, caption) with a single OK button and no owner.
using MessageBoxHook = void (*)(const std::string& text, const std::string& caption);
// Sets the hook (null: errors of mode 1 are written to the log instead);
// returns the previous one.
MessageBoxHook set_message_box_hook(MessageBoxHook hook);

// A video shown as a texture (Theora or VP8).
class VideoTexture {
 public:
  virtual ~VideoTexture() = default;
  virtual void set_play_mode(int mode) = 0;
  virtual void set_alpha_only(bool alpha_only) = 0;
  // Opens the file; throws on failure (not a video of its kind, missing).
  virtual void open(const std::string& path) = 0;
  virtual float duration() = 0;
  virtual void set_time(float seconds) = 0;
  // The image that shows the video.
  virtual ImagePtr image() = 0;
};

enum class VideoKind { theora, vp8 };
// Makes a video texture of a kind; null when the kind cannot be played.
using VideoOpener = std::shared_ptr<VideoTexture> (*)(VideoKind kind);
// Sets the opener (null: no video can be played); returns the previous one.
VideoOpener set_video_opener(VideoOpener opener);
VideoOpener video_opener();

// The image of a texture file of a folder, shared with every other map that
// asked for the same folder and base name while the image lives. A miss
// loads through the loader; a missing image is reported by the error mode
// (0 log, 1 message box, any other value silent) and gives null.
ImagePtr load_texture_cached(const std::string& file_name, const std::string& folder, AnimationLoaderBase& loader,
                             int error_mode);
// Empties the cache; images still held elsewhere stay alive.
void clear_texture_cache();
// The number of entries (live or not) of the cache.
std::size_t texture_cache_size();
// "\" becomes "/", letters become lower case.
std::string normalize_texture_path(const std::string& text);

}  // namespace a3d
}  // namespace fw
}  // namespace corva
