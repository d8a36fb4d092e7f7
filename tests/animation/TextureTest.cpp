// Texture animations, texture matrices, visibility, sprite conversion, maps
// loading their textures and the texture cache.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AnimTestSupport.h"
#include "corva/RefPtrIo.h"

namespace texture_test_cases {

using namespace anim_test;

namespace {

const float pi = 3.14159265358979f;

// Applies a texture matrix to one point. The third component is 1 so that row 2 of the matrix,
// which holds the shift, is added in; with 0 there an offset would have no effect.
std::pair<float, float> map_uv(const math::Matrix4<float>& m, float u, float v) {
  math::Vector4<float> p(u, v, 1, 0);
  math::transform(p, m);
  return {p.x, p.y};
}

}  // namespace

// Four frames of 0.1 from time 1: 1.25 is 2.5 frames in and gives frame 2, and late times stay on
// frame 3, as do NaN and 1e30, which must not reach a plain integer cast. 0.85 lies 1.5 frames
// before the start and is expected to give frame 1, not 0.
TEST(TextureSequence, FrameAtTimes) {
  TextureSequence s;
  s.frame_count_ = 4;
  s.duration_ = 0.1f;
  s.start_ = 1.0f;
  struct Case {
    float t;
    int frame;
  } cases[] = {{1.05f, 0}, {1.25f, 2}, {5.0f, 3}, {0.85f, 1}, {std::nanf(""), 3}, {1e30f, 3}};
  for (const Case& c : cases) EXPECT_EQ(s.frame_at(c.t), c.frame) << c.t;
  // Start plus count times duration: 1 + 4 * 0.1.
  EXPECT_FLOAT_EQ(s.end_time(), 1.4f);
  s.frame_count_ = 1;
  EXPECT_EQ(s.frame_at(3), 0);
}

TEST(TextureSwitcher, FramesClampedAndZeroCount) {
  TextureSwitcher s;
  // A switcher takes the time first and the frame second, the reverse of add_key on the tracks.
  s.add_key(0, 2);
  s.add_key(1, 7);
  s.frame_count = 5;
  EXPECT_EQ(s.frame_at(0.5f), 2);
  // The key says 7, but with five frames the last valid index is 4. The negative frame below is
  // raised to 0 in the same way.
  EXPECT_EQ(s.frame_at(1.5f), 4);
  s.add_key(2, -3);
  EXPECT_EQ(s.frame_at(2.5f), 0);
  // With no frames, count minus one would be -1; the result still has to be 0.
  s.frame_count = 0;
  EXPECT_EQ(s.frame_at(0.5f), 0);
  s.clear();
  EXPECT_EQ(s.frame_at(0.5f), 0);
  // Clearing puts the start at 0, unlike a newly made track, whose start is the largest float.
  EXPECT_EQ(s.keys.start(), 0.0f);
}

// Two controllers share one sequence and a third has a switcher. The sharing must survive the
// record, and each controller must take its range from the animation it has read.
TEST(TextureAnimationRecord, SharedAnimationAndRange) {
  auto seq = boost::shared_ptr<TextureSequence>(new TextureSequence);
  seq->frame_count_ = 4;
  seq->duration_ = 0.5f;
  seq->start_ = 1;
  auto sw = boost::shared_ptr<TextureSwitcher>(new TextureSwitcher);
  sw->frame_names = {"a", "b"};
  sw->add_key(0, 1);
  sw->frame_count = 2;
  sw->start_ = 0.5f;
  Map map;
  for (auto anim : {boost::shared_ptr<TextureAnimation>(seq), boost::shared_ptr<TextureAnimation>(seq),
                    boost::shared_ptr<TextureAnimation>(sw)}) {
    auto c = boost::shared_ptr<TextureAnimationController>(new TextureAnimationController);
    c->animation = anim;
    map.add_controller(c);
  }
  Map back;
  // The list of back, still empty here, is written ahead of the full one. The second load works
  // only if the first consumed exactly the bytes of the empty list.
  Reader r(written([&](io::OStream& s) { back.g::ControlledObj::save(s), map.g::ControlledObj::save(s); }));
  back.g::ControlledObj::load(r.stream);
  back.g::ControlledObj::load(r.stream);
  EXPECT_TRUE(r.stream.good());
  ASSERT_EQ(back.controllers().size(), 3u);
  std::vector<TextureAnimationController*> c;
  for (const auto& e : back.controllers()) c.push_back(dynamic_cast<TextureAnimationController*>(e.get()));
  // Controllers come back in the reverse of the order they were added, so the switcher, added
  // last, is at index 0.
  auto* s2 = dynamic_cast<TextureSwitcher*>(c[0]->animation.get());
  ASSERT_TRUE(s2);
  EXPECT_EQ(s2->frame_names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s2->start_, 0.5f);
  EXPECT_EQ(c[0]->start(), 0.5f);
  // Compares pointers, not contents: both controllers must hold the same object again, not two
  // equal copies.
  EXPECT_EQ(c[1]->animation, c[2]->animation);
  EXPECT_EQ(c[1]->start(), 1.0f);
  // 1 + 4 * 0.5, from the start, count and duration of the sequence.
  EXPECT_FLOAT_EQ(c[1]->end(), 3.0f);
}

TEST(TextureTransformation, MatricesAboutTheCentre) {
  TextureTransformationController t;
  struct Case {
    // Offset, scale and rotation in the order of the defaults array, then the point put in and the
    // point expected.
    float ou, ov, su, sv, rot, u, v, eu, ev;
  } cases[] = {
      {0.25f, 0, 1, 1, 0, 0, 0, -0.25f, 0},
      {0, 0, 1, 1, pi / 2, 1, 0.5f, 0.5f, 0},
      {0, 0, 2, 2, 0, 1, 1, 1.5f, 1.5f},
  };
  for (const Case& c : cases) {
    const float values[5] = {c.ou, c.ov, c.su, c.sv, c.rot};
    // The tracks have no keys, so the matrix is built from the defaults and the time passed below
    // does not matter.
    for (int i = 0; i < 5; ++i) t.defaults[i] = values[i];
    const auto uv = map_uv(t.matrix_at(0), c.u, c.v);
    EXPECT_NEAR(uv.first, c.eu, 1e-6f);
    EXPECT_NEAR(uv.second, c.ev, 1e-6f);
  }
}

// The controller's range covers its tracks together: u offset keys at 0.5 and 2 and rotation keys
// at 1 and 3 give 0.5 to 3.
TEST(TextureTransformation, RecordRangeAndMapUpdate) {
  TextureTransformationController t;
  t.tracks[0].add_key(0, 0.5f);
  t.tracks[0].add_key(1, 2);
  t.tracks[4].add_key(0, 1);
  t.tracks[4].add_key(0, 3);
  TextureTransformationController back;
  {
    Reader r(written([&](io::OStream& s) { t.save(s); }));
    back.load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  EXPECT_EQ(back.start(), 0.5f);
  EXPECT_EQ(back.end(), 3.0f);
  // A scale without keys has to default to 1; a 0 would collapse the texture to a single point.
  EXPECT_EQ(back.defaults[2], 1.0f);
  Map map;
  auto shared = boost::shared_ptr<TextureTransformationController>(new TextureTransformationController(back));
  map.add_controller(shared);
  map.update(2);
  // The u offset is 1 at time 2 and the rotation is 0 throughout, so the shift in row 2 is just
  // the offset with its sign turned.
  EXPECT_NEAR(map.texture_matrix(2, 0), -1.0f, 1e-6f);

  // The discrete kind holds its values.
  DiscreteTextureTransformationController d;
  d.tracks[0].add_key(0, 0);
  d.tracks[0].add_key(1, 1);
  // At 0.9 the key at time 0 still holds. Blending would have moved the point to about -0.9.
  EXPECT_NEAR(map_uv(d.matrix_at(0.9f), 0, 0).first, 0, 1e-6f);
}

// One controller is pointed at owners of different types in turn. Later checks rely on values left
// by earlier ones, so the order of the steps matters.
TEST(Visibility, LinearDiscreteAndOwners) {
  VisibilityController linear;
  linear.track.reset(new g::LinearFloatKeyTrack);
  linear.track->add_key(0, 0);
  linear.track->add_key(1, 1);
  DiscreteVisibilityController discrete;
  discrete.track.reset(new g::DiscreteFloatKeyTrack);
  discrete.track->add_key(0, 0);
  discrete.track->add_key(1, 1);
  linear.set_loop_mode(0), discrete.set_loop_mode(0);
  // The tracks are filled by hand, so the end is set by hand too, to the time of the last key.
  linear.set_end(1), discrete.set_end(1);

  Object object;
  linear.set_owner(&object);
  linear.update(0.25f);
  EXPECT_FLOAT_EQ(object.visibility, 0.25f);
  discrete.set_owner(&object);
  // Overwrites the 0.25 from above: the key at 0 holds until time 1, so the value is 0. The last
  // check of this test relies on it.
  discrete.update(0.25f);
  EXPECT_EQ(object.visibility, 0.0f);

  // Other owners take the value through their own setter.
  Material material;
  linear.set_owner(&material);
  linear.update(0.5f);
  EXPECT_FLOAT_EQ(material.alpha, 0.5f);
  Fog fog;
  linear.set_owner(&fog);
  linear.update(0.75f);
  EXPECT_FLOAT_EQ(fog.density, 0.75f);
  // An owner without such a value is left alone.
  Map map;
  const Map before = map;
  linear.set_owner(&map);
  // A map has nothing for a visibility value to go to, so the update must pass without touching
  // it.
  linear.update(0.5f);
  EXPECT_EQ(map.frame_index, before.frame_index);

  linear.set_enabled(false);
  linear.set_owner(&object);
  // If the controller were enabled, time 1 would set the visibility to 1. The 0 left by the
  // discrete controller shows that nothing was written.
  linear.update(1);
  EXPECT_EQ(object.visibility, 0.0f);
}

TEST(Visibility, RecordRangeAndSharedTrack) {
  auto track = boost::shared_ptr<g::LinearFloatKeyTrack>(new g::LinearFloatKeyTrack);
  track->add_key(0, 0.5f);
  track->add_key(1, 2);
  Object o;
  for (int i = 0; i < 2; ++i) {
    auto c = boost::shared_ptr<VisibilityController>(new VisibilityController);
    c->track = track;
    o.add_controller(c);
  }
  // This one has no track at all, so reading, range and update have to cope with a null track.
  o.add_controller(boost::shared_ptr<DiscreteVisibilityController>(new DiscreteVisibilityController));
  Object back;
  Reader r(written([&](io::OStream& s) { o.g::ControlledObj::save(s); }));
  back.g::ControlledObj::load(r.stream);
  EXPECT_TRUE(r.stream.good());
  ASSERT_EQ(back.controllers().size(), 3u);
  // The list comes back in reverse, so the controller without a track, added last, is read first.
  auto it = back.controllers().begin();
  auto* none = dynamic_cast<DiscreteVisibilityController*>((it++)->get());
  auto* a = dynamic_cast<VisibilityController*>((it++)->get());
  auto* b = dynamic_cast<VisibilityController*>((it++)->get());
  ASSERT_TRUE(none && a && b);
  // With no track to give a range, the start stays above the end.
  EXPECT_EQ(none->start(), 100000.0f);
  EXPECT_EQ(none->end(), 0.0f);
  EXPECT_EQ(a->start(), 0.5f);
  EXPECT_EQ(a->end(), 2.0f);
  EXPECT_EQ(a->track, b->track);
  back.visibility = 0.3f;
  none->set_owner(&back);
  none->update(1);
  // Without a track there is no value to apply, so the 0.3 set by hand remains.
  EXPECT_EQ(back.visibility, 0.3f);
}

namespace {

// An old object with a legacy sprite of three keys at 0, 0.1, 0.2.
std::string sprite_object(bool with_uv) {
  Object o;
  // The two corners span 2 by 1 units, which become the frame's width and height. There are no
  // indices, so without a conversion the object has nothing to draw.
  o.mesh.vertices = {Vertex{-4, -2, 0, 0, 0, 0}, Vertex{-2, -1, 0, 0, 0, 0}};
  o.material.diffuse_map.file_name = "spr";
  // The negative y scale ends up in the vertical frame offset, where it turns the sign.
  o.transformation.set_scale(math::Vector3<float>(1, -1, 1));
  // The conversion requires a texture controller on the diffuse map; leaving it out gives the
  // input for the refused case.
  if (with_uv)
    o.material.diffuse_map.add_controller(
        boost::shared_ptr<DiscreteTextureTransformationController>(new DiscreteTextureTransformationController));
  g::DiscreteTransformationController sprite;
  sprite.position_track = corva::RefPtr<g::DiscreteVectorTrack>(new g::DiscreteVectorTrack);
  sprite.scale_track = corva::RefPtr<g::DiscreteVectorTrack>(new g::DiscreteVectorTrack);
  for (int i = 0; i < 3; ++i) {
    // Each key moves the sprite one unit further in x, which lets the test tell the offsets of the
    // frames apart.
    sprite.position_track->add_key(math::Vector3<float>(float(i), 0, 0), 0.1f * i);
    sprite.scale_track->add_key(math::Vector3<float>(1, 1, 1), 0.1f * i);
  }
  sprite.set_loop_mode(0);
  return written([&](io::OStream& s) { write_object(s, o, 4, &sprite, true); });
}

}  // namespace

// Each sprite key turns into one frame of the map and one switcher key, so the old motion becomes
// frame offsets. The uv controller is replaced by the controller that picks the frame.
TEST(SpriteConversion, ThreeKeysGiveASwitcher) {
  Object o;
  {
    Reader r(sprite_object(true));
    read_scene_object(r.stream, o);
    EXPECT_TRUE(r.stream.good());
  }
  // Version 4 does not store a kind, so the 2 is a result of the conversion.
  EXPECT_EQ(o.kind, 2);
  const Map& map = o.material.diffuse_map;
  ASSERT_EQ(map.controllers().size(), 1u);  // the uv controller is gone
  auto* frames = dynamic_cast<TextureAnimationController*>(map.controllers().front().get());
  ASSERT_TRUE(frames);
  auto* sw = dynamic_cast<TextureSwitcher*>(frames->animation.get());
  ASSERT_TRUE(sw);
  EXPECT_EQ(sw->frame_count, 3);
  ASSERT_EQ(sw->keys.key_count(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(sw->keys.key_at(i).time, 0.1f * i);
    EXPECT_EQ(sw->keys.key_at(i).value, i);
  }
  ASSERT_EQ(map.frames.size(), 3u);
  EXPECT_EQ(map.frames[0].name, "spr");
  EXPECT_EQ(map.frames[0].width, 2);   // box 2 x 1
  EXPECT_EQ(map.frames[0].height, 1);
  EXPECT_EQ(map.frames[0].offset_x, -3);  // -trunc((0 - -4) - 1 - 0 + 0.5)
  // The second key lies one unit further in x, so the 3.5 of the first frame becomes 2.5, cut to 2
  // and negated.
  EXPECT_EQ(map.frames[1].offset_x, -2);
  // The sum is -1.5, and cutting toward zero gives -1; rounding down would give -2.
  EXPECT_EQ(map.frames[0].offset_y, -1);  // trunc((2 - 0 - 0) * -1 + 0.5)
  EXPECT_EQ(map.frames[0].uv[2], 1.0f);
  EXPECT_EQ(o.transformation.scale().z, 1.0f);
  // A quarter turn about x, whose quaternion has the sine of 45 degrees in x.
  EXPECT_NEAR(o.transformation.rotation().x, std::sqrt(0.5f), 1e-6f);
}

// A sprite that lacks what the conversion expects is no read error: the stream stays good, the map
// gets no frames, a log line says so, and the kind is 3 because the mesh has no indices.
TEST(SpriteConversion, FailedExpectationsAreSkipped) {
  LogMark mark;
  Object o;
  Reader r(sprite_object(false));  // no uv controller on the map
  read_scene_object(r.stream, o);
  EXPECT_TRUE(r.stream.good());
  EXPECT_EQ(o.kind, 3);
  EXPECT_TRUE(o.material.diffuse_map.frames.empty());
  EXPECT_NE(mark.text().find("does not convert"), std::string::npos);
}

TEST(MapFrames, SetFrameStaysInsideTheImages) {
  Map map;
  // With no images there is no index to clamp to, so the map must end up with no current image.
  map.set_frame(5);
  EXPECT_FALSE(map.current_image);
  map.images = {fake_image(), fake_image()};
  struct Case {
    int index, kept;
  } cases[] = {{1, 1}, {2, 1}, {-1, 0}, {100000, 1}, {0, 0}};
  // The cases share one map, so their order counts: the index is 1 before -1 is tried, and the 0
  // that follows is a real change.
  for (const Case& c : cases) {
    map.set_frame(c.index);
    EXPECT_EQ(map.frame_index, c.kept);
    EXPECT_EQ(map.current_image, map.images[std::size_t(c.kept)]);
  }
  // A switcher with no frames drives frame 0.
  auto sw = boost::shared_ptr<TextureSwitcher>(new TextureSwitcher);
  sw->add_key(0, 3);
  auto c = boost::shared_ptr<TextureAnimationController>(new TextureAnimationController);
  c->animation = sw;
  map.add_controller(c);
  map.update(0);
  EXPECT_EQ(map.frame_index, 0);
}

// Names match regardless of case and extension, on either side: "Wall" fits both "wall.png" and
// "wall". A map with frames refuses even a matching name.
TEST(MapTexture, ReplaceTexture) {
  Map map;
  map.file_name = "wall.png";
  const ImagePtr image = fake_image();
  EXPECT_TRUE(map.replace_texture("Wall", image));
  EXPECT_EQ(map.current_image, image);
  EXPECT_TRUE(map.replace_texture("WALL.PNG", image));
  EXPECT_FALSE(map.replace_texture("floor", image));
  map.file_name = "wall";
  EXPECT_TRUE(map.replace_texture("Wall", image));
  map.frames.resize(1);
  EXPECT_FALSE(map.replace_texture("Wall", image));
}

namespace {

// The counter gives each call in this process a folder of its own, so tests do not see each
// other's files. The files hold just an "x", since only their names matter. The returned path ends
// in a slash, so callers can append a name directly.
std::string folder_with(const std::vector<std::string>& files) {
  static int serial = 0;
  const std::string dir = "maps" + std::to_string(serial++) + "/";
  std::filesystem::create_directories(dir);
  for (const std::string& f : files) std::ofstream(dir + f) << "x";
  return dir;
}

// Stands in for a player and keeps what it was told, so a test can check which calls a map made
// and with what values.
struct FakeVideo : VideoTexture {
  void set_play_mode(int m) override { mode = m; }
  void set_alpha_only(bool a) override { alpha_only = a; }
  void open(const std::string& p) override {
    // Stored before the throw, so the path is known even when opening fails.
    path = p;
    if (fail) throw std::runtime_error("not a video");
  }
  // Becomes the end of the controller that a map creates for the video.
  float duration() override { return 4; }
  void set_time(float s) override { time = s; }
  ImagePtr image() override { return picture; }
  int mode = 0;
  bool alpha_only = false, fail = false;
  std::string path;
  // A negative start value shows whether set_time has been called.
  float time = -1;
  ImagePtr picture = fake_image();
};

// Keeps the video opened last within reach of the test, which otherwise sees only the map that
// holds it.
std::shared_ptr<FakeVideo> last_video;
bool videos_fail = false;

std::shared_ptr<VideoTexture> open_fake(VideoKind) {
  last_video = std::make_shared<FakeVideo>();
  // The flag is copied when a video is created, so changing videos_fail affects later videos and
  // not those already open.
  last_video->fail = videos_fail;
  return last_video;
}

}  // namespace

// Goes through the sources a map can load from: its frames, a video found in the folder by name,
// and a still image through the loader.
TEST(MapTexture, FramesStillImagesAndVideos) {
  FakeLoader loader;
  const std::string dir = folder_with({"sky.ogv", "Sky_Loop.ivf"});

  // Frames win over a video of the same name.
  Map frames;
  frames.file_name = "sky.png";
  frames.frames.resize(2);
  frames.frames[0].name = "f0.png";
  frames.frames[1].name = "f1.png";
  frames.load_texture(loader, dir, 0);
  EXPECT_EQ(frames.images.size(), 2u);
  EXPECT_EQ(frames.current_image, frames.images[0]);
  EXPECT_EQ(frames.file_name, "sky");
  // The video is still found and its name kept, although the frames supply the images.
  EXPECT_EQ(frames.video_file_name, "sky.ogv");

  // The opener is shared by the whole program, so the previous one is kept and put back further
  // down.
  const VideoOpener previous = set_video_opener(&open_fake);
  Map theora;
  theora.file_name = "sky.png";
  theora.load_texture(loader, dir, 0);
  EXPECT_EQ(theora.video_file_name, "sky.ogv");
  ASSERT_TRUE(last_video);
  EXPECT_EQ(last_video->path, dir + "sky.ogv");
  EXPECT_EQ(last_video->mode, 0);
  EXPECT_EQ(theora.current_image, last_video->picture);
  ASSERT_EQ(theora.controllers().size(), 1u);
  EXPECT_EQ(theora.controllers().front()->loop_mode(), 0);
  // The controller added by load_texture passes the map's time on to the video.
  theora.update(1.5f);
  EXPECT_EQ(last_video->time, 1.5f);

  Map looped;
  looped.file_name = "Sky_Loop.png";
  looped.video_alpha_only = true;
  looped.load_texture(loader, dir, 0);
  // Sky_Loop plays in mode 3 and its controller loops with mode 1, where sky has 0 for both.
  EXPECT_EQ(last_video->mode, 3);
  EXPECT_TRUE(last_video->alpha_only);
  ASSERT_EQ(looped.controllers().size(), 1u);
  EXPECT_EQ(looped.controllers().front()->loop_mode(), 1);
  EXPECT_EQ(looped.controllers().front()->end(), 4.0f);

  // A video that fails to open leaves the map without an image.
  videos_fail = true;
  LogMark mark;
  Map broken;
  broken.file_name = "sky.png";
  // An image is put in beforehand, so the check below proves that the failed load removes it.
  broken.current_image = fake_image();
  broken.load_texture(loader, dir, 0);
  EXPECT_FALSE(broken.current_image);
  EXPECT_TRUE(broken.controllers().empty());
  EXPECT_NE(mark.text().find("Can't open video file: " + dir + "sky.ogv"), std::string::npos);
  videos_fail = false;

  // Without a video player every video fails the same way.
  set_video_opener(nullptr);
  Map none;
  none.file_name = "sky";
  none.load_texture(loader, dir, 2);
  EXPECT_FALSE(none.current_image);
  set_video_opener(previous);

  // A still image through the cache.
  Map still;
  still.file_name = "stone.png";
  still.load_texture(loader, dir, 0);
  EXPECT_TRUE(still.current_image);
  // The folder has no video named stone, so the loader is asked, with the extension cut off.
  EXPECT_EQ(loader.requests.back(), dir + "stone");
}

namespace {
std::vector<std::pair<std::string, std::string>> boxes;
void record_box(const std::string& text, const std::string& caption) { boxes.emplace_back(text, caption); }
}  // namespace

// The cache key is the folder and name in lower case, with forward slashes and no extension.
// Spellings that lead to the same key share one image and one request to the loader.
TEST(TextureCache, KeysShareAndExpire) {
  // The cache outlives a single test, so entries left by others have to go before requests are
  // counted.
  clear_texture_cache();
  FakeLoader loader;
  ImagePtr a = load_texture_cached("Dir\\A.PNG", "", loader, 0);
  ImagePtr b = load_texture_cached("dir/a.jpg", "", loader, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(loader.requests, (std::vector<std::string>{"dir/a"}));

  ImagePtr c = load_texture_cached("x.png", "Data\\Anim", loader, 0);
  // A slash at the end of the folder must not be doubled: both spellings give data/anim/x.
  ImagePtr d = load_texture_cached("X.bmp", "data/anim/", loader, 0);
  EXPECT_EQ(c, d);
  EXPECT_EQ(loader.requests.back(), "data/anim/x");

  ImagePtr e = load_texture_cached("noext", "some.dir", loader, 0);
  // The dot belongs to the folder, not to an extension. Cutting at the last dot of the whole path
  // would leave just "some".
  EXPECT_EQ(loader.requests.back(), "some.dir/noext");
  EXPECT_FALSE(load_texture_cached("", "dir", loader, 0));

  // Once nobody holds the image, it is loaded again.
  a.reset();
  b.reset();
  const std::size_t before = loader.requests.size();
  ImagePtr again = load_texture_cached("dir/A.png", "", loader, 0);
  EXPECT_TRUE(again);
  EXPECT_EQ(loader.requests.size(), before + 1);
}

// Asks for the same missing file in each error mode: 0 writes to the log, 1 shows a message box, 2
// stays silent. An earlier failure does not keep a later request from reporting.
TEST(TextureCache, MissingFilesByErrorMode) {
  clear_texture_cache();
  FakeLoader loader;
  // Given in the form the loader receives: lower case and without an extension.
  loader.missing = {"dir/gone"};
  {
    LogMark mark;
    EXPECT_FALSE(load_texture_cached("Gone.png", "Dir", loader, 0));
    const std::string text = mark.text();
    EXPECT_NE(text.find("[animationA3d]"), std::string::npos) << text;
    EXPECT_NE(text.find("File :dir/gone not found!"), std::string::npos) << text;
  }
  const MessageBoxHook previous = set_message_box_hook(&record_box);
  boxes.clear();
  {
    LogMark mark;
    EXPECT_FALSE(load_texture_cached("gone", "dir", loader, 1));
    EXPECT_EQ(mark.text().find("not found"), std::string::npos);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "File :dir/gone not found!");
  EXPECT_EQ(boxes[0].second, "Error");
  {
    LogMark mark;
    EXPECT_FALSE(load_texture_cached("gone", "dir", loader, 2));
    EXPECT_EQ(mark.text(), "");
    // Still the one box from mode 1.
    EXPECT_EQ(boxes.size(), 1u);
  }
  set_message_box_hook(previous);
}

// Eight threads ask for the same key at once. Each must get an image, and the cache must end up
// with a single entry.
TEST(TextureCache, ConcurrentFirstUse) {
  clear_texture_cache();
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<ImagePtr> got(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      FakeLoader loader;
      // Here i is a copy, because the loop goes on changing its own. What is captured by reference
      // stays valid since the threads are joined before the test ends.
      got[std::size_t(i)] = load_texture_cached("shared.png", "t", loader, 2);
    });
  for (auto& t : threads) t.join();
  for (const ImagePtr& g : got) EXPECT_TRUE(g);
  EXPECT_EQ(texture_cache_size(), 1u);
}

}  // namespace texture_test_cases
