/*
 * Default loading behind the skin: each call goes on to the resource manager, the application host
 * or a framework look-up, and the std shares that come back are turned into the boost shares the
 * skin holds. Calls that take a manager accept null and then give an empty result or false. No
 * loaded resource is cached here; the only state is the installed loaders pointer, read and
 * replaced atomically, with a default object standing in while it is null.
 */
#include "corva/fw/gui/SkinLoaders.h"

#include "animation/a3d/ResourceA3d.h"
#include "framework/fonts/FontResources.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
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
    // The deleter frees nothing itself: it drops the captured std share when the last boost share
    // goes, even if boost weak pointers still hold the control block. Each call starts a separate
    // boost count, so two shares of one object don't see each other's use counts.
    return boost::shared_ptr<To>(static_cast<To*>(from.get()), [keep](To*) mutable { keep.reset(); });
}

std::shared_ptr<SkinLoaders>& installed()
{
    // Local to the function so that it is constructed on first use, even from another file's
    // static initialiser.
    static std::shared_ptr<SkinLoaders> loaders;
    return loaders;
}

} // namespace

SkinLoaders::~SkinLoaders() {}

bool SkinLoaders::parse_manifest(Pax::ResourceManager* manager, const std::string& file)
{
    if (!manager)
        return false;
    return manager->ParseResourcesFile(file);
}

SkinLoaders::ImagePtr SkinLoaders::image_by_id(Pax::ResourceManager* manager, const std::string& id,
                                               bool load)
{
    if (!manager)
        return ImagePtr();
    return boost_share<Pax::Image>(load ? manager->LoadImageById(id) : manager->GetImageById(id));
}

SkinLoaders::FontPtr SkinLoaders::font_by_id(Pax::ResourceManager* manager, const std::string& id,
                                             bool load)
{
    if (!manager)
        return FontPtr();
    return boost_share<Pax::Font>(load ? manager->LoadFontById(id) : manager->GetFontById(id));
}

bool SkinLoaders::load_group(Pax::ResourceManager* manager, const std::string& group,
                             std::string& error)
{
    if (!manager) {
        error = "No resource manager to load the group " + group;
        return false;
    }
    // On success `error` keeps whatever the caller had in it.
    if (manager->LoadResources(group))
        return true;
    error = manager->GetErrorText();
    return false;
}

void SkinLoaders::unload_group(Pax::ResourceManager* manager, const std::string& group)
{
    // The manager counts the group's uses and frees it when the last one goes.
    if (manager)
        manager->DeleteResources(group);
}

std::vector<std::pair<std::string, SkinLoaders::FontPtr>> SkinLoaders::loaded_fonts(
    Pax::ResourceManager* manager)
{
    std::vector<std::pair<std::string, FontPtr>> fonts;
    if (!manager)
        return fonts;
    for (const auto& entry : manager->mFontMap) {
        // Records of another type and fonts not yet loaded are skipped, so the list can be shorter
        // than the map.
        auto* record = dynamic_cast<Pax::ResourceManager::FontRes*>(entry.second);
        if (record && record->mFont)
            fonts.emplace_back(record->mPath, boost_share<Pax::Font>(record->mFont));
    }
    return fonts;
}

SkinLoaders::ImagePtr SkinLoaders::load_image(const std::string& path)
{
    Pax::AppHost* host = Pax::GetAppHost();
    if (!host)
        return ImagePtr();
    return boost_share<Pax::Image>(host->GetImage(path));
}

SkinLoaders::FontPtr SkinLoaders::load_font(const std::string& path)
{
    return boost_share<Pax::Font>(Pax::GetResourceFont(path));
}

SkinLoaders::A3dPtr SkinLoaders::load_a3d(const std::string& path)
{
    return get_a3d_animation(path);
}

std::shared_ptr<SkinLoaders> skin_loaders()
{
    // The returned copy keeps these loaders alive for the caller even if others are installed
    // meanwhile.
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
