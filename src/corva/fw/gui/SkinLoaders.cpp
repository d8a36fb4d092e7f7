#include "corva/fw/gui/SkinLoaders.h"

#include "framework/graphics/Image.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/resource/ResourceManager.h"

#include <atomic>

namespace corva {
namespace fw {

namespace {

// A boost share of an object that a std share keeps alive.
template <class To, class From>
boost::shared_ptr<To> boost_share(const std::shared_ptr<From>& from)
{
    if (!from)
        return boost::shared_ptr<To>();
    std::shared_ptr<From> keep = from;
    return boost::shared_ptr<To>(static_cast<To*>(from.get()), [keep](To*) mutable { keep.reset(); });
}

std::shared_ptr<SkinLoaders>& installed()
{
    static std::shared_ptr<SkinLoaders> loaders;
    return loaders;
}

} // namespace

SkinLoaders::~SkinLoaders() {}

bool SkinLoaders::parse_manifest(Pax::ResourceManager*, const std::string&)
{
    // The manifest reader belongs to the resource manager; without it there is nothing to read.
    return false;
}

SkinLoaders::ImagePtr SkinLoaders::image_by_id(Pax::ResourceManager* manager, const std::string& id,
                                               bool)
{
    if (!manager)
        return ImagePtr();
    auto it = manager->mImageMap.find(id);
    if (it == manager->mImageMap.end())
        return ImagePtr();
    auto* record = dynamic_cast<Pax::ResourceManager::ImageRes*>(it->second);
    if (!record)
        return ImagePtr();
    return boost_share<Pax::Image>(record->mImage);
}

SkinLoaders::FontPtr SkinLoaders::font_by_id(Pax::ResourceManager*, const std::string&, bool)
{
    return FontPtr();
}

bool SkinLoaders::load_group(Pax::ResourceManager*, const std::string& group, std::string& error)
{
    error = "Resource group not found: " + group;
    return false;
}

void SkinLoaders::unload_group(Pax::ResourceManager* manager, const std::string& group)
{
    if (!manager)
        return;
    manager->DeleteResourcesInMap(manager->mImageMap, group);
    manager->DeleteResourcesInMap(manager->mFontMap, group);
    manager->DeleteResourcesInMap(manager->mSoundMap, group);
}

std::vector<std::pair<std::string, SkinLoaders::FontPtr>> SkinLoaders::loaded_fonts(
    Pax::ResourceManager*)
{
    return std::vector<std::pair<std::string, FontPtr>>();
}

SkinLoaders::ImagePtr SkinLoaders::load_image(const std::string& path)
{
    return boost_share<Pax::Image>(Pax::GetResourceImage(path));
}

SkinLoaders::FontPtr SkinLoaders::load_font(const std::string&)
{
    return FontPtr();
}

SkinLoaders::A3dPtr SkinLoaders::load_a3d(const std::string&)
{
    return A3dPtr();
}

std::shared_ptr<SkinLoaders> skin_loaders()
{
    std::shared_ptr<SkinLoaders> loaders = std::atomic_load(&installed());
    if (loaders)
        return loaders;
    static const std::shared_ptr<SkinLoaders> fallback = std::make_shared<SkinLoaders>();
    return fallback;
}

void set_skin_loaders(const std::shared_ptr<SkinLoaders>& loaders)
{
    std::atomic_store(&installed(), loaders);
}

} // namespace fw
} // namespace corva
