// The skin's resources: look-ups by id through the manager, and the per-skin caches of images,
// fonts, 3D animations and animation frame data by path.

#include "animation/a3d/AnimationRender.h"
#include "animation/a3d/ResourceA3d.h"
#include "corva/Log.h"
#include "corva/Lookups.h"
#include "corva/Profiler.h"
#include "corva/Substitutions.h"
#include "corva/fw/Raise.h"
#include "corva/fw/gui/AnimationData.h"
#include "corva/fw/gui/ParticleSystemInfo.h"
#include "corva/fw/gui/ResourcePaths.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Image.h"

#include <mutex>

namespace corva {
namespace fw {

namespace {

// Process-wide locks shared by both skins. Each cache operation holds its lock across look-up,
// load and insertion. The animation-data lock is entered again by the thread holding it and is
// always taken before the image lock.
std::recursive_mutex& image_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& a3d_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& animation_data_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& group_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Profiler scope names, one object each: scopes are told apart by the pointer.
const char get_image_scope[] = "Skin::get_image";
const char get_a3d_scope[] = "Skin::get_a3d_animation";
const char hit_scope[] = "exists in cache";

// The shared look-up of the image and the 3D animation caches, under the cache's lock: the entry
// of the path, else a load by the language's path, then by the path itself; the result, null too,
// is kept unless no-cache was asked. The lock is held across look-up, load and insertion. A hit
// is only counted in the profiler's scopes, without timing: reading the clock would cost more
// than the hit.
template <class Ptr, class Load>
Ptr cached_load(const char* scope_name, std::recursive_mutex& lock, std::unordered_map<std::string, Ptr>& cache,
                const std::string& path, bool no_cache, Load load)
{
    std::unique_lock<std::recursive_mutex> guard(lock);
    auto it = cache.find(path);
    if (it != cache.end()) {
        Ptr found = it->second;
        guard.unlock();
        profile_count(scope_name, hit_scope);
        return found;
    }
    ProfileScope scope(scope_name);
    Ptr result;
    {
        ProfileScope scope("load by resource_local_path");
        result = load(resource_local_path(path));
    }
    if (!result) {
        ProfileScope scope("load by orig path");
        result = load(path);
    }
    if (!no_cache)
        cache[path] = result;
    return result;
}

} // namespace

// By id.

Skin::ImagePtr Skin::image(const std::string& id)
{
    ImagePtr found = skin_loaders()->image_by_id(manager_, id, lazy_resources());
    record_lookup(LookupKind::image, id, static_cast<bool>(found));
    if (!found)
        CORVA_FW_RAISE(runtime_error, "corva::fw::Skin::image", "Image resource not found: " + id);
    return found;
}

Skin::FontPtr Skin::font(const std::string& id)
{
    FontPtr found = skin_loaders()->font_by_id(manager_, id, lazy_resources());
    record_lookup(LookupKind::font, id, static_cast<bool>(found));
    if (!found)
        CORVA_FW_RAISE(runtime_error, "corva::fw::Skin::font", "Font resource not found: " + id);
    return found;
}

Skin::ImagePtr Skin::lookup_image(const std::string& id)
{
    ImagePtr found = skin_loaders()->image_by_id(manager_, id, lazy_resources());
    record_lookup(LookupKind::image, id, static_cast<bool>(found));
    return found;
}

Skin::ImagePtr Skin::find_image(const std::string& id) { return lookup_image(id); }

Skin::FontPtr Skin::find_font(const std::string& id)
{
    FontPtr found = skin_loaders()->font_by_id(manager_, id, lazy_resources());
    record_lookup(LookupKind::font, id, static_cast<bool>(found));
    return found;
}

void Skin::load_resources(const std::string& group)
{
    std::lock_guard<std::recursive_mutex> guard(group_lock());
    if (lazy_resources())
        return;
    std::string error;
    if (!skin_loaders()->load_group(manager_, group, error)) {
        info_channel.line() << error;
        CORVA_FW_RAISE(runtime_error, "corva::fw::Skin::load_resources", error);
    }
}

void Skin::unload_resources(const std::string& group)
{
    skin_loaders()->unload_group(manager_, group);
}

// By path.

Skin::ImagePtr Skin::get_image(const std::string& path, bool no_cache)
{
    ImagePtr found = cached_load(get_image_scope, image_lock(), images_, path, no_cache,
                                 [](const std::string& p) { return skin_loaders()->load_image(p); });
    record_lookup(LookupKind::image, path, static_cast<bool>(found));
    return found;
}

Skin::A3dPtr Skin::get_a3d_animation(const std::string& path, bool no_cache)
{
    A3dPtr found = cached_load(get_a3d_scope, a3d_lock(), a3d_, path, no_cache,
                               [](const std::string& p) { return skin_loaders()->load_a3d(p); });
    record_lookup(LookupKind::animation, path, static_cast<bool>(found));
    return found;
}

Skin::FontPtr Skin::get_font(const std::string& path, bool no_cache)
{
    const std::string normalized = normalize_resource_path(path);
    if (normalized.empty())
        return FontPtr();
    // The font cache shares the image lock with its clear, so worker threads may load fonts too.
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    auto it = fonts_.find(resource_local_path(normalized));
    if (it == fonts_.end())
        it = fonts_.find(normalized);
    if (it != fonts_.end()) {
        record_lookup(LookupKind::font, normalized, static_cast<bool>(it->second));
        return it->second;
    }
    FontPtr font = skin_loaders()->load_font(normalized);
    record_lookup(LookupKind::font, normalized, static_cast<bool>(font));
    if (!no_cache && font)
        fonts_[normalized] = font;
    return font;
}

void Skin::register_resource_fonts()
{
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    for (const auto& entry : skin_loaders()->loaded_fonts(manager_))
        if (entry.second)
            fonts_[normalize_resource_path(entry.first)] = entry.second;
}

void Skin::clear_image_cache()
{
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    images_.clear();
}

void Skin::clear_font_cache()
{
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    fonts_.clear();
}

void Skin::clear_a3d_cache()
{
    std::lock_guard<std::recursive_mutex> guard(a3d_lock());
    a3d_.clear();
}

// Animation frame data.

Skin::AnimationDataPtr Skin::load_animation_data(const std::string& path)
{
    std::string::size_type slash = path.find_last_of("/\\");
    std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
    std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot < start)
        dot = path.size();
    boost::shared_ptr<AnimationOptimizedData> data(new AnimationOptimizedData);
    if (!data->read(path.substr(0, dot) + "_anim.dat"))
        return AnimationDataPtr();
    return data;
}

Skin::AnimationDataPtr Skin::animation_data(const std::string& name, const IntPair& size,
                                            const IntPair& grid)
{
    if (!name.empty())
        if (AnimationDataPtr loaded = load_animation_data(name))
            return loaded;
    return AnimationDataPtr(new AnimationRegularData(size, grid));
}

Skin::AnimationDataPtr Skin::cached_animation_data(const std::string& name, const IntPair& size,
                                                   const IntPair& grid, bool no_cache)
{
    std::lock_guard<std::recursive_mutex> guard(animation_data_lock());
    auto it = animation_data_.find(name);
    if (it != animation_data_.end())
        return it->second;
    AnimationDataPtr data = animation_data(name, size, grid);
    if (!no_cache && !name.empty())
        animation_data_[name] = data;
    return data;
}

Skin::AnimationDataPtr Skin::image_animation(const ImagePtr& image, bool no_cache)
{
    if (!image)
        return AnimationDataPtr();
    std::lock_guard<std::recursive_mutex> guard(animation_data_lock());
    const std::string& file = image->mFilePath;
    if (file.empty())
        return AnimationDataPtr(new AnimationRegularData(*image));
    auto it = animation_data_.find(file);
    if (it != animation_data_.end())
        return it->second;
    AnimationDataPtr data = load_animation_data(file);
    if (!data)
        data.reset(new AnimationRegularData(*image));
    if (!no_cache)
        animation_data_[file] = data;
    return data;
}

Skin::AnimationDataPtr Skin::file_animation_data(const std::string& path, bool no_cache)
{
    std::lock_guard<std::recursive_mutex> guard(animation_data_lock());
    auto it = animation_data_.find(path);
    if (it != animation_data_.end())
        return it->second;
    if (AnimationDataPtr loaded = load_animation_data(path)) {
        if (!no_cache)
            animation_data_[path] = loaded;
        return loaded;
    }
    // The image is loaded without entering the image cache.
    if (ImagePtr loaded_image = get_image(path, true))
        return image_animation(loaded_image, no_cache);
    return AnimationDataPtr();
}

// Resources named by a holder path.

Skin::ImagePtr Skin::path_image(const std::string& path, const Substitutions* substitutions,
                                bool no_cache)
{
    std::string text = registered_text(path, "path");
    if (substitutions)
        substitutions->apply(text);
    if (text.empty())
        return ImagePtr();
    return get_image(data_root() + text, no_cache);
}

Skin::FontPtr Skin::path_font(const std::string& path)
{
    const std::string id = registered_text(path, "id");
    if (id.empty())
        return FontPtr();
    return font(id);
}

boost::shared_ptr<a3d::AnimationRender> Skin::path_animation(const std::string& path,
                                                             const Substitutions* substitutions)
{
    boost::shared_ptr<a3d::AnimationRender> render(new a3d::AnimationRender);
    std::string text = registered_text(path, "path");
    if (substitutions)
        substitutions->apply(text);
    if (!text.empty())
        if (A3dPtr animation = fw::get_a3d_animation(data_root() + text))
            render->set_animation(animation);
    return render;
}

ParticleSystemInfo Skin::path_particle_info(const std::string& path)
{
    return read_particle_system_info(data_root() + registered_text(path, "psi"));
}

} // namespace fw
} // namespace corva
