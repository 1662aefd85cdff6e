// The block renderer API as scripts see it, registered area by area in a fixed order. Every call's
// result is checked; a refused registration is a bug that the tests catch.
#include <angelscript.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "geometry/ITexture.h"
#include "mesh/CubeTable.h"
#include "render/RendererBase.h"
#include "scripting/IRendererRegistry.h"
#include "scripting/ModuleLoader.h"
#include "scripting/ScriptHost.h"
#include "world/Block.h"
#include "world/BlockStates.h"
#include "world/NBTTag.h"
#include "world/ReadLog.h"
#include "world/Schematic.h"

using namespace AngelScript;

namespace {

// Wraps the engine's registration calls so that a refusal becomes a line in the caller's error
// list instead of stopping the run. Registration goes on after a refusal, so one refused type also
// brings refusals for later declarations that name it; the first error in the list is the one to
// look at.
class Registrar {
public:
    Registrar(asIScriptEngine* engine, std::vector<std::string>& errors) : engine(engine), errors(errors) {}
    // The engine answers a refused call with a negative code; zero and positive results count as
    // success. If the type Box were refused with -5, the entry would read "type Box (-5)".
    void Check(int result, const std::string& what) {
        if (result < 0) {
            errors.push_back(what + " (" + std::to_string(result) + ")");
        }
    }
    // The size is sizeof the C++ type for value types, whose bytes the engine stores itself, and 0
    // for reference types, which scripts reach only through a pointer.
    void Type(const char* name, int size, asDWORD flags) {
        Check(engine->RegisterObjectType(name, size, flags), std::string("type ") + name);
    }
    // The convention is fixed to asCALL_CDECL_OBJLAST, so a function passed here must be a free
    // function that takes the object's memory as its last parameter.
    void Behaviour(const char* type, asEBehaviours behaviour, const char* declaration,
                   const asSFuncPtr& function) {
        Check(engine->RegisterObjectBehaviour(type, behaviour, declaration, function, asCALL_CDECL_OBJLAST),
              std::string(type) + " " + declaration);
    }
    // The engine reads and writes the field straight at this offset, so the type written in the
    // declaration must have the same size and layout as the C++ member.
    void Property(const char* type, const char* declaration, int offset) {
        Check(engine->RegisterObjectProperty(type, declaration, offset),
              std::string(type) + " " + declaration);
    }
    // Members are the default; a free function standing in for a member must pass
    // asCALL_CDECL_OBJLAST. The engine cannot compare the declaration with the C++ signature, so a
    // parameter changed on one side only would corrupt the call without being refused.
    void Method(const char* type, const std::string& declaration, const asSFuncPtr& function,
                asDWORD convention = asCALL_THISCALL) {
        Check(engine->RegisterObjectMethod(type, declaration.c_str(), function, convention),
              std::string(type) + " " + declaration);
    }

    // Public because enums, interfaces, global functions and global properties are registered on
    // it directly, with the result handed to Check.
    asIScriptEngine* engine;
    // The caller's list, held by reference: it has to outlive the registrar.
    std::vector<std::string>& errors;
};

// Copy constructor for script value types. The engine has already set aside raw memory at self, so
// the copy is built in place; the source comes first because the object is passed last.
template <typename T>
void CopyConstruct(const T& other, T* self) {
    new (self) T(other);
}

// The script engine's stack is 4-byte aligned, so the pointer is copied, not assigned.
void TextureDefault(void* self) {  // an empty handle
    ITexture* none = nullptr;
    std::memcpy(self, &none, sizeof none);
}
// Both sides are addresses of a stored pointer, not the texture itself. Copying the handle leaves
// the texture untouched, and both handles then name the same one.
void TextureCopy(const void* other, void* self) {
    std::memcpy(self, other, sizeof(ITexture*));
}
// Empty because a handle owns nothing; destroying one must not delete the texture that other
// handles still name.
void TextureDestroy(void*) {}

void RegisterTexture(Registrar& r) {
    // In scripts ITexture is a value the size of a pointer. asOBJ_APP_PRIMITIVE has it passed and
    // returned by value like a plain number, which is what lets a script ITexture arrive in C++ as
    // an ITexture* parameter and come back as an ITexture* result.
    r.Type("ITexture", sizeof(ITexture*), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_PRIMITIVE);
    r.Behaviour("ITexture", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(TextureDefault));
    r.Behaviour("ITexture", asBEHAVE_CONSTRUCT, "void f(const ITexture &in)", asFUNCTION(TextureCopy));
    r.Behaviour("ITexture", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(TextureDestroy));
}

// The coordinates come by reference because the script declaration says const int &in. Dropping
// the & on one side only would make the function read an address as a number.
void Point2iConstruct(const int& x, const int& y, Point2i* self) {
    new (self) Point2i{x, y};
}
void Point3iConstruct(const int& x, const int& y, const int& z, Point3i* self) {
    new (self) Point3i{x, y, z};
}
void Point3fConstruct(const float& x, const float& y, const float& z, Point3f* self) {
    new (self) Point3f{x, y, z};
}
// Four separate bytes in the order red, green, blue, alpha; the script declaration takes uint8 for
// the same reason that the fields do, so nothing is widened on the way.
void ColorbConstruct(const uint8_t& r, const uint8_t& g, const uint8_t& b, const uint8_t& a, Colorb* self) {
    new (self) Colorb{r, g, b, a};
}

// Registers the small value types that later declarations use as parameters, so it has to run
// before the areas for blocks, boxes, schematics and cubes.
void RegisterPoints(Registrar& r) {
    // POD lets the engine copy these types byte by byte and skip destruction, so none may gain a
    // member that owns something. ALLINTS describes the members to the engine, because some
    // platforms pass small structs in different registers depending on whether they hold integers
    // or floats.
    const asDWORD ints = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_ALLINTS;
    r.Type("Point2i", sizeof(Point2i), ints | asGetTypeTraits<Point2i>());
    r.Behaviour("Point2i", asBEHAVE_CONSTRUCT, "void f(const int &in, const int &in)",
                asFUNCTION(Point2iConstruct));
    r.Behaviour("Point2i", asBEHAVE_CONSTRUCT, "void f(const Point2i &in)",
                asFUNCTION(CopyConstruct<Point2i>));
    r.Property("Point2i", "int X", asOFFSET(Point2i, X));
    r.Property("Point2i", "int Y", asOFFSET(Point2i, Y));

    r.Type("Point3i", sizeof(Point3i), ints | asGetTypeTraits<Point3i>());
    r.Behaviour("Point3i", asBEHAVE_CONSTRUCT, "void f(const int &in, const int &in, const int &in)",
                asFUNCTION(Point3iConstruct));
    r.Behaviour("Point3i", asBEHAVE_CONSTRUCT, "void f(const Point3i &in)",
                asFUNCTION(CopyConstruct<Point3i>));
    r.Property("Point3i", "int X", asOFFSET(Point3i, X));
    r.Property("Point3i", "int Y", asOFFSET(Point3i, Y));
    r.Property("Point3i", "int Z", asOFFSET(Point3i, Z));

    // Point3f carries ALLFLOATS where the others carry ALLINTS; with the wrong flag a by-value
    // pass or return could look for it in the wrong registers.
    r.Type("Point3f", sizeof(Point3f),
           asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS | asGetTypeTraits<Point3f>());
    r.Behaviour("Point3f", asBEHAVE_CONSTRUCT, "void f(const float &in, const float &in, const float &in)",
                asFUNCTION(Point3fConstruct));
    r.Behaviour("Point3f", asBEHAVE_CONSTRUCT, "void f(const Point3f &in)",
                asFUNCTION(CopyConstruct<Point3f>));
    r.Property("Point3f", "float X", asOFFSET(Point3f, X));
    r.Property("Point3f", "float Y", asOFFSET(Point3f, Y));
    r.Property("Point3f", "float Z", asOFFSET(Point3f, Z));

    r.Type("Colorb", sizeof(Colorb), ints | asGetTypeTraits<Colorb>());
    r.Behaviour("Colorb", asBEHAVE_CONSTRUCT,
                "void f(const uint8 &in, const uint8 &in, const uint8 &in, const uint8 &in)",
                asFUNCTION(ColorbConstruct));
    r.Behaviour("Colorb", asBEHAVE_CONSTRUCT, "void f(const Colorb &in)", asFUNCTION(CopyConstruct<Colorb>));
    r.Property("Colorb", "uint8 R", asOFFSET(Colorb, R));
    r.Property("Colorb", "uint8 G", asOFFSET(Colorb, G));
    r.Property("Colorb", "uint8 B", asOFFSET(Colorb, B));
    r.Property("Colorb", "uint8 A", asOFFSET(Colorb, A));
    // The engine keeps the address, not a copy, so scripts see the C++ object itself. The default
    // colour arguments of Box and FullCube refer to it by this name.
    r.Check(r.engine->RegisterGlobalProperty("Colorb Colorb_White", &Colorb_White), "Colorb_White");
}

// Block{} value-initializes, so a block that a script declares without arguments does not start
// with whatever bytes lay in the engine's memory.
void BlockDefault(Block* self) {
    new (self) Block{};
}
void BlockConstruct(const int& id, const uint8_t& data, Block* self) {
    new (self) Block{id, data};
}

// Registers Block as a value that scripts hold and copy bytewise. It must come before the
// schematic, renderer and cube areas, whose declarations name it.
void RegisterBlock(Registrar& r) {
    r.Type("Block", sizeof(Block),
           asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_ALLINTS | asGetTypeTraits<Block>());
    r.Behaviour("Block", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(BlockDefault));
    r.Behaviour("Block", asBEHAVE_CONSTRUCT, "void f(const int &in, const uint8 &in)",
                asFUNCTION(BlockConstruct));
    r.Behaviour("Block", asBEHAVE_CONSTRUCT, "void f(const Block &in)", asFUNCTION(CopyConstruct<Block>));
    r.Property("Block", "int ID", asOFFSET(Block, ID));
    r.Property("Block", "uint8 Data", asOFFSET(Block, Data));
    r.Method("Block", "bool IsEmpty()", asMETHOD(Block, IsEmpty));
}

void BoxDefault(Box* self) {
    new (self) Box();
}
// The defaults for bounds (16, 16, 16) and position (0, 0, 0) live in the script declaration; by
// the time this runs, the engine has filled in all three arguments.
void BoxConstruct(ITexture* texture, const Point3i& bounds, const Point3i& position, Box* self) {
    new (self) Box(texture, bounds, position);
}
// The parameter order has to follow the declaration registered for Face: four corners, colour,
// texture, texture coordinates, then the two floats, with the object last.
void FaceConstruct(const Point3f& p0, const Point3f& p1, const Point3f& p2, const Point3f& p3,
                   const Colorb& color, ITexture* texture, const Point2i& coords, const float& w,
                   const float& h, Face* self) {
    new (self) Face(p0, p1, p2, p3, color, texture, coords, w, h);
}

void RegisterBoxAndFace(Registrar& r) {
    // Box is registered as POD, so the engine copies it bytewise and never runs a destructor. The
    // texture it is built with is only pointed at, so the renderer side has to keep that texture
    // alive.
    r.Type("Box", sizeof(Box), asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<Box>());
    r.Behaviour("Box", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(BoxDefault));
    r.Behaviour("Box", asBEHAVE_CONSTRUCT,
                "void f(ITexture t, const Point3i &in b = Point3i(16, 16, 16), const Point3i &in p = "
                "Point3i(0, 0, 0))",
                asFUNCTION(BoxConstruct));
    r.Behaviour("Box", asBEHAVE_CONSTRUCT, "void f(const Box &in)", asFUNCTION(CopyConstruct<Box>));
    r.Property("Box", "Point3i Bounds", asOFFSET(Box, Bounds));
    r.Property("Box", "Point3i Position", asOFFSET(Box, Position));
    // The setters return Box & so that scripts can chain them on one object; the C++ member must
    // return a reference to match.
    r.Method("Box", "Box &Unwrap(const Point2i &in)", asMETHOD(Box, Unwrap));
    r.Method("Box", "Box &SetCoordsFromBounds(const Point2i &in)", asMETHOD(Box, SetCoordsFromBounds));
    // The shared tail of the declarations below, closing parenthesis included. "Box
    // &SetNorth(const Point2i &in" plus this tail gives "Box &SetNorth(const Point2i &in, const
    // Colorb &in color = ::Colorb_White)". The leading :: makes the name resolve in the global
    // scope.
    const char* colour = ", const Colorb &in color = ::Colorb_White)";
    r.Method("Box", std::string("Box &SetIndex(const int &in, const Point2i &in") + colour,
             asMETHOD(Box, SetIndex));
    // Takes two ints before the coordinates where SetIndex takes one. Adding a parameter to such a
    // member means changing the string here as well.
    r.Method("Box", std::string("Box &SetRange(const int &in, const int &in, const Point2i &in") + colour,
             asMETHOD(Box, SetRange));
    r.Method("Box", std::string("Box &SetNorth(const Point2i &in") + colour, asMETHOD(Box, SetNorth));
    r.Method("Box", std::string("Box &SetEast(const Point2i &in") + colour, asMETHOD(Box, SetEast));
    r.Method("Box", std::string("Box &SetSouth(const Point2i &in") + colour, asMETHOD(Box, SetSouth));
    r.Method("Box", std::string("Box &SetWest(const Point2i &in") + colour, asMETHOD(Box, SetWest));
    r.Method("Box", std::string("Box &SetTop(const Point2i &in") + colour, asMETHOD(Box, SetTop));
    r.Method("Box", std::string("Box &SetBottom(const Point2i &in") + colour, asMETHOD(Box, SetBottom));
    r.Method("Box", std::string("Box &SetSides(const Point2i &in") + colour, asMETHOD(Box, SetSides));
    r.Method("Box", std::string("Box &SetAll(const Point2i &in") + colour, asMETHOD(Box, SetAll));
    r.Method("Box", "Box &SetInset(const int &in, const int &in)", asMETHOD(Box, SetInset));
    r.Method("Box", "Box &SetTopInset(const int &in)", asMETHOD(Box, SetTopInset));
    r.Method("Box", "Box &SetBottomInset(const int &in)", asMETHOD(Box, SetBottomInset));
    r.Method("Box", "Box &SetNorthInset(const int &in)", asMETHOD(Box, SetNorthInset));
    r.Method("Box", "Box &SetEastInset(const int &in)", asMETHOD(Box, SetEastInset));
    r.Method("Box", "Box &SetSouthInset(const int &in)", asMETHOD(Box, SetSouthInset));
    r.Method("Box", "Box &SetWestInset(const int &in)", asMETHOD(Box, SetWestInset));
    r.Method("Box", "Box &SetSidesInset(const int &in)", asMETHOD(Box, SetSidesInset));

    r.Type("Face", sizeof(Face), asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<Face>());
    // The texture is the one parameter without &in: it is a pointer-sized value and goes by value,
    // while the rest match C++ const references.
    r.Behaviour("Face", asBEHAVE_CONSTRUCT,
                "void f(const Point3f &in, const Point3f &in, const Point3f &in, const Point3f &in, const "
                "Colorb &in, "
                "ITexture, const Point2i &in, const float &in, const float &in)",
                asFUNCTION(FaceConstruct));
    r.Behaviour("Face", asBEHAVE_CONSTRUCT, "void f(const Face &in)", asFUNCTION(CopyConstruct<Face>));
    r.Method("Face", "Face &FlipX()", asMETHOD(Face, FlipX));
}

// Face indices as Box numbers them; scripts write North, Top, ...
void RegisterFaceIndex(Registrar& r) {
    r.Check(r.engine->RegisterEnum("FaceIndex"), "enum FaceIndex");
    // The numbers are taken from Box itself, so renumbering its faces reaches scripts without a
    // change here. The order of this list has no effect, since each name carries its own value.
    const std::pair<const char*, int> values[] = {{"North", Box::North},   {"East", Box::East},
                                                  {"South", Box::South},   {"West", Box::West},
                                                  {"Bottom", Box::Bottom}, {"Top", Box::Top}};
    for (const auto& [name, value] : values) {
        // Values can be added only once the enum exists, which is why RegisterEnum comes first.
        r.Check(r.engine->RegisterEnumValue("FaceIndex", name, value), std::string("FaceIndex ") + name);
    }
}

void CubeDefault(CubeShape* self) {
    new (self) CubeShape();
}

// The host whose script is running on this thread.
ScriptHost* ActiveHost() {
    // Null when no script is executing on this thread, for instance when one of these functions is
    // called straight from C++. With nested renderers it is the innermost context; the host is
    // found through its engine's user data, which the ScriptHost constructor sets to itself.
    asIScriptContext* context = asGetActiveContext();
    return context == nullptr ? nullptr : static_cast<ScriptHost*>(context->GetEngine()->GetUserData());
}

// Null when there is no active host, when the host has no registry, or when the registry returns
// no table. Callers treat these cases alike and answer "not opaque".
const CubeTable* ActiveCubes() {
    ScriptHost* host = ActiveHost();
    return host == nullptr || host->Registry() == nullptr ? nullptr : host->Registry()->Cubes();
}

// Global functions get no object argument, so the target registry is found through the running
// context. Without a host or registry the call is dropped silently, which lets a host made with a
// null registry still run scripts that register cubes.
void AddCubeNative(const int& id, const int& data, const int& mask, const CubeShape& shape) {
    ScriptHost* host = ActiveHost();
    if (host != nullptr && host->Registry() != nullptr) {
        host->Registry()->AddCube(id, data, mask, shape);
    }
}

// Follows the same path as AddCubeNative, but hands the shape to the registry as a liquid look for
// the id, data and mask.
void AddLiquidLookNative(const int& id, const int& data, const int& mask, const CubeShape& look) {
    ScriptHost* host = ActiveHost();
    if (host != nullptr && host->Registry() != nullptr) {
        host->Registry()->AddLiquidLook(id, data, mask, look);
    }
}

void AddSnowyCubeNative(const int& id, const int& data, const int& mask, const CubeShape& shape) {
    ScriptHost* host = ActiveHost();
    if (host != nullptr && host->Registry() != nullptr) {
        host->Registry()->AddSnowyCube(id, data, mask, shape);
    }
}

// Answers for a block the script already holds. No cell of a schematic is read here, so nothing
// goes into the ReadLog, unlike in SchematicIsOpaqueCube.
bool BlockIsOpaqueCube(const Block& block) {
    const CubeTable* table = ActiveCubes();
    return table != nullptr && table->IsOpaque(block);
}

bool SchematicIsOpaqueCube(const int& x, const int& y, const int& z, Schematic* self) {
    const CubeTable* table = ActiveCubes();
    // Reads the block directly instead of through SchematicGetBlock, so the log gets the answer
    // but not the block's identity. If the cell changes from one opaque block to another, the
    // noted value is 1 both times.
    const bool opaque = table != nullptr && table->IsOpaque(self->GetBlock(x, y, z));
    // Noted even when there is no cube table; the answer false is then logged as 0, since that is
    // what the script saw.
    if (ReadLog* log = ReadLog::Active()) {
        log->Note(ReadLog::OpaqueRead, x, y, z, opaque ? 1 : 0);
    }
    return opaque;
}

// Registers the cube shape type and the functions that file shapes. Its declarations name
// ITexture, Point2i, Colorb and Block, so those areas must be registered first.
void RegisterCube(Registrar& r) {
    // Scripts know CubeShape as FullCube; the names in the declarations and in the error list are
    // the script ones.
    r.Type("FullCube", sizeof(CubeShape), asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<CubeShape>());
    r.Behaviour("FullCube", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(CubeDefault));
    r.Behaviour("FullCube", asBEHAVE_CONSTRUCT, "void f(const FullCube &in)",
                asFUNCTION(CopyConstruct<CubeShape>));
    r.Property("FullCube", "bool Opaque", asOFFSET(CubeShape, Opaque));
    r.Property("FullCube", "bool CornerLight", asOFFSET(CubeShape, CornerLight));
    r.Method("FullCube",
             "FullCube &SetFace(const int &in, ITexture, const Point2i &in, const Colorb &in color = "
             "::Colorb_White)",
             asMETHOD(CubeShape, SetFace));
    r.Check(r.engine->RegisterGlobalFunction(
                "void AddCube(const int &in, const int &in, const int &in, const FullCube &in)",
                asFUNCTION(AddCubeNative), asCALL_CDECL),
            "AddCube");
    r.Check(r.engine->RegisterGlobalFunction(
                "void AddSnowyCube(const int &in, const int &in, const int &in, const FullCube &in)",
                asFUNCTION(AddSnowyCubeNative), asCALL_CDECL),
            "AddSnowyCube");
    r.Check(r.engine->RegisterGlobalFunction(
                "void AddLiquidLook(const int &in, const int &in, const int &in, const FullCube &in)",
                asFUNCTION(AddLiquidLookNative), asCALL_CDECL),
            "AddLiquidLook");
    // The free function takes a block; the method of the same name on Schematic takes coordinates.
    // The two differ in what they log.
    r.Check(r.engine->RegisterGlobalFunction("bool IsOpaqueCube(const Block &in)",
                                             asFUNCTION(BlockIsOpaqueCube), asCALL_CDECL),
            "IsOpaqueCube");
}

void ModuleInfoDefault(ModuleInfo* self) {
    new (self) ModuleInfo();
}
// The reference parameters point at the script's strings and are copied into the new object, which
// therefore does not depend on them once the call is over.
void ModuleInfoConstruct(const std::string& title, const std::string& name, const std::string& author,
                         const std::string& version, const std::string& dependencies, ModuleInfo* self) {
    // Filled by position, so the order must follow the struct's fields. Most of them are strings,
    // and swapping two in the struct would compile and quietly mix them up. Folder and Module
    // start empty for the loader to fill in.
    new (self) ModuleInfo{title, name, author, version, dependencies, std::string(), nullptr};
}
void ModuleInfoDestroy(ModuleInfo* self) {
    // Ends the object's life and frees its strings, but not the memory it sits in, which belongs
    // to the engine.
    self->~ModuleInfo();
}

void RegisterModuleInfo(Registrar& r) {
    // Not POD, unlike the other value types here: the strings own memory, so copies have to go
    // through the copy constructor and each object needs the destructor below.
    r.Type("ModuleInfo", sizeof(ModuleInfo), asOBJ_VALUE | asGetTypeTraits<ModuleInfo>());
    r.Behaviour("ModuleInfo", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ModuleInfoDefault));
    // Needs the type name "string", so the string add-on must be registered on the engine before
    // this API. No fields are exposed; a script sets the texts through this constructor.
    r.Behaviour(
        "ModuleInfo", asBEHAVE_CONSTRUCT,
        "void f(const string &in, const string &in, const string &in, const string &in, const string &in)",
        asFUNCTION(ModuleInfoConstruct));
    r.Behaviour("ModuleInfo", asBEHAVE_CONSTRUCT, "void f(const ModuleInfo &in)",
                asFUNCTION(CopyConstruct<ModuleInfo>));
    r.Behaviour("ModuleInfo", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(ModuleInfoDestroy));
}

// Hands out the schematic's own block by reference and, while a ReadLog is active on the way,
// notes the cell and the key of what was found there.
const Block& SchematicGetBlock(const int& x, const int& y, const int& z, Schematic* self) {
    const Block& block = self->GetBlock(x, y, z);
    if (ReadLog* log = ReadLog::Active()) {
        log->Note(ReadLog::BlockRead, x, y, z, BlockKey(block));
    }
    return block;
}
NBTTagBase* SchematicGetTileEntity(const int& x, const int& y, const int& z, Schematic* self) {
    if (ReadLog* log = ReadLog::Active()) {
        // Unlike a block or a state name, the contents are not reduced to a key that could be
        // noted; the whole log is marked instead, and this happens before the lookup, whatever it
        // finds.
        log->MakeUnrepeatable();  // what a tile entity holds is its cell's own
    }
    return self->GetTileEntity(x, y, z);
}
// A reference to the schematic's own copy: a string returned by value would be built on the
// engine's 4-byte aligned stack.
const std::string& SchematicGetBlockState(const Point3i& p, Schematic* self) {
    // The state name is noted as a key under its own kind of read, separate from BlockRead, so a
    // script that asks for both leaves two entries for the cell.
    const std::string& state = self->BlockStateName(p.X, p.Y, p.Z);
    if (ReadLog* log = ReadLog::Active()) {
        log->Note(ReadLog::StateRead, p.X, p.Y, p.Z, StateKey(state));
    }
    return state;
}

void RegisterWorld(Registrar& r) {
    // A reference type without counting: scripts neither create nor free these objects, and the
    // engine does not keep them alive. The C++ side must keep them in existence for as long as the
    // script call uses them. Schematic and RendererBase follow the same rule.
    r.Type("NBTTagBase", 0, asOBJ_REF | asOBJ_NOCOUNT);
    r.Method("NBTTagBase", "NBTTagBase &Find(const string &in)", asMETHOD(NBTTagBase, Find));
    r.Method("NBTTagBase", "const uint8 &AsUint8()", asMETHOD(NBTTagBase, AsUint8));
    r.Type("Schematic", 0, asOBJ_REF | asOBJ_NOCOUNT);
    // The schematic's methods are bound to the free functions above instead of the C++ members, so
    // that what a script reads passes by the ReadLog. Binding a member directly would leave its
    // reads unrecorded.
    r.Method("Schematic", "const Block &GetBlock(const int &in, const int &in, const int &in)",
             asFUNCTION(SchematicGetBlock), asCALL_CDECL_OBJLAST);
    r.Method("Schematic", "NBTTagBase &GetTileEntity(const int &in, const int &in, const int &in)",
             asFUNCTION(SchematicGetTileEntity), asCALL_CDECL_OBJLAST);
    r.Method("Schematic", "const string &GetBlockState(const Point3i &in)",
             asFUNCTION(SchematicGetBlockState), asCALL_CDECL_OBJLAST);
    r.Method("Schematic", "bool IsOpaqueCube(const int &in, const int &in, const int &in)",
             asFUNCTION(SchematicIsOpaqueCube), asCALL_CDECL_OBJLAST);
}

// Registers what a renderer can call while it draws. ExecuteRenderer names Schematic, Block and
// Point3i, so those types must already be known.
void RegisterRenderer(Registrar& r) {
    r.Type("RendererBase", 0, asOBJ_REF | asOBJ_NOCOUNT);
    r.Method("RendererBase", "ITexture GetTexture(const string &in)", asMETHOD(RendererBase, GetTexture));
    // Draw is overloaded in C++, so asMETHODPR spells out the parameter list to pick one; plain
    // asMETHOD would be ambiguous.
    r.Method("RendererBase", "void Draw(const Box &in)", asMETHODPR(RendererBase, Draw, (const Box&), void));
    r.Method("RendererBase", "void Draw(const Face &in, const bool &in reverse = false)",
             asMETHODPR(RendererBase, Draw, (const Face&, const bool&), void));
    // A third overload for scripts only: Draw with a box and a face number is the C++ member
    // DrawBoxFace.
    r.Method("RendererBase", "void Draw(const Box &in, const int &in face)",
             asMETHOD(RendererBase, DrawBoxFace));
    r.Method("RendererBase", "void Translate(const float &in, const float &in, const float &in)",
             asMETHOD(RendererBase, Translate));
    r.Method("RendererBase", "void Rotate(const float &in, const int &in, const int &in, const int &in)",
             asMETHOD(RendererBase, Rotate));
    r.Method("RendererBase", "void Scale(const float &in, const float &in, const float &in)",
             asMETHOD(RendererBase, Scale));
    r.Method("RendererBase", "void PushState()", asMETHOD(RendererBase, PushState));
    r.Method("RendererBase", "void PopState()", asMETHOD(RendererBase, PopState));
    r.Method("RendererBase", "void ExecuteRenderer(Schematic &, const Block &in, const Point3i &in)",
             asMETHOD(RendererBase, ExecuteRenderer));
}

// The engine passes a script handle to a native function with a reference that the receiver has to
// give back. Without a registry it is released here; otherwise it goes along to the registry with
// the call and is not released here.
void AddRendererNative(const int& id, asIScriptObject* renderer) {
    ScriptHost* host = ActiveHost();
    if (host == nullptr || host->Registry() == nullptr) {
        if (renderer != nullptr) {
            renderer->Release();
        }
        return;
    }
    host->Registry()->AddRenderer(id, renderer, InUserModuleInit());
}

// Differs from AddRendererNative in ownership: this function releases its own reference on both
// paths after the registry call, so a registry that keeps the renderer needs a reference of its
// own.
void AddLiquidNative(const int& id, const int& group, asIScriptObject* renderer) {
    ScriptHost* host = ActiveHost();
    if (host != nullptr && host->Registry() != nullptr) {
        host->Registry()->AddLiquid(id, group, renderer);
    }
    if (renderer != nullptr) {
        renderer->Release();
    }
}

// By block name ("mymod:pipe"; "minecraft:" may be left out): the id the name has in this run.
void AddRendererByName(const std::string& name, asIScriptObject* renderer) {
    const BlockStates::Lookup lookup = BlockStates::Game().Find(name, {});
    // The handle's reference passes on to AddRendererNative, which deals with it on both of its
    // paths; releasing it here too would free the renderer early.
    AddRendererNative(lookup.id, renderer);
}

void RegisterRendererInterface(Registrar& r) {
    r.Check(r.engine->RegisterInterface("IBlockRenderer"), "interface IBlockRenderer");
    // The order of these four parameters is also the order in which ScriptHost::RunRenderer sets
    // arguments 0 to 3; the two have to change together.
    r.Check(
        r.engine->RegisterInterfaceMethod(
            "IBlockRenderer", "void Render(Schematic &, RendererBase &, const Block &in, const Point3i &in)"),
        "IBlockRenderer::Render");
    r.Check(r.engine->RegisterGlobalFunction("void AddRenderer(const int &in, IBlockRenderer @)",
                                             asFUNCTION(AddRendererNative), asCALL_CDECL),
            "AddRenderer");
    // Same script name as the overload above; the compiler picks by whether the first argument is
    // a number or a string.
    r.Check(r.engine->RegisterGlobalFunction("void AddRenderer(const string &in, IBlockRenderer @)",
                                             asFUNCTION(AddRendererByName), asCALL_CDECL),
            "AddRenderer by name");
    r.Check(r.engine->RegisterGlobalFunction("void AddLiquid(const int &in, const int &in, IBlockRenderer @)",
                                             asFUNCTION(AddLiquidNative), asCALL_CDECL),
            "AddLiquid");
}

}  // namespace

// The engine resolves type names at the moment a declaration is registered, so each area comes
// after those whose types it uses: textures and points first, blocks before the schematic, the
// schematic before the renderer, and both before the IBlockRenderer interface. A new area belongs
// after the last type that it names.
void RegisterScriptApi(asIScriptEngine* engine, std::vector<std::string>& errors) {
    Registrar r(engine, errors);
    RegisterTexture(r);
    RegisterPoints(r);
    RegisterBlock(r);
    RegisterBoxAndFace(r);
    RegisterFaceIndex(r);
    RegisterModuleInfo(r);
    RegisterWorld(r);
    RegisterRenderer(r);
    RegisterRendererInterface(r);
    RegisterCube(r);
}
