#pragma once
// Plugs the video images into the animation library's video textures.

namespace Pax {

// Sets the animation library's video opener to make VP8 and Theora video
// images; returns nothing, the previous opener is replaced.
void InstallVideoTextures();

}  // namespace Pax
