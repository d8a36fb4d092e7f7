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
  register_type_name(typeid(T), TypeName<T>::value);
  factories.emplace_back(new Factory<T, 3>(TypeName<T>::value));
}

Factories* make_factories() {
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
  add<g::LinearColorTrack>(*f);
  add<FogColorController>(*f);
  add<VisibilityController>(*f);
  add<DiscreteVisibilityController>(*f);
  add<MorphTimeController>(*f);
  add<MaterialAlphaController>(*f);
  add<FogDensityController>(*f);
  add<CameraFovController>(*f);
  register_type_name(typeid(g::Controller), TypeName<g::Controller>::value);
  register_type_name(typeid(TextureAnimation), TypeName<TextureAnimation>::value);
  register_type_name(typeid(g::TransformationController), TypeName<g::TransformationController>::value);
  register_type_name(typeid(g::DiscreteTransformationController),
                     TypeName<g::DiscreteTransformationController>::value);
  return f;
}

// Registered during static initialisation as well, so that reading never
// depends on which classes were used before.
const bool registered_at_start = (register_animation_factories(), true);

}  // namespace

void register_animation_factories() {
  // Lives to the end of the run; destroying it unregisters the names.
  static std::unique_ptr<Factories> factories(make_factories());
  (void)registered_at_start;
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva
