#pragma once
// The fixture animation of the picture tests, shared by the golden test and
// the smoke program: a checker square sliding right under a translucent
// gradient square fading in. Needs no test host, so the smoke program can
// load it under its own application.

#include <string>

#include "animation/a3d/Animation.h"

namespace a3d_fixture {

// Textures by name: a 16x16 checker and a soft gradient.
class PictureLoader : public corva::fw::a3d::AnimationLoaderBase {
 public:
  corva::fw::a3d::ImagePtr load_image(const std::string& path) override;
};

// Writes the fixture file, making its folders.
void write_fixture(const std::string& path);

}  // namespace a3d_fixture
