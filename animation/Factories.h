#pragma once
// Registration of the factories of the animation library's stored classes.

namespace corva {
namespace fw {
namespace a3d {

// Registers every stored class of the library under its file name, once;
// safe to call from any thread and at any time.
void register_animation_factories();

}  // namespace a3d
}  // namespace fw
}  // namespace corva
