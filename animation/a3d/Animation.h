#pragma once
// A loaded 3D animation: its scene objects, named transformations, cameras,
// fog and sound descriptions, read from a ".a3d" file with a ".snd" sound
// list beside it. It keeps no time of its own: whoever draws it names the
// time; the chunks built for the last time drawn are cached.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "animation/Scene.h"
#include "corva/fw/SoundPlay.h"
#include "framework/graphics/Image.h"

namespace Pax {
class Graphics;
}

namespace corva {
namespace fw {
namespace a3d {

using Matrix = math::Matrix4<float>;
using RenderVertex = Pax::TriVertex;

class Animation {
 public:
  struct RenderChunk {
    std::vector<RenderVertex> vertices;
    Material* material = nullptr;
    float depth = -1000000.0f;
    float alpha = 0.0f;
  };

  struct RenderChunkUT {
    std::vector<RenderVertex> vertices;
    Material* material = nullptr;
    Matrix world;
    const Matrix* texture_matrix0 = nullptr;
    const Matrix* texture_matrix1 = nullptr;
    float depth_key = 0.0f;
    float alpha = 0.0f;
    Object* object = nullptr;
  };

  struct SoundInfo {
    std::string name;
    std::vector<SoundPtr> variants;
    bool fade_in = false;
    bool loop = false;
    float start = 0.0f;
    float stop = 0.0f;
  };

  // (left, top, right, bottom).
  using Box = std::array<float, 4>;

  Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  void clear();
  void reset_render_cache();
  std::int32_t memory_size() const;

  // Reads the animation record. False when the stream failed on the way (a
  // damaged record; `damage_offset` then tells where the damaged item began).
  bool read(io::IStream& stream);
  void load_textures(AnimationLoaderBase& loader, const std::string& folder, int error_mode);
  bool set_texture(const std::string& name, const ImagePtr& image);
  void get_objects(const std::string& name, std::vector<boost::shared_ptr<Object>>& out) const;

  // Sound list: appends the descriptions and sets the looping flag; false
  // when the list was damaged.
  bool read_sounds(io::IStream& stream);
  void read_sound_entry(io::IStream& stream, SoundInfo& info);
  // Finds the sound files of every description in the folder (no trailing
  // separator).
  void resolve_sounds(const std::string& folder);

  // Drawing (colour channels 0..255; override and filter -1 for none).
  void render(Pax::Graphics& g, const Matrix& transform, float time, int r, int gr, int b, int a, int draw_mode_override,
              int draw_mode_filter);
  void render_t(Pax::Graphics& g, const Matrix& transform, float time, int r, int gr, int b, int a,
                int draw_mode_override, int draw_mode_filter);
  void render_ut(Pax::Graphics& g, const Matrix& transform, float time, int r, int gr, int b, int a,
                 int draw_mode_override, int draw_mode_filter);
  void get_render_chunks(float time);
  void get_render_chunks_ut(float time, const Matrix& view);
  void create_mesh_chunks(Object& object, std::vector<boost::shared_ptr<RenderChunk>>& chunks, std::size_t& count);
  void render_chunks_3d(std::vector<boost::shared_ptr<RenderChunkUT>>& chunks, Pax::Graphics& g,
                        const Matrix& transform, int r, int gr, int b, int a, int draw_mode_override,
                        int draw_mode_filter);
  Matrix named_transformation(const std::string& name, float time);
  void render_at(Pax::Graphics& g, float x, float y, float time, float scale, int r, int gr, int b, int a,
                 int draw_mode_override);

  // Timing, extent and hit test.
  float play_time();
  void set_time(float time);
  Box dimensions(float time);
  std::uint32_t get_pixel(float x, float y, float time, float scale);

  Camera* current_camera = nullptr;
  std::map<std::string, boost::shared_ptr<Camera>> cameras;
  boost::shared_ptr<g::DiscreteStringTrack> camera_track;
  std::string current_camera_name;
  std::vector<boost::shared_ptr<Object>> objects;
  std::map<std::string, g::TransformationController> named_transformations;
  float t_chunk_time = -1.0f;
  float ut_chunk_time = -1.0f;
  float applied_time = -1.0f;
  Matrix ut_chunk_view;
  std::vector<boost::shared_ptr<RenderChunk>> render_chunks;
  std::vector<boost::shared_ptr<RenderChunkUT>> render_chunks_ut;
  bool use_3d_path = false;
  Fog fog;
  std::int32_t spare[2] = {-1, -1};
  std::vector<boost::shared_ptr<SoundInfo>> sounds;
  bool looping = false;

  // Where the last failed read met the damage (-1: none).
  std::int64_t damage_offset = -1;

 private:
  // The screen chain of the current camera (or the y flip without one).
  Matrix screen_chain() const;
  float depth_key(const RenderChunkUT& chunk, const Object& object, const math::Vector3<float>& reference,
                  float time);
};

class AnimationLoaderBase;

// Loads animations with the images of the application's resource manager.
class DefaultAnimationLoader : public AnimationLoaderBase {
 public:
  ImagePtr load_image(const std::string& path) override;
  // Reads the file, its textures and its sound list. False for a missing or
  // damaged file (the damage is logged with the file and offset).
  static bool load(Animation& animation, const std::string& path, int error_mode, AnimationLoaderBase& loader);
};

using AnimationPtr = boost::shared_ptr<Animation>;

AnimationPtr create_animation(const std::string& path, int error_mode);
AnimationPtr create_animation(const std::string& path, int error_mode, AnimationLoaderBase& loader);
bool load_animation(Animation& animation, const std::string& path, int error_mode);

}  // namespace a3d
}  // namespace fw
}  // namespace corva
