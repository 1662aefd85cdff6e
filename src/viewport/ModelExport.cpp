/*
 * Turns the chunk meshes of a schematic into one model of faces grouped by image and alpha kind,
 * and writes that model as glTF or Wavefront OBJ. CollectModel feeds the batches of each chunk to
 * a ModelCollector, which copies the images, cuts out repeated tiles and converts positions to
 * blocks with y up. WriteModel then picks the writer by the file's extension. Both writers rely on
 * four corners in a row making one face, and on a material's image being an index into the model's
 * images. The GLEW header stays first because it must come before any other OpenGL header.
 */
#include <GL/glew.h>

#include "viewport/ModelExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include "render/TextureArrays.h"
#include "viewport/ViewportController.h"
#include "world/Schematic.h"
#include "world/WholeFile.h"

namespace {

// Which image a face shows: a texture whole, or one tile of it that the face repeats.
struct ImageKey {
    int array = -1;  // the layer of an array texture (TextureArrays); -1: none
    int layer = 0;
    int tileX = -1, tileY = -1;  // -1: the whole image
    // All four fields take part, so two tiles of one layer count as different images, and a tile
    // differs from the whole layer.
    friend bool operator<(const ImageKey& a, const ImageKey& b) {
        return std::tie(a.array, a.layer, a.tileX, a.tileY) < std::tie(b.array, b.layer, b.tileX, b.tileY);
    }
};

// Collects the faces chunk by chunk into one material per image and way of covering.
class ModelCollector {
public:
    explicit ModelCollector(int height) : height(height) {}

    void AddBatch(const CompiledBatch& batch, int chunkX, int chunkZ) {
        for (size_t r = 0; r < batch.runs.size(); ++r) {
            const FacingRun& run = batch.runs[r];
            // The translucent runs come last in a batch, so the run's index alone decides. The
            // flag picks the blended material in AddFace.
            const bool translucent = static_cast<int>(r) >= batch.firstTranslucentRun;
            // Four vertices in a row are one face. The bound is on the face's last corner, so a
            // remainder of fewer than four is left out rather than read past the run.
            for (int first = run.first; first + 4 <= run.first + run.count; first += 4) {
                AddFace(batch, &batch.vertices[static_cast<size_t>(first)], translucent, chunkX, chunkZ);
            }
        }
    }

    ExportedModel Take() {
        // Erasing shifts the materials, so the indices kept in the map no longer hold, and the
        // model itself is moved out. This must be the last call on the collector. The image
        // indices stay right, as no image is removed.
        std::erase_if(model.materials, [](const ExportMaterial& m) { return m.positions.empty(); });
        return std::move(model);
    }

private:
    // The column height in blocks, needed to turn the mesh's downward y into an upward one.
    int height;
    ExportedModel model;
    std::map<std::pair<int, int>, RgbaImage> read;  // each layer's image, copied once
    std::map<ImageKey, int> images;                 // into model.images; -1 when the image is unknown
    std::vector<bool> holes;                        // by image: whether it has texels the alpha test drops
    // Holds an index into model.materials and not a pointer, because that vector moves its
    // elements as it grows.
    std::map<std::tuple<int, ExportAlpha>, size_t> materials;

    void AddFace(const CompiledBatch& batch, const MeshVertex* corners, bool translucent, int chunkX,
                 int chunkZ) {
        // The first corner speaks for the whole face: its layer, and below its tile, are taken as
        // those of all four corners.
        ImageKey key{batch.array, corners[0].Layer()};
        // A face that repeats a tile starts in it, a unit inside.
        if (batch.tileWidth > 0 && corners[0].Repeats()) {
            // Stored coordinates are divided by the batch's units to give fractions of the image,
            // and then by the tile's size. With tiles 0.25 wide, a corner at 0.26 gives 0.26 /
            // 0.25 = 1.04, so column 1.
            const float toTile = 1.0f / batch.texCoordUnits;
            key.tileX =
                static_cast<int>(std::floor(static_cast<float>(corners[0].u) * toTile / batch.tileWidth));
            key.tileY =
                static_cast<int>(std::floor(static_cast<float>(corners[0].v) * toTile / batch.tileHeight));
        }
        // This must come before the look at holes, since a new image gets its entry there during
        // this call.
        const int image = ImageOf(key, batch);
        ExportAlpha alpha = ExportAlpha::Opaque;
        if (translucent) {
            // Translucency wins over holes: a face from a translucent run is blended even when its
            // image has texels the alpha test would drop.
            alpha = ExportAlpha::Blend;
        } else if (image >= 0 && holes[static_cast<size_t>(image)]) {
            alpha = ExportAlpha::Mask;
        }
        // The reference is good only until the next new material, which may move the vector's
        // storage. It is used for this one face and not kept.
        ExportMaterial& material = MaterialOf(image, alpha);
        // Mesh positions count sixteenths of a block, each split into positionUnits steps. With 8
        // steps, a stored 128 is 128 / (16 * 8) = 1 block.
        const float toBlocks = 1.0f / (16.0f * batch.positionUnits);
        const float toImage = 1.0f / batch.texCoordUnits;
        // The mesh's y runs down: mirrored up, a face turns the other way, so its corners are
        // taken in the other order (the same two triangles).
        for (const int c : {0, 3, 2, 1}) {
            const MeshVertex& v = corners[c];
            // A chunk is 16 blocks wide, so chunk 2 starts at x = 32. The same holds for z below,
            // while y has no chunk offset.
            material.positions.push_back(static_cast<float>(v.x) * toBlocks +
                                         16.0f * static_cast<float>(chunkX));
            material.positions.push_back(static_cast<float>(height) + 1.0f -
                                         static_cast<float>(v.y) * toBlocks);
            material.positions.push_back(static_cast<float>(v.z) * toBlocks +
                                         16.0f * static_cast<float>(chunkZ));
            float u = static_cast<float>(v.u) * toImage, t = static_cast<float>(v.v) * toImage;
            if (key.tileX >= 0) {
                // Across the tile's own image, which repeats.
                u = (u - static_cast<float>(key.tileX) * batch.tileWidth) / batch.tileWidth;
                t = (t - static_cast<float>(key.tileY) * batch.tileHeight) / batch.tileHeight;
            }
            material.texCoords.push_back(u);
            material.texCoords.push_back(t);
            material.colors.insert(material.colors.end(), {v.color.R, v.color.G, v.color.B, v.color.A});
        }
    }

    static bool HasHoles(const RgbaImage& image) {
        // Pixels are four bytes with alpha last, so the walk starts at byte 3. The comparison must
        // agree with the alpha cutoff WriteGltf sets, or faces would be classed by another rule
        // than the one they are drawn by.
        for (size_t i = 3; i < image.pixels.size(); i += 4) {
            if (image.pixels[i] <= kMaskAlpha) {
                return true;
            }
        }
        return false;
    }

    int ImageOf(const ImageKey& key, const CompiledBatch& batch) {
        // A batch without an array texture has no image. Its faces go to a material that shows
        // vertex colours only.
        if (key.array < 0) {
            return -1;
        }
        if (auto found = images.find(key); found != images.end()) {
            return found->second;
        }
        // The whole layer is kept apart from its cuts, so many tiles of one layer need only one
        // copy from TextureArrays. An unknown layer is stored too, as an empty image, and is not
        // asked for again.
        auto whole = read.find({key.array, key.layer});
        if (whole == read.end()) {
            RgbaImage pixels;
            if (const auto image = TextureArrays::Image({key.array, key.layer}); image != nullptr) {
                pixels = *image;
            }
            whole = read.emplace(std::make_pair(key.array, key.layer), std::move(pixels)).first;
        }
        const RgbaImage& source = whole->second;
        int index = -1;
        if (!source.pixels.empty()) {
            // Starts as the whole image, which is also what remains if the tile cannot be cut out
            // below.
            RgbaImage cut = source;
            if (key.tileX >= 0) {
                // The tile's size in pixels, rounded and at least one: a width of 0.25 in an image
                // 64 pixels wide gives 16, so column 1 starts at pixel 16.
                const int w = std::max(
                    1, static_cast<int>(std::lround(batch.tileWidth * static_cast<float>(source.width))));
                const int h = std::max(
                    1, static_cast<int>(std::lround(batch.tileHeight * static_cast<float>(source.height))));
                const int x0 = key.tileX * w, y0 = key.tileY * h;
                // Cuts only when the tile lies fully inside the image and is smaller than it. This
                // keeps the row copies within the source's pixels, and spares a copy when the tile
                // is the image itself.
                if (x0 + w <= source.width && y0 + h <= source.height &&
                    (w < source.width || h < source.height)) {
                    cut.width = w;
                    cut.height = h;
                    cut.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
                    // Rows are copied one by one because the source's rows are longer than the
                    // tile's: each starts y0 + row full rows down and x0 pixels in.
                    for (int row = 0; row < h; ++row) {
                        std::memcpy(
                            &cut.pixels[static_cast<size_t>(row) * static_cast<size_t>(w) * 4],
                            &source
                                 .pixels[(static_cast<size_t>(y0 + row) * static_cast<size_t>(source.width) +
                                          static_cast<size_t>(x0)) *
                                         4],
                            static_cast<size_t>(w) * 4);
                    }
                }
            }
            index = static_cast<int>(model.images.size());
            // The holes entry is made before the image is moved away, and both lists grow
            // together, so one index serves for both.
            holes.push_back(HasHoles(cut));
            model.images.push_back(std::move(cut));
        }
        // A result of -1 is remembered as well, so an unknown image is settled once for every
        // later face with the same key.
        images.emplace(key, index);
        return index;
    }

    ExportMaterial& MaterialOf(int image, ExportAlpha alpha) {
        const auto key = std::make_tuple(image, alpha);
        auto found = materials.find(key);
        if (found == materials.end()) {
            ExportMaterial material;
            material.image = image;
            material.alpha = alpha;
            // The name is made from both parts of the key, such as image3-mask or colour-blend, so
            // no two materials share one. The OBJ writer depends on that, as its faces find their
            // material by name.
            material.name = (image >= 0 ? "image" + std::to_string(image) : std::string("colour")) +
                            (alpha == ExportAlpha::Blend  ? "-blend"
                             : alpha == ExportAlpha::Mask ? "-mask"
                                                          : "");
            found = materials.emplace(key, model.materials.size()).first;
            model.materials.push_back(std::move(material));
        }
        return model.materials[found->second];
    }
};

std::string Extension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The dot stays in the result, so callers compare with names like .glb. The character is taken
    // as unsigned because tolower is undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A colour of the picture (sRGB) as glTF's vertex colours are: linear.
uint8_t Linear(uint8_t value) {
    // The standard sRGB curve: a straight piece near black and a power above it. For example 128
    // is 0.502, which becomes 0.216 and is stored as 55.
    const double c = value / 255.0;
    const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return static_cast<uint8_t>(std::lround(linear * 255.0));
}

// Appends bytes to the buffer at a multiple of four and returns the buffer view that holds them.
int AddView(tinygltf::Model& gltf, const void* data, size_t bytes, int target) {
    std::vector<unsigned char>& buffer = gltf.buffers[0].data;
    // Rounds the size up to a multiple of four, so a buffer of 5 bytes grows to 8 before the data
    // goes in. glTF wants floats and 32-bit indices to start at multiples of their size. The
    // padding belongs to no view, as the offset is taken after it.
    buffer.resize((buffer.size() + 3) / 4 * 4, 0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buffer.size();
    view.byteLength = bytes;
    view.target = target;
    const auto* begin = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), begin, begin + bytes);
    gltf.bufferViews.push_back(view);
    return static_cast<int>(gltf.bufferViews.size() - 1);
}

int AddAccessor(tinygltf::Model& gltf, int view, int componentType, int type, size_t count,
                bool normalized = false) {
    // The accessor starts at the beginning of its view, as each view here holds one kind of data.
    // With normalized set, whole numbers are read as fractions, so a colour byte of 255 means 1.
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.componentType = componentType;
    accessor.type = type;
    accessor.count = count;
    accessor.normalized = normalized;
    gltf.accessors.push_back(accessor);
    return static_cast<int>(gltf.accessors.size() - 1);
}

// Empties the model's face lists as it copies them into the buffer, so the faces are not held
// twice. The model is of no further use afterwards, whether the writing succeeds or not.
bool WriteGltf(ExportedModel& model, const std::string& path, bool binary, std::string& error) {
    tinygltf::Model gltf;
    gltf.asset.version = "2.0";
    gltf.asset.generator = "Cubiscope";
    // AddView appends to buffer 0, so it must exist before the first view.
    gltf.buffers.resize(1);
    if (!binary) {
        gltf.buffers[0].uri = std::filesystem::path(path).stem().string() + ".bin";
    }
    // Faces keep their pixels: nearest texels, repeated past the image's edge.
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR;
    sampler.wrapS = sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    if (!model.images.empty()) {
        gltf.samplers.push_back(sampler);
    }
    std::vector<std::vector<uint8_t>> pngs;
    size_t bytes = 0;  // the buffer's, made once: growing it would hold it twice for a moment
    for (const RgbaImage& image : model.images) {
        std::vector<uint8_t>& png = pngs.emplace_back();
        if (!EncodePng(image.width, image.height, image.pixels.data(), png, error)) {
            return false;
        }
        // Up to three bytes of padding may go before each picture.
        bytes += png.size() + 3;
    }
    for (const ExportMaterial& material : model.materials) {
        const size_t corners = material.positions.size() / 3;
        // A corner takes 12 bytes of position, 8 of texture coordinates and 4 of colour; a face
        // takes six indices of 4 bytes. The 16 covers the padding of the four views. Two faces
        // have 8 corners: 192 + 48 + 16 = 256 bytes.
        bytes += corners * (12 + 8 + 4) + corners / 4 * 24 + 16;
    }
    gltf.buffers[0].data.reserve(bytes);
    // Images and textures are added one for one in the model's order, so an image's index is also
    // its texture's index. The materials below use it directly.
    for (std::vector<uint8_t>& png : pngs) {
        tinygltf::Image entry;
        entry.mimeType = "image/png";
        entry.bufferView = AddView(gltf, png.data(), png.size(), 0);
        std::vector<uint8_t>().swap(png);
        gltf.images.push_back(entry);
        tinygltf::Texture texture;
        texture.sampler = 0;
        texture.source = static_cast<int>(gltf.images.size() - 1);
        gltf.textures.push_back(texture);
    }
    tinygltf::Mesh mesh;
    mesh.name = std::filesystem::path(path).stem().string();
    for (ExportMaterial& material : model.materials) {
        tinygltf::Material entry;
        entry.name = material.name;
        // Without a texture the base colour stays at its default of white, and the vertex colours
        // alone give the face its look.
        entry.pbrMetallicRoughness.metallicFactor = 0;
        entry.pbrMetallicRoughness.roughnessFactor = 1;
        if (material.image >= 0) {
            entry.pbrMetallicRoughness.baseColorTexture.index = material.image;
        }
        entry.alphaMode = material.alpha == ExportAlpha::Blend  ? "BLEND"
                          : material.alpha == ExportAlpha::Mask ? "MASK"
                                                                : "OPAQUE";
        if (material.alpha == ExportAlpha::Mask) {
            // Half a step above kMaskAlpha, since glTF keeps a texel whose alpha reaches the
            // cutoff: kMaskAlpha itself is dropped and the next value up is drawn, just as
            // HasHoles judges it.
            entry.alphaCutoff = (kMaskAlpha + 0.5) / 255.0;
        }
        // One side, as the view draws it (what shows from both sides has a face for each).
        entry.doubleSided = false;
        // The light is in the vertex colours already.
        entry.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        gltf.materials.push_back(entry);

        const size_t corners = material.positions.size() / 3;
        tinygltf::Primitive primitive;
        primitive.material = static_cast<int>(gltf.materials.size() - 1);
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        const int positions =
            AddAccessor(gltf,
                        AddView(gltf, material.positions.data(), material.positions.size() * sizeof(float),
                                TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, corners);
        // glTF requires the bounds of the positions. The starting values are far outside any
        // model, so the first corner replaces them; i % 3 picks x, y or z.
        std::vector<double> low(3, 1e30), high(3, -1e30);
        for (size_t i = 0; i < material.positions.size(); ++i) {
            low[i % 3] = std::min(low[i % 3], static_cast<double>(material.positions[i]));
            high[i % 3] = std::max(high[i % 3], static_cast<double>(material.positions[i]));
        }
        // Reached by index because adding an accessor may move the others in memory.
        gltf.accessors[static_cast<size_t>(positions)].minValues = low;
        gltf.accessors[static_cast<size_t>(positions)].maxValues = high;
        primitive.attributes["POSITION"] = positions;
        if (material.image >= 0) {
            primitive.attributes["TEXCOORD_0"] =
                AddAccessor(gltf,
                            AddView(gltf, material.texCoords.data(),
                                    material.texCoords.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER),
                            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, corners);
        }
        std::vector<uint8_t> colors(material.colors.size());
        for (size_t i = 0; i < colors.size(); ++i) {
            // Only red, green and blue follow the sRGB curve. Alpha, every fourth byte, is a plain
            // fraction already and is kept.
            colors[i] = i % 4 == 3 ? material.colors[i] : Linear(material.colors[i]);
        }
        primitive.attributes["COLOR_0"] =
            AddAccessor(gltf, AddView(gltf, colors.data(), colors.size(), TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, corners, true);
        // The faces are in the buffer now.
        std::vector<float>().swap(material.positions);
        std::vector<float>().swap(material.texCoords);
        std::vector<uint8_t>().swap(material.colors);
        std::vector<uint8_t>().swap(colors);
        // Each face two triangles, as the view draws it: corners 0, 1, 2 and 0, 2, 3.
        std::vector<uint32_t> indices;
        indices.reserve(corners / 4 * 6);
        // The indices count from 0 for each material, as each has its own vertex accessors. The
        // second face starts at 4 and gives 4, 5, 6 and 4, 6, 7.
        for (uint32_t first = 0; first + 4 <= corners; first += 4) {
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
        primitive.indices =
            AddAccessor(gltf,
                        AddView(gltf, indices.data(), indices.size() * sizeof(uint32_t),
                                TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, indices.size());
        mesh.primitives.push_back(primitive);
    }
    // glTF does not allow a mesh without primitives, so a model with no faces is written with
    // neither mesh nor node.
    if (!mesh.primitives.empty()) {
        gltf.meshes.push_back(mesh);
        tinygltf::Node node;
        node.mesh = 0;
        node.name = mesh.name;
        gltf.nodes.push_back(node);
    }
    tinygltf::Scene scene;
    scene.name = mesh.name;  // a scene of no nodes is still an object
    if (!gltf.nodes.empty()) {
        scene.nodes.push_back(0);
    }
    gltf.scenes.push_back(scene);
    gltf.defaultScene = 0;
    if (!gltf.materials.empty()) {
        gltf.extensionsUsed.push_back("KHR_materials_unlit");
    }
    // A buffer of no bytes is not valid glTF, so it is left out altogether.
    if (gltf.buffers[0].data.empty()) {
        gltf.buffers.clear();
    }
    tinygltf::TinyGLTF writer;
    if (!binary) {
        // The text and the .bin beside it, each written whole: the text is made without the
        // buffer (which the library would put inside it), and the buffer named in it after.
        std::vector<unsigned char> data;
        if (!gltf.buffers.empty()) {
            data = std::move(gltf.buffers[0].data);
            gltf.buffers.clear();
        }
        std::ostringstream text;
        if (!writer.WriteGltfSceneToStream(&gltf, text, false, false)) {
            error = "cannot be written";
            return false;
        }
        // Parsed without exceptions: bad text comes back as a discarded value, which is checked
        // next.
        nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
        if (document.is_discarded()) {
            error = "cannot be written";
            return false;
        }
        const std::filesystem::path file(path);
        const std::string binName = file.stem().string() + ".bin";
        if (!data.empty()) {
            // The buffer is named by file name alone, so a reader looks for it beside the .gltf,
            // and the two must be moved together.
            document["buffers"] = nlohmann::json::array({{{"byteLength", data.size()}, {"uri", binName}}});
        }
        const std::string json = document.dump();
        WholeFile bin((file.parent_path() / binName).string());
        WholeFile gltfFile(path);
        std::string reason;
        if (!data.empty()) {
            bin.Write(data.data(), data.size());
        }
        gltfFile.Write(json.data(), json.size());
        // Both files are put in place in one call, so that the text does not go out without the
        // buffer it names. The .bin takes part only when there is data for it.
        if (!CommitTogether({data.empty() ? nullptr : &bin, &gltfFile}, reason)) {
            error = "cannot be written: " + reason;
            return false;
        }
        return true;
    }
    WholeFile file(path);
    std::string reason;
    // The commit is tried only when the library has written the model. If the library fails,
    // reason is still empty and the message ends without one.
    if (!writer.WriteGltfSceneToStream(&gltf, file.Stream(), false, true) || !file.Commit(reason)) {
        error = "cannot be written" + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    return true;
}

bool WriteObj(const ExportedModel& model, const std::string& path, std::string& error) {
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string();
    const std::filesystem::path folder = file.parent_path();
    // Every file written whole first, then all put in place: a failure leaves none of them.
    WholeFile mtl((folder / (stem + ".mtl")).string());
    std::ostream& mtlText = mtl.Stream();
    for (size_t i = 0; i < model.materials.size(); ++i) {
        const ExportMaterial& material = model.materials[i];
        mtlText << "newmtl " << material.name << "\nKd 1 1 1\nillum 0\n";
        if (material.image >= 0) {
            // This name must match the one the picture is saved under below: the stem, a dash and
            // the image's index.
            const std::string image = stem + "-" + std::to_string(material.image) + ".png";
            mtlText << "map_Kd " << image << "\n";
            // The picture's alpha is named as the opacity map only where it matters, so opaque
            // faces stay solid whatever alpha their image holds.
            if (material.alpha != ExportAlpha::Opaque) {
                mtlText << "map_d " << image << "\n";
            }
        }
        mtlText << "\n";
    }
    std::vector<std::unique_ptr<WholeFile>> images;
    for (size_t i = 0; i < model.images.size(); ++i) {
        const RgbaImage& image = model.images[i];
        std::vector<uint8_t> png;
        if (!EncodePng(image.width, image.height, image.pixels.data(), png, error)) {
            return false;
        }
        images.push_back(
            std::make_unique<WholeFile>((folder / (stem + "-" + std::to_string(i) + ".png")).string()));
        images.back()->Write(png.data(), png.size());
    }
    WholeFile objFile(path);
    std::ostream& obj = objFile.Stream();
    obj << "# Cubiscope\nmtllib " << stem << ".mtl\n";
    char line[160];
    // OBJ counts vertices from 1 and through the whole file, so this is not reset between
    // materials. After a material of two faces, which uses 1 to 8, the next one starts at 9.
    uint64_t corner = 1;
    for (const ExportMaterial& material : model.materials) {
        obj << "usemtl " << material.name << "\n";
        const size_t corners = material.positions.size() / 3;
        // OBJ's second texture coordinate runs up from the bottom of the picture and the model's
        // runs down, so 0.25 is written as 0.75. The colours are written as they are, without the
        // linear conversion glTF needs, and the vertex alpha is not written.
        for (size_t i = 0; i < corners; ++i) {
            // The vertex colour after the position, as most programs read it.
            std::snprintf(line, sizeof line, "v %g %g %g %.4g %.4g %.4g\nvt %g %g\n",
                          material.positions[3 * i], material.positions[3 * i + 1],
                          material.positions[3 * i + 2], material.colors[4 * i] / 255.0,
                          material.colors[4 * i + 1] / 255.0, material.colors[4 * i + 2] / 255.0,
                          material.texCoords[2 * i], 1.0 - material.texCoords[2 * i + 1]);
            obj << line;
        }
        // Each position was written together with its texture coordinate, so one number serves for
        // both in every pair.
        for (size_t face = 0; face < corners / 4; ++face, corner += 4) {
            std::snprintf(
                line, sizeof line, "f %llu/%llu %llu/%llu %llu/%llu %llu/%llu\n",
                static_cast<unsigned long long>(corner), static_cast<unsigned long long>(corner),
                static_cast<unsigned long long>(corner + 1), static_cast<unsigned long long>(corner + 1),
                static_cast<unsigned long long>(corner + 2), static_cast<unsigned long long>(corner + 2),
                static_cast<unsigned long long>(corner + 3), static_cast<unsigned long long>(corner + 3));
            obj << line;
        }
    }
    // The images first, the model that names them last.
    std::vector<WholeFile*> files;
    for (std::unique_ptr<WholeFile>& image : images) {
        files.push_back(image.get());
    }
    files.push_back(&mtl);
    files.push_back(&objFile);
    std::string reason;
    if (!CommitTogether(files, reason)) {
        error = "cannot be written: " + reason;
        return false;
    }
    return true;
}

}  // namespace

uint64_t ExportedModel::Faces() const {
    uint64_t faces = 0;
    for (const ExportMaterial& material : materials) {
        faces += material.Faces();
    }
    return faces;
}

// Goes through the chunks row by row and reports after each one, the last included. If progress
// returns false, the faces gathered so far are dropped and the result is empty, just as it is
// without a schematic; the caller must tell these cases apart itself.
ExportedModel CollectModel(ViewportController& control, const std::function<bool(int, int)>& progress) {
    Schematic* world = control.GetSchematic();
    if (world == nullptr) {
        return {};
    }
    ModelCollector collector(control.ColumnHeight());
    const int total = control.ChunksX() * control.ChunksZ();
    int done = 0;
    for (int z = 0; z < control.ChunksZ(); ++z) {
        for (int x = 0; x < control.ChunksX(); ++x) {
            for (const CompiledBatch& batch : control.BuildChunkApart(x, z)) {
                collector.AddBatch(batch, x, z);
            }
            if (progress && !progress(++done, total)) {
                return {};
            }
        }
    }
    return collector.Take();
}

bool IsModelFileName(const std::string& path) {
    // These must stay the same extensions that WriteModel accepts. Case does not matter, so a name
    // ending in .GLB passes too.
    const std::string extension = Extension(path);
    return extension == ".glb" || extension == ".gltf" || extension == ".obj";
}

// Takes the model by value because the glTF writer empties it on the way. A caller that moves its
// model in avoids a second copy of all faces and images.
bool WriteModel(ExportedModel model, const std::string& path, std::string& error) {
    const std::string extension = Extension(path);
    if (extension == ".glb" || extension == ".gltf") {
        return WriteGltf(model, path, extension == ".glb", error);
    }
    if (extension == ".obj") {
        return WriteObj(model, path, error);
    }
    error = "the model is written as .glb, .gltf or .obj, not '" + extension + "'";
    return false;
}
