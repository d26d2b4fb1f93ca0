/*
 * Loads image files into textures with premultiplied alpha and shares them by full path. Every
 * cache method that takes a path resolves it first, so different spellings that resolve alike
 * reach the same entry. The cache holds one reference to each texture, and a texture reports its
 * serial to the director when it is destroyed.
 */
#include "native/src/giftengine/scene/Texture.h"

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"

namespace scene2d {

namespace {
// Counts up from 1, so 0 is never the serial of a texture.
uint64_t nextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}
} // namespace

Texture2D::Texture2D(Image premultiplied) : image_(std::move(premultiplied)), serial_(nextSerial())
{}

Texture2D::~Texture2D()
{
    Director::instance().textureDestroyed(serial_);
}

Size Texture2D::contentSize() const
{
    const float scale = Director::instance().contentScaleFactor();
    // An image 200 pixels wide at a scale of 2 is 100 points wide.
    return {float(image_.width) / scale, float(image_.height) / scale};
}

TextureCache& TextureCache::instance()
{
    static TextureCache cache;
    return cache;
}

Texture2D* TextureCache::addImage(const std::string& path)
{
    const std::string fullPath = FileUtils::instance().fullPathForFilename(path);
    if (auto found = textures_.find(fullPath); found != textures_.end())
        return found->second.get();
    auto bytes = FileUtils::instance().getFileData(fullPath);
    // Failures are not remembered: the next call for this path reads the file again.
    if (!bytes)
        return nullptr;
    auto image = decodeImage(*bytes);
    if (!image)
        return nullptr;
    premultiplyAlpha(*image);
    auto* texture = new Texture2D(std::move(*image));
    textures_[fullPath] = texture;
    texture->release(); // the cache's RefPtr holds it now
    return texture;
}

Texture2D* TextureCache::textureForKey(const std::string& path) const
{
    auto found = textures_.find(FileUtils::instance().fullPathForFilename(path));
    return found == textures_.end() ? nullptr : found->second.get();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the cache's own reference. Sprite frames hold their texture too, so
        // cached frames keep it here until they are removed.
        if (it->second->referenceCount() == 1)
            it = textures_.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeTextureForKey(const std::string& path)
{
    textures_.erase(FileUtils::instance().fullPathForFilename(path));
}

void TextureCache::removeAllTextures()
{
    textures_.clear();
}

} // namespace scene2d
