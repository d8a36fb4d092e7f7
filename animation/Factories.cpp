/*
 * Ties stored class names to factories that create objects of those classes, so that a name in a
 * stream can become an object again. One list owns the factories; it is built on the first call of
 * either registration function and kept until the program ends. Classes with older spellings have
 * further factories under those names, while the type itself is registered under its current name.
 * A constant makes the call during static initialisation if nothing has made it before.
 */
#include "animation/Factories.h"

#include <memory>
#include <vector>

#include "animation/Scene.h"
#include "corva/Factory.h"

namespace corva {
namespace fw {
namespace a3d {

namespace {

using Factories = std::vector<std::unique_ptr<AbstractFactory>>;

template <class T>
void add(Factories& factories) {
  // Both steps are needed: this one leads from an object's type to its name, the next from the
  // name to a new object.
  register_type_name(typeid(T), TypeName<T>::value);
  factories.emplace_back(new Factory<T, 3>(TypeName<T>::value));
}

// An older spelling of a class name, served by a factory of its own so that
// files written under it still load.
template <class T>
void add_alias(Factories& factories, const char* name) {
  // Only a factory is added. The type's registered name is left alone, so an object made from an
  // older spelling still goes by its current name.
  factories.emplace_back(new Factory<T, 3>(name));
}

// Each entry is used as a factory name exactly as it stands, so a changed space or bracket would
// make it a different name. The two differ in the calling convention and in the namespace of the
// colour type.
const char* const older_colour_names[] = {
    "class corva::g::MethodLinearController<class corva::fw::a3d::Material,struct corva::g::RgbaF,{public: void "
    "__thiscall corva::fw::a3d::Material::set_diffuse_color(struct corva::g::RgbaF),0}>",
    "class corva::g::MethodLinearController<class corva::fw::a3d::Material,struct corva::fw::a3d::RgbaF,{public: void "
    "__cdecl corva::fw::a3d::Material::set_diffuse_color(struct corva::fw::a3d::RgbaF) __ptr64,0}>"};
const char* const older_fog_colour_names[] = {
    "class corva::g::MethodLinearController<class corva::fw::a3d::Fog,struct corva::g::RgbaF,{public: void "
    "__thiscall corva::fw::a3d::Fog::set_color(struct corva::g::RgbaF),0}>",
    "class corva::g::MethodLinearController<class corva::fw::a3d::Fog,struct corva::fw::a3d::RgbaF,{public: void "
    "__cdecl corva::fw::a3d::Fog::set_color(struct corva::fw::a3d::RgbaF) __ptr64,0}>"};

Factories* make_factories() {
  // The caller takes ownership of the list. A new stored class needs a line here, and an alias
  // line for each older spelling that files may carry.
  auto* f = new Factories;
  add<Material>(*f);
  add<g::LinearFloatTrack>(*f);
  add<MeshMorph>(*f);
  add<TextureTransformationController>(*f);
  add<TextureAnimationController>(*f);
  add<TextureSequence>(*f);
  add<TextureSwitcher>(*f);
  add<g::LinearVectorTrack>(*f);
  add<g::LinearQuaternionTrack>(*f);
  add<DiscreteTextureTransformationController>(*f);
  add<g::DiscreteVectorTrack>(*f);
  add<g::DiscreteQuaternionTrack>(*f);
  add<g::LinearFloatKeyTrack>(*f);
  add<Map>(*f);
  add<g::DiscreteStringTrack>(*f);
  add<Camera>(*f);
  add<g::DiscreteFloatKeyTrack>(*f);
  add<Fog>(*f);
  add<MapVideoTextureController>(*f);
  add<MaterialColorController>(*f);
  for (const char* name : older_colour_names) add_alias<MaterialColorController>(*f, name);
  add<g::LinearColorTrack>(*f);
  add_alias<g::LinearColorTrack>(*f, "class corva::g::LinearInterpolator<struct corva::g::LinearKey<struct corva::g::RgbaF> >");
  add<FogColorController>(*f);
  for (const char* name : older_fog_colour_names) add_alias<FogColorController>(*f, name);
  add<VisibilityController>(*f);
  add_alias<VisibilityController>(*f, "class corva::g::VisibilityController");
  add<DiscreteVisibilityController>(*f);
  add_alias<DiscreteVisibilityController>(*f, "class corva::g::DiscreteVisibilityController");
  add<MorphTimeController>(*f);
  add_alias<MorphTimeController>(*f,
                                 "class corva::g::MethodLinearController<class corva::fw::a3d::MeshMorph,float,{public: "
                                 "void __cdecl corva::fw::a3d::MeshMorph::set_morph_time(float) __ptr64,0}>");
  add<MaterialAlphaController>(*f);
  add_alias<MaterialAlphaController>(*f,
                                     "class corva::g::MethodLinearController<class corva::fw::a3d::Material,float,{public: "
                                     "void __cdecl corva::fw::a3d::Material::set_alpha(float) __ptr64,0}>");
  add<FogDensityController>(*f);
  add_alias<FogDensityController>(*f,
                                  "class corva::g::MethodLinearController<class corva::fw::a3d::Fog,float,{public: void "
                                  "__cdecl corva::fw::a3d::Fog::set_density(float) __ptr64,0}>");
  add<CameraFovController>(*f);
  add_alias<CameraFovController>(*f,
                                 "class corva::g::MethodLinearController<class corva::fw::a3d::Camera,float,{public: void "
                                 "__cdecl corva::fw::a3d::Camera::set_fov(float) __ptr64,0}>");
  // These four types get a name but no factory here; Controller, for one, is abstract and could
  // not be created.
  register_type_name(typeid(g::Controller), TypeName<g::Controller>::value);
  register_type_name(typeid(TextureAnimation), TypeName<TextureAnimation>::value);
  register_type_name(typeid(g::TransformationController), TypeName<g::TransformationController>::value);
  register_type_name(typeid(g::DiscreteTransformationController),
                     TypeName<g::DiscreteTransformationController>::value);
  return f;
}

// Registered during static initialisation as well, so that reading never
// depends on which classes were used before.
const bool registered_at_start = (register_a3d_factories(), true);

}  // namespace

// The function-local static runs make_factories once, even when several threads make the first
// call together. A call from another file's static initialisation just brings that moment forward.
void register_a3d_factories() {
  // Lives to the end of the run; destroying it unregisters the names.
  static std::unique_ptr<Factories> factories(make_factories());
  (void)registered_at_start;
}

void register_animation_factories() { register_a3d_factories(); }

}  // namespace a3d
}  // namespace fw
}  // namespace corva
