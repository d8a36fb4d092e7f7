/*
 * Reads versioned animation records and attaches their textures and sounds. A load by path opens
 * the file, fills the animation through read, hands the textures to the materials, then reads the
 * sound list beside it and looks up the sound files. read empties the animation first and notes
 * where each item begins, so that a failure can be logged with an offset. A damaged animation is
 * cleared and refused, while a damaged sound list is only logged and the entries read before the
 * damage are kept.
 */
#include "animation/a3d/Animation.h"

#include <algorithm>
#include <map>

#include "animation/Factories.h"
#include "animation/Records.h"
#include "corva/Profiler.h"
#include "corva/RefPtrIo.h"
#include "corva/fw/ResourceSound.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/pak/PakIFStream.h"
#include "framework/pak/PakInterface.h"

namespace corva {
namespace fw {
namespace a3d {

namespace {

// The fewest bytes one stored object record takes (its version word and
// the version words of its mesh, morph and material at least).
constexpr std::uint32_t min_object_bytes = 16;

// Gives -1 once the stream is no longer good, so an offset is known only for items begun on a
// working stream.
std::int64_t offset_of(io::IStream& stream) {
  if (!stream.good()) return -1;
  return static_cast<std::int64_t>(stream.tellg());
}

std::string lower(std::string text) {
  // Only A to Z change, whatever the locale; other bytes stay as they are.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A plain u32 count (no 0xFFFFFFFE escape), refused when the bytes left
// cannot hold `item_bytes` per item.
bool read_plain_count(io::IStream& stream, std::uint32_t& count, std::uint32_t item_bytes) {
  count = 0;
  std::uint32_t value = 0;
  if (!stream.read_4(value)) return false;
  // The product is taken in 64 bits: 0x20000000 items of 8 bytes would wrap to 0 in 32 bits and
  // pass the check. On refusal the count stays 0.
  if (!stream.check_remaining(std::uint64_t(value) * item_bytes)) return false;
  count = value;
  return true;
}

// A name of a sound list may only name files inside the animation's folder.
bool stays_inside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  std::size_t start = 0;
  // Looks at each part between separators, so "a/../b" is refused while "a..b" passes. After the
  // last part start moves past the size, which ends the loop.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

Animation::Animation() = default;

void Animation::clear() {
  cameras.clear();
  // This plain pointer owns nothing, so it must go together with the cameras.
  current_camera = nullptr;
  // The name goes with the camera: a reload that brings the same name back
  // must make its camera current again.
  current_camera_name.clear();
  camera_track.reset();
  objects.clear();
  named_transformations.clear();
  sounds.clear();
  reset_render_cache();
}

// Chunks hold plain pointers to materials and objects, so they must be dropped when the objects
// go. The times of -1 mark that nothing is built or applied yet.
void Animation::reset_render_cache() {
  render_chunks.clear();
  render_chunks_ut.clear();
  t_chunk_time = -1.0f;
  ut_chunk_time = -1.0f;
  applied_time = -1.0f;
}

// Adds the objects' own sizes to a fixed 272; cameras, sounds and cached chunks are not counted.
std::int32_t Animation::memory_size() const {
  std::int32_t size = 272;
  for (const auto& object : objects)
    if (object) size += object->memory_size();
  return size;
}

bool Animation::read(io::IStream& stream) {
  register_a3d_factories();
  clear();
  damage_offset = -1;
  std::int64_t item = offset_of(stream);
  // Captures item by reference, so it reports the item begun last at the moment of the failure.
  auto damaged = [&] {
    damage_offset = item;
    return false;
  };
  std::uint32_t version = 0;
  stream.read_4(version);
  item = offset_of(stream);
  std::uint32_t count = 0;
  if (!read_item_count(stream, count, min_object_bytes)) return damaged();
  for (std::uint32_t i = 0; i < count && stream.good(); ++i) {
    item = offset_of(stream);
    boost::shared_ptr<Object> object(new Object);
    // The object joins the list before it is read, so after a failure the list may end with a
    // half-read object. load clears the animation in that case; a direct caller of read has to do
    // so itself.
    objects.push_back(object);
    read_scene_object(stream, *object);
  }
  if (!stream.good()) return damaged();

  // Later versions add parts in a fixed order: 1 the named transformations, 2 a single camera, 3
  // named cameras with a track in its place, 4 the path flag, 6 the two spare words and 7 the fog.
  // A version 5 record thus has named cameras and the flag, but gets spare words of -1 and
  // disabled fog.
  if (version > 0) {
    item = offset_of(stream);
    named_transformations.clear();
    std::uint32_t n = 0;
    if (!read_item_count(stream, n, 8)) return damaged();
    for (std::uint32_t i = 0; i < n && stream.good(); ++i) {
      item = offset_of(stream);
      std::string name;
      io::read_string(stream, name);
      g::TransformationController controller;
      controller.load(stream);
      // Checked before storing, so a half-read transformation never enters the map. A repeated
      // name replaces the earlier one.
      if (!stream.good()) break;
      named_transformations[name] = controller;
    }
    if (!stream.good()) return damaged();
  }

  current_camera = nullptr;
  // The camera of this version has no name. It is given one, and a single key at time 0, so that
  // it is found through the camera track like those of later versions.
  if (version == 2) {
    item = offset_of(stream);
    std::uint8_t present = 0;
    stream.read_1(present);
    if (!stream.good()) return damaged();
    if (present) {
      boost::shared_ptr<Camera> camera(new Camera);
      cameras["camera_1"] = camera;
      camera->load(stream);
      if (!stream.good()) return damaged();
      if (!camera_track) camera_track.reset(new g::DiscreteStringTrack);
      camera_track->add_key("camera_1", 0.0f);
    }
  }
  if (version > 2) {
    item = offset_of(stream);
    cameras.clear();
    std::uint32_t n = 0;
    if (!read_item_count(stream, n, 8)) return damaged();
    for (std::uint32_t i = 0; i < n && stream.good(); ++i) {
      item = offset_of(stream);
      std::string name;
      io::read_string(stream, name);
      boost::shared_ptr<Camera> camera;
      io::read_shared(stream, camera);
      if (!stream.good()) break;
      cameras[name] = camera;
    }
    if (!stream.good()) return damaged();
    item = offset_of(stream);
    io::read_shared(stream, camera_track);
    if (!stream.good()) return damaged();
  }
  if (version > 3) {
    item = offset_of(stream);
    stream.read_1(use_3d_path);
  }
  t_chunk_time = -1.0f;
  if (version < 6) {
    spare[0] = spare[1] = -1;
  } else {
    item = offset_of(stream);
    stream.read_4(spare[0]);
    stream.read_4(spare[1]);
  }
  if (version < 7) {
    fog.set_enabled(false);
  } else {
    item = offset_of(stream);
    read_fog(stream, fog);
  }
  // One check covers the path flag, the spare words and the fog, which are read without checks of
  // their own.
  if (!stream.good()) return damaged();
  return true;
}

void Animation::load_textures(AnimationLoaderBase& loader, const std::string& folder, int error_mode) {
  ProfileScope scope("Animation::load_textures");
  for (const auto& object : objects)
    if (object) object->material.load_textures(loader, folder, error_mode);
}

bool Animation::set_texture(const std::string& name, const ImagePtr& image) {
  ProfileScope scope("Animation::set_texture()");
  // Every object is tried even after a match, since several may use the same texture. Only diffuse
  // maps are asked.
  bool taken = false;
  for (const auto& object : objects)
    if (object && object->material.diffuse_map.replace_texture(name, image)) taken = true;
  return taken;
}

// Appends to the list without emptying it; names must match exactly, including case.
void Animation::get_objects(const std::string& name, std::vector<boost::shared_ptr<Object>>& out) const {
  for (const auto& object : objects)
    if (object && object->name == name) out.push_back(object);
}

// ---- sound lists ----

void Animation::read_sound_entry(io::IStream& stream, SoundInfo& info) {
  std::uint32_t version = 0;
  stream.read_4(version);
  io::read_string(stream, info.name);
  // Fields that an older entry lacks keep the values already in info, which for a new one are
  // start 0, stop 0, no loop and no fade.
  if (version > 1) {
    stream.read_4(info.start);
    stream.read_1(info.loop);
    stream.read_1(info.fade_in);
  }
  if (version > 2) stream.read_4(info.stop);
}

bool Animation::read_sounds(io::IStream& stream) {
  std::uint32_t version = 0;
  stream.read_4(version);
  std::uint32_t count = 0;
  if (version <= 1) {
    // Ordered by start time; equal times keep their file order.
    std::multimap<float, std::string> entries;
    // An entry of version 1 has one more word than one of version 0, its own record version, hence
    // 12 bytes at least instead of 8.
    if (read_plain_count(stream, count, version == 0 ? 8 : 12)) {
      for (std::uint32_t i = 0; i < count && stream.good(); ++i) {
        float start = 0;
        std::string name;
        stream.read_4(start);
        if (version == 1) {
          std::uint32_t record = 0;
          stream.read_4(record);
          io::read_string(stream, name);
          // The entry's own start, flags and stop are read only to reach the next entry. The start
          // time in front of the record is the one that counts.
          if (record > 1) {
            float ignored_f = 0;
            std::uint8_t ignored_b = 0;
            stream.read_4(ignored_f);
            stream.read_1(ignored_b);
            stream.read_1(ignored_b);
          }
          if (record > 2) {
            float ignored_f = 0;
            stream.read_4(ignored_f);
          }
        } else {
          io::read_string(stream, name);
        }
        if (!stream.good()) break;
        entries.emplace(start, name);
      }
    }
    for (const auto& entry : entries) {
      boost::shared_ptr<SoundInfo> info(new SoundInfo);
      info->name = entry.second;
      info->start = entry.first;
      sounds.push_back(info);
    }
  } else {
    // Only version 2 stores its count in the form read_item_count takes; later versions use a
    // plain word, as versions 0 and 1 do.
    const bool ok = version == 2 ? read_item_count(stream, count, 8) : read_plain_count(stream, count, 8);
    if (ok) {
      for (std::uint32_t i = 0; i < count && stream.good(); ++i) {
        boost::shared_ptr<SoundInfo> info(new SoundInfo);
        read_sound_entry(stream, *info);
        if (!stream.good()) break;
        sounds.push_back(info);
      }
    }
  }
  if (!stream.good()) return false;
  stream.read_1(looping);
  return stream.good();
}

namespace {
constexpr std::uint32_t max_sound_variants = 512;
}  // namespace

// Meant to run once for each list read: variants are appended, so a second call would add them
// again.
void Animation::resolve_sounds(const std::string& folder) {
  static const char* const extensions[] = {".wav", ".ogg", ".mp3", ".au"};
  for (const auto& info : sounds) {
    if (!info) continue;
    // A name such as "WindLoop" switches on looping and fading in, whatever the list says. Lists
    // of version 0 and 1 have no other way to set them, as their flags are absent or skipped.
    if (lower(info->name).find("loop") != std::string::npos) info->loop = info->fade_in = true;
    if (!stays_inside(info->name)) {
      a3d_log() << "Sound \"" << info->name << "\" of " << folder << " lies outside the animation's folder; left out"
                << '\n';
      continue;
    }
    // No more variants than the sound manager has ids: more could never load.
    for (std::uint32_t n = 0; n < max_sound_variants; ++n) {
      // The extension serves only the existence test; get_sound receives the name without it.
      const std::string base = join(folder, info->name + "_" + std::to_string(n));
      bool found = false;
      for (const char* extension : extensions)
        if (paklib::PakFileExists(base + extension)) {
          found = true;
          break;
        }
      // The first missing number ends the search: with step_0, step_1 and step_3 present, only the
      // first two are taken. A file that exists but gives no valid sound is passed over without
      // ending it.
      if (!found) break;
      SoundPtr sound = get_sound(base, true);
      if (sound && sound->id != -1) info->variants.push_back(sound);
    }
    // The plain name is tried only when no numbered variant could be loaded.
    if (info->variants.empty()) {
      SoundPtr sound = get_sound(join(folder, info->name), true);
      if (sound && sound->id != -1) info->variants.push_back(sound);
    }
  }
}

// ---- loading ----

ImagePtr DefaultAnimationLoader::load_image(const std::string& path) {
  std::shared_ptr<Pax::MemoryImage> image = Pax::GetResourceImage(path);
  if (!image) return ImagePtr();
  // The animation library holds images by boost pointers; the resource's own
  // share keeps the image alive.
  return ImagePtr(image.get(), [image](Pax::Image*) mutable { image.reset(); });
}

bool DefaultAnimationLoader::load(Animation& animation, const std::string& path, int error_mode,
                                  AnimationLoaderBase& loader) {
  // Up to the call of read the animation is untouched, so a missing file leaves its old content in
  // place, while a damaged one leaves it empty.
  if (!paklib::PakFileExists(path)) return false;
  PakIFStream stream(path);
  if (!stream.is_open() || !stream.good()) return false;
  // For "data/fx/fire.a3d" the folder is "data/fx" and the base "fire", so the sound list is
  // "data/fx/fire.snd". The dot is sought after the last slash, so dots in folder names do no
  // harm.
  const std::string file = slash_path(path);
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);

  if (!animation.read(stream)) {
    a3d_log() << "Damaged animation file " << path << " at offset " << animation.damage_offset << '\n';
    animation.clear();
    return false;
  }
  // An empty folder must stay empty here, as a lone "/" would turn a relative name into one from
  // the root.
  animation.load_textures(loader, folder.empty() ? folder : folder + "/", error_mode);
  stream.close();

  // The sound list lies beside the animation; a missing one is no error.
  PakIFStream list(join(folder, base + ".snd"));
  if (list.is_open() && list.good()) {
    if (!animation.read_sounds(list))
      a3d_log() << "Damaged sound list " << join(folder, base + ".snd") << '\n';
    animation.resolve_sounds(folder);
  }
  return true;
}

AnimationPtr create_animation(const std::string& path, int error_mode) {
  // The loader lives only for this call, so nothing may keep a reference to it.
  DefaultAnimationLoader loader;
  return create_animation(path, error_mode, loader);
}

AnimationPtr create_animation(const std::string& path, int error_mode, AnimationLoaderBase& loader) {
  AnimationPtr animation(new Animation);
  // On failure the new animation is released and the caller gets null, never a half-filled one.
  if (!DefaultAnimationLoader::load(*animation, path, error_mode, loader)) return AnimationPtr();
  return animation;
}

// Fills an animation the caller already owns, so pointers to that animation stay valid across a
// reload, though its objects and cameras are replaced.
bool load_animation(Animation& animation, const std::string& path, int error_mode) {
  DefaultAnimationLoader loader;
  return DefaultAnimationLoader::load(animation, path, error_mode, loader);
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva
