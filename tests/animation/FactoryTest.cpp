// Every stored class answers to its file name through the factory map, and
// writes itself under that name.

#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "animation/Factories.h"
#include "corva/Factory.h"

namespace factory_test_cases {

using namespace anim_test;

namespace {

// Checks the link between name and class in both directions. The factory found under the name must
// create something that really is a T, and the type name of T must be that same string. A name
// without a factory gives false, so the caller reports it as a failed row.
template <class T>
bool makes(const char* name) {
  corva::AbstractFactory* f = corva::find_factory(name);
  if (!f) return false;
  void* made = f->create();
  // The created pointer is untyped, so the factory has to turn it into an io::Object. A plain cast
  // here would give a wrong address for a class whose io::Object base does not lie at its start.
  io::Object* object = f->to_object(made);
  // Worked out before the object is destroyed, because dynamic_cast needs it alive. The flag is
  // then all that is kept of it.
  const bool right = dynamic_cast<T*>(object) != nullptr;
  // Takes the pointer that create returned, not the converted one, since the two addresses may
  // differ.
  f->destroy(made);
  return right && std::string(corva::readable_type_name(typeid(T))) == name;
}

}  // namespace

// Registration has to come before the lookups. The names follow the spelling of Microsoft's
// compiler, with class and struct prefixes, __thiscall and a space between closing brackets. They
// are compared character for character, so a change in spacing is enough to break a row and the
// reading of files that hold the name.
TEST(Factories, FileNamesMakeTheirClasses) {
  register_animation_factories();
  const std::string vec = "class corva::math::Vector3<float>", quat = "class corva::math::Quaternion<float>";
  // The name is a std::string because several rows are joined at run time from the vector and
  // quaternion parts. The check is a plain function pointer, which lets instances of makes for
  // different classes share one table.
  struct Case {
    std::string name;
    bool (*check)(const char*);
  } cases[] = {
      {"class corva::fw::a3d::Material", &makes<Material>},
      {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<float> >", &makes<g::LinearFloatTrack>},
      {"class corva::fw::a3d::MeshMorph", &makes<MeshMorph>},
      {"class corva::fw::a3d::TextureTransformationController", &makes<TextureTransformationController>},
      {"class corva::fw::a3d::TextureAnimationController", &makes<TextureAnimationController>},
      {"class corva::fw::a3d::TextureSequence", &makes<TextureSequence>},
      {"class corva::fw::a3d::TextureSwitcher", &makes<TextureSwitcher>},
      {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<" + vec + " > >", &makes<g::LinearVectorTrack>},
      {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<" + quat + " > >",
       &makes<g::LinearQuaternionTrack>},
      {"class corva::fw::a3d::DiscreteTextureTransformationController",
       &makes<DiscreteTextureTransformationController>},
      {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<" + vec + " > >",
       &makes<g::DiscreteVectorTrack>},
      {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<" + quat + " > >",
       &makes<g::DiscreteQuaternionTrack>},
      {"class corva::g::LinearInterpolator<struct corva::g::LinearFloatKey>", &makes<g::LinearFloatKeyTrack>},
      {"class corva::fw::a3d::Map", &makes<Map>},
      {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<class std::basic_string<char,struct "
       "std::char_traits<char>,class std::allocator<char> > > >",
       &makes<g::DiscreteStringTrack>},
      {"class corva::fw::a3d::Camera", &makes<Camera>},
      {"class corva::g::DiscreteInterpolator<struct corva::g::DiscreteFloatKey>", &makes<g::DiscreteFloatKeyTrack>},
      {"class corva::fw::a3d::Fog", &makes<Fog>},
      {"class corva::fw::a3d::MapVideoTextureController", &makes<MapVideoTextureController>},
      {"class corva::g::MethodLinearController<class corva::fw::a3d::Material,struct corva::fw::a3d::RgbaF,{public: "
       "void __thiscall corva::fw::a3d::Material::set_diffuse_color(struct corva::fw::a3d::RgbaF),0}>",
       &makes<MaterialColorController>},
      {"class corva::g::LinearInterpolator<struct corva::g::LinearKey<struct corva::fw::a3d::RgbaF> >",
       &makes<g::LinearColorTrack>},
      {"class corva::g::MethodLinearController<class corva::fw::a3d::Fog,struct corva::fw::a3d::RgbaF,{public: void "
       "__thiscall corva::fw::a3d::Fog::set_color(struct corva::fw::a3d::RgbaF),0}>",
       &makes<FogColorController>},
      {"class corva::fw::a3d::VisibilityController", &makes<VisibilityController>},
      {"class corva::fw::a3d::DiscreteVisibilityController", &makes<DiscreteVisibilityController>},
      {"class corva::g::MethodLinearController<class corva::fw::a3d::MeshMorph,float,{public: void __thiscall "
       "corva::fw::a3d::MeshMorph::set_morph_time(float),0}>",
       &makes<MorphTimeController>},
      {"class corva::g::MethodLinearController<class corva::fw::a3d::Material,float,{public: void __thiscall "
       "corva::fw::a3d::Material::set_alpha(float),0}>",
       &makes<MaterialAlphaController>},
      {"class corva::g::MethodLinearController<class corva::fw::a3d::Fog,float,{public: void __thiscall "
       "corva::fw::a3d::Fog::set_density(float),0}>",
       &makes<FogDensityController>},
      {"class corva::g::MethodLinearController<class corva::fw::a3d::Camera,float,{public: void __thiscall "
       "corva::fw::a3d::Camera::set_fov(float),0}>",
       &makes<CameraFovController>},
  };
  // EXPECT rather than ASSERT, so one run lists all the names that fail.
  for (const Case& c : cases) EXPECT_TRUE(c.check(c.name.c_str())) << c.name;
}

// Copies a material through its factory, without naming the copy constructor. Controllers sit at
// two levels, on the material and on the map inside it, and both must be cloned and attached to
// the new objects.
TEST(Factories, CopiedMaterialCopiesItsControllers) {
  Material m;
  m.add_controller(boost::shared_ptr<MaterialAlphaController>(new MaterialAlphaController));
  m.diffuse_map.add_controller(boost::shared_ptr<TextureAnimationController>(new TextureAnimationController));
  corva::AbstractFactory* f = corva::find_factory("class corva::fw::a3d::Material");
  ASSERT_TRUE(f);
  // This is raw memory with no Material in it yet. The next call constructs the copy there, and
  // until then the pointer must not be used as a Material.
  void* memory = f->allocate();
  f->uninitialized_copy(memory, &m);
  auto* copy = static_cast<Material*>(memory);
  // ASSERT, because calling front() on an empty list in the lines below would be undefined.
  ASSERT_EQ(copy->controllers().size(), 1u);
  // A shared controller could have just one owner, so updating one material would act on the
  // other.
  EXPECT_NE(copy->controllers().front(), m.controllers().front());
  EXPECT_EQ(copy->controllers().front()->owner(), copy);
  ASSERT_EQ(copy->diffuse_map.controllers().size(), 1u);
  // The owner has to be the map inside the copy. If it still pointed to the source's map, the
  // controller would drive the wrong map and dangle once the source was gone.
  EXPECT_EQ(copy->diffuse_map.controllers().front()->owner(), &copy->diffuse_map);
  // The factory allocated the memory, so the factory also has to end the object. A plain delete
  // might not match how it was allocated.
  f->destroy(copy);
}

}  // namespace factory_test_cases
