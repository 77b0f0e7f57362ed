// In-memory files for the fuzz build: the files of one folder are held in
// memory (each a memfd, so that reads, writes, locks and mappings work on
// it as on a disk file) instead of on the disk, so that a fuzz target runs
// its inputs through kvpc's own file services without a disk write each
// time. Compiled in with KVPC_MEMORY_FILES only; elsewhere nothing is in
// memory and set_memory_folder says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace pc::host {

// From now on the files of folder (no trailing slash) live in memory,
// starting empty; "" drops them. False when the build has no memory files.
bool set_memory_folder(const std::string& folder);

// The open of a memory file, with open(2)'s flags: a descriptor of its own
// (position and all), or -1 with errno; -2 when path is not in the memory
// folder.
int memory_open(const char* path, int flags);

// stat(2) of a memory file: 0, or -1 with errno; -2 when path is not in the
// memory folder.
int memory_stat(const char* path, struct stat& st);

// Makes or replaces the memory file at path with these bytes; false when
// path is not in the memory folder.
bool memory_put(const std::string& path, const void* bytes, std::size_t n);
// Its bytes now; false when there is no such memory file.
bool memory_get(const std::string& path, std::vector<uint8_t>& bytes);

// Whether path names something, answered without asking the disk: 1 for a
// memory file, the memory folder or a folder above it, 0 for a name in the
// memory folder that is no file, -2 for any other path.
int memory_exists(const std::string& path);
// The names in the memory folder; false when path is not that folder.
bool memory_list(const std::string& path, std::vector<std::string>& names);

}  // namespace pc::host
