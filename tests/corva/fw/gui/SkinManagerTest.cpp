// The skin's default loaders over the framework's resource manager and font loading, with the
// fixed-metric test font (8 pixels a character) and a small image.

#include "tests/corva/fw/gui/SkinSupport.h"
#include "tests/framework/fonts/FontsTestSupport.h"

#include "animation/a3d/AnimationRender.h"
#include "animation/a3d/ResourceA3d.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/Substitutions.h"
#include "corva/io/Stream.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using corva::fw::Skin;

namespace {

// A host with its image and font loaders, a framework manager and a manifest of group "G"
// (the test font and one image) and group "Broken" (an image that is not there).
struct SkinManager : skin_test::SkinScopes {
    std::unique_ptr<fontstest::TestHost> host;
    std::unique_ptr<Pax::ResourceManager> manager;
    std::string image_path;

    void SetUp() override
    {
        skin_test::SkinScopes::SetUp();
        corva::fw::set_skin_loaders(nullptr);
        host.reset(new fontstest::TestHost);
        corva::fw::register_a3d_loader(host->mTyped);
        manager.reset(new Pax::ResourceManager(host.get()));
        image_path = folder + "/ball.png";
        std::vector<uint32_t> bits = fontstest::solid(6, 4, 0xFF00FF00u);
        ASSERT_TRUE(fontstest::write_png(image_path, bits.data(), 6, 4));
        write_file(folder + "/resource.xml",
                   "<?xml version=\"1.0\"?>\n<ResourceManifest>\n"
                   "<Resources id=\"G\">\n"
                   "<Font id=\"FONT_MAIN\" path=\"" + fontstest::test_font_path() + "\"/>\n"
                   "<Image id=\"IMAGE_BALL\" path=\"" + image_path + "\"/>\n"
                   "</Resources>\n"
                   "<Resources id=\"Broken\">\n"
                   "<Image id=\"IMAGE_GONE\" path=\"" + folder + "/gone.png\"/>\n"
                   "</Resources>\n"
                   "</ResourceManifest>\n");
    }
    void TearDown() override
    {
        skin_test::SkinScopes::TearDown();
        Skin::set_lazy_resources(false);
        manager.reset();
        host.reset();
    }
    Skin* make()
    {
        write_file(folder + "/skin.xml", "<root/>");
        Skin::create(manager.get());
        return corva::fw::skin();
    }
};

// The smallest animation file: the stream header, version 0 and no objects.
std::string empty_animation_file()
{
    std::stringbuf out(std::ios::out | std::ios::binary);
    corva::io::OStream writer(&out);
    writer.write_header();
    writer.write_4(std::uint32_t(0));
    writer.write_4(std::uint32_t(0));
    return out.str();
}

// The error text a look-up by id raises.
template <class F>
std::string failure(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST_F(SkinManager, ConstructorReadsTheManifestIntoTheManager)
{
    make();
    EXPECT_EQ(manager->mFontMap.count("FONT_MAIN"), 1u);
    EXPECT_EQ(manager->mImageMap.count("IMAGE_BALL"), 1u);
    EXPECT_EQ(manager->mImageMap.count("IMAGE_GONE"), 1u);
    EXPECT_FALSE(manager->IsGroupLoaded("G"));
}

TEST_F(SkinManager, LookupsByIdNeedTheGroupUnlessResourcesAreLazy)
{
    Skin* skin = make();
    EXPECT_EQ(failure([&] { skin->font("FONT_MAIN"); }), "Font resource not found: FONT_MAIN");
    EXPECT_EQ(failure([&] { skin->image("IMAGE_BALL"); }), "Image resource not found: IMAGE_BALL");
    EXPECT_FALSE(skin->find_font("FONT_MAIN"));
    EXPECT_FALSE(skin->lookup_image("IMAGE_BALL"));

    skin->load_resources("G");
    Skin::FontPtr font = skin->font("FONT_MAIN");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->StringWidth(L"Hello"), 40);
    EXPECT_EQ(font->GetAscent(), 9);
    Skin::ImagePtr image = skin->image("IMAGE_BALL");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mWidth, 6);
    EXPECT_EQ(image->mHeight, 4);
    // The skin hands out the manager's own objects.
    EXPECT_EQ(font.get(), manager->GetFontById("FONT_MAIN").get());
    EXPECT_EQ(image.get(), static_cast<Pax::Image*>(manager->GetImageById("IMAGE_BALL").get()));
    EXPECT_EQ(failure([&] { skin->font("FONT_NONE"); }), "Font resource not found: FONT_NONE");
}

TEST_F(SkinManager, LazyResourcesLoadOnDemand)
{
    Skin::set_lazy_resources(true);
    Skin* skin = make();
    Skin::FontPtr font = skin->font("FONT_MAIN");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->StringWidth(L"Hi"), 16);
    EXPECT_TRUE(skin->image("IMAGE_BALL"));
    // A missing file stays missing, without failing the look-up that may be empty.
    EXPECT_FALSE(skin->lookup_image("IMAGE_GONE"));
    // Loading a group does nothing while resources are lazy, even a broken one.
    skin->load_resources("Broken");
    EXPECT_FALSE(manager->IsGroupLoaded("G"));
}

TEST_F(SkinManager, FailedGroupRaisesTheManagersError)
{
    Skin* skin = make();
    EXPECT_EQ(failure([&] { skin->load_resources("Broken"); }),
              "Failed to load image: " + folder + "/gone.png");
    EXPECT_EQ(failure([&] { skin->load_resources("NoSuchGroup"); }), "(no failure)");
}

TEST_F(SkinManager, UnloadFreesTheGroupAtItsLastUse)
{
    Skin* skin = make();
    skin->load_resources("G");
    skin->load_resources("G");
    skin->unload_resources("G");
    EXPECT_TRUE(skin->find_font("FONT_MAIN"));
    skin->unload_resources("G");
    EXPECT_FALSE(skin->find_font("FONT_MAIN"));
    EXPECT_FALSE(skin->lookup_image("IMAGE_BALL"));
    EXPECT_FALSE(manager->IsGroupLoaded("G"));
}

TEST_F(SkinManager, FontsByPathComeFromTheTypedManager)
{
    Skin* skin = make();
    Skin::FontPtr font = skin->get_font(fontstest::test_font_path());
    ASSERT_TRUE(font);
    auto* image_font = dynamic_cast<Pax::ImageFont*>(font.get());
    ASSERT_NE(image_font, nullptr);
    EXPECT_TRUE(image_font->IsInitialized());
    EXPECT_EQ(font->StringWidth(L"abc"), 24);
    EXPECT_EQ(skin->get_font(fontstest::test_font_path()).get(), font.get());
    EXPECT_FALSE(skin->get_font(folder + "/none.txt"));
}

TEST_F(SkinManager, RegisteredResourceFontsAreFoundByPath)
{
    Skin* skin = make();
    skin->load_resources("G");
    skin->register_resource_fonts();
    // The cache answers with the group's font, not a second load of the file.
    EXPECT_EQ(skin->get_font(fontstest::test_font_path()).get(),
              manager->GetFontById("FONT_MAIN").get());
}

TEST_F(SkinManager, ImagesByPathComeFromTheApplication)
{
    Skin* skin = make();
    Skin::ImagePtr image = skin->get_image(image_path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mWidth, 6);
    EXPECT_GE(host->mImageLoads, 1);
    const int loads = host->mImageLoads;
    EXPECT_EQ(skin->get_image(image_path).get(), image.get());
    EXPECT_EQ(host->mImageLoads, loads);
    EXPECT_FALSE(skin->get_image(folder + "/gone.png"));
}

TEST_F(SkinManager, PathAnimationHoldsTheApplicationsAnimation)
{
    Skin::set_data_root(folder + "/");
    write_file(folder + "/anims/spin.a3d", empty_animation_file());
    write_file(folder + "/skin.xml",
               "<root><a path=\"anims/spin.a3d\"/><b path=\"anims/none.a3d\"/>"
               "<c path=\"anims/%NAME%.a3d\"/></root>");
    Skin::create(manager.get());
    Skin* skin = corva::fw::skin();

    auto render = skin->path_animation("root/a");
    ASSERT_TRUE(render);
    ASSERT_TRUE(render->has_animation());
    EXPECT_TRUE(render->animation()->objects.empty());
    // Each call makes a new player.
    EXPECT_NE(skin->path_animation("root/a").get(), render.get());

    // A missing file and a holder without "path" give a player without an animation.
    for (const char* holder : {"root/b", "root/none"}) {
        auto empty = skin->path_animation(holder);
        ASSERT_TRUE(empty) << holder;
        EXPECT_FALSE(empty->has_animation()) << holder;
    }

    corva::Substitutions names;
    names.set("%NAME%", "spin");
    EXPECT_TRUE(skin->path_animation("root/c", &names)->has_animation());
}

} // namespace
