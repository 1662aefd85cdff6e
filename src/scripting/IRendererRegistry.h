#pragma once

class CubeTable;
struct CubeShape;

namespace AngelScript {
class asIScriptObject;
}

// Where the script function AddRenderer registers block renderers: the render resource hub.
class IRendererRegistry {
public:
    virtual ~IRendererRegistry() = default;
    // Takes over the handle's reference; the first registration of an id stays. `user`: from a
    // module of the user's own folder, which draws its blocks before any other source of looks.
    virtual void AddRenderer(int id, AngelScript::asIScriptObject* renderer, bool user) = 0;
    // Declares the data values d of `id` with (d & mask) == (data & mask) as a plain full cube;
    // the first declaration of a value stays.
    virtual void AddCube(int id, int data, int mask, const CubeShape& shape) = 0;
    // The same for the look of those values under snow (a snow layer or block right above).
    virtual void AddSnowyCube(int id, int data, int mask, const CubeShape& shape) = 0;
    // Declares `id` a liquid of `group` (a number above 0) drawn by `renderer`, which then draws no
    // face of it towards a liquid of its group, nor towards an opaque classic cube below or beside
    // it: the mesher skips a liquid so shut in without running the renderer. Holds only while
    // `renderer` is the one that draws `id`. Does not take over the handle's reference.
    virtual void AddLiquid(int id, int group, AngelScript::asIScriptObject* renderer) {
        (void)id, (void)group, (void)renderer;
    }
    // The look of the data values d of a declared liquid `id` with (d & mask) == (data & mask):
    // face k of `look` for side k. While the liquid's renderer draws `id`, the mesher then draws
    // those values itself, as that renderer would: a box as high as the level (data 0 to 7, 0 the
    // highest, 2 units a step down from 14; falling, data 8 and up, or under its own group: full),
    // without the faces towards its own group, nor those below and beside it towards an opaque
    // classic cube. The first declaration of a value stays.
    virtual void AddLiquidLook(int id, int data, int mask, const CubeShape& look) {
        (void)id, (void)data, (void)mask, (void)look;
    }
    // As IRenderResources::Cubes.
    virtual const CubeTable* Cubes() const = 0;
};
