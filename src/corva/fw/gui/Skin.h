#pragma once
// The skin: the process-wide look-up of positions, sizes, colours, paths, flags, numbers and texts
// by holder path, property first and skin file second, and the images, fonts and animations
// reached through it. The main skin works in the language property scope, the common skin in the
// common scope.

#include "corva/fw/gui/SkinKeys.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/GuiTypes.h"

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <unordered_map>
#include <string>
#include <utility>

namespace Pax {
class Color;
class Font;
class Image;
class ResourceManager;
} // namespace Pax

namespace corva {

class Substitutions;

namespace fw {

class AnimationData;
class LanguageText;
class LanguageTextListener;
struct ParticleSystemInfo;

namespace a3d {
class Animation;
class AnimationRender;
} // namespace a3d

class Skin : public SkinResourceFinder {
public:
    typedef boost::shared_ptr<Pax::Image> ImagePtr;
    typedef boost::shared_ptr<Pax::Font> FontPtr;
    typedef boost::shared_ptr<a3d::Animation> A3dPtr;
    typedef boost::shared_ptr<AnimationData> AnimationDataPtr;
    typedef SkinKeys KeyMap;
    typedef std::pair<int, int> IntPair;

    // Process-wide settings, set before the skins are made.
    static void set_skin_file(const char* file);
    static const std::string& skin_file();
    static void set_common_skin_file(const char* file);
    static const std::string& common_skin_file();
    static void set_language(const char* language);
    static const std::string& language();
    static void set_language_text_file(const char* file);
    static const std::string& language_text_file();
    static void set_resources_file(const std::string& file);
    static const std::string& resources_file();
    static void set_local_resources_file(const std::string& file);
    static const std::string& local_resources_file();
    // A root that does not end in "/" gets one ("\" at the end becomes "/"); "" stays empty.
    static void set_data_root(const std::string& root);
    static const std::string& data_root();
    static void set_design_size(int width, int height);
    static const IntPair& design_size();
    static void set_lazy_resources(bool lazy);
    static bool lazy_resources();

    // Life cycle of the two skins.
    static void create(Pax::ResourceManager* manager);
    static void create_and_load(Pax::ResourceManager* manager, const std::string& group);
    static void create_common(Pax::ResourceManager* manager);
    static void create_common_and_load(Pax::ResourceManager* manager, const std::string& group);
    static void destroy();
    static void destroy_common();
    static Skin* common_instance();

    // Reads the skin file; the main skin (common false) also feeds the manager its manifests.
    Skin(Pax::ResourceManager* manager, const std::string& skin_file, const std::string& language,
         bool common);
    ~Skin() override;
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    bool common() const { return common_; }
    const KeyMap& keys() const { return keys_; }
    Pax::ResourceManager* manager() const { return manager_; }

    // Values of the skin file alone.
    std::string skin_value(const std::string& path, const std::string& name,
                           const std::string& default_text) const;
    math::Point2<int> skin_position(const std::string& path) const;
    math::Dimensions2<int> skin_dimensions(const std::string& path) const;
    math::Vector2<int> skin_offset(const std::string& path) const;
    Pax::Color skin_color(const std::string& path) const;

    // Values of a holder path: the property when there is one, else the skin's value, which is
    // then registered as the property.
    math::Point2<int> position(const std::string& path);
    math::Dimensions2<int> dimensions(const std::string& path);
    math::Vector2<int> offset(const std::string& path);
    Pax::Color color(const std::string& path);
    bool get_bool(const std::string& path, const std::string& name, bool default_value);
    std::string get_string(const std::string& path, const std::string& name,
                           const std::string& default_text);
    bool try_get_string(const std::string& path, const std::string& name, std::string& out);
    std::string path(const std::string& path, const Substitutions* substitutions = nullptr);
    float get_float(const std::string& path, const std::string& name);
    float get_float(const std::string& path, const std::string& name, float default_value);
    int get_int(const std::string& path, const std::string& name);
    int get_int(const std::string& path, const std::string& name, int default_value);
    // The full path names an attribute ("root/a/@b"); a path without "@" throws.
    bool value_exist(const std::string& full_path);
    bool value_exist_at(const std::string& path, const std::string& name);

    // Texts of the current text document; empty (and nothing written) before `create`.
    std::wstring text(const std::string& path);
    std::wstring text_replaced(const std::string& path, const Substitutions& substitutions);
    bool text_exist(const std::string& path);
    bool text_exist_at(const std::string& path, const std::string& name);
    void set_text(const std::string& path, const std::wstring& value);
    void remove_text(const std::string& path);
    void remove_text_at(const std::string& path, const std::string& name);
    void add_text_listener(LanguageTextListener* listener);
    void remove_text_listener(LanguageTextListener* listener);
    static boost::shared_ptr<LanguageText> language_text();
    void save_texts();
    void disable_text_saving();

    // Resources by id from the manager.
    ImagePtr image(const std::string& id);
    FontPtr font(const std::string& id);
    ImagePtr lookup_image(const std::string& id);
    ImagePtr find_image(const std::string& id) override;
    FontPtr find_font(const std::string& id) override;
    void load_resources(const std::string& group);
    void unload_resources(const std::string& group);

    // Resources by file path, through the caches.
    ImagePtr get_image(const std::string& path, bool no_cache = false);
    A3dPtr get_a3d_animation(const std::string& path, bool no_cache = false);
    FontPtr get_font(const std::string& path, bool no_cache = false);
    void register_resource_fonts();
    void clear_image_cache();
    void clear_font_cache();
    void clear_a3d_cache();

    // Frame data of 2D animations.
    static AnimationDataPtr load_animation_data(const std::string& path);
    static AnimationDataPtr animation_data(const std::string& name, const IntPair& size,
                                           const IntPair& grid);
    AnimationDataPtr cached_animation_data(const std::string& name, const IntPair& size,
                                           const IntPair& grid, bool no_cache = false);
    AnimationDataPtr image_animation(const ImagePtr& image, bool no_cache = false);
    AnimationDataPtr file_animation_data(const std::string& path, bool no_cache = false);

    // Resources named by a holder path's values.
    ImagePtr path_image(const std::string& path, const Substitutions* substitutions = nullptr,
                        bool no_cache = false);
    FontPtr path_font(const std::string& path);
    // A new player; it holds the application's 3D animation named by "path" when there is one.
    boost::shared_ptr<a3d::AnimationRender> path_animation(
        const std::string& path, const Substitutions* substitutions = nullptr);
    ParticleSystemInfo path_particle_info(const std::string& path);

private:
    void load_skin_file(const std::string& file);
    // The text of a value: the property's, else the skin's (empty default), registered.
    std::string registered_text(const std::string& path, const std::string& name);
    float float_variator(const std::string& path, const std::string& name,
                         const boost::optional<float>& default_value);

    bool common_ = false;
    bool text_saving_off_ = false;
    KeyMap keys_;
    std::string language_;
    Pax::ResourceManager* manager_ = nullptr;
    // Looked up at every use of an image by path: hashed.
    std::unordered_map<std::string, ImagePtr> images_;
    std::map<std::string, AnimationDataPtr> animation_data_;
    std::unordered_map<std::string, A3dPtr> a3d_;
    std::map<std::string, FontPtr> fonts_;
};

// The main skin; null until `Skin::create`.
Skin* skin();
// The main skin for a part that cannot work without it: without one, throws
// a std::runtime_error "<user> needs the skin".
Skin& required_skin(const char* user);


} // namespace fw
} // namespace corva
