#include "render/TextureArrays.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "render/GLThread.h"
#include "render/TextureLevels.h"

namespace {

// Layers of one array are made this many at least, then in doubling steps.
constexpr int kFirstLayers = 16;
// An array keeps given-back layers' images for the meshes still drawing them while it holds less
// than this many bytes; past it, the oldest given back are taken again first.
constexpr size_t kMostKeptBytes = size_t(64) << 20;

struct Layer {
    std::shared_ptr<const RgbaImage> image;
    bool inUse = false;
    bool loaded = false;  // uploaded to the array as it is now
};

struct Array {
    int width = 0, height = 0;
    int levels = 0;  // smaller levels than the first, the same for every image of this size
    std::vector<Layer> layers;
    std::deque<int> given;  // layers given back, oldest first
    int inUse = 0;
    // On the GL thread: the array texture, the context it was made in and the layers it has room for.
    GLuint name = 0;
    unsigned long long madeIn = 0;
    int room = 0;
    bool anyToLoad = false;

    size_t LayerBytes() const { return size_t(width) * size_t(height) * 4; }
};

std::mutex lock;
std::vector<Array> arrays;  // lock
unsigned moves = 0;         // lock

int ArrayOf(int width, int height) {
    for (size_t a = 0; a < arrays.size(); ++a) {
        if (arrays[a].width == width && arrays[a].height == height &&
            (arrays[a].inUse < TextureArrays::kMostLayers)) {
            return static_cast<int>(a);
        }
    }
    Array made;
    made.width = width;
    made.height = height;
    // As many as SmallerTextureLevels makes: each level half the last, while a side has a texel.
    while (made.levels < kSmallerTextureLevels &&
           ((width >> (made.levels + 1)) > 0 || (height >> (made.levels + 1)) > 0)) {
        ++made.levels;
    }
    arrays.push_back(std::move(made));
    return static_cast<int>(arrays.size()) - 1;
}

void Upload(Array& array, int index) {
    const RgbaImage& image = *array.layers[static_cast<size_t>(index)].image;
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, index, image.width, image.height, 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, image.pixels.data());
    const std::vector<RgbaImage> smaller = SmallerTextureLevels(image);
    for (size_t level = 0; level < smaller.size() && static_cast<int>(level) < array.levels; ++level) {
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(level + 1), 0, 0, index, smaller[level].width,
                        smaller[level].height, 1, GL_RGBA, GL_UNSIGNED_BYTE, smaller[level].pixels.data());
    }
    array.layers[static_cast<size_t>(index)].loaded = true;
}

}  // namespace

namespace TextureArrays {

TextureLayer Take(std::shared_ptr<const RgbaImage> image) {
    if (image == nullptr || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() != size_t(image->width) * size_t(image->height) * 4 || image->width > 16384 ||
        image->height > 16384) {
        return {};
    }
    std::lock_guard<std::mutex> hold(lock);
    const int a = ArrayOf(image->width, image->height);
    Array& array = arrays[static_cast<size_t>(a)];
    // A new layer while the given-back ones are few and the array small; else the oldest given back.
    const bool grow =
        array.given.empty() || (static_cast<int>(array.layers.size()) < kMostLayers &&
                                static_cast<int>(array.given.size()) <= array.inUse &&
                                (array.layers.size() + 1) * array.LayerBytes() <= kMostKeptBytes);
    int index = 0;
    if (grow) {
        index = static_cast<int>(array.layers.size());
        array.layers.emplace_back();
    } else {
        index = array.given.front();
        array.given.pop_front();
    }
    Layer& layer = array.layers[static_cast<size_t>(index)];
    layer.image = std::move(image);
    layer.inUse = true;
    layer.loaded = false;
    ++array.inUse;
    array.anyToLoad = true;
    return {a, index};
}

TextureLayer Replace(TextureLayer taken, std::shared_ptr<const RgbaImage> image) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (image != nullptr && taken.array >= 0 && taken.array < static_cast<int>(arrays.size())) {
            Array& array = arrays[static_cast<size_t>(taken.array)];
            if (array.width == image->width && array.height == image->height &&
                image->pixels.size() == array.LayerBytes() && taken.layer >= 0 &&
                taken.layer < static_cast<int>(array.layers.size()) &&
                array.layers[static_cast<size_t>(taken.layer)].inUse) {
                Layer& layer = array.layers[static_cast<size_t>(taken.layer)];
                layer.image = std::move(image);
                layer.loaded = false;
                array.anyToLoad = true;
                return taken;
            }
        }
        if (taken.array >= 0) {
            ++moves;
        }
    }
    Give(taken);
    return Take(std::move(image));
}

void NoteMove() {
    std::lock_guard<std::mutex> hold(lock);
    ++moves;
}

unsigned Moves() {
    std::lock_guard<std::mutex> hold(lock);
    return moves;
}

void Give(TextureLayer taken) {
    std::lock_guard<std::mutex> hold(lock);
    if (taken.array < 0 || taken.array >= static_cast<int>(arrays.size())) {
        return;
    }
    Array& array = arrays[static_cast<size_t>(taken.array)];
    if (taken.layer < 0 || taken.layer >= static_cast<int>(array.layers.size()) ||
        !array.layers[static_cast<size_t>(taken.layer)].inUse) {
        return;
    }
    array.layers[static_cast<size_t>(taken.layer)].inUse = false;  // the image stays, see above
    array.given.push_back(taken.layer);
    --array.inUse;
}

std::shared_ptr<const RgbaImage> Image(TextureLayer layer) {
    std::lock_guard<std::mutex> hold(lock);
    if (layer.array < 0 || layer.array >= static_cast<int>(arrays.size())) {
        return nullptr;
    }
    const Array& array = arrays[static_cast<size_t>(layer.array)];
    if (layer.layer < 0 || layer.layer >= static_cast<int>(array.layers.size()) ||
        !array.layers[static_cast<size_t>(layer.layer)].inUse) {
        return nullptr;
    }
    return array.layers[static_cast<size_t>(layer.layer)].image;
}

bool Bind(int a) {
    GLThread::RunDeferredDeletions();
    std::lock_guard<std::mutex> hold(lock);
    if (a < 0 || a >= static_cast<int>(arrays.size()) || arrays[static_cast<size_t>(a)].layers.empty()) {
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        return false;
    }
    Array& array = arrays[static_cast<size_t>(a)];
    const unsigned long long here = GLThread::ContextId();
    const int wanted = static_cast<int>(array.layers.size());
    if (array.name == 0 || array.madeIn != here || array.room < wanted) {
        // Made (again) with room for what it holds and more, every layer uploaded anew; an array
        // of another context went with it, or goes when that context is next current.
        if (array.name != 0 && array.madeIn == here) {
            glDeleteTextures(1, &array.name);
        }
        static GLint driverMost = 0;
        if (driverMost == 0) {
            glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &driverMost);
        }
        int room = std::max(kFirstLayers, array.room);
        while (room < wanted) {
            room *= 2;
        }
        room = std::min(room, kMostLayers);
        if (driverMost > 0 && room > driverMost) {
            static bool said = false;
            if (!said) {
                said = true;
                std::fprintf(stderr,
                             "Cubiscope: this driver's array textures hold %d layers, fewer than %d\n",
                             driverMost, room);
            }
            room = driverMost;
        }
        glGenTextures(1, &array.name);
        array.madeIn = here;
        array.room = room;
        glBindTexture(GL_TEXTURE_2D_ARRAY, array.name);
        int w = array.width, h = array.height;
        for (int level = 0; level <= array.levels; ++level) {
            glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, w, h, room, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // As each texture's own: the smaller levels made here, so that cut-outs keep their coverage.
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                        array.levels == 0 ? GL_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, array.levels);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
        for (Layer& layer : array.layers) {
            layer.loaded = false;
        }
        array.anyToLoad = true;
    } else {
        glBindTexture(GL_TEXTURE_2D_ARRAY, array.name);
    }
    if (array.anyToLoad) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (int i = 0; i < std::min(wanted, array.room); ++i) {
            const Layer& layer = array.layers[static_cast<size_t>(i)];
            if (!layer.loaded && layer.image != nullptr) {
                Upload(array, i);
            }
        }
        array.anyToLoad = false;
    }
    return true;
}

}  // namespace TextureArrays
