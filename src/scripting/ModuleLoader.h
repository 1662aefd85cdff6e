#pragma once

#include <map>
#include <string>
#include <vector>

#include <angelscript.h>

#include <wx/dir.h>

class RendererBase;
class ScriptHost;
class wxInputStream;
class wxOutputStream;

// Loads the renderer modules of the working directory's "renderers" folder, then those of the
// user's own folder (UserModuleFolder), into the host's
// engine: reads each folder's "ModuleInfo.as", drops modules whose requirements are missing,
// compiles each module's ".as" files (includes resolved from the including file's folder),
// runs each module's Init(renderer) and writes its bytecode to "__codecache.bin". Folders and
// files are taken in name order. A quiet host (ScriptHost::SetQuiet) loads without a word and
// writes no cache. Any thread; one load per host.
//
// `compiled` (optional) carries the modules' bytecode by folder between the loads of one hub's
// hosts: a host that is not quiet stores what it compiled, a quiet one loads a module from it
// instead of compiling its sources again (and compiles when that fails).
using ModuleBytecode = std::map<std::string, std::string>;
// The user's own module folder, loaded after "renderers": $XDG_DATA_HOME/cubiscope/renderers, or
// ~/.local/share/cubiscope/renderers. Its modules' renderers draw their blocks before any other
// source of looks.
std::string UserModuleFolder();
// Whether the Init running on this thread is a user module's.
bool InUserModuleInit();
void LoadRendererModules(RendererBase& renderer, ScriptHost& host, ModuleBytecode* compiled = nullptr);

// The required module names of a Dependencies value: the texts between ";" separators, trailing
// separators ignored; a value of separators only yields one empty name, an empty value none.
std::vector<std::string> SplitDependencies(const std::string& dependencies);

// Collects the source files of one module folder: names ending in ".as" but not in
// "ModuleInfo.as" (exact case), files only, no hidden files, no sub-folders.
class ScriptLoader : public wxDirTraverser {
public:
    wxDirTraverseResult OnFile(const wxString& path) override;
    wxDirTraverseResult OnDir(const wxString&) override { return wxDIR_CONTINUE; }
    // The files found, in name order.
    std::vector<std::string> Files() const;

private:
    std::vector<std::string> moduleFiles;
};

// Where a module's bytecode goes: "__codecache.bin" in its own folder, or, where that cannot be
// written (an installed copy run by a user), a file of the user's cache folder named after the
// module's folder ("$XDG_CACHE_HOME/cubiscope/codecache/%usr%share%cubiscope%renderers%base.bin");
// empty when there is none either.
std::string CodeCachePath(const std::string& folder);

// AngelScript's byte stream over a stream of the toolkit, written or read; used to save bytecode.
class wxasStreamWrapper : public AngelScript::asIBinaryStream {
public:
    explicit wxasStreamWrapper(wxOutputStream& out) : outStream(&out) {}
    explicit wxasStreamWrapper(wxInputStream& in) : inStream(&in) {}
    int Write(const void* data, AngelScript::asUINT size) override;
    int Read(void* data, AngelScript::asUINT size) override;

private:
    wxOutputStream* outStream = nullptr;
    wxInputStream* inStream = nullptr;
};
