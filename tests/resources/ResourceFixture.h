#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <png.h>

#include <filesystem>
#include <memory>

#include "GLRenderer.h"
#include "GLTestSupport.h"
#include "ITexture.h"
#include "ResourceHub.h"
#include "ResourceTestSupport.h"
#include "WorldTestSupport.h"

// The default pack path is fixed for the process once first used, so every test shares one
// "appdata" folder and rewrites the files in it. Each test works in a fresh working directory.
inline const std::string& FixtureAppdata() {
    static TempDir appdata;
    static ScopedEnv env("appdata", appdata.Path().c_str());
    return appdata.Path();
}

inline std::string DefaultPackFile() { return FixtureAppdata() + "/.minecraft/bin/minecraft.jar"; }

inline std::vector<uint8_t> SolidPng(int w, int h, Rgba c) { return EncodePng(w, h, PNG_FORMAT_RGBA, SolidPixels(w, h, c)); }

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
        return *renderer->Hub();
    }

    TempDir dir;
    std::unique_ptr<ScopedWorkingDirectory> work;
    std::unique_ptr<HeadlessRenderer> renderer;
};
