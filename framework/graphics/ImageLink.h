#pragma once
// Images stored as rectangles of shared textures, named by ".ilnk" files.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/graphics/Color.h"
#include "framework/graphics/Image.h"

namespace Pax {

class MemoryImage;

struct ImageLink {
    Rect mRect;
    std::string mTextureName;
};

class ImageLinkRegistry {
public:
    static ImageLinkRegistry& Get();
    // The sub-image of a linked image path, or empty when there is no usable link.
    ImagePtr LoadLinkedImage(const std::string& imagePath, bool commitBits);
    // One link sub-image of the texture is gone.
    void ReleaseTexture(Image* texture);
    int UserCount(const std::string& texturePath);
    // Applies the lines of a link file to a link (for tests of the format).
    static void ParseLink(const char* data, size_t size, ImageLink& link);

private:
    std::recursive_mutex mLock;
    std::map<std::string, ImageLink> mLinks;
    std::map<std::string, std::shared_ptr<MemoryImage>> mTextures;
    std::map<const Image*, std::pair<std::string, int>> mUsers;
};

} // namespace Pax
