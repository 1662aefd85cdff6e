#pragma once

#include <vector>

class ITexture;
class wxInputStream;

// Where a texture's image is drawn from: a layer of one of the array textures (see
// TextureArrays); array -1 when it is in none.
struct TextureLayer {
    int array = -1;
    int layer = 0;
    friend bool operator==(const TextureLayer&, const TextureLayer&) = default;
};

// An atlas cut into tiles: columns x rows pictures of one size, row by row from the top left,
// each also a texture of its own (drawn from a layer of the array of its size), so that a face
// showing one tile draws with the 16-pixel pictures of every other block rather than apart.
struct TextureTiles {
    int columns = 0;
    int rows = 0;
    std::vector<ITexture*> tiles;  // columns * rows, owned by whoever cut them
};

// The tile of `tiles` that texture coordinates of the whole atlas lie in, with `texCoords` made
// the tile's own (0 to 1 across it); null, and the coordinates left alone, when they reach beyond
// one tile.
ITexture* TileOf(const TextureTiles& tiles, float (&texCoords)[4][2]);

// A texture handle: an image for the graphics card, its size and its resolution scale. Created
// only through RendererBase::CreateTexture. The slots are in this order on purpose.
class ITexture {
public:
    virtual ~ITexture() = default;  // frees the object only, never the GL texture
    virtual const int& GetWidth() const = 0;
    virtual const int& GetHeight() const = 0;
    virtual const int& GetScale() const = 0;
    virtual void SetScale(const int& scale) = 0;
    // Decodes a PNG image. Returns false (and leaves the texture empty) when it does not decode.
    virtual bool LoadFromStream(wxInputStream& stream) = 0;
    // width x height x 4 bytes of RGBA.
    virtual void LoadFromPixels(const unsigned char* pixels, const int& width, const int& height) = 0;
    // Takes over the other texture's image; the other keeps it too and must only be destroyed.
    virtual void TakeFrom(ITexture& other) = 0;
    // Releases the image. @throw std::runtime_error "GLTexture::Delete called with no ID" when empty.
    virtual void Delete() = 0;
    // Any thread: the layer its image is drawn from (none unless the renderer draws from arrays).
    virtual TextureLayer Layer() const { return {}; }
    // Any thread: the tiles it is cut into (see TextureTiles), null when it is not an atlas. The
    // tiles outlive the texture's every image; a load that cannot be cut as before sets none.
    virtual const TextureTiles* Tiles() const { return nullptr; }
    virtual void SetTiles(const TextureTiles* tiles) { (void)tiles; }
};
