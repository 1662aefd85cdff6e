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
    // Takes over the handle's reference; the first registration of an id stays.
    virtual void AddRenderer(int id, AngelScript::asIScriptObject* renderer) = 0;
    // Declares the data values d of `id` with (d & mask) == (data & mask) as a plain full cube;
    // the first declaration of a value stays.
    virtual void AddCube(int id, int data, int mask, const CubeShape& shape) = 0;
    // As IRenderResources::Cubes.
    virtual const CubeTable* Cubes() const = 0;
};
