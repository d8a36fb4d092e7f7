#include "AnimTestSupport.h"

#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <unistd.h>

#include "corva/Factory.h"
#include "corva/Log.h"
#include "corva/RefPtrIo.h"

namespace anim_test {

// The header choice must match the one given to Reader; otherwise header bytes are taken for data,
// or data for a header.
std::string written(const std::function<void(io::OStream&)>& fill, bool header) {
  std::stringbuf out(std::ios::out | std::ios::binary);
  io::OStream writer(&out);
  if (header) writer.write_header();
  fill(writer);
  return out.str();
}

Reader::Reader(const std::string& bytes, bool header) : buffer(bytes, std::ios::in | std::ios::binary), stream(&buffer) {
  if (header) stream.read_header();
}

void write_vertex(io::OStream& s, const Vertex& v) {
  s.write_4(std::int32_t(0));
  s.write_4(v.x), s.write_4(v.y), s.write_4(v.z), s.write_4(v.u), s.write_4(v.v), s.write_4(v.color);
}

namespace {

// Wide indices take four bytes each. Narrow ones take two, low byte first, so 0x1234 goes out as
// 0x34, 0x12.
void write_indices(io::OStream& s, const std::vector<std::uint16_t>& indices, bool wide) {
  s.write_4(static_cast<std::uint32_t>(indices.size()));
  for (std::uint16_t i : indices) {
    if (wide)
      s.write_4(std::uint32_t(i));
    else
      s.write_1(std::uint8_t(i & 0xff)), s.write_1(std::uint8_t(i >> 8));
  }
}

void write_vertices(io::OStream& s, const std::vector<Vertex>& vertices) {
  s.write_4(static_cast<std::uint32_t>(vertices.size()));
  for (const Vertex& v : vertices) write_vertex(s, v);
}

}  // namespace

// Version 1 is the mixed case: it already has the centre but still writes wide indices.
void write_mesh(io::OStream& s, const Mesh& mesh, std::int32_t version) {
  s.write_4(version);
  write_indices(s, mesh.indices, version < 2);
  write_vertices(s, mesh.vertices);
  if (version >= 1) s.write_4(mesh.centre.x), s.write_4(mesh.centre.y), s.write_4(mesh.centre.z);
}

// Version 0 is the version number alone. Indices turn narrow at version 3 here, not at 2 as in a
// mesh, so version 2 carries the centres together with wide indices.
void write_morph(io::OStream& s, const MeshMorph& morph, std::int32_t version) {
  s.write_4(version);
  if (version <= 0) return;
  s.write_4(static_cast<std::uint32_t>(morph.targets.size()));
  for (const auto& target : morph.targets) write_vertices(s, target);
  morph.target_keys.save(s);
  write_indices(s, morph.indices, version < 3);
  if (version >= 2) {
    s.write_4(static_cast<std::uint32_t>(morph.centres.size()));
    for (const auto& c : morph.centres) s.write_4(c.x), s.write_4(c.y), s.write_4(c.z);
  }
  // The qualified call writes the base part alone, whatever save the morph's own class may have.
  morph.g::ControlledObj::save(s);
}

void write_map(io::OStream& s, const Map& map, std::int32_t version) {
  s.write_4(version);
  io::write_string(s, map.file_name);
  s.write_4(static_cast<std::uint32_t>(map.frames.size()));
  for (const Frame& f : map.frames) {
    // Before version 2 a frame is nothing but its name; its rectangle, size and offsets are
    // dropped.
    if (version >= 2) {
      s.write_4(std::int32_t(0));
      io::write_string(s, f.name);
      for (float v : f.uv) s.write_4(v);
      s.write_4(f.width), s.write_4(f.height), s.write_4(f.offset_x), s.write_4(f.offset_y);
    } else {
      io::write_string(s, f.name);
    }
  }
  if (version >= 1) s.write_1(map.wrap_u), s.write_1(map.wrap_v);
  map.g::ControlledObj::save(s);
}

// The diffuse map moves with the version: up to 5 just its file name is written near the front,
// with the frame names added from 2 to 5, while from 6 both maps follow whole at the end. Version
// 1 therefore loses the frames.
void write_material(io::OStream& s, const Material& m, std::int32_t version) {
  s.write_4(version);
  if (version < 6) io::write_string(s, m.diffuse_map.file_name);
  s.write_4(m.alpha);
  if (version >= 1) s.write_4(m.draw_mode);
  if (version >= 2 && version <= 5) {
    s.write_4(static_cast<std::uint32_t>(m.diffuse_map.frames.size()));
    for (const Frame& f : m.diffuse_map.frames) io::write_string(s, f.name);
  }
  m.g::ControlledObj::save(s);
  if (version >= 4) s.write_4(std::int32_t(0)), s.write_4(m.color.mRed), s.write_4(m.color.mGreen), s.write_4(m.color.mBlue);
  if (version >= 5) s.write_1(m.two_sided);
  if (version >= 6) {
    write_map(s, m.diffuse_map, 2);
    write_map(s, m.second_map, 2);
  }
}

void write_fog(io::OStream& s, const Fog& fog) {
  s.write_4(std::int32_t(0));
  fog.g::ControlledObj::save(s);
  s.write_1(fog.enabled);
  s.write_4(fog.density);
  // Packs alpha, red, green and blue from the top byte down: 0xFF, 0x10, 0x20, 0x30 give
  // 0xFF102030. Widening to unsigned first keeps an alpha of 128 or more out of an int's sign bit.
  s.write_4((std::uint32_t(fog.color.mAlpha) << 24) | (std::uint32_t(fog.color.mRed) << 16) |
            (std::uint32_t(fog.color.mGreen) << 8) | std::uint32_t(fog.color.mBlue));
}

// The version governs the object's own fields only; mesh, morph and material inside it stay at
// versions 2, 3 and 6. The sprite and visibility controllers are passed separately and are ignored
// outside versions 1 to 6 and 2 to 5.
void write_object(io::OStream& s, const Object& o, std::int32_t version,
                  const g::DiscreteTransformationController* sprite, bool sprite_flag, const g::Controller* visibility) {
  s.write_4(version);
  write_mesh(s, o.mesh, 2);
  write_morph(s, o.morph, 3);
  write_material(s, o.material, 6);
  o.transformation.save(s);
  if (version >= 1 && version < 7) {
    // A default controller fills in for a null sprite, because these versions have no way to leave
    // the field out.
    g::DiscreteTransformationController none;
    (sprite ? *sprite : none).save(s);
    s.write_1(sprite_flag);
  }
  if (version >= 2 && version <= 5) {
    // A null controller is still written, under its class name, so that the fields after it keep
    // their place.
    if (visibility)
      s.write_object(visibility, dynamic_type_name(*visibility));
    else
      s.write_object(nullptr, "class corva::fw::a3d::VisibilityController");
  }
  if (version >= 3) s.write_4(o.depth_bias), io::write_string(s, o.link_name);
  if (version >= 4) io::write_string(s, o.name);
  if (version >= 5) s.write_4(o.kind);
  if (version >= 6) {
    s.write_4(o.visibility);
    o.g::ControlledObj::save(s);
  }
}

void write_animation(io::OStream& s, const AnimationFile& f) {
  s.write_4(f.version);
  // The override lets a test declare a count that disagrees with the objects actually written.
  s.write_4(f.override_count ? f.object_count : static_cast<std::uint32_t>(f.objects.size()));
  for (const Object* o : f.objects) write_object(s, *o, f.object_version);
  if (f.version > 0) {
    s.write_4(static_cast<std::uint32_t>(f.named.size()));
    for (const auto& entry : f.named) {
      io::write_string(s, entry.first);
      entry.second->save(s);
    }
  }
  // Version 2 alone has one optional camera behind a presence byte; later versions replace it with
  // a named list and a track. Version 5 adds nothing to the layout of version 4.
  if (f.version == 2) {
    s.write_1(std::uint8_t(f.single_camera ? 1 : 0));
    if (f.single_camera) f.single_camera->save(s);
  }
  if (f.version > 2) {
    s.write_4(static_cast<std::uint32_t>(f.cameras.size()));
    for (const auto& entry : f.cameras) {
      io::write_string(s, entry.first);
      io::write_shared(s, entry.second);
    }
    io::write_shared(s, f.camera_track);
  }
  if (f.version > 3) s.write_1(f.use_3d_path);
  if (f.version >= 6) s.write_4(f.spare[0]), s.write_4(f.spare[1]);
  if (f.version >= 7) write_fog(s, f.fog);
}

void write_sound_list(io::OStream& s, std::uint32_t version, const std::vector<SoundEntry>& entries, bool looping,
                      bool escaped) {
  s.write_4(version);
  // The extra word between version and count exists for version 2 alone, and only on request.
  if (version == 2 && escaped) s.write_4(std::uint32_t(0xFFFFFFFE));
  s.write_4(static_cast<std::uint32_t>(entries.size()));
  for (const SoundEntry& e : entries) {
    if (version == 0) {
      s.write_4(e.start);
      io::write_string(s, e.name);
    } else if (version == 1) {
      s.write_4(e.start);
      s.write_4(e.record_version);
      io::write_string(s, e.name);
      // Version 1 records get fixed filler values here, so the entry's own loop, fade-in and stop
      // settings never reach the stream.
      if (e.record_version > 1) s.write_4(1.5f), s.write_1(true), s.write_1(true);
      if (e.record_version > 2) s.write_4(9.0f);
    } else {
      s.write_4(e.record_version);
      io::write_string(s, e.name);
      // The start time belongs to record version 2 and up; an older record in this layout loses
      // it.
      if (e.record_version > 1) s.write_4(e.start), s.write_1(e.loop), s.write_1(e.fade_in);
      if (e.record_version > 2) s.write_4(e.stop);
    }
  }
  s.write_1(looping);
}

// The pointer shares ownership of a small heap integer and carries its address as an image. It is
// non-null and distinct among live images, but must never be dereferenced.
ImagePtr fake_image() {
  boost::shared_ptr<int> token(new int(0));
  return ImagePtr(token, reinterpret_cast<Pax::Image*>(token.get()));
}

ImagePtr FakeLoader::load_image(const std::string& path) {
  // Recorded before the missing check, so failed and repeated requests are listed too.
  requests.push_back(path);
  for (const std::string& m : missing)
    if (m == path) return ImagePtr();
  return fake_image();
}

// Shared by all probes and not emptied here: ids from earlier updates stay until a caller clears
// them. Their order is the order of the updates.
std::vector<int> Probe::updates;

void Probe::update(float time) {
  local_time(time);
  updates.push_back(id);
}

void Probe::save(io::OStream& s) const {
  Controller::save(s);
  s.write_4(std::int32_t(id));
}

// Must read in the order save writes: the base part, then the id.
void Probe::load(io::IStream& s) {
  Controller::load(s);
  std::int32_t v = 0;
  s.read_4(v);
  id = v;
}

namespace {
corva::Factory<Probe, 3> probe_factory("class anim_test::Probe");

// Opening at the end makes the read position the file size; a file that can't be opened counts as
// 0.
std::size_t log_size() {
  std::ifstream in(corva::log_file_name(), std::ios::binary | std::ios::ate);
  return in ? static_cast<std::size_t>(in.tellg()) : 0;
}
}  // namespace

// The static runs once per process. Without it, the first mark could measure a leftover file that
// is then emptied, and would lie beyond the new text.
LogMark::LogMark() {
  // The log file is emptied at its first output: make that happen first.
  static const bool opened = (corva::log_text(corva::info_channel, "animation tests\n"), true);
  (void)opened;
  // Text still buffered must reach the file before it is measured, or it would count as written
  // after the mark.
  corva::log_stream().flush();
  size_ = log_size();
}

// With a mark at 120 and a file of 150 bytes, the last 30 are returned; a file that has not grown
// gives an empty text.
std::string LogMark::text() const {
  corva::log_stream().flush();
  std::ifstream in(corva::log_file_name(), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.size() > size_ ? all.substr(size_) : std::string();
}

}  // namespace anim_test
