/*
 * Resolves an image path to a rectangle of a shared texture. LoadLinkedImage reads the link file
 * beside the path through ParseLink, finds or decodes the texture it names, and hands out a
 * sub-image of it. mLinks keeps the parsed links, mTextures owns the textures by path, and mUsers
 * counts the sub-images by texture address; entries of the last two come and go together under
 * mLock. Each successful load adds one use that a single ReleaseTexture call must take back, and
 * the texture's entries go at zero.
 */
#include "framework/graphics/ImageLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/pak/PakInterface.h"

namespace Pax {

ImageLinkRegistry& ImageLinkRegistry::Get()
{
    static ImageLinkRegistry registry;
    return registry;
}

namespace {
// Exactly four decimal integers separated by one non-blank character each.
bool ParseRect(const std::string& s, Rect& out)
{
    int values[4];
    size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= s.size() || s[pos] == ' ' || s[pos] == '\t')
                return false;
            ++pos;
        }
        size_t start = pos;
        if (pos < s.size() && (s[pos] == '-' || s[pos] == '+'))
            ++pos;
        const size_t digits = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        // Eleven characters are enough for -2147483648 and keep strtoll far from its own limits;
        // the range check below then refuses a value such as 2147483648.
        if (pos == digits || pos - start > 11)
            return false;
        const long long v = std::strtoll(s.substr(start, pos - start).c_str(), nullptr, 10);
        if (v < INT32_MIN || v > INT32_MAX)
            return false;
        values[k] = int(v);
    }
    if (pos != s.size())
        return false;
    out = Rect(values[0], values[1], values[2], values[3]);
    return true;
}
}  // namespace

void ImageLinkRegistry::ParseLink(const char* data, size_t size, ImageLink& link)
{
    size_t start = 0;
    while (start <= size) {
        const char* lf = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
        std::string line;
        if (lf) {
            size_t end = size_t(lf - data);
            // CR LF lines lose the CR; LF-only lines are taken whole.
            if (end > start && data[end - 1] == '\r')
                --end;
            line.assign(data + start, end - start);
        } else {
            line.assign(data + start, size - start);
        }
        // A later line of the same kind replaces an earlier one, a malformed rect leaves the
        // link's value as it was, and lines with other beginnings are skipped.
        if (line.compare(0, 5, "rect=") == 0) {
            Rect r;
            if (ParseRect(line.substr(5), r))
                link.mRect = r;
        } else if (line.compare(0, 8, "texture=") == 0) {
            link.mTextureName = line.substr(8);
        }
        if (!lf)
            break;
        start = size_t(lf - data) + 1;
    }
}

ImagePtr ImageLinkRegistry::LoadLinkedImage(const std::string& imagePath, bool commitBits)
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    const size_t slash = imagePath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : imagePath.substr(0, slash);
    const size_t dot = imagePath.rfind('.');
    const std::string linkPath = (dot == std::string::npos ? imagePath : imagePath.substr(0, dot)) + ".ilnk";
    auto cached = mLinks.find(linkPath);
    if (cached == mLinks.end()) {
        // A missing link file is not remembered, so the pak layer is asked again on the next load.
        // A parsed link stays in mLinks and its file is not read again.
        if (!paklib::PakFileExists(linkPath))
            return ImagePtr();
        paklib::PakFile* f = paklib::PakOpen(linkPath, "rb");
        if (!f)
            return ImagePtr();
        char buffer[1024];
        const size_t got = paklib::PakRead(buffer, 1, sizeof(buffer), f);
        paklib::PakClose(f);
        ImageLink link;
        ParseLink(buffer, got, link);
        cached = mLinks.emplace(linkPath, link).first;
    }
    const ImageLink link = cached->second;
    std::string name = link.mTextureName;
    // Each leading "..\" takes one folder off the image's own: from "images/ui", the name
    // "..\sheets\atlas" becomes "images/sheets/atlas". When the folder has no parent left it
    // becomes empty and the walk stops.
    while (name.find("..\\") != std::string::npos) {
        name = name.substr(3);
        const size_t cut = folder.rfind('/');
        if (cut == std::string::npos) {
            folder.clear();
            break;
        }
        folder = folder.substr(0, cut);
    }
    std::string texturePath = folder.empty() ? name : folder + "/" + name;
    // "\" is a separator like "/"; one spelling keys the texture map.
    std::replace(texturePath.begin(), texturePath.end(), '\\', '/');
    std::shared_ptr<MemoryImage> texture;
    auto known = mTextures.find(texturePath);
    if (known == mTextures.end()) {
        std::unique_ptr<ImageLib::Image> decoded(ImageLib::GetImage(texturePath, true));
        if (!decoded)
            return ImagePtr();
        texture = std::make_shared<MemoryImage>();
        texture->mFilePath = texturePath;
        // commitBits matters only to the load that decodes the texture; later links to it take the
        // texture as it is.
        texture->SetBits(decoded->mBits, decoded->mWidth, decoded->mHeight, commitBits);
        mTextures[texturePath] = texture;
        mUsers[texture.get()] = {texturePath, 0};
    } else {
        texture = known->second;
        if (!texture)
            return ImagePtr();
    }
    // A rect reaching outside its texture gives no link: the file is loaded instead.
    const Rect& r = link.mRect;
    // The sums are made in 64 bits because an x of 2147483647 and a width of 1 would overflow an
    // int.
    if (r.mX < 0 || r.mY < 0 || r.mWidth < 0 || r.mHeight < 0 || int64_t(r.mX) + r.mWidth > texture->mWidth ||
        int64_t(r.mY) + r.mHeight > texture->mHeight) {
        // A count of zero means no sub-image uses the texture, as when this call has just decoded
        // it. No ReleaseTexture call would follow to drop it, so both entries are removed here.
        if (mUsers[texture.get()].second == 0) {
            mUsers.erase(texture.get());
            mTextures.erase(texturePath);
        }
        return ImagePtr();
    }
    ++mUsers[texture.get()].second;
    auto image = std::make_shared<MemoryImage>();
    image->mLinkRegistered = 1;
    image->SetSubImage(texture, r);
    return image;
}

void ImageLinkRegistry::ReleaseTexture(Image* texture)
{
    // Declared before the lock, so it is destroyed after the lock is released. If this was the
    // last reference, the texture's destructor then runs without mLock held.
    std::shared_ptr<MemoryImage> dropped;
    std::lock_guard<std::recursive_mutex> l(mLock);
    auto it = mUsers.find(texture);
    if (it == mUsers.end())
        return;
    if (--it->second.second <= 0) {
        auto t = mTextures.find(it->second.first);
        if (t != mTextures.end()) {
            dropped = t->second;  // destroyed after the maps are consistent
            mTextures.erase(t);
        }
        mUsers.erase(it);
    }
}

// The path must be spelled like the map's keys, with "/" as separator; an unknown texture counts 0
// users.
int ImageLinkRegistry::UserCount(const std::string& texturePath)
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    auto t = mTextures.find(texturePath);
    if (t == mTextures.end() || !t->second)
        return 0;
    auto u = mUsers.find(t->second.get());
    return u == mUsers.end() ? 0 : u->second.second;
}

} // namespace Pax
