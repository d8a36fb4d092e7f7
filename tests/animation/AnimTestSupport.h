#pragma once
// Shared pieces of the animation tests: memory streams, a writer of every
// record the library only reads, a fake image loader, fake images and a
// probe controller that records its updates.

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "animation/Scene.h"
#include "corva/io/Stream.h"

namespace anim_test {

using namespace corva;
using namespace corva::fw::a3d;

// Bytes of a stream (header included) that `fill` wrote.
std::string written(const std::function<void(io::OStream&)>& fill, bool header = true);

// A stream over bytes, its header read when asked.
struct Reader {
  explicit Reader(const std::string& bytes, bool header = true);
  std::stringbuf buffer;
  io::IStream stream;
};

// Writers of the records (the system only reads them).
void write_vertex(io::OStream& s, const Vertex& v);
void write_mesh(io::OStream& s, const Mesh& mesh, std::int32_t version);
void write_morph(io::OStream& s, const MeshMorph& morph, std::int32_t version);
void write_map(io::OStream& s, const Map& map, std::int32_t version);
void write_material(io::OStream& s, const Material& material, std::int32_t version);
void write_fog(io::OStream& s, const Fog& fog);
// An object record; for versions 1..6 `sprite` is the legacy sprite track
// (null: a default one) and `sprite_flag` its flag; for versions 2..5
// `visibility` is the object's one visibility controller (may be null).
void write_object(io::OStream& s, const Object& object, std::int32_t version,
                  const g::DiscreteTransformationController* sprite = nullptr, bool sprite_flag = false,
                  const g::Controller* visibility = nullptr);

// A whole animation file (after the stream header): version, objects,
// named transformations, cameras, camera track, 3D flag, spare pair, fog.
struct AnimationFile {
  std::uint32_t version = 7;
  std::int32_t object_version = 7;
  std::vector<const Object*> objects;
  // When set, written in place of the number of objects.
  bool override_count = false;
  std::uint32_t object_count = 0;
  std::vector<std::pair<std::string, const g::TransformationController*>> named;
  // Version 2: the one camera (null: the byte is 0).
  const Camera* single_camera = nullptr;
  // Versions above 2.
  std::vector<std::pair<std::string, boost::shared_ptr<Camera>>> cameras;
  boost::shared_ptr<g::DiscreteStringTrack> camera_track;
  bool use_3d_path = false;
  std::int32_t spare[2] = {-1, -1};
  Fog fog;
};
void write_animation(io::OStream& s, const AnimationFile& file);

// One entry of a sound list.
struct SoundEntry {
  std::string name;
  float start = 0;
  bool loop = false;
  bool fade_in = false;
  float stop = 0;
  std::uint32_t record_version = 3;
};
// A sound list of a version (after the stream header); with `escaped` the
// count of a version-2 list is written as 0xFFFFFFFE and the real count.
void write_sound_list(io::OStream& s, std::uint32_t version, const std::vector<SoundEntry>& entries, bool looping,
                      bool escaped = false);

// A distinct fake image (the image type stays opaque to the library).
ImagePtr fake_image();

// Hands out fake images for the paths it knows and records every request.
class FakeLoader : public AnimationLoaderBase {
 public:
  ImagePtr load_image(const std::string& path) override;
  std::vector<std::string> requests;
  std::vector<std::string> missing;  // paths that give no image
};

// A controller that records the local times of its updates.
class Probe : public g::Controller {
 public:
  explicit Probe(int id_ = 0) : id(id_) {}
  void update(float time) override;
  void save(io::OStream& s) const override;
  void load(io::IStream& s) override;
  int id;
  static std::vector<int> updates;
};

// The text the global log received since the mark.
class LogMark {
 public:
  LogMark();
  std::string text() const;

 private:
  std::size_t size_;
};

}  // namespace anim_test

CORVA_TYPE_NAME(anim_test::Probe, "class anim_test::Probe");
