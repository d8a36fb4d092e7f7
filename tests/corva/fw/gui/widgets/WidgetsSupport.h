#pragma once
// Pieces shared by the skinned widget tests: a main skin over a private folder with loaders that
// give fixed-metric fonts and plain images by id, and a widget manager with a fake host as the
// parent container.

#include "tests/corva/fw/gui/SkinSupport.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

#include "corva/fw/gui/SkinLoaders.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace widgets_test {

// Fonts and images by id: the ids listed exist, every other one is missing.
class IdLoaders : public corva::fw::SkinLoaders {
public:
    std::set<std::string> fonts;
    std::map<std::string, std::pair<int, int>> images;  // id -> width, height

    FontPtr font_by_id(Pax::ResourceManager*, const std::string& id, bool) override
    {
        return fonts.count(id) ? FontPtr(new widget_test::BoxFont(8, 10, 14)) : FontPtr();
    }
    ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool) override
    {
        auto it = images.find(id);
        if (it == images.end())
            return ImagePtr();
        auto it_made = made.find(id);
        if (it_made != made.end())
            return it_made->second;
        boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
        image->Create(it->second.first, it->second.second);
        image->mFilePath = id;
        made[id] = image;
        return made[id];
    }
    std::map<std::string, ImagePtr> made;
};

// Colours equal within 2 per channel: the framework's blending of opaque pixels may lose one step.
inline ::testing::AssertionResult near(const Pax::Color& expected, const Pax::Color& got)
{
    const int d[] = {expected.mRed - got.mRed, expected.mGreen - got.mGreen, expected.mBlue - got.mBlue,
                     expected.mAlpha - got.mAlpha};
    for (int v : d)
        if (v > 2 || v < -2)
            return ::testing::AssertionFailure()
                   << "expected " << expected.mRed << "," << expected.mGreen << "," << expected.mBlue << ","
                   << expected.mAlpha << " got " << got.mRed << "," << got.mGreen << "," << got.mBlue << ","
                   << got.mAlpha;
    return ::testing::AssertionSuccess();
}

// The first column of the target holding a pixel of the colour, or -1.
inline int first_column_of(Pax::MemoryImage& target, const Pax::Color& colour)
{
    for (int x = 0; x < target.GetWidth(); ++x)
        for (int y = 0; y < target.GetHeight(); ++y)
            if (near(colour, target.GetPixel(x, y)))
                return x;
    return -1;
}

struct SkinnedWidgets : skin_test::SkinScopes {
    void SetUp() override
    {
        skin_test::SkinScopes::SetUp();
        loaders = std::make_shared<IdLoaders>();
        corva::fw::set_skin_loaders(loaders);
    }
    void TearDown() override
    {
        corva::fw::set_skin_loaders(nullptr);
        skin_test::SkinScopes::TearDown();
    }
    std::shared_ptr<IdLoaders> loaders;
    widget_test::ManagerFixture screen;
};

} // namespace widgets_test
