/*
 * Shares texture images between callers through one process-wide table keyed by normalized folder
 * plus base name. A request first tries to revive the stored weak pointer, then asks the loader
 * and stores what it gives. Since the table holds only weak pointers, an image lives just as long
 * as someone outside holds it. The message-box hook and the video opener are separate atomics,
 * which the cache lock does not cover.
 */
#include "animation/TextureCache.h"

#include <atomic>
#include <map>
#include <mutex>

#include <boost/weak_ptr.hpp>

#include "animation/Records.h"

namespace corva {
namespace fw {
namespace a3d {

namespace {

std::atomic<MessageBoxHook> message_box_hook{nullptr};
std::atomic<VideoOpener> opener{nullptr};

struct TextureCache {
  std::mutex lock;
  std::map<std::string, boost::weak_ptr<Pax::Image>> entries;
};

// Made once, on first use, safe for concurrent first use.
TextureCache& texture_cache() {
  static TextureCache cache;
  return cache;
}

}  // namespace

MessageBoxHook set_message_box_hook(MessageBoxHook hook) { return message_box_hook.exchange(hook); }

VideoOpener set_video_opener(VideoOpener value) { return opener.exchange(value); }
VideoOpener video_opener() { return opener.load(); }

std::string normalize_texture_path(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\\')
      c = '/';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

ImagePtr load_texture_cached(const std::string& file_name, const std::string& folder, AnimationLoaderBase& loader,
                             int error_mode) {
  const std::string name = normalize_texture_path(file_name);
  std::string dir = normalize_texture_path(folder);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (name.empty()) return ImagePtr();
  // The extension is dropped, so "Skin.TGA" in folder "Data\Mob" gives the key "data/mob/skin",
  // and "skin.png" there shares its entry.
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string key = dir + base;
  TextureCache& cache = texture_cache();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    auto found = cache.entries.find(key);
    if (found != cache.entries.end())
      if (ImagePtr image = found->second.lock()) return image;
  }
  // The lock is free while the loader runs, so a slow load does not hold up other lookups. Two
  // threads that miss the same key may both load it; the later store then replaces the entry.
  ImagePtr image = loader.load_image(key);
  if (!image) {
    const std::string text = "File :" + key + " not found!";
    if (error_mode == 1) {
      // Loaded once into a local, so a hook cleared by another thread cannot turn null between the
      // test and the call.
      if (MessageBoxHook hook = message_box_hook.load())
        hook(text, "Error");
      else
        a3d_log() << text << '\n';
    } else if (error_mode == 0) {
      a3d_log() << text << '\n';
    } else {
      std::lock_guard<std::mutex> hold(cache.lock);
      // An empty weak pointer never locks, so the next request for this key asks the loader again;
      // the entry still counts in texture_cache_size.
      cache.entries[key] = boost::weak_ptr<Pax::Image>();
    }
    return ImagePtr();
  }
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.entries[key] = image;
  return image;
}

void clear_texture_cache() {
  TextureCache& cache = texture_cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.entries.clear();
}

std::size_t texture_cache_size() {
  TextureCache& cache = texture_cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  return cache.entries.size();
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva
