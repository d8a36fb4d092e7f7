/*
 * Reads scene objects from versioned binary records and moves their parts as time passes.
 * read_scene_object clears the object, reads mesh, morph, material and transformation in stream
 * order, then the fields its version has, and last converts old sprite data and checks the
 * indices. Images come in a separate step, through Material::load_textures, once the file names
 * are known. In an update, time goes to the controllers in a part's list, and these act on their
 * owner, so the lists and owners set up while loading decide what moves.
 */
#include "animation/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "animation/Factories.h"
#include "animation/Records.h"
#include "corva/RefPtrIo.h"
#include "framework/pak/PakInterface.h"

namespace corva {
namespace fw {
namespace a3d {

namespace {

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Adding 0.5 before the cut rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
std::int32_t channel(float v) { return static_cast<std::int32_t>(v * 255 + 0.5f); }

// A u32 index list, each cut to its low 16 bits (older records).
void read_wide_indices(io::IStream& stream, std::vector<std::uint16_t>& indices) {
  std::vector<std::uint32_t> wide;
  read_vector(stream, wide, 4, [](io::IStream& s, std::uint32_t& v) { s.read_4(v); });
  indices.clear();
  indices.reserve(wide.size());
  // Only the low half is kept, so 0x00010002 becomes 2.
  for (std::uint32_t v : wide) indices.push_back(static_cast<std::uint16_t>(v & 0xFFFF));
}

void read_indices(io::IStream& stream, std::vector<std::uint16_t>& indices) {
  read_vector(stream, indices, 2, [](io::IStream& s, std::uint16_t& v) {
    std::uint8_t lo = 0, hi = 0;
    if (s.read_1(lo) && s.read_1(hi)) v = static_cast<std::uint16_t>(lo | (hi << 8));
  });
}

void read_vertices(io::IStream& stream, std::vector<Vertex>& vertices) {
  // A vertex takes 28 bytes: a version, three coordinates, two texture values and a colour, four
  // bytes each.
  read_vector(stream, vertices, 28, [](io::IStream& s, Vertex& v) { read_vertex(s, v); });
}

// The midpoint of the bounding box of the positions; false without any.
bool box_centre(const std::vector<Vertex>& vertices, math::Vector3<float>& centre) {
  if (vertices.empty()) return false;
  float lo[3] = {vertices[0].x, vertices[0].y, vertices[0].z};
  float hi[3] = {lo[0], lo[1], lo[2]};
  for (const Vertex& v : vertices) {
    const float p[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  centre = math::Vector3<float>((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
  return true;
}

bool indices_fit(const std::vector<std::uint16_t>& indices, std::size_t count) {
  // An empty list fits any count, even 0; with three vertices the highest index allowed is 2.
  for (std::uint16_t i : indices)
    if (i >= count) return false;
  return true;
}

}  // namespace

Pax::Color color_from(const RgbaF& value) {
  return Pax::Color(channel(value.r), channel(value.g), channel(value.b), 255);
}

// ---- records ----

io::IStream& read_vertex(io::IStream& stream, Vertex& vertex) {
  std::int32_t version = 0;
  stream.read_4(version);
  stream.read_4(vertex.x);
  stream.read_4(vertex.y);
  stream.read_4(vertex.z);
  stream.read_4(vertex.u);
  stream.read_4(vertex.v);
  stream.read_4(vertex.color);
  return stream;
}

io::IStream& read_mesh(io::IStream& stream, Mesh& mesh) {
  std::int32_t version = 0;
  // From version 2 the indices are 16 bits wide, and from version 1 the centre is stored. Below
  // that the centre is worked out from the vertices, and an empty mesh keeps the one it had.
  stream.read_4(version);
  if (version >= 2)
    read_indices(stream, mesh.indices);
  else
    read_wide_indices(stream, mesh.indices);
  read_vertices(stream, mesh.vertices);
  if (version >= 1) {
    g::track::read_value(stream, mesh.centre);
  } else {
    box_centre(mesh.vertices, mesh.centre);
  }
  return stream;
}

bool MeshMorph::consistent() const {
  if (empty_target) return false;
  if (targets.empty()) return false;
  // The first target sets the vertex count for the rest, because one index list serves them all
  // and could reach past the end of a shorter one. The keys in turn name targets by position, so
  // three targets allow key values 0 to 2.
  const std::size_t n = targets.front().size();
  for (const auto& target : targets)
    if (target.size() != n) return false;
  if (!indices_fit(indices, n)) return false;
  for (const auto& key : target_keys.keys())
    if (key.value < 0 || static_cast<std::size_t>(key.value) >= targets.size()) return false;
  return true;
}

io::IStream& read_morph(io::IStream& stream, MeshMorph& morph) {
  std::int32_t version = 0;
  stream.read_4(version);
  // A version of 0 or below has nothing after it, so the morph stays as the caller passed it.
  if (version <= 0) return stream;
  morph.targets.clear();
  read_vector(stream, morph.targets, 4, [](io::IStream& s, std::vector<Vertex>& t) { read_vertices(s, t); });
  morph.target_keys.load(stream);
  if (version >= 3)
    read_indices(stream, morph.indices);
  else
    read_wide_indices(stream, morph.indices);
  if (version >= 2) {
    read_vector(stream, morph.centres, 12, [](io::IStream& s, math::Vector3<float>& c) { g::track::read_value(s, c); });
  } else {
    morph.centres.clear();
    for (const auto& target : morph.targets) {
      // One centre is added for each target, an empty one too, so that both lists keep the same
      // positions. The flag set for an empty target makes consistent() refuse the morph.
      math::Vector3<float> c;
      if (!box_centre(target, c)) morph.empty_target = true;
      morph.centres.push_back(c);
    }
  }
  morph.g::ControlledObj::load(stream);
  return stream;
}

// ---- maps and materials ----

void Map::set_frame(std::int32_t index) {
  if (images.empty()) {
    frame_index = index < 0 ? 0 : index;
    return;
  }
  const std::int32_t last = static_cast<std::int32_t>(images.size()) - 1;
  // The index is held within the list: with three images, 7 gives 2 and -1 gives 0.
  frame_index = index < 0 ? 0 : index > last ? last : index;
  current_image = images[static_cast<std::size_t>(frame_index)];
}

bool Map::replace_texture(const std::string& name, const ImagePtr& image) {
  if (!frames.empty()) return false;
  const std::string wanted = lower(name);
  const std::string own = lower(file_name);
  const std::size_t dot = own.rfind('.');
  // Case is ignored and the given name may lack the extension, so "wood" matches "Wood.tga".
  if (wanted == own || (dot != std::string::npos && wanted == own.substr(0, dot))) {
    current_image = image;
    return true;
  }
  return false;
}

void Map::set_video_time(float seconds) {
  if (VideoTexture* v = video()) v->set_time(seconds);
}

void Map::enable_video_alpha_only() {
  // The flag is kept for a video that load_texture opens later; one already open is told at once.
  video_alpha_only = true;
  if (VideoTexture* v = video()) v->set_alpha_only(true);
}

std::int32_t Map::memory_size() const {
  return 218 + static_cast<std::int32_t>(file_name.size() + video_file_name.size());
}

void Map::load_texture(AnimationLoaderBase& loader, const std::string& dir, int error_mode) {
  directory = dir;
  // The last extension is cut off because the name is used to look for other kinds of file:
  // "sea.tga" is tried as "sea.ogv" and then "sea.ivf". The directory is joined as it stands, so
  // it has to end in its separator.
  const std::size_t dot = file_name.rfind('.');
  if (dot != std::string::npos) file_name.erase(dot);
  if (paklib::PakFileExists(directory + file_name + ".ogv"))
    video_file_name = file_name + ".ogv";
  else if (paklib::PakFileExists(directory + file_name + ".ivf"))
    video_file_name = file_name + ".ivf";
  // Frames win over a video. The images are stored in the order of the frames, so a frame index
  // picks its image, and images[0] exists because the list is not empty here.
  if (!frames.empty()) {
    images.clear();
    for (const Frame& frame : frames) images.push_back(load_texture_cached(frame.name, directory, loader, error_mode));
    current_image = images[0];
    return;
  }
  if (!video_file_name.empty()) {
    std::shared_ptr<VideoTexture> video;
    const bool theora = video_file_name.find(".ogv") != std::string::npos;
    const bool vp8 = !theora && video_file_name.find(".ivf") != std::string::npos;
    const std::string path = directory + video_file_name;
    try {
      if (VideoOpener open = video_opener())
        if (theora || vp8) video = open(theora ? VideoKind::theora : VideoKind::vp8);
      if (!video) throw std::runtime_error("no video player for this kind");
      const bool looping = lower(video_file_name).find("_loop") != std::string::npos;
      if (looping) video->set_play_mode(3);
      video->set_alpha_only(video_alpha_only);
      video->open(path);
      // video_ is set only after open has succeeded, and before attach_video_controller, which
      // does nothing while video() gives null.
      video_ = video;
      current_image = video->image();
      attach_video_controller(looping);
    } catch (const std::exception& e) {
      // A video that cannot be opened leaves the map without an image.
      video_.reset();
      current_image.reset();
      a3d_log() << "Can't open video file: " << path << " (" << e.what() << ")" << '\n';
    } catch (...) {
      video_.reset();
      current_image.reset();
      a3d_log() << "Can't open video file: " << path << '\n';
    }
    return;
  }
  if (!file_name.empty()) current_image = load_texture_cached(file_name, directory, loader, error_mode);
}

void Map::attach_video_controller(bool looping) {
  VideoTexture* v = video();
  if (!v) return;
  for (const g::ControllerPtr& entry : controllers_) {
    if (dynamic_cast<MapVideoTextureController*>(entry.get())) {
      // Taking the earlier controller out keeps a second load from leaving two. The loop has to
      // stop right after it, since the removal erases the entry the iterator stands on.
      remove_controller(entry.get());
      break;
    }
  }
  boost::shared_ptr<MapVideoTextureController> controller(new MapVideoTextureController);
  controller->set_start(0);
  controller->set_end(v->duration());
  controller->set_loop_mode(looping ? 1 : 0);
  add_controller(controller);
}

void MapVideoTextureController::update(float time) {
  // The animation time is passed on as it is, without local_time; an owner that is not a Map is
  // left alone.
  if (Map* map = dynamic_cast<Map*>(owner())) map->set_video_time(time);
}

void Material::update(float time) {
  // The maps are controlled objects with lists of their own, so the material has to pass the time
  // on to them.
  g::ControlledObj::update(time);
  diffuse_map.update(time);
  second_map.update(time);
}

void Material::set_diffuse_color(RgbaF value) { color = color_from(value); }

void Material::load_textures(AnimationLoaderBase& loader, const std::string& directory, int error_mode) {
  diffuse_map.load_texture(loader, directory, error_mode);
  second_map.load_texture(loader, directory, error_mode);
}

std::int32_t Material::memory_size() const { return 480 + diffuse_map.memory_size() + second_map.memory_size(); }

namespace {

void frames_from_names(Map& map, const std::vector<std::string>& names) {
  map.frames.clear();
  for (const std::string& name : names) {
    Frame frame;
    frame.name = name;
    map.frames.push_back(frame);
  }
}

}  // namespace

io::IStream& read_map(io::IStream& stream, Map& map) {
  std::int32_t version = 0;
  stream.read_4(version);
  io::read_string(stream, map.file_name);
  if (version >= 2) {
    // A frame takes at least 40 bytes: 4 for the version, 4 for the length of its name, 16 for the
    // texture values and 16 for the four integers.
    read_vector(stream, map.frames, 40, [](io::IStream& s, Frame& f) {
      std::int32_t frame_version = 0;
      s.read_4(frame_version);
      io::read_string(s, f.name);
      for (float& v : f.uv) s.read_4(v);
      s.read_4(f.width);
      s.read_4(f.height);
      s.read_4(f.offset_x);
      s.read_4(f.offset_y);
      if (frame_version == 1) {
        // Frames of version 1 carry 16 further bytes; they are read past so that the next frame
        // starts in the right place.
        std::uint8_t ignored[16];
        s.read(ignored, sizeof ignored);
      }
    });
  } else {
    std::vector<std::string> names;
    io::read_string_vector(stream, names);
    frames_from_names(map, names);
  }
  if (version >= 1) {
    stream.read_1(map.wrap_u);
    stream.read_1(map.wrap_v);
  }
  map.g::ControlledObj::load(stream);
  return stream;
}

io::IStream& read_material(io::IStream& stream, Material& material) {
  std::int32_t version = 0;
  stream.read_4(version);
  if (version < 6) io::read_string(stream, material.diffuse_map.file_name);
  stream.read_4(material.alpha);
  if (version >= 1) stream.read_4(material.draw_mode);
  if (version < 3 && (material.draw_mode < 0 || material.draw_mode > 2)) material.draw_mode = 0;
  if (version >= 2 && version <= 5) {
    std::vector<std::string> names;
    io::read_string_vector(stream, names);
    frames_from_names(material.diffuse_map, names);
  }
  material.g::ControlledObj::load(stream);
  if (version >= 4) {
    std::int32_t ignored = 0, r = 0, g = 0, b = 0;
    stream.read_4(ignored);
    if (stream.read_4(r)) material.color.mRed = r;
    if (stream.read_4(g)) material.color.mGreen = g;
    if (stream.read_4(b)) material.color.mBlue = b;
    material.color.mAlpha = 255;
  } else {
    material.color = Pax::Color(255, 255, 255, 255);
  }
  if (version >= 5)
    stream.read_1(material.two_sided);
  else
    material.two_sided = true;
  if (version < 6) {
    // Records below version 6 hold the texture controllers in the material's list, and they are
    // moved to the diffuse map here. They are gathered first because remove_controller changes the
    // list being walked, and the copies keep them alive meanwhile.
    std::vector<g::ControllerPtr> moving;
    for (const g::ControllerPtr& entry : material.controllers()) {
      g::Controller* c = entry.get();
      if (dynamic_cast<TextureTransformationController*>(c) || dynamic_cast<TextureAnimationController*>(c) ||
          dynamic_cast<DiscreteTextureTransformationController*>(c))
        moving.push_back(entry);
    }
    for (const g::ControllerPtr& entry : moving) {
      material.diffuse_map.add_controller(entry);
      material.remove_controller(entry.get());
    }
    return stream;
  }
  read_map(stream, material.diffuse_map);
  read_map(stream, material.second_map);
  return stream;
}

// ---- cameras and fog ----

void Camera::update(float t) {
  // The controllers run first, so a field of view or other setting they change counts in this same
  // update.
  g::ControlledObj::update(t);
  const math::Matrix4<float> m = transformation.matrix_at(t);
  math::Vector3<float> eye, target, up;
  // In its own space the camera sits at the origin and looks along negative y with z up.
  math::transform_point(eye, math::Vector3<float>(0, 0, 0), m);
  math::transform_point(target, math::Vector3<float>(0, -1, 0), m);
  math::transform_point(up, math::Vector3<float>(0, 0, 1), m);
  // up was moved as a point, so taking the eye away leaves a direction. For a camera shifted by
  // (5, 0, 0) the point (5, 0, 1) becomes (0, 0, 1) again.
  up = math::Vector3<float>(up.x - eye.x, up.y - eye.y, up.z - eye.z);
  view = math::look_at(eye, target, up);
  const float width = viewport[2] - viewport[0], height = viewport[3] - viewport[1];
  projection = orthographic ? math::orthographic(near_distance, far_distance, width, height)
                            : math::perspective_fov(near_distance, far_distance, fov, width / height);
}

void Camera::save(io::OStream& stream) const {
  stream.write_1(std::uint8_t(1));
  g::ControlledObj::save(stream);
  transformation.save(stream);
  for (float v : viewport) stream.write_4(v);
  stream.write_4(fov);
  stream.write_4(secondary_fov);
  stream.write_4(near_distance);
  stream.write_4(far_distance);
  stream.write_1(orthographic);
}

void Camera::load(io::IStream& stream) {
  std::int8_t version = 0;
  stream.read_1(version);
  g::ControlledObj::load(stream);
  transformation.load(stream);
  for (float& v : viewport) stream.read_4(v);
  stream.read_4(fov);
  stream.read_4(secondary_fov);
  stream.read_4(near_distance);
  stream.read_4(far_distance);
  // A record of version 0 ends before this flag, and the camera then keeps the setting it had.
  if (version >= 1) stream.read_1(orthographic);
}

void Fog::set_color(RgbaF value) { color = color_from(value); }

io::IStream& read_fog(io::IStream& stream, Fog& fog) {
  std::int32_t version = 0;
  stream.read_4(version);
  fog.g::ControlledObj::load(stream);
  stream.read_1(fog.enabled);
  stream.read_4(fog.density);
  // The colour is packed with alpha in the top byte, then red, green and blue: 0xFF804020 gives
  // red 128, green 64, blue 32 and alpha 255. Unlike in set_color, the alpha is kept.
  std::uint32_t packed = 0;
  if (stream.read_4(packed))
    fog.color = Pax::Color((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF, (packed >> 24) & 0xFF);
  return stream;
}

// ---- visibility ----

template <class Track>
void VisibilityBase<Track>::update(float time) {
  if (!enabled()) return;
  const float u = local_time(time);
  if (!track) return;
  if (g::ControlledObj* target = owner()) target->set_visibility_value(track->value_at(u));
}

template <class Track>
void VisibilityBase<Track>::save(io::OStream& stream) const {
  Controller::save(stream);
  stream.write_4(std::int32_t(0));
  io::write_shared(stream, track);
}

template <class Track>
void VisibilityBase<Track>::load(io::IStream& stream) {
  Controller::load(stream);
  std::int32_t version = 0;
  stream.read_4(version);
  io::read_shared(stream, track);
  // These values hold for a track without keys. Keys are ordered by time, so the first and last
  // give the range: keys at 2 and 8 give 2 to 8, which replaces the range Controller::load has
  // just read.
  track_start = 100000.0f;
  track_end = 0.0f;
  if (track && track->key_count()) {
    if (track->keys().front().time < 100000.0f) track_start = track->keys().front().time;
    if (track->keys().back().time > 0) track_end = track->keys().back().time;
  }
  set_start(track_start);
  set_end(track_end);
}

// The member bodies are only in this file, so a track type has to be instantiated here before
// other files can use it.
template class VisibilityBase<g::LinearFloatKeyTrack>;
template class VisibilityBase<g::DiscreteFloatKeyTrack>;

// ---- objects ----

void Object::reset() {
  // Clearing matters because ControlledObj::load appends: an object read twice would otherwise run
  // the old controllers as well.
  controllers_.clear();
  visibility = 1.0f;
  transformation = g::TransformationController();
  transformation.set_base_matrix(math::Matrix4<float>());
  material = Material();
  mesh = Mesh();
  morph = MeshMorph();
  depth_bias = 0;
  link_name.clear();
  name.clear();
  kind = 3;
}

std::int32_t Object::memory_size() const {
  return 1030 + material.memory_size() + static_cast<std::int32_t>(link_name.size() + name.size());
}

namespace {

// Turns the legacy sprite track into frames of the diffuse map switched by a
// texture switcher. False (nothing changed) when the data does not hold what
// the conversion needs.
bool convert_sprite(Object& object, const g::DiscreteTransformationController& sprite) {
  Map& map = object.material.diffuse_map;
  TextureAnimationController* frames = nullptr;
  TextureSwitcher* switcher = nullptr;
  DiscreteTextureTransformationController* uv = nullptr;
  for (const g::ControllerPtr& entry : map.controllers()) {
    if (!frames)
      if (auto* c = dynamic_cast<TextureAnimationController*>(entry.get())) {
        frames = c;
        switcher = dynamic_cast<TextureSwitcher*>(c->animation.get());
      }
    if (!uv) uv = dynamic_cast<DiscreteTextureTransformationController*>(entry.get());
    if (frames && uv) break;
  }
  if (!sprite.position_track || !sprite.scale_track || !uv) return false;
  const auto& positions = sprite.position_track->keys();
  const auto& scales = sprite.scale_track->keys();
  // Position and scale keys are paired by index, and the time comes from the position; surplus
  // scales are ignored.
  if (scales.size() < positions.size()) return false;
  if (frames && !switcher) return false;
  if (switcher) {
    for (const auto& key : switcher->keys.keys())
      if (key.value < 0 || static_cast<std::size_t>(key.value) >= map.frames.size()) return false;
    if (switcher->keys.key_count() && map.frames.empty()) return false;
  }

  float min_x = std::numeric_limits<float>::max(), min_y = std::numeric_limits<float>::max();
  float max_x = std::numeric_limits<float>::lowest(), max_y = std::numeric_limits<float>::lowest();
  for (const Vertex& v : object.mesh.vertices) {
    min_x = std::min(min_x, v.x), max_x = std::max(max_x, v.x);
    min_y = std::min(min_y, v.y), max_y = std::max(max_y, v.y);
  }
  const float box_w = max_x - min_x, box_h = max_y - min_y;
  const math::Vector3<float> s = object.transformation.scale();
  const float tx = object.transformation.base_matrix().m[3][0], ty = object.transformation.base_matrix().m[3][1];
  const float sign = s.y > 0 ? 1.0f : s.y < 0 ? -1.0f : 0.0f;

  std::vector<Frame> made;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const float px = positions[i].value.x, py = positions[i].value.y, t = positions[i].time;
    const float kx = scales[i].value.x, ky = scales[i].value.y;
    Frame f;
    // Adding 0.5 rounds to whole pixels: a scale of 0.5 on a box 65 wide gives 32.5 + 0.5 = 33.
    f.width = static_cast<std::int32_t>(kx * box_w + 0.5f);
    f.height = static_cast<std::int32_t>(ky * box_h + 0.5f);
    // The half width is an integer division. With tx - min_x = 10, a width of 5 and px = 3, the
    // sum 10 - 2 - 3 + 0.5 is cut to 5 and gives an offset of -5.
    f.offset_x = -static_cast<std::int32_t>((tx - min_x) - f.width / 2 - px + 0.5f);
    f.offset_y = static_cast<std::int32_t>(((ty - min_y) - f.height / 2 - py) * sign + 0.5f);
    const std::int32_t index = switcher ? switcher->frame_at(t) : 0;
    f.name = frames && static_cast<std::size_t>(index) < map.frames.size() ? map.frames[std::size_t(index)].name
                                                                          : map.file_name;
    const math::Matrix4<float> tm = uv->matrix_at(t);
    // Two opposite corners of the unit square go through the texture matrix of that moment, and
    // the results are the frame's texture rectangle.
    math::Vector4<float> a(0, 0, 1, 1), b(1, 1, 1, 1);
    math::transform(a, tm);
    math::transform(b, tm);
    f.uv[0] = a.x, f.uv[1] = a.y, f.uv[2] = b.x, f.uv[3] = b.y;
    // The frames gather in a list apart because map.frames still supplies the names until the loop
    // is done.
    made.push_back(f);
  }
  // The object is changed from here on, so a test that can refuse the data belongs above this
  // line.
  object.kind = 2;
  object.transformation.set_scale(math::Vector3<float>(s.x, s.y, std::fabs(s.y)));
  if (!frames) {
    boost::shared_ptr<TextureAnimationController> controller(new TextureAnimationController);
    boost::shared_ptr<TextureSwitcher> made_switcher(new TextureSwitcher);
    controller->animation = made_switcher;
    map.add_controller(controller);
    frames = controller.get();
    switcher = made_switcher.get();
  }
  frames->set_start(sprite.start());
  frames->set_end(sprite.end());
  frames->set_loop_mode(sprite.loop_mode());
  switcher->clear();
  for (std::size_t i = 0; i < positions.size(); ++i)
    switcher->add_key(positions[i].time, static_cast<std::int32_t>(i));
  switcher->frame_count = static_cast<std::int32_t>(made.size());
  map.frames = made;
  // The texture motion now sits in each frame's rectangle, so the controller it was taken from has
  // to go.
  map.remove_controller(uv);
  // This is both the sine and the cosine of 45 degrees, half of the angle, so the rotation is a
  // quarter turn.
  const float h = std::sqrt(0.5f);
  object.transformation.set_rotation(math::Quaternion<float>(h, 0, 0, h));
  return true;
}

// Kind 0 and 1 need indices that address their vertices; anything else is
// not drawn.
void check_drawable(Object& object) {
  bool ok = true;
  if (object.kind == 0)
    ok = indices_fit(object.mesh.indices, object.mesh.vertices.size());
  else if (object.kind == 1)
    ok = object.morph.consistent();
  if (!ok) {
    a3d_log() << "Object \"" << object.name << "\": indices or morph targets out of range; not drawn" << '\n';
    object.kind = 3;
  }
}

}  // namespace

io::IStream& read_scene_object(io::IStream& stream, Object& object) {
  register_animation_factories();
  object.reset();
  std::int32_t version = 0;
  stream.read_4(version);
  read_mesh(stream, object.mesh);
  read_morph(stream, object.morph);
  read_material(stream, object.material);
  object.transformation.load(stream);
  g::DiscreteTransformationController sprite;
  bool sprite_flag = false;
  if (version < 7 && version >= 1) {
    sprite.load(stream);
    stream.read_1(sprite_flag);
  }
  if (version >= 2 && version <= 5) {
    // Versions 2 to 5 hold one controller as a single reference, where version 6 and later hold a
    // whole list.
    io::Object* read = stream.read_object();
    if (auto* visibility = dynamic_cast<g::Controller*>(read)) {
      io::stream::BoostRegistry& registry = stream.boost_registry();
      g::ControllerPtr shared = io::stream::find_shared(registry, visibility);
      // The registry is asked first because a second shared pointer built from the same plain
      // pointer would delete the object twice.
      if (!shared) {
        RefPtr<g::Controller> counted;
        if (PtrRefs* block = stream.counted_block(visibility)) counted = RefPtr<g::Controller>(visibility, block);
        shared.reset(visibility);
        registry.add(shared, counted);
      }
      object.add_controller(shared);
    } else if (read && stream.last_object_was_new() && !stream.counted_block(read)) {
      // The object is not a controller, so nothing here will take it; it is discarded only if this
      // read made it and no counted pointer holds it.
      stream.discard_new_object(read);
    }
  }
  if (version >= 3) {
    stream.read_4(object.depth_bias);
    io::read_string(stream, object.link_name);
  }
  if (version >= 4) io::read_string(stream, object.name);
  // Below version 5 the kind follows from the data: mesh indices give 0, otherwise morph indices
  // give 1, otherwise it is 3.
  if (version >= 5)
    stream.read_4(object.kind);
  else
    object.kind = !object.mesh.indices.empty() ? 0 : !object.morph.indices.empty() ? 1 : 3;
  if (version >= 6) {
    stream.read_4(object.visibility);
    object.g::ControlledObj::load(stream);
  }
  // The conversion has to follow the mesh, material, transformation and kind, since it works from
  // the first three and replaces the kind with 2.
  if (version < 7 && sprite_flag && !convert_sprite(object, sprite)) {
    a3d_log() << "Object \"" << object.name << "\": old sprite data does not convert; not drawn" << '\n';
    object.kind = 3;
  }
  // The check runs last so that it sees the final kind.
  check_drawable(object);
  return stream;
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva
