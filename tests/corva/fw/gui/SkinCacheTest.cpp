// The skin's caches and look-ups by id, with loaders that count what they load.

#include "tests/corva/fw/gui/SkinSupport.h"

#include "corva/fw/gui/AnimationData.h"
#include "corva/fw/gui/ParticleSystemInfo.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using corva::fw::Skin;

namespace {

// A font with no glyphs, standing for whatever a loader makes.
struct BlankFont : Pax::Font {
    Pax::Font* Clone() override { return new BlankFont(*this); }
};

// Loaders over a fixed set of paths; every call is counted by path.
class CountingLoaders : public corva::fw::SkinLoaders {
public:
    std::map<std::string, int> image_loads, font_loads, a3d_loads;
    std::set<std::string> images, fonts, animations;  // what exists
    std::mutex lock;

    ImagePtr load_image(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++image_loads[path];
        if (!images.count(path))
            return ImagePtr();
        ImagePtr image(new Pax::Image);
        image->mFilePath = path;
        image->mWidth = 256;
        image->mHeight = 64;
        image->mNumCols = 4;
        image->mNumRows = 2;
        return image;
    }
    FontPtr load_font(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++font_loads[path];
        return fonts.count(path) ? FontPtr(new BlankFont) : FontPtr();
    }
    A3dPtr load_a3d(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++a3d_loads[path];
        if (!animations.count(path))
            return A3dPtr();
        // The cache only keeps the share; a stand-in object is enough.
        boost::shared_ptr<int> owner(new int(0));
        return A3dPtr(owner, reinterpret_cast<corva::fw::a3d::Animation*>(owner.get()));
    }
    ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool load) override
    {
        // "x" is in a group that is not loaded: only a lazy look-up loads it.
        if (id == "x" && load)
            return ImagePtr(new Pax::Image);
        return ImagePtr();
    }
    bool load_group(Pax::ResourceManager*, const std::string& group, std::string& error) override
    {
        error = "Resource group not found: " + group;
        return false;
    }
};

struct SkinCache : skin_test::SkinScopes {
    void SetUp() override
    {
        skin_test::SkinScopes::SetUp();
        loaders = std::make_shared<CountingLoaders>();
        corva::fw::set_skin_loaders(loaders);
        Skin::set_data_root("data/");
    }
    void TearDown() override
    {
        corva::fw::set_skin_loaders(nullptr);
        Skin::set_lazy_resources(false);
        skin_test::SkinScopes::TearDown();
    }
    std::shared_ptr<CountingLoaders> loaders;
};

TEST_F(SkinCache, AMissingImageIsLoadedOnceUnlessNoCacheIsAsked)
{
    Skin* s = make_skin("<root/>");
    EXPECT_EQ(nullptr, s->get_image("data/missing.png"));
    EXPECT_EQ(nullptr, s->get_image("data/missing.png"));
    // One try by the language's path and one by the path itself, once.
    EXPECT_EQ(1, loaders->image_loads["data/en/missing.png"]);
    EXPECT_EQ(1, loaders->image_loads["data/missing.png"]);

    EXPECT_EQ(nullptr, s->get_image("data/other.png", true));
    EXPECT_EQ(nullptr, s->get_image("data/other.png", true));
    EXPECT_EQ(2, loaders->image_loads["data/other.png"]);

    // The language's image comes first; the plain path is then not tried.
    loaders->images = {"data/en/logo.png", "data/logo.png"};
    Skin::ImagePtr logo = s->get_image("data/logo.png");
    ASSERT_NE(nullptr, logo);
    EXPECT_EQ("data/en/logo.png", logo->mFilePath);
    EXPECT_EQ(logo, s->get_image("data/logo.png"));
    EXPECT_EQ(0, loaders->image_loads["data/logo.png"]);
    s->clear_image_cache();
    EXPECT_NE(logo, s->get_image("data/logo.png"));
}

namespace {
std::atomic<int> clock_reads{0};
uint64_t counting_clock()
{
    ++clock_reads;
    return 1000000000ull;
}
} // namespace

// A hit of the image and the 3D animation caches is counted by the profiler but reads no clock;
// a miss is timed.
TEST_F(SkinCache, HitsReadNoClock)
{
    loaders->images = {"data/en/logo.png"};
    loaders->animations = {"data/en/walk.a3d"};
    Skin* s = make_skin("<root/>");
    platform::set_test_clock(&counting_clock);
    const Skin::ImagePtr logo = s->get_image("data/logo.png");
    const Skin::A3dPtr walk = s->get_a3d_animation("data/walk.a3d");
    EXPECT_GT(clock_reads.load(), 0);
    clock_reads = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(logo, s->get_image("data/logo.png"));
        EXPECT_EQ(walk, s->get_a3d_animation("data/walk.a3d"));
    }
    platform::set_test_clock(nullptr);
    EXPECT_EQ(0, clock_reads.load());
    EXPECT_EQ(1, loaders->image_loads["data/en/logo.png"]);
}

TEST_F(SkinCache, FontPathsShareOneEntryWhateverTheirSpelling)
{
    loaders->fonts = {"data/fonts/main.txt"};
    Skin* s = make_skin("<root/>");
    Skin::FontPtr a = s->get_font("Data\\Fonts\\Main.txt");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, s->get_font("data/fonts/main.txt"));
    EXPECT_EQ(1, loaders->font_loads["data/fonts/main.txt"]);
    EXPECT_EQ(nullptr, s->get_font(""));
    // A missing font is not cached.
    EXPECT_EQ(nullptr, s->get_font("data/none.txt"));
    EXPECT_EQ(nullptr, s->get_font("data/none.txt"));
    EXPECT_EQ(2, loaders->font_loads["data/none.txt"]);
}

TEST_F(SkinCache, ImagesByIdLoadOnlyWithLazyResources)
{
    Skin* s = make_skin("<root/>");
    try {
        s->image("x");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Image resource not found: x", e.what());
    }
    EXPECT_EQ(nullptr, s->find_image("x"));
    EXPECT_THROW(s->load_resources("Nothing"), std::runtime_error);
    Skin::set_lazy_resources(true);
    EXPECT_NE(nullptr, s->image("x"));
    // With lazy resources a group load does nothing, even for a group that does not exist.
    EXPECT_NO_THROW(s->load_resources("Nothing"));
    EXPECT_THROW(s->font("f"), std::runtime_error);
}

TEST_F(SkinCache, AnimationDataFallsBackToTheImageGrid)
{
    loaders->images = {folder + "/sheet.png"};
    Skin* s = make_skin("<root/>");
    Skin::AnimationDataPtr data = s->file_animation_data(folder + "/sheet.png");
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(8, data->frame_count());
    EXPECT_EQ((corva::fw::AnimationFrame{0, 0, 64, 0, 128, 32}), data->frame(2));
    // The image stayed out of the image cache, the data did not.
    EXPECT_EQ(data, s->file_animation_data(folder + "/sheet.png"));
    s->get_image(folder + "/sheet.png");
    EXPECT_EQ(2, loaders->image_loads[folder + "/sheet.png"]);
    // A path without image or frame file gives nothing.
    EXPECT_EQ(nullptr, s->file_animation_data(folder + "/none.png"));
    // Named regular data is cached by its name; an empty name is never kept.
    Skin::AnimationDataPtr named = s->cached_animation_data("walk", {100, 50}, {2, 1});
    EXPECT_EQ(named, s->cached_animation_data("walk", {1, 1}, {1, 1}));
    EXPECT_NE(s->cached_animation_data("", {1, 1}, {1, 1}),
              s->cached_animation_data("", {1, 1}, {1, 1}));
}

TEST_F(SkinCache, PathLookupsOfAHolder)
{
    loaders->images = {"data/img/a.png"};
    Skin* s = make_skin("<root><i path=\"img/a.png\"/><none/></root>");
    EXPECT_NE(nullptr, s->path_image("root/i"));
    EXPECT_EQ(nullptr, s->path_image("root/none"));
    EXPECT_EQ(nullptr, s->path_font("root/none"));
    EXPECT_EQ(0, s->path_particle_info("root/none").emission);
}

// Four threads asking for one image, one 3D animation, one font and one frame-data path each
// see one load of each.
TEST_F(SkinCache, ThreadsLoadEachPathOnce)
{
    loaders->images = {"data/en/shared.png", folder + "/frames.png"};
    loaders->fonts = {"data/fonts/shared.txt"};
    loaders->animations = {"data/en/shared.a3d"};
    Skin* s = make_skin("<root/>");
    std::vector<std::thread> threads;
    std::vector<const void*> seen[4];
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                seen[t].push_back(s->get_image("data/shared.png").get());
                seen[t].push_back(s->get_a3d_animation("data/shared.a3d").get());
                seen[t].push_back(s->get_font("data/fonts/shared.txt").get());
                seen[t].push_back(s->file_animation_data(folder + "/frames.png").get());
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, loaders->image_loads["data/en/shared.png"]);
    EXPECT_EQ(1, loaders->a3d_loads["data/en/shared.a3d"]);
    EXPECT_EQ(1, loaders->font_loads["data/fonts/shared.txt"]);
    EXPECT_EQ(1, loaders->image_loads[folder + "/frames.png"]);
    for (int t = 0; t < 4; ++t)
        for (size_t i = 0; i < seen[t].size(); ++i) {
            EXPECT_NE(nullptr, seen[t][i]);
            EXPECT_EQ(seen[0][i % 4], seen[t][i]);
        }
}

} // namespace
