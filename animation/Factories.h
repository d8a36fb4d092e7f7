#pragma once
// Registration of the factories of the animation library's stored classes.

namespace corva {
namespace fw {
namespace a3d {

// Registers every stored class of the library under its file name, once;
// safe to call from any thread and at any time.
// Every row's current name and its older spellings get a factory object of
// their own.
void register_a3d_factories();
void register_animation_factories();

}  // namespace a3d
}  // namespace fw
}  // namespace corva
