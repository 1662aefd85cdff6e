#pragma once

#include <cstdint>
#include <string>

struct TextureBatch;

// The files that hold a compiled chunk's faces between compiles. They live in a folder that
// belongs to this process alone, "cubiscope-<pid>-XXXXXX" in the user's cache folder
// ("$XDG_CACHE_HOME/cubiscope", else "~/.cache/cubiscope"; "<root>/temp" when SetRoot gave a
// root), created with mode 0700 on first use: a user's own files are never touched, and two
// viewers never share a file. The folders of viewers that were killed are removed by the next
// process that starts using the cache. Called on the chunk build worker (one mesh at a time per
// file).
namespace ChunkCache {

// Before first use only (tests): "" for the user's cache folder.
void SetRoot(const std::string& root);
// "<folder>/chunk_<batch>_<chunkX>_<chunkZ>.cnk"; empty when the folder cannot be created.
std::string FileName(int batchIndex, int chunkX, int chunkZ);
// Writes the count, then every record compressed (byte planes of the records, through zstd); sets the
// batch's faces-in-file flag on success.
// On failure returns false and the batch keeps its faces.
bool WriteFaces(const std::string& file, TextureBatch& batch);
// Reads the records back into the batch's faces, never more than the count. Returns false, with
// the faces empty, when the file is missing, damaged or not what its count says.
bool ReadFaces(const std::string& file, TextureBatch& batch);
// The folder in use ("" before first use). Removing it at exit: RemoveAll.
std::string Folder();
// Bytes in the files of this process's folder (0 before first use).
uint64_t Bytes();
// Deletes this process's folder and everything in it, then the folder holding it if that is left
// empty.
void RemoveAll();

}  // namespace ChunkCache
