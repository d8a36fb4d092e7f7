#pragma once
// Where the skin gets what it does not make itself: the resource manifest and its groups, images
// and fonts by id, and images, fonts and 3D animations by file path. The skin calls these and
// nothing else, so the application (or a test) can put its own loading behind them.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Pax {
class Font;
class Image;
class ResourceManager;
} // namespace Pax

namespace corva {
namespace fw {
namespace a3d {
class Animation;
} // namespace a3d

class SkinLoaders {
public:
    typedef boost::shared_ptr<Pax::Image> ImagePtr;
    typedef boost::shared_ptr<Pax::Font> FontPtr;
    typedef boost::shared_ptr<a3d::Animation> A3dPtr;

    virtual ~SkinLoaders();

    // Reads a resource manifest into the manager; false when it could not be read.
    virtual bool parse_manifest(Pax::ResourceManager* manager, const std::string& file);
    // The resource of the id; `load` loads it on demand, otherwise only a loaded one is given.
    virtual ImagePtr image_by_id(Pax::ResourceManager* manager, const std::string& id, bool load);
    virtual FontPtr font_by_id(Pax::ResourceManager* manager, const std::string& id, bool load);
    // Loads a resource group; false with the manager's error text on failure.
    virtual bool load_group(Pax::ResourceManager* manager, const std::string& group,
                            std::string& error);
    virtual void unload_group(Pax::ResourceManager* manager, const std::string& group);
    // The loaded fonts of the manager's font table with the file path of each.
    virtual std::vector<std::pair<std::string, FontPtr>> loaded_fonts(Pax::ResourceManager* manager);

    // The application's image of a file path; null when there is none.
    virtual ImagePtr load_image(const std::string& path);
    // The font resource of a file path; null when there is none.
    virtual FontPtr load_font(const std::string& path);
    // The 3D animation resource of a file path; null when there is none.
    virtual A3dPtr load_a3d(const std::string& path);
};

// The loaders every skin uses; the default ones work over the framework's resource records and
// the application's typed resource manager. Setting null restores the default.
std::shared_ptr<SkinLoaders> skin_loaders();
void set_skin_loaders(const std::shared_ptr<SkinLoaders>& loaders);

} // namespace fw
} // namespace corva
