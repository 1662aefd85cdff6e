#pragma once

#include <string>
#include <vector>

#include <angelscript.h>

#include <wx/dir.h>

class RendererBase;
class ScriptHost;
class wxFileStream;

// Loads the renderer modules of the working directory's "renderers" folder into the host's
// engine: reads each folder's "ModuleInfo.as", drops modules whose requirements are missing,
// compiles each module's ".as" files (includes resolved from the including file's folder),
// runs each module's Init(renderer) and writes its bytecode to "__codecache.bin". Folders and
// files are taken in name order. A quiet host (ScriptHost::SetQuiet) loads without a word and
// writes no cache. Any thread; one load per host.
void LoadRendererModules(RendererBase& renderer, ScriptHost& host);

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
    std::vector<std::string> files_;
};

// AngelScript's byte stream over a read-write file stream of the toolkit; used to save bytecode.
class wxasStreamWrapper : public AngelScript::asIBinaryStream {
public:
    explicit wxasStreamWrapper(wxFileStream& stream) : stream_(stream) {}
    int Write(const void* data, AngelScript::asUINT size) override;
    int Read(void* data, AngelScript::asUINT size) override;

private:
    wxFileStream& stream_;
};
