// Textures (premultiplied RGBA8 kept in memory, uploaded by the renderer on first use) and
// the texture cache, which loads PNG and JPEG files once per full path.
#pragma once

#include "native/src/giftengine/scene/Image.h"
#include "native/src/giftengine/scene/Ref.h"
#include "native/src/giftengine/scene/Types.h"

#include <cstdint>
#include <map>
#include <string>

namespace scene2d {

class Texture2D : public Ref {
public:
    explicit Texture2D(Image premultiplied);
    ~Texture2D() override;

    int pixelsWide() const { return image_.width; }
    int pixelsHigh() const { return image_.height; }
    // Size in points (pixels / the director's content scale factor).
    Size contentSize() const;
    const Image& image() const { return image_; }
    // Unique for the process lifetime, so renderers can key their GPU copies on it.
    uint64_t serial() const { return serial_; }

private:
    Image image_;
    uint64_t serial_;
};

class TextureCache {
public:
    static TextureCache& instance();

    // The texture of a PNG or JPEG file (told apart by its first bytes), loaded on first use; none when it cannot be read or decoded.
    Texture2D* addImage(const std::string& path);
    Texture2D* textureForKey(const std::string& path) const;
    // Drops textures that only the cache still holds.
    void removeUnusedTextures();
    void removeTextureForKey(const std::string& path);
    void removeAllTextures();
    size_t count() const { return textures_.size(); }

private:
    std::map<std::string, RefPtr<Texture2D>> textures_;
};

} // namespace scene2d
