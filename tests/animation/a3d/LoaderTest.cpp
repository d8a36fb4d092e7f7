// The animation file: factories by every class name, the record by file
// version, damaged files, sound lists and the resolution of their sounds.

#include <gtest/gtest.h>

#include <functional>

#include "A3dSupport.h"
#include "animation/Factories.h"
#include "corva/Factory.h"
#include "corva/fw/SoundPlay.h"
#include "tests/framework/media/MediaTestSupport.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;
namespace g = corva::g;

namespace {

// One instance per class gives the table below a plain function to point to. The cast goes by the
// object's real type, so a derived class would also match, and a null object gives false.
template <class T>
bool made_as(corva::io::Object* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

// Pairs a class name as stored in animation files with the test for the class its factory has to
// make.
struct NameCase {
  const char* name;
  bool (*is)(corva::io::Object*);
};

// Spells the setter in the 64-bit form, __cdecl with __ptr64; the table also holds the 32-bit
// __thiscall form for the same controller. Adjacent literals are joined with nothing between them,
// so the space at the end of a piece belongs to the name.
const char* const cdecl_colour =
    "class corva::g::MethodLinearController<class corva::fw::a3d::Material,struct corva::fw::a3d::RgbaF,{public: void "
    "__cdecl corva::fw::a3d::Material::set_diffuse_color(struct corva::fw::a3d::RgbaF) __ptr64,0}>";

// Names are looked up as whole strings, so spaces such as the one in "> >" count. Several names
// lead to one class: RgbaF occurs in two namespaces, the visibility controllers occur in two as
// well, and setters occur in their 32-bit and 64-bit spellings.
const NameCase every_name[] = {
    {"class corva::fw::a3d::Material", made_as<a3d::Material>},
    {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<float> >", made_as<g::LinearFloatTrack>},
    {"class corva::fw::a3d::MeshMorph", made_as<a3d::MeshMorph>},
    {"class corva::fw::a3d::TextureTransformationController", made_as<a3d::TextureTransformationController>},
    {"class corva::fw::a3d::TextureAnimationController", made_as<a3d::TextureAnimationController>},
    {"class corva::fw::a3d::TextureSequence", made_as<a3d::TextureSequence>},
    {"class corva::fw::a3d::TextureSwitcher", made_as<a3d::TextureSwitcher>},
    {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<class corva::math::Vector3<float> > >",
     made_as<g::LinearVectorTrack>},
    {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<class corva::math::Quaternion<float> > >",
     made_as<g::LinearQuaternionTrack>},
    {"class corva::fw::a3d::DiscreteTextureTransformationController",
     made_as<a3d::DiscreteTextureTransformationController>},
    {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<class corva::math::Vector3<float> > >",
     made_as<g::DiscreteVectorTrack>},
    {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<class corva::math::Quaternion<float> > >",
     made_as<g::DiscreteQuaternionTrack>},
    {"class corva::g::LinearInterpolator<struct corva::g::LinearFloatKey>", made_as<g::LinearFloatKeyTrack>},
    {"class corva::fw::a3d::Map", made_as<a3d::Map>},
    {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<class std::basic_string<char,struct "
     "std::char_traits<char>,class std::allocator<char> > > >",
     made_as<g::DiscreteStringTrack>},
    {"class corva::fw::a3d::Camera", made_as<a3d::Camera>},
    {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteFloatKey>", made_as<g::DiscreteFloatKeyTrack>},
    {"class corva::fw::a3d::Fog", made_as<a3d::Fog>},
    {"class corva::fw::a3d::MapVideoTextureController", made_as<a3d::MapVideoTextureController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Material,struct corva::fw::a3d::RgbaF,{public: void "
     "__thiscall corva::fw::a3d::Material::set_diffuse_color(struct corva::fw::a3d::RgbaF),0}>",
     made_as<a3d::MaterialColorController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Material,struct corva::g::RgbaF,{public: void "
     "__thiscall corva::fw::a3d::Material::set_diffuse_color(struct corva::g::RgbaF),0}>",
     made_as<a3d::MaterialColorController>},
    {cdecl_colour, made_as<a3d::MaterialColorController>},
    {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<struct corva::fw::a3d::RgbaF> >",
     made_as<g::LinearColorTrack>},
    {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<struct corva::g::RgbaF> >",
     made_as<g::LinearColorTrack>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Fog,struct corva::fw::a3d::RgbaF,{public: void "
     "__thiscall corva::fw::a3d::Fog::set_color(struct corva::fw::a3d::RgbaF),0}>",
     made_as<a3d::FogColorController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Fog,struct corva::g::RgbaF,{public: void __thiscall "
     "corva::fw::a3d::Fog::set_color(struct corva::g::RgbaF),0}>",
     made_as<a3d::FogColorController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Fog,struct corva::fw::a3d::RgbaF,{public: void "
     "__cdecl corva::fw::a3d::Fog::set_color(struct corva::fw::a3d::RgbaF) __ptr64,0}>",
     made_as<a3d::FogColorController>},
    {"class corva::fw::a3d::VisibilityController", made_as<a3d::VisibilityController>},
    {"class corva::g::VisibilityController", made_as<a3d::VisibilityController>},
    {"class corva::fw::a3d::DiscreteVisibilityController", made_as<a3d::DiscreteVisibilityController>},
    {"class corva::g::DiscreteVisibilityController", made_as<a3d::DiscreteVisibilityController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::MeshMorph,float,{public: void __thiscall "
     "corva::fw::a3d::MeshMorph::set_morph_time(float),0}>",
     made_as<a3d::MorphTimeController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::MeshMorph,float,{public: void __cdecl "
     "corva::fw::a3d::MeshMorph::set_morph_time(float) __ptr64,0}>",
     made_as<a3d::MorphTimeController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Material,float,{public: void __thiscall "
     "corva::fw::a3d::Material::set_alpha(float),0}>",
     made_as<a3d::MaterialAlphaController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Material,float,{public: void __cdecl "
     "corva::fw::a3d::Material::set_alpha(float) __ptr64,0}>",
     made_as<a3d::MaterialAlphaController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Fog,float,{public: void __thiscall "
     "corva::fw::a3d::Fog::set_density(float),0}>",
     made_as<a3d::FogDensityController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Fog,float,{public: void __cdecl "
     "corva::fw::a3d::Fog::set_density(float) __ptr64,0}>",
     made_as<a3d::FogDensityController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Camera,float,{public: void __thiscall "
     "corva::fw::a3d::Camera::set_fov(float),0}>",
     made_as<a3d::CameraFovController>},
    {"class corva::g::MethodLinearController<class corva::fw::a3d::Camera,float,{public: void __cdecl "
     "corva::fw::a3d::Camera::set_fov(float) __ptr64,0}>",
     made_as<a3d::CameraFovController>},
};

TEST(Factories, EveryNameOfEveryRowMakesItsClass) {
  a3d::register_a3d_factories();
  for (const NameCase& c : every_name) {
    SCOPED_TRACE(c.name);
    corva::AbstractFactory* factory = corva::find_factory(c.name);
    // Stops at a name without a factory, since the lines below call through the pointer.
    ASSERT_NE(factory, nullptr);
    void* made = factory->create();
    // create returns an untyped pointer, which cannot be cast dynamically. The factory knows the
    // type it made, so it does the conversion to Object.
    corva::io::Object* object = factory->to_object(made);
    EXPECT_TRUE(c.is(object));
    // Takes the pointer that create returned, not the converted one, and has to be called on the
    // factory that made it.
    factory->destroy(made);
  }
}

TEST(Factories, OlderNamesAreFactoriesOfTheirOwn) {
  // Registered here as well, so this test does not depend on the one before it having run.
  a3d::register_a3d_factories();
  // Each name is served by a factory registered under that very name.
  for (const NameCase& c : every_name) EXPECT_EQ(corva::find_factory(c.name)->name(), c.name);
}

// A file of the animation written to disk; its bytes with the header.
void write_file(const std::string& path, const AnimationFile& file) {
  write_bytes(path, written([&](corva::io::OStream& s) { write_animation(s, file); }));
}

// Stores the address of the object, not a copy, so the object has to outlive the returned file.
// Passing a temporary would leave a dangling pointer.
AnimationFile one_object_file(std::uint32_t version, const a3d::Object& object) {
  AnimationFile file;
  file.version = version;
  file.objects.push_back(&object);
  return file;
}

TEST(AnimationFile, VersionZeroHoldsOnlyTheObjects) {
  a3d::Object object;
  object.name = "only";
  write_file("v0/anim.a3d", one_object_file(0, object));
  Animation animation;
  animation.fog.enabled = true;  // a version-0 file switches it off
  // A value other than -1, so that the checks below see what the load wrote and not what was there
  // before.
  animation.spare[0] = animation.spare[1] = 7;
  FakeLoader loader;
  // Loads into an animation that already exists, unlike create_animation, so that the values set
  // above are there to be overwritten.
  ASSERT_TRUE(a3d::DefaultAnimationLoader::load(animation, "v0/anim.a3d", 2, loader));
  ASSERT_EQ(animation.objects.size(), 1u);
  EXPECT_EQ(animation.objects[0]->name, "only");
  EXPECT_TRUE(animation.named_transformations.empty());
  EXPECT_TRUE(animation.cameras.empty());
  EXPECT_FALSE(animation.camera_track);
  EXPECT_FALSE(animation.fog.enabled);
  EXPECT_EQ(animation.spare[0], -1);
  EXPECT_EQ(animation.spare[1], -1);
  EXPECT_FALSE(animation.use_3d_path);
  EXPECT_TRUE(animation.sounds.empty());
  EXPECT_FALSE(animation.looping);
}

// A version-2 file has room for one camera without a name, and a byte says whether it follows.
// Without it the animation gets neither a camera nor a camera track.
TEST(AnimationFile, VersionTwoCameraByte) {
  struct Case {
    bool camera;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    a3d::Object object;
    a3d::Camera camera;
    camera.fov = 0.75f;
    AnimationFile file = one_object_file(2, object);
    // A null pointer makes the writer announce that there is no camera.
    file.single_camera = c.camera ? &camera : nullptr;
    write_file("v2/anim.a3d", file);
    FakeLoader loader;
    a3d::AnimationPtr animation = a3d::create_animation("v2/anim.a3d", 2, loader);
    ASSERT_TRUE(animation);
    if (!c.camera) {
      EXPECT_TRUE(animation->cameras.empty());
      EXPECT_FALSE(animation->camera_track);
      continue;
    }
    ASSERT_EQ(animation->cameras.size(), 1u);
    // The loader names the lone camera "camera_1" and makes a track with a single key at time 0
    // that selects it. The camera is then found by name through a track, just as with the named
    // cameras of version 7.
    ASSERT_EQ(animation->cameras.count("camera_1"), 1u);
    EXPECT_FLOAT_EQ(animation->cameras["camera_1"]->fov, 0.75f);
    ASSERT_TRUE(animation->camera_track);
    ASSERT_EQ(animation->camera_track->key_count(), 1u);
    EXPECT_EQ(animation->camera_track->keys()[0].time, 0.0f);
    EXPECT_EQ(animation->camera_track->keys()[0].value, "camera_1");
  }
}

TEST(AnimationFile, VersionSevenReadsEveryPart) {
  a3d::Object object;
  g::TransformationController named;
  named.set_position(corva::math::Vector3<float>(1, 2, 3));
  AnimationFile file = one_object_file(7, object);
  file.named.push_back({"hand", &named});
  boost::shared_ptr<a3d::Camera> one(new a3d::Camera), two(new a3d::Camera);
  one->fov = 0.5f, two->fov = 1.25f;
  file.cameras = {{"cam_a", one}, {"cam_b", two}};
  file.camera_track.reset(new g::DiscreteStringTrack);
  // "cam_a" holds from time 0 and "cam_b" from time 2.
  file.camera_track->add_key("cam_a", 0), file.camera_track->add_key("cam_b", 2);
  file.use_3d_path = true;
  file.spare[0] = 3, file.spare[1] = 4;
  file.fog.enabled = true, file.fog.density = 0.5f, file.fog.color = Pax::Color(10, 20, 30, 255);
  write_file("v7/anim.a3d", file);
  FakeLoader loader;
  a3d::AnimationPtr animation = a3d::create_animation("v7/anim.a3d", 2, loader);
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->named_transformations.count("hand"), 1u);
  EXPECT_FLOAT_EQ(animation->named_transformations["hand"].position().y, 2.0f);
  ASSERT_EQ(animation->cameras.size(), 2u);
  EXPECT_FLOAT_EQ(animation->cameras["cam_b"]->fov, 1.25f);
  ASSERT_TRUE(animation->camera_track);
  // The track is discrete: at 2.5, past the last key, the value of the key at 2 still holds.
  EXPECT_EQ(animation->camera_track->value_at(2.5f), "cam_b");
  EXPECT_TRUE(animation->use_3d_path);
  EXPECT_EQ(animation->spare[0], 3);
  EXPECT_EQ(animation->spare[1], 4);
  EXPECT_TRUE(animation->fog.enabled);
  EXPECT_FLOAT_EQ(animation->fog.density, 0.5f);
  EXPECT_EQ(animation->fog.color.mGreen, 20);
}

TEST(AnimationFile, ReloadMakesTheCameraCurrentAgain) {
  a3d::Object object;
  a3d::Camera camera;
  // Fills in the viewport, the depth range and the field of view, so that the camera has a
  // complete projection when set_time makes it current.
  camera.viewport[2] = 800, camera.viewport[3] = 600;
  camera.near_distance = 1, camera.far_distance = 100, camera.fov = 1;
  AnimationFile file = one_object_file(2, object);
  file.single_camera = &camera;
  write_file("reload/anim.a3d", file);
  Animation animation;
  FakeLoader loader;
  ASSERT_TRUE(a3d::DefaultAnimationLoader::load(animation, "reload/anim.a3d", 2, loader));
  animation.set_time(0.5f);
  ASSERT_NE(animation.current_camera, nullptr);
  // The second load replaces the cameras, so a pointer kept from the first load would no longer
  // belong to the animation.
  ASSERT_TRUE(a3d::DefaultAnimationLoader::load(animation, "reload/anim.a3d", 2, loader));
  // The time and the camera name are the same as before the reload. The camera must still be
  // looked up again, and not skipped because neither of them changed.
  animation.set_time(0.5f);
  EXPECT_EQ(animation.current_camera, animation.cameras["camera_1"].get());
}

TEST(AnimationFile, TexturesComeFromTheFileFolder) {
  a3d::Object object;
  object.material.diffuse_map.file_name = "Skin.PNG";
  write_file("tex/scene/anim.a3d", one_object_file(7, object));
  FakeLoader loader;
  a3d::AnimationPtr animation = a3d::create_animation("tex/scene/anim.a3d", 2, loader);
  ASSERT_TRUE(animation);
  ASSERT_EQ(loader.requests.size(), 1u);
  // The name "Skin.PNG" is put in lower case, loses its extension and gets the folder of the
  // animation file in front. The loader is thus asked for a path without an extension.
  EXPECT_EQ(loader.requests[0], "tex/scene/skin");
  EXPECT_TRUE(animation->objects[0]->material.diffuse_map.current_image);
}

TEST(AnimationFile, MissingAndDamagedFilesGiveNothing) {
  FakeLoader loader;
  // A file that does not exist gives an empty pointer, not an exception.
  EXPECT_FALSE(a3d::create_animation("nowhere/anim.a3d", 2, loader));

  a3d::Object object;
  AnimationFile file = one_object_file(7, object);
  // Makes the writer store the count given below instead of the real one, so the file announces
  // 4294967295 objects and holds one.
  file.override_count = true;
  file.object_count = 0xFFFFFFFFu;
  write_file("huge/anim.a3d", file);
  // Taken before the load, so that the text read below covers what the load logs.
  LogMark mark;
  EXPECT_FALSE(a3d::create_animation("huge/anim.a3d", 2, loader));
  const std::string log = mark.text();
  // The log entry has to name the file and the offset, which is what someone needs to find the
  // damage.
  EXPECT_NE(log.find("huge/anim.a3d"), std::string::npos) << log;
  EXPECT_NE(log.find("offset"), std::string::npos) << log;

  // A file cut inside its second object: more objects announced than stored.
  a3d::Object second;
  AnimationFile two = one_object_file(7, object);
  two.objects.push_back(&second);
  std::string bytes = written([&](corva::io::OStream& s) { write_animation(s, two); });
  write_bytes("cut/anim.a3d", bytes.substr(0, bytes.size() - 40));
  Animation existing;
  EXPECT_FALSE(a3d::DefaultAnimationLoader::load(existing, "cut/anim.a3d", 2, loader));
  // The load failed partway, and the animation is left with no objects at all, not with those read
  // before the cut.
  EXPECT_TRUE(existing.objects.empty());
}

TEST(AnimationFile, TheSameFileTwiceGivesTwoAnimations) {
  a3d::Object object;
  object.material.diffuse_map.file_name = "shared";
  write_file("twice/anim.a3d", one_object_file(7, object));
  // One loader serves both loads, so its list of requests shows whether the second load asked for
  // the texture again.
  FakeLoader loader;
  auto a = a3d::create_animation("twice/anim.a3d", 2, loader);
  auto b = a3d::create_animation("twice/anim.a3d", 2, loader);
  ASSERT_TRUE(a && b);
  // Each load makes its own objects, so changing one animation does not change the other; the
  // texture is the part they share.
  EXPECT_NE(a->objects[0].get(), b->objects[0].get());
  // The second load found the texture in the cache.
  EXPECT_EQ(a->objects[0]->material.diffuse_map.current_image, b->objects[0]->material.diffuse_map.current_image);
  EXPECT_EQ(loader.requests.size(), 1u);
}

TEST(AnimationFile, MemorySizeCountsObjectsAndNames) {
  Animation animation;
  // An animation without objects counts as 272; what is added below comes on top of that.
  EXPECT_EQ(animation.memory_size(), 272);
  boost::shared_ptr<a3d::Object> object(new a3d::Object);
  object->name = "abc";
  object->link_name = "de";
  object->material.diffuse_map.file_name = "tex";
  // Names count by their length: "abc" and "de" add 5, and "tex" adds 3 to the first map. The
  // second map has no file name and stays at 218. The whole comes to 2226.
  animation.objects.push_back(object);
  // 272 + 1030 + 2 + 3 + material (480 + map 218 + 3 + map 218).
  EXPECT_EQ(animation.memory_size(), 272 + 1030 + 5 + 480 + 221 + 218);
}

// ---- sound lists ----

std::string list_bytes(std::uint32_t version, const std::vector<SoundEntry>& entries, bool looping,
                       bool escaped = false) {
  // The entries are written in the order given, which lets a test store them out of order on
  // purpose.
  return written([&](corva::io::OStream& s) { write_sound_list(s, version, entries, looping, escaped); });
}

TEST(SoundList, OldListsAreOrderedByStart) {
  for (std::uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    // Written with the later sound first, so the order checked below has to come from sorting by
    // start.
    SoundEntry late{"late", 2.0f}, early{"early", 1.0f};
    Animation a;
    Reader reader(list_bytes(version, {late, early}, true));
    ASSERT_TRUE(a.read_sounds(reader.stream));
    ASSERT_EQ(a.sounds.size(), 2u);
    EXPECT_EQ(a.sounds[0]->name, "early");
    EXPECT_EQ(a.sounds[1]->name, "late");
    // Only the name and the start are taken from old lists.
    EXPECT_FALSE(a.sounds[0]->loop);
    EXPECT_FALSE(a.sounds[0]->fade_in);
    EXPECT_EQ(a.sounds[0]->stop, 0.0f);
    // The looping flag of the whole list is read from old lists too, unlike the loop flag of a
    // single sound.
    EXPECT_TRUE(a.looping);
  }
}

// The version of the record decides how much of an entry is read. In these rows version 1 gives
// the name alone, version 2 adds the start and the loop flag, and version 3 adds the fade and the
// stop time. What is not read keeps 0 or false, even though the entry was filled in with other
// values.
TEST(SoundList, EntryRecordsByVersion) {
  struct Case {
    std::uint32_t list_version;
    bool escaped;
    SoundEntry written;
    // What the description holds.
    float start, stop;
    bool loop, fade;
  } cases[] = {
      {3, false, SoundEntry{"boom", 1.5f, true, true, 4.0f, 1}, 0.0f, 0.0f, false, false},
      {3, false, SoundEntry{"boom", 1.5f, true, false, 4.0f, 2}, 1.5f, 0.0f, true, false},
      {3, false, SoundEntry{"boom", 1.5f, false, true, 4.0f, 3}, 1.5f, 4.0f, false, true},
      {2, true, SoundEntry{"boom", 0.25f, true, true, 1.0f, 3}, 0.25f, 1.0f, true, true},
      {2, false, SoundEntry{"boom", 0.25f, true, true, 1.0f, 3}, 0.25f, 1.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list_version << "/" << c.written.record_version);
    Animation a;
    // The same entry is stored three times and the third is checked. A record read with the wrong
    // length would shift the ones after it, and the third would come out wrong.
    Reader reader(list_bytes(c.list_version, {c.written, c.written, c.written}, false, c.escaped));
    ASSERT_TRUE(a.read_sounds(reader.stream));
    ASSERT_EQ(a.sounds.size(), 3u);
    EXPECT_EQ(a.sounds[2]->name, "boom");
    EXPECT_FLOAT_EQ(a.sounds[2]->start, c.start);
    EXPECT_FLOAT_EQ(a.sounds[2]->stop, c.stop);
    EXPECT_EQ(a.sounds[2]->loop, c.loop);
    EXPECT_EQ(a.sounds[2]->fade_in, c.fade);
  }
}

// Losing the last 8 bytes damages the second entry. The read reports failure, the first entry
// stays in the list, and the looping flag keeps false although true was written, because the read
// never gets that far.
TEST(SoundList, ShortListLeavesTheRestUnmade) {
  SoundEntry e{"a", 1.0f};
  std::string bytes = list_bytes(3, {e, e}, true);
  Animation a;
  Reader reader(bytes.substr(0, bytes.size() - 8));
  EXPECT_FALSE(a.read_sounds(reader.stream));
  EXPECT_EQ(a.sounds.size(), 1u);
  EXPECT_FALSE(a.looping);
}

// ---- resolving the sounds of a list ----

class SoundFiles : public ::testing::Test {
 protected:
  // Sounds loaded by one test would otherwise still be known to the next. The developer flag
  // starts out off because it decides whether missing sounds get a placeholder file.
  void SetUp() override {
    TestHost::get();
    corva::fw::reset_sound_tables();
    set_developer(false);
  }
  // The flag is global, so a test that switched it on must not leave it on for the tests that
  // follow.
  void TearDown() override { set_developer(false); }

  // An animation with one object and the given sound list, in `folder`.
  a3d::AnimationPtr load(const std::string& folder, const std::vector<SoundEntry>& entries) {
    a3d::Object object;
    write_file(folder + "/anim.a3d", one_object_file(7, object));
    // The sound list lies beside the animation under the same name with the extension snd.
    // create_animation finds it from the animation's path, so it has to be written before the
    // call.
    write_bytes(folder + "/anim.snd", list_bytes(3, entries, false));
    // The loader lives only for the duration of the load; the returned animation outlasts it.
    FakeLoader loader;
    return a3d::create_animation(folder + "/anim.a3d", 2, loader);
  }
};

TEST_F(SoundFiles, NamesHoldingLoopLoopAndFadeIn) {
  write_bytes("loopy/Birds_Loop.wav", silent_wav(100));
  write_bytes("loopy/bang.wav", silent_wav(100));
  // Both flags of "Birds_Loop" are written as false, so the true values below come from its name.
  // "bang" is the counterpart that keeps what was written.
  auto animation = load("loopy", {SoundEntry{"Birds_Loop", 0.0f, false, false}, SoundEntry{"bang", 0.0f}});
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->sounds.size(), 2u);
  EXPECT_TRUE(animation->sounds[0]->loop);
  EXPECT_TRUE(animation->sounds[0]->fade_in);
  EXPECT_FALSE(animation->sounds[1]->loop);
  EXPECT_FALSE(animation->sounds[1]->fade_in);
  // A sound with a single file of its bare name has that file as its one variant.
  EXPECT_EQ(animation->sounds[0]->variants.size(), 1u);
  EXPECT_EQ(animation->sounds[1]->variants.size(), 1u);
}

TEST_F(SoundFiles, NumberedFilesUpToTheFirstGap) {
  // The four files differ in length, so the durations checked below tell which ones were picked.
  // This one holds 4410 samples at 22050 per second, which is 0.2 seconds.
  write_bytes("numbered/hit_0.ogg", mediatest::OggBytes(mediatest::Sine(440, 22050, 4410, 8000), 22050));
  write_bytes("numbered/hit_1.wav", silent_wav(100));
  write_bytes("numbered/hit_3.wav", silent_wav(300));
  write_bytes("numbered/hit.wav", silent_wav(50));
  auto animation = load("numbered", {SoundEntry{"hit", 0.0f}});
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->sounds.size(), 1u);
  // Numbers 0 and 1; 3 lies past the gap, and the file of the bare name is
  // only used without numbered files.
  const auto& variants = animation->sounds[0]->variants;
  ASSERT_EQ(variants.size(), 2u);
  // Variants keep the order of their numbers, and a number may be an ogg or a wav file. The ogg
  // length is compared with a margin of 0.01, the wav length as 100 samples over 22050.
  EXPECT_NEAR(corva::fw::sound_duration(variants[0]->id), 0.2f, 0.01f);
  EXPECT_FLOAT_EQ(corva::fw::sound_duration(variants[1]->id), 100.0f / 22050.0f);
}

TEST_F(SoundFiles, MissingSoundWritesThePlaceholderOnlyForDevelopers) {
  for (bool developer : {false, true}) {
    SCOPED_TRACE(developer);
    set_developer(developer);
    // Placeholders are made only under data/.
    const std::string folder = developer ? "data/dev_on" : "data/dev_off";
    auto animation = load(folder, {SoundEntry{"whoosh", 0.0f}});
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->sounds.size(), 1u);
    // The sound stays in the list without variants, so a missing file does not make the load fail.
    // This holds for developers too: the placeholder written during this load is not used as a
    // variant.
    EXPECT_TRUE(animation->sounds[0]->variants.empty());
    // The placeholder takes the name of the sound with the extension wav, in the folder of the
    // animation.
    EXPECT_EQ(corva::file_exists(folder + "/whoosh.wav"), developer);
  }
}

TEST_F(SoundFiles, BareFileNameFindsItsListBesideIt) {
  // An animation named without a folder keeps its sound list and sounds in
  // the current folder, not at the root of the file system.
  write_bytes("ding.wav", silent_wav(100));
  a3d::Object object;
  write_file("bare.a3d", one_object_file(7, object));
  // The list's name comes from the animation's by changing the extension, here with no folder in
  // front.
  write_bytes("bare.snd", list_bytes(3, {SoundEntry{"ding", 0.25f}}, true));
  FakeLoader loader;
  auto animation = a3d::create_animation("bare.a3d", 2, loader);
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->sounds.size(), 1u);
  EXPECT_EQ(animation->sounds[0]->variants.size(), 1u);
  // The list was written with looping on, so this also shows that it was found and read to its
  // end.
  EXPECT_TRUE(animation->looping);
}

// A sound name may not lead out of the folder of its animation. The animation still loads and
// keeps the entry, but the entry gets no files.
TEST_F(SoundFiles, NamesLeavingTheFolderAreRefused) {
  set_developer(true);
  // Covers a step to the parent, an absolute path, a step out hidden behind a folder name, and an
  // absolute path with a backslash. In the third, the first ".." merely undoes "a" and the second
  // one leaves the folder.
  for (const char* name : {"../escape", "/abs", "a/../../b", "\\abs"}) {
    SCOPED_TRACE(name);
    auto animation = load("fenced/inner", {SoundEntry{name, 0.0f}});
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->sounds[0]->variants.empty());
  }
  // Seen from fenced/inner, the name "../escape" would resolve to this path.
  EXPECT_FALSE(corva::file_exists("fenced/escape.wav"));
  EXPECT_FALSE(corva::file_exists("/abs.wav"));
  EXPECT_FALSE(corva::file_exists("b.wav"));
}

}  // namespace
