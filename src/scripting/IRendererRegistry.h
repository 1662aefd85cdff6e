#pragma once

namespace AngelScript {
class asIScriptObject;
}

// Where the script function AddRenderer registers block renderers: the render resource hub.
class IRendererRegistry {
public:
    virtual ~IRendererRegistry() = default;
    // Takes over the handle's reference; the first registration of an id stays.
    virtual void AddRenderer(int id, AngelScript::asIScriptObject* renderer) = 0;
};
