/*
 * Turns folders of AngelScript sources into engine modules and runs their Init functions.
 * LoadRendererModules works in passes over one list of ModuleInfo: ReadDescription fills it,
 * DropMissingDependencies thins it, LoadCompiledModule or CompileModule gives each entry its
 * engine module, and RunInit comes last. An entry that fails before Init leaves the list and the
 * others carry on. The Folder string identifies a module throughout: it is the engine module's
 * name and the key in the bytecode map. Two thread-local flags travel beside the arguments,
 * quietLoad for Say and userInit for InUserModuleInit.
 */
#include "scripting/ModuleLoader.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <angelscript/scriptbuilder.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <wx/file.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "render/RendererBase.h"
#include "scripting/DebugOutput.h"
#include "scripting/ScriptHost.h"
#include "world/WholeFile.h"

using namespace AngelScript;

namespace {

const char* const kRoot = "renderers";
const char* const kInfoFile = "ModuleInfo.as";

// Set while a quiet host loads: its modules were loaded and reported by another host already.
thread_local bool quietLoad = false;

void Say(const std::string& line) {
    if (!quietLoad) {
        WriteDebugLine(line);
    }
}

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Leaves `text` as it was when the path is not a regular file or cannot be opened. The error_code
// overload keeps a failed lookup from throwing.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Set while the Init of a module of the user's own folder runs: its renderers come first.
thread_local bool userInit = false;

// The direct, non-hidden sub-folders of `root`, by name.
std::vector<std::string> SubFolders(const std::string& root) {
    std::vector<std::string> folders;
    // Mutes the toolkit's log for this scope, so a folder that does not exist simply counts as one
    // without modules.
    wxLogNull quiet;
    wxDir dir(wxString::FromUTF8(root));
    if (!dir.IsOpened()) {
        return folders;
    }
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&name)) {
        folders.push_back(name.utf8_string());
    }
    // The directory lists its entries in no fixed order. Sorting makes the load order repeatable,
    // and that order matters because the first registration of a block id stays.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Module folders: those of "renderers" by name, then those of the user's own folder by their
// full path (an absolute path marks a user module; it also keeps its engine module's name apart
// from a bundled one's).
std::vector<std::string> ModuleFolders() {
    std::vector<std::string> folders = SubFolders(kRoot);
    const std::string user = UserModuleFolder();
    for (const std::string& name : SubFolders(user)) {
        folders.push_back(user + "/" + name);
    }
    return folders;
}

bool IsUserModule(const std::string& folder) {
    return !folder.empty() && folder[0] == '/';
}

std::string FolderPath(const std::string& folder) {
    return IsUserModule(folder) ? folder : std::string(kRoot) + "/" + folder;
}

std::string Join(const std::string& folder, const std::string& file) {
    return FolderPath(folder) + "/" + file;
}

// Writes "section (row, column) : ERR  : text" for failures that are not compiler messages.
void ReportScriptFailure(asIScriptContext* context, const std::string& what) {
    // Zeroed first, because only a script exception has a row, column and section to fill in;
    // other failures are reported without a position.
    asSMessageInfo message{};
    message.type = asMSGTYPE_ERROR;
    std::string text = what;
    if (context != nullptr && context->GetState() == asEXECUTION_ABORTED) {
        text +=
            ": stopped after running longer than " + std::to_string(ScriptHost::LoadBudget().count()) + " ms";
    } else if (context != nullptr && context->GetExceptionString() != nullptr) {
        text += std::string(": ") + context->GetExceptionString();
    }
    if (context != nullptr && context->GetState() == asEXECUTION_EXCEPTION) {
        message.row = context->GetExceptionLineNumber(&message.col, &message.section);
    }
    // The message only points at the characters of `text`, so this comes after the last append,
    // and `text` has to live until the line is formatted.
    message.message = text.c_str();
    Say(ScriptHost::FormatMessage(message));
}

// Reads and runs one folder's description; false (with a line on the debug output when the
// description compiled) when it gives no usable ModuleInfo.
bool ReadDescription(ScriptHost& host, const std::string& folder, ModuleInfo& info) {
    const std::string section = Join(folder, kInfoFile);
    std::string code;
    // A folder without a description is passed over in silence; it is just not a module.
    if (!ReadWholeFile(section, code)) {
        return false;
    }
    asIScriptEngine* engine = host.Engine();
    // Every description is built under the same module name, and asGM_ALWAYS_CREATE replaces the
    // one of the folder before. The last one is discarded by LoadRendererModules.
    asIScriptModule* temp = engine->GetModule("__temp", asGM_ALWAYS_CREATE);
    temp->AddScriptSection(section.c_str(), code.data(), code.size(), 0);
    if (temp->Build() < 0) {
        return false;
    }
    asIScriptFunction* getInfo = temp->GetFunctionByName("GetInfo");
    // The return type has to match exactly, since the returned object is cast to ModuleInfo below
    // without another check. A function returning a handle has a different type id and is refused.
    if (getInfo == nullptr || getInfo->GetParamCount() != 0 ||
        getInfo->GetReturnTypeId() != engine->GetTypeIdByDecl("ModuleInfo")) {
        Say(section + " : skipped: it needs exactly one function \"ModuleInfo GetInfo()\"");
        return false;
    }
    asIScriptContext* context = host.AcquireContext();
    bool ok = context->Prepare(getInfo) >= 0 && host.ExecuteLoadStep(context) == asEXECUTION_FINISHED;
    if (ok) {
        // The context owns the returned object, so it is copied out before the context is
        // released. Folder is set after the copy, which would otherwise overwrite it.
        info = *static_cast<ModuleInfo*>(context->GetReturnObject());
        info.Folder = folder;
    } else {
        ReportScriptFailure(context, "GetInfo failed, folder skipped");
    }
    host.ReleaseContext(context);
    return ok;
}

// Drops, in one pass, every entry with a requirement that no entry of the list (as it stands when
// the entry is examined) is named after.
void DropMissingDependencies(std::vector<ModuleInfo>& modules) {
    // For example, with "cable" needing an absent "core" and "panel" needing "cable", in that
    // order, "cable" is erased first and "panel" then finds its own requirement gone. The index
    // stays put after an erase because the next entry has moved into that place.
    for (size_t i = 0; i < modules.size();) {
        bool satisfied = true;
        for (const std::string& required : SplitDependencies(modules[i].Dependencies)) {
            const bool found = std::any_of(modules.begin(), modules.end(),
                                           [&](const ModuleInfo& other) { return other.Name == required; });
            if (!found) {
                satisfied = false;
                break;
            }
        }
        if (satisfied) {
            ++i;
        } else {
            modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Includes name files relative to the including file's folder; each file is added once.
int IncludeFile(const char* include, const char* from, CScriptBuilder* builder, void*) {
    // "../common/wire.as" included from "renderers/base/Blocks.as" becomes
    // "renderers/common/wire.as". Normalising matters because the builder recognises a file it
    // already has by its section name, so different spellings of one path must end up the same.
    const std::string path =
        (std::filesystem::path(from).parent_path() / include).lexically_normal().generic_string();
    std::string code;
    if (!ReadWholeFile(path, code)) {
        builder->GetEngine()->WriteMessage(from, 0, 0, asMSGTYPE_ERROR,
                                           ("Failed to open included file '" + path + "'").c_str());
        // A negative result makes the builder's call for the including file fail, and
        // CompileModule then gives the module up.
        return -1;
    }
    return builder->AddSectionFromMemory(path.c_str(), code.data(), static_cast<unsigned>(code.size()), 0);
}

// AngelScript's byte stream over a string: appends, or reads from the start.
class StringStream : public asIBinaryStream {
public:
    // Keeps a reference, so the string must outlive the stream.
    explicit StringStream(std::string& bytes) : bytes(bytes) {}
    int Write(const void* data, asUINT size) override {
        bytes.append(static_cast<const char*>(data), size);
        return 0;
    }
    int Read(void* data, asUINT size) override {
        // `position` never passes the end, so the subtraction cannot wrap. A request for more than
        // is left fails without copying a byte.
        if (size > bytes.size() - position) {
            return -1;
        }
        std::memcpy(data, bytes.data() + position, size);
        position += size;
        return 0;
    }

private:
    std::string& bytes;
    size_t position = 0;
};

// The module from bytecode another host of the hub compiled; false when it does not load.
bool LoadCompiledModule(ScriptHost& host, ModuleInfo& info, const ModuleBytecode& compiled) {
    const auto found = compiled.find(info.Folder);
    if (found == compiled.end()) {
        return false;
    }
    asIScriptModule* module = host.Engine()->GetModule(info.Folder.c_str(), asGM_ALWAYS_CREATE);
    // The stream needs a string it may write to, while the shared map is const here, so it reads
    // from a copy.
    std::string bytes = found->second;
    StringStream stream(bytes);
    if (module == nullptr || module->LoadByteCode(&stream) < 0) {
        // Removes the half-loaded module, so that compiling from the sources can start afresh
        // under the same name.
        host.Engine()->DiscardModule(info.Folder.c_str());
        return false;
    }
    info.Module = module;
    return true;
}

// Each failure after the module is started discards it from the engine, so no partly built module
// stays behind under the folder's name.
bool CompileModule(ScriptHost& host, ModuleInfo& info) {
    CScriptBuilder builder;
    builder.SetIncludeCallback(IncludeFile, nullptr);
    if (builder.StartNewModule(host.Engine(), info.Folder.c_str()) < 0) {
        return false;
    }
    ScriptLoader loader;
    {
        wxLogNull quiet;
        wxDir folder(wxString::FromUTF8(FolderPath(info.Folder)));
        if (folder.IsOpened()) {
            // With wxDIR_FILES alone the walk neither enters sub-folders nor reports hidden files.
            folder.Traverse(loader, wxEmptyString, wxDIR_FILES);
        }
    }
    for (const std::string& file : loader.Files()) {
        // This has the same form as the path IncludeFile makes, so a file that is both listed here
        // and included by another one is added once.
        const std::string section = Join(info.Folder, file);
        std::string code;
        if (!ReadWholeFile(section, code) ||
            builder.AddSectionFromMemory(section.c_str(), code.data(), static_cast<unsigned>(code.size()),
                                         0) < 0) {
            host.Engine()->DiscardModule(info.Folder.c_str());
            return false;
        }
    }
    if (builder.BuildModule() < 0) {
        host.Engine()->DiscardModule(info.Folder.c_str());
        return false;
    }
    // The engine owns the module, which therefore outlives the local builder.
    info.Module = builder.GetModule();
    return true;
}

// Whether the one parameter of `init` takes the renderer: a RendererBase handle, or a plain
// reference to one (the only kinds the compiler allows for this type).
bool TakesTheRenderer(asIScriptEngine* engine, asIScriptFunction* init) {
    int typeId = 0;
    asDWORD flags = 0;
    if (init->GetParamCount() != 1 || init->GetParam(0, &typeId, &flags) < 0) {
        return false;
    }
    // Primitive parameters have no type info and end here. The namespace test below refuses a type
    // of the same name declared inside a script namespace.
    asITypeInfo* type = engine->GetTypeInfoById(typeId);
    if (type == nullptr || std::string(type->GetName()) != "RendererBase" ||
        type->GetNamespace()[0] != '\0') {
        return false;
    }
    // asTM_INOUTREF covers both the in and the out bit, so the mask yields the exact reference
    // kind. "RendererBase@ r" gives asTM_NONE and "RendererBase &r" gives asTM_INOUTREF; both
    // pass, while a handle passed by reference does not.
    const asDWORD reference = flags & asTM_INOUTREF;
    if (typeId & asTYPEID_OBJHANDLE) {
        return reference == asTM_NONE;
    }
    return reference == asTM_INOUTREF;
}

// Init is optional: a module without one stays loaded and registers nothing here.
void RunInit(ScriptHost& host, const ModuleInfo& info, RendererBase& renderer) {
    asIScriptFunction* init = info.Module->GetFunctionByName("Init");
    if (init == nullptr) {
        return;
    }
    if (!TakesTheRenderer(host.Engine(), init)) {
        Say(FolderPath(info.Folder) + " : Init skipped: it must take the renderer, as in " +
            "\"void Init(RendererBase &r)\", not \"" + init->GetDeclaration() + "\"");
        return;
    }
    int typeId = 0;
    init->GetParam(0, &typeId);
    asIScriptContext* context = host.AcquireContext();
    // Set just around the run, because code called from Init on this thread asks InUserModuleInit.
    // It is cleared below on every path, or the next bundled module would count as the user's.
    userInit = IsUserModule(info.Folder);
    if (context->Prepare(init) >= 0) {
        // The call has to suit the declared parameter: a handle is passed as an object, a plain
        // reference as a bare address.
        if (typeId & asTYPEID_OBJHANDLE) {
            context->SetArgObject(0, &renderer);
        } else {
            context->SetArgAddress(0, &renderer);
        }
        const int result = host.ExecuteLoadStep(context);
        if (result == asEXECUTION_EXCEPTION) {
            ReportScriptFailure(context, "script exception in Init of " + info.Folder);
        } else if (result == asEXECUTION_ABORTED) {
            ReportScriptFailure(context, "Init of " + info.Folder);
        }
    }
    userInit = false;
    host.ReleaseContext(context);
}

}  // namespace

std::string CodeCachePath(const std::string& folder) {
    if (::access(folder.c_str(), W_OK) == 0) {
        return folder + "/__codecache.bin";
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute values count. A relative XDG_CACHE_HOME is passed over for HOME, and with
    // neither usable there is no cache path.
    std::string root = cache != nullptr && cache[0] == '/' ? std::string(cache)
                       : home != nullptr && home[0] == '/' ? std::string(home) + "/.cache"
                                                           : std::string();
    if (root.empty()) {
        return "";
    }
    // The whole absolute path becomes one file name, with "%" for each slash, so modules of the
    // same name in different places get separate files.
    std::string name = std::filesystem::absolute(folder).lexically_normal().string();
    std::replace(name.begin(), name.end(), '/', '%');
    return root + "/cubiscope/codecache/" + name + ".bin";
}

namespace {

// Writes the module's bytecode, whole or not at all; a place that cannot be written gets none, in
// silence (nothing reads it back).
void WriteCodeCache(const ModuleInfo& info) {
    const std::string path = CodeCachePath(FolderPath(info.Folder));
    if (path.empty()) {
        return;
    }
    std::error_code ignored;
    // An error here needs no handling: the write below then fails too, and its message is dropped
    // as well.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // The bytecode is gathered in memory first, so its full length is known before the file is
    // touched.
    wxMemoryOutputStream bytes;
    wxasStreamWrapper wrapper(bytes);
    // True strips the debug information, unlike the bytecode kept for other hosts in
    // LoadRendererModules.
    info.Module->SaveByteCode(&wrapper, true);  // a module of nothing saves nothing: an empty file
    std::string error;
    WriteWholeFile(path, bytes.GetOutputStreamBuffer()->GetBufferStart(),
                   static_cast<size_t>(bytes.GetLength()), error);
}

}  // namespace

std::string UserModuleFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/cubiscope/renderers";
    }
    const char* home = std::getenv("HOME");
    // With HOME unset the path still starts with a slash, which IsUserModule relies on.
    return std::string(home != nullptr ? home : "") + "/.local/share/cubiscope/renderers";
}

bool InUserModuleInit() {
    return userInit;
}

std::vector<std::string> SplitDependencies(const std::string& dependencies) {
    if (dependencies.empty()) {
        return {};
    }
    // For "a;b;;" `last` is 2, the index of "b". The separator found at 3 lies beyond it, so "b"
    // is the final piece and the trailing separators add nothing. Separators inside do count:
    // "a;;b" gives "a", an empty name and "b".
    const size_t last = dependencies.find_last_not_of(';');
    if (last == std::string::npos) {
        return {std::string()};  // separators only
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = dependencies.find(';', start);
        if (end == std::string::npos || end > last) {
            pieces.push_back(dependencies.substr(start, last + 1 - start));
            return pieces;
        }
        pieces.push_back(dependencies.substr(start, end - start));
        start = end + 1;
    }
}

wxDirTraverseResult ScriptLoader::OnFile(const wxString& path) {
    const std::string name = std::filesystem::path(path.utf8_string()).filename().string();
    // The second test goes by the ending too, so a name such as "OldModuleInfo.as" is also left
    // out.
    if (EndsWith(name, ".as") && !EndsWith(name, kInfoFile)) {
        moduleFiles.push_back(name);
    }
    return wxDIR_CONTINUE;
}

std::vector<std::string> ScriptLoader::Files() const {
    std::vector<std::string> sorted = moduleFiles;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

int wxasStreamWrapper::Write(const void* data, asUINT size) {
    // Each constructor sets one of the two streams, so writing through a reader fails here, as
    // reading through a writer does in Read.
    if (outStream == nullptr) {
        return -1;
    }
    outStream->Write(data, size);
    // A short write counts as a failure, which is how AngelScript learns that the stream gave out.
    return outStream->LastWrite() == size ? 0 : -1;
}

int wxasStreamWrapper::Read(void* data, asUINT size) {
    if (inStream == nullptr) {
        return -1;
    }
    inStream->Read(data, size);
    return inStream->LastRead() == size ? 0 : -1;
}

void LoadRendererModules(RendererBase& renderer, ScriptHost& host, ModuleBytecode* compiled) {
    // Has to come before the first step that may call Say, and is reset at the end because the
    // flag belongs to the thread, not to the host.
    quietLoad = host.Quiet();
    std::vector<ModuleInfo> modules;
    for (const std::string& folder : ModuleFolders()) {
        ModuleInfo info;
        if (ReadDescription(host, folder, info)) {
            modules.push_back(std::move(info));
        }
    }
    host.Engine()->DiscardModule("__temp");
    // Done before compiling, so the sources of a dropped module are never built.
    DropMissingDependencies(modules);
    for (size_t i = 0; i < modules.size();) {
        ModuleInfo& info = modules[i];
        // When the stored bytecode is absent or does not load, control falls through to compiling.
        // The index advances only for entries that are kept.
        if (quietLoad && compiled != nullptr && LoadCompiledModule(host, info, *compiled)) {
            ++i;
        } else if (CompileModule(host, info)) {
            if (!quietLoad && compiled != nullptr) {
                std::string& bytes = (*compiled)[info.Folder];
                // The map may hold bytes from an earlier load, and the stream appends, so the
                // entry is emptied first.
                bytes.clear();
                StringStream stream(bytes);
                info.Module->SaveByteCode(&stream, false);  // with line numbers, for error messages
            }
            ++i;
        } else {
            modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Init functions start only once every remaining module is built, and run in list order,
    // bundled modules before the user's.
    for (const ModuleInfo& info : modules) {
        RunInit(host, info, renderer);
        if (!quietLoad) {
            WriteCodeCache(info);
        }
    }
    quietLoad = false;
}
