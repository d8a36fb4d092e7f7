// The generated files as the framework reads them: every picture, image
// font, particle effect, sound and music file of the data folder loads
// through the framework's own loaders, and no sound is silent; and the eight
// flower types of every flower set the levels use differ in shape, not only
// in colour.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/gui/ParticleSystemInfo.h"
#include "corva/fw/gui/Skin.h"
#include "framework/fonts/FontResources.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/media/Sound.h"
#include "platform/audio/Mixer.h"
#include "tests/content/ShippedContent.h"
#include "tests/support/TempFolder.h"

using namespace content_test;

namespace {

namespace fs = std::filesystem;

// The files below the folder with that extension, by path relative to the
// game folder (the tests run there), sorted.
std::vector<std::string> files_in(const std::string& folder, const std::string& extension) {
  std::vector<std::string> found;
  if (!fs::is_directory(folder)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == extension) found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

// Every value of the attribute anywhere in the levels file.
std::set<std::string> attribute_values(const std::string& file, const char* name) {
  pugi::xml_document levels;
  std::set<std::string> values;
  if (!levels.load_file(file.c_str())) return values;
  for (pugi::xpath_node found : levels.select_nodes((std::string("//*[@") + name + "]").c_str()))
    values.insert(found.node().attribute(name).value());
  return values;
}

// The picture's coverage: true where it is more opaque than not.
std::vector<bool> alpha_mask(Pax::Image* image, int width, int height) {
  Pax::MemoryImage copy;
  copy.Create(width, height);
  copy.Clear();
  {
    Pax::Graphics g(&copy);
    g.DrawImage(image, 0, 0);
  }
  std::vector<bool> mask(static_cast<size_t>(width) * height);
  const uint32_t* bits = copy.GetBits();
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (bits[i] >> 24) > 127;
  return mask;
}

}  // namespace

// A player who cannot tell the colours apart still tells the flowers apart:
// for each flower set the levels name, the normal pictures of any two types
// differ in coverage in at least a tenth of their pixels.
TEST_F(ShippedSkin, FlowerTypesDifferInShape) {
  Skin* s = corva::fw::skin();
  s->load_resources("Common");
  std::set<std::string> sets = attribute_values("xml/levels.xml", "flowers_set");
  ASSERT_FALSE(sets.empty()) << "the levels name no flower set";
  for (const std::string& set : sets) {
    std::vector<std::vector<bool>> masks;
    int width = 0, height = 0;
    for (int type = 1; type <= 8; ++type) {
      const std::string id = "root/cell_skin/" + set + "/cell_type_" + std::to_string(type) + "/normal";
      Skin::ImagePtr image = s->find_image(id);
      ASSERT_TRUE(image) << id;
      if (type == 1) {
        width = image->GetWidth();
        height = image->GetHeight();
      }
      ASSERT_EQ(width, image->GetWidth()) << id;
      ASSERT_EQ(height, image->GetHeight()) << id;
      masks.push_back(alpha_mask(image.get(), width, height));
    }
    const size_t pixels = static_cast<size_t>(width) * height;
    for (int a = 0; a < 8; ++a)
      for (int b = a + 1; b < 8; ++b) {
        size_t differ = 0;
        for (size_t i = 0; i < pixels; ++i) differ += masks[a][i] != masks[b][i];
        EXPECT_GE(differ * 10, pixels) << set << ": types " << a + 1 << " and " << b + 1 << " differ in " << differ
                                       << " of " << pixels << " pixels";
      }
  }
}

// Every picture of the data folder and the start-up pictures decode; every
// image font descriptor makes a font that measures text.
TEST_F(ShippedSkin, EveryPictureAndFontLoads) {
  std::vector<std::string> pictures = files_in("data", ".png");
  for (const std::string& file : files_in("fsdata", ".png")) pictures.push_back(file);
  ASSERT_GT(pictures.size(), 50u);
  for (const std::string& file : pictures) {
    std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage(file, false));
    ASSERT_TRUE(image) << file;
    EXPECT_GT(image->mWidth, 0) << file;
    EXPECT_GT(image->mHeight, 0) << file;
  }

  // A font descriptor is the ".txt" beside its glyph pictures.
  const std::vector<std::string> fonts = files_in("data/fonts", ".txt");
  ASSERT_FALSE(fonts.empty());
  for (const std::string& file : fonts) {
    std::shared_ptr<Pax::Font> font = Pax::GetResourceFont(file);
    ASSERT_TRUE(font) << file;
    Pax::ImageFont* image_font = dynamic_cast<Pax::ImageFont*>(font.get());
    ASSERT_TRUE(image_font) << file;
    EXPECT_TRUE(image_font->IsInitialized()) << file;
    EXPECT_GT(font->GetHeight(), 0) << file;
    EXPECT_GT(font->StringWidth(L"Abc 123"), 0) << file;
  }
  EXPECT_TRUE(host.mPopups.empty()) << host.mPopups.front();
}

// Every particle effect reads as a full record that emits something.
TEST_F(ShippedSkin, EveryParticleEffectLoads) {
  const std::vector<std::string> effects = files_in("data/particles", ".psi");
  ASSERT_FALSE(effects.empty());
  for (const std::string& file : effects) {
    EXPECT_EQ(128u, fs::file_size(file)) << file;
    const corva::fw::ParticleSystemInfo info = corva::fw::read_particle_system_info(file);
    EXPECT_GT(info.emission, 0) << file;
    EXPECT_NE(0.0f, info.lifetime) << file;
  }
}

// Every sound and music file decodes through the sound manager, and none is
// silent: its loudest sample and its mean level (RMS) over the whole file are
// clearly above nothing.
TEST_F(ShippedSkin, EverySoundLoadsAndIsHeard) {
  Pax::DSoundManager* sound = host.GetSoundManager();
  TempFolder cache;
  sound->SetCacheFolder(cache.path());
  std::vector<std::string> files = files_in("data/sounds", ".ogg");
  const size_t sounds = files.size();
  ASSERT_GT(sounds, 5u);
  for (const std::string& file : files_in("data/music", ".ogg")) files.push_back(file);
  ASSERT_GT(files.size(), sounds) << "no music";
  for (const std::string& file : files) {
    const int id = sound->GetFreeSoundId();
    ASSERT_GE(id, 0);
    // Sounds are named without their extension.
    ASSERT_TRUE(sound->LoadSound(id, file.substr(0, file.size() - 4))) << file;
    const std::shared_ptr<const platform::audio::PcmBuffer> pcm = sound->GetSoundBuffer(id);
    ASSERT_TRUE(pcm) << file;
    ASSERT_EQ(16, pcm->format.bits) << file;
    const size_t count = pcm->bytes.size() / 2;
    ASSERT_GT(count, 0u) << file;
    int peak = 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
      const int16_t v = static_cast<int16_t>(pcm->bytes[2 * i] | (pcm->bytes[2 * i + 1] << 8));
      peak = std::max(peak, std::abs(static_cast<int>(v)));
      sum += double(v) * v;
    }
    const double rms = std::sqrt(sum / double(count));
    // Quiet effects are fine, silence is not: above -30 dBFS at the peak and
    // -50 dBFS on average.
    EXPECT_GT(peak, 1036) << file;
    EXPECT_GT(rms, 104.0) << file;
    sound->ReleaseSound(id);
  }
}
