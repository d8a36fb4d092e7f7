#pragma once
// The scene classes of an animation: objects with their meshes, morphs,
// materials and maps, cameras, fog, and the controllers that animate them.
// Nothing in the system writes object, mesh, morph, material, map or fog
// records; only their readers are here.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "animation/Controller.h"
#include "animation/Interpolator.h"
#include "animation/LinearController.h"
#include "animation/Texture.h"
#include "animation/TextureCache.h"
#include "animation/Transformation.h"
#include "framework/graphics/Color.h"

namespace corva {
namespace fw {
namespace a3d {

// A vertex: 24 bytes in memory, 28 in a record (a version word first).
struct Vertex {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
  std::uint32_t color = 0;
};

class Mesh {
 public:
  virtual ~Mesh() = default;

  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;
  math::Vector3<float> centre;
};

class MeshMorph : public g::ControlledObj {
 public:
  void set_morph_time(float value) { morph_time = value; }
  // Indices, keys and targets fit together: every key names a target, every
  // target has as many vertices as the first and every index addresses one.
  bool consistent() const;

  std::vector<std::vector<Vertex>> targets;
  g::LinearIntTrack target_keys;
  std::vector<std::uint16_t> indices;
  std::vector<math::Vector3<float>> centres;
  float morph_time = 0.0f;
  // A target without vertices met where its centre had to be computed.
  bool empty_target = false;
};

// One frame of an animated map.
struct Frame {
  std::string name;
  float uv[4] = {0, 0, 0, 0};  // u, v of one corner, u, v of the opposite one
  std::int32_t offset_x = 0, offset_y = 0;
  std::int32_t width = 0, height = 0;
};

class Map : public g::ControlledObj {
 public:
  void load_texture(AnimationLoaderBase& loader, const std::string& directory, int error_mode);
  // Selects a frame; the index is kept inside the images list.
  void set_frame(std::int32_t index);
  void set_texture_matrix(const math::Matrix4<float>& matrix) { texture_matrix = matrix; }
  void set_image(const ImagePtr& image) { current_image = image; }
  bool replace_texture(const std::string& name, const ImagePtr& image);
  void set_video_time(float seconds);
  void enable_video_alpha_only();
  std::int32_t memory_size() const;
  // The video shown, when the current image is one.
  VideoTexture* video() const { return video_ && video_->image() == current_image ? video_.get() : nullptr; }

  std::string file_name;
  std::string video_file_name;
  std::vector<Frame> frames;
  std::vector<ImagePtr> images;
  ImagePtr current_image;
  std::string directory;
  std::int32_t frame_index = 0;
  bool wrap_v = true;
  bool wrap_u = true;
  bool video_alpha_only = false;
  math::Matrix4<float> texture_matrix;

 private:
  void attach_video_controller(bool looping);
  std::shared_ptr<VideoTexture> video_;
};

// Keeps the owner map's video at the animation time.
class MapVideoTextureController : public g::Controller {
 public:
  void update(float time) override;
};

class Material : public g::ControlledObj {
 public:
  Material() { second_map.video_alpha_only = true; }

  void update(float time) override;
  void set_visibility_value(float value) override { set_alpha(value); }
  void set_alpha(float value) { alpha = value; }
  void set_diffuse_color(RgbaF value);
  void load_textures(AnimationLoaderBase& loader, const std::string& directory, int error_mode);
  std::int32_t memory_size() const;

  float alpha = 1.0f;
  Pax::Color color;
  bool two_sided = false;
  std::int32_t draw_mode = 0;
  Map diffuse_map;
  Map second_map;
};

class Camera : public g::ControlledObj {
 public:
  void set_fov(float value) {
    fov = value;
    secondary_fov = value * 0.67f;
  }
  void update(float time) override;
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  g::TransformationController transformation;
  math::Matrix4<float> view;
  math::Matrix4<float> projection;
  float viewport[4] = {0, 0, 0, 0};  // left, top, right, bottom
  float fov = 0;
  float secondary_fov = 0;
  float near_distance = 0;
  float far_distance = 0;
  bool orthographic = false;
};

class Fog : public g::ControlledObj {
 public:
  void set_visibility_value(float value) override { set_density(value); }
  void set_density(float value) { density = value; }
  void set_color(RgbaF value);
  void set_enabled(bool value) { enabled = value; }

  float density = 0;
  Pax::Color color;
  bool enabled = false;
};

class Object : public g::ControlledObj {
 public:
  Object() { reset(); }
  // Back to the state of a new object (no controllers).
  void reset();
  void set_visibility_value(float value) override { visibility = value; }
  std::int32_t memory_size() const;

  float visibility = 1.0f;
  g::TransformationController transformation;
  Material material;
  Mesh mesh;
  MeshMorph morph;
  std::int32_t depth_bias = 0;
  std::string link_name;
  std::string name;
  std::int32_t kind = 3;
};

// Visibility of the owner (an object's visibility, a material's alpha or a
// fog's density) from a track.
template <class Track>
class VisibilityBase : public g::Controller {
 public:
  void update(float time) override;
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  boost::shared_ptr<Track> track;
  float track_start = 0.0f;
  float track_end = 1.0f;
};

class VisibilityController : public VisibilityBase<g::LinearFloatKeyTrack> {};
class DiscreteVisibilityController : public VisibilityBase<g::DiscreteFloatKeyTrack> {};

using CameraFovController = g::MethodLinearController<Camera, float, &Camera::set_fov>;
using FogDensityController = g::MethodLinearController<Fog, float, &Fog::set_density>;
using FogColorController = g::MethodLinearController<Fog, RgbaF, &Fog::set_color>;
using MaterialColorController = g::MethodLinearController<Material, RgbaF, &Material::set_diffuse_color>;
using MaterialAlphaController = g::MethodLinearController<Material, float, &Material::set_alpha>;
using MorphTimeController = g::MethodLinearController<MeshMorph, float, &MeshMorph::set_morph_time>;

// Readers of the records of the animation file.
io::IStream& read_vertex(io::IStream& stream, Vertex& vertex);
io::IStream& read_mesh(io::IStream& stream, Mesh& mesh);
io::IStream& read_morph(io::IStream& stream, MeshMorph& morph);
io::IStream& read_map(io::IStream& stream, Map& map);
io::IStream& read_material(io::IStream& stream, Material& material);
io::IStream& read_fog(io::IStream& stream, Fog& fog);
io::IStream& read_scene_object(io::IStream& stream, Object& object);

// (trunc(r x 255 + 0.5), ..., 255): the colour setters' conversion.
Pax::Color color_from(const RgbaF& value);

}  // namespace a3d
}  // namespace fw
}  // namespace corva

CORVA_TYPE_NAME(corva::fw::a3d::Material, "class corva::fw::a3d::Material");
CORVA_TYPE_NAME(corva::fw::a3d::MeshMorph, "class corva::fw::a3d::MeshMorph");
CORVA_TYPE_NAME(corva::fw::a3d::Map, "class corva::fw::a3d::Map");
CORVA_TYPE_NAME(corva::fw::a3d::Camera, "class corva::fw::a3d::Camera");
CORVA_TYPE_NAME(corva::fw::a3d::Fog, "class corva::fw::a3d::Fog");
CORVA_TYPE_NAME(corva::fw::a3d::MapVideoTextureController, "class corva::fw::a3d::MapVideoTextureController");
CORVA_TYPE_NAME(corva::fw::a3d::VisibilityController, "class corva::fw::a3d::VisibilityController");
CORVA_TYPE_NAME(corva::fw::a3d::DiscreteVisibilityController, "class corva::fw::a3d::DiscreteVisibilityController");
CORVA_TYPE_NAME(corva::fw::a3d::MaterialColorController,
                "class corva::g::MethodLinearController<class corva::fw::a3d::Material,struct corva::fw::a3d::RgbaF,{public: "
                "void __thiscall corva::fw::a3d::Material::set_diffuse_color(struct corva::fw::a3d::RgbaF),0}>");
CORVA_TYPE_NAME(corva::fw::a3d::FogColorController,
                "class corva::g::MethodLinearController<class corva::fw::a3d::Fog,struct corva::fw::a3d::RgbaF,{public: "
                "void __thiscall corva::fw::a3d::Fog::set_color(struct corva::fw::a3d::RgbaF),0}>");
CORVA_TYPE_NAME(corva::fw::a3d::MorphTimeController,
                "class corva::g::MethodLinearController<class corva::fw::a3d::MeshMorph,float,{public: void __thiscall "
                "corva::fw::a3d::MeshMorph::set_morph_time(float),0}>");
CORVA_TYPE_NAME(corva::fw::a3d::MaterialAlphaController,
                "class corva::g::MethodLinearController<class corva::fw::a3d::Material,float,{public: void __thiscall "
                "corva::fw::a3d::Material::set_alpha(float),0}>");
CORVA_TYPE_NAME(corva::fw::a3d::FogDensityController,
                "class corva::g::MethodLinearController<class corva::fw::a3d::Fog,float,{public: void __thiscall "
                "corva::fw::a3d::Fog::set_density(float),0}>");
CORVA_TYPE_NAME(corva::fw::a3d::CameraFovController,
                "class corva::g::MethodLinearController<class corva::fw::a3d::Camera,float,{public: void __thiscall "
                "corva::fw::a3d::Camera::set_fov(float),0}>");
