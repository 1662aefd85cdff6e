#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <png.h>

#include <filesystem>
#include <memory>

#include "GLTestSupport.h"
#include "ResourceTestSupport.h"
#include "WorldTestSupport.h"
#include "geometry/ITexture.h"
#include "render/GLRenderer.h"
#include "resources/ResourceHub.h"

// The default pack path is fixed for the process once first used, so every test shares one
// "appdata" folder and rewrites the files in it. Each test works in a fresh working directory.
inline const std::string& FixtureAppdata() {
    static TempDir appdata;
    static ScopedEnv env("appdata", appdata.Path().c_str());
    return appdata.Path();
}

inline std::string DefaultPackFile() {
    return FixtureAppdata() + "/.minecraft/bin/minecraft.jar";
}

inline std::vector<uint8_t> SolidPng(int w, int h, Rgba c) {
    return EncodePng(w, h, PNG_FORMAT_RGBA, SolidPixels(w, h, c));
}

// RGBA texels of a texture's GL image (GL thread).
inline std::vector<uint8_t> Texels(ITexture* texture, unsigned id) {
    std::vector<uint8_t> texels(size_t(texture->GetWidth()) * texture->GetHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

class ResourceTest : public testing::Test {
protected:
    void SetUp() override {
        SharedGL();
        std::filesystem::remove(DefaultPackFile());
        work = std::make_unique<ScopedWorkingDirectory>(dir.File("work"));
    }
    void TearDown() override {
        renderer.reset();
        work.reset();
    }
    // The hub, made the way the viewer makes it.
    ResourceHub& MakeHub(const std::string& pack = "") {
        renderer = std::make_unique<HeadlessRenderer>();
        LoadTexturePack(pack, *renderer);
        return *HubOf(*renderer);
    }

    TempDir dir;
    std::unique_ptr<ScopedWorkingDirectory> work;
    std::unique_ptr<HeadlessRenderer> renderer;
};

#include "render/GLChunkRenderData.h"
#include "world/Schematic.h"

// Writes renderers/<folder>/ModuleInfo.as naming the module `name` with `dependencies`, and the
// given source files next to it.
inline void WriteModule(const std::string& folder, const std::string& name, const std::string& dependencies,
                        const std::vector<std::pair<std::string, std::string>>& files = {}) {
    WriteText("renderers/" + folder + "/ModuleInfo.as",
              "ModuleInfo GetInfo() { return ModuleInfo(\"Title\", \"" + name + "\", \"Author\", \"1\", \"" +
                  dependencies + "\"); }\n");
    for (const auto& [file, code] : files) {
        WriteText("renderers/" + folder + "/" + file, code);
    }
}

// A source that registers a renderer for `id` drawing one face of colour (tag, 0, 0, 255).
inline std::string FaceRenderer(int id, int tag) {
    const std::string cls = "R" + std::to_string(id) + "_" + std::to_string(tag);
    return "class " + cls +
           " : IBlockRenderer {\n"
           "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
           "    r.Draw(Face(Point3f(0, 0, 0), Point3f(16, 0, 0), Point3f(16, 16, 0), Point3f(0, 16, 0),\n"
           "                Colorb(" +
           std::to_string(tag) +
           ", 0, 0, 255), ITexture(), Point2i(0, 0), 16, 16));\n"
           "  }\n}\n"
           "void Init(RendererBase &r) { AddRenderer(" +
           std::to_string(id) + ", " + cls + "()); }\n";
}

// Draws one block through the hub into a fresh mesh and returns the faces it recorded.
inline std::vector<FaceRecord> DrawBlock(ResourceHub& hub, RendererBase& renderer, Schematic& schematic,
                                         const Block& block, std::vector<ITexture*>* textures = nullptr) {
    GLChunkRenderData mesh(&renderer, 0, 0);
    renderer.SetTarget(&mesh, {}, {});
    hub.ExecuteRenderer(schematic, renderer, block, {0, 0, 0});
    std::vector<FaceRecord> faces;
    for (const auto& batch : mesh.Batches()) {
        faces.insert(faces.end(), batch->faces.begin(), batch->faces.end());
        if (textures != nullptr) {
            textures->insert(textures->end(), batch->faces.size(), batch->texture);
        }
    }
    renderer.SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
    return faces;
}

inline std::unique_ptr<Schematic> TinySchematic() {
    SchematicLayout layout;
    layout.width = 2, layout.height = 1, layout.length = 1;
    layout.blocks = {1, 2};
    layout.data = {0, 7};
    layout.tileEntities = {{1, 0, 0, "Chest"}};
    return LoadSchematicNBT(BuildSchematicNBT(layout));
}
