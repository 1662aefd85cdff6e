#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// "<folder>/chunk_<chunkX>_<chunkZ>.cnk"; empty when the folder cannot be created.
std::string FileName(int chunkX, int chunkZ);
// Writes the batches' records into one file: their number, then for each its count and its records
// compressed (byte planes of the records, through zstd); sets each batch's faces-in-file flag on
// success. On failure returns false and the batches keep their faces.
bool WriteChunk(const std::string& file, const std::vector<TextureBatch*>& batches);
// Reads the records back into the first batches, as many as the file holds (never more than there
// are), each never more than its count. Returns false, with every batch's faces empty, when the
// file is missing, damaged or not what its counts say.
bool ReadChunk(const std::string& file, const std::vector<TextureBatch*>& batches);
// The folder in use ("" before first use). Removing it at exit: RemoveAll.
std::string Folder();
// Bytes in the files of this process's folder (0 before first use).
uint64_t Bytes();
// Deletes this process's folder and everything in it, then the folder holding it if that is left
// empty.
void RemoveAll();

}  // namespace ChunkCache
