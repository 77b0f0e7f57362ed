// Whole files on host paths, for our own tools: a file is replaced safely
// or not at all, and only regular files are read. A replacement goes to a
// uniquely named temporary file beside the target, is synced and renamed
// over it; the target keeps its mode, a symbolic link is written through,
// and a target with more than one hard link is rewritten in place so that
// its links stay one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

// Replaces the file at path by length bytes. False with why set (a reason
// without the path) when it refused or failed; the target is then as it was.
// A new file gets new_mode less the umask.
bool replace_file(const std::string& path, const void* bytes, std::size_t length, std::string& why,
                  unsigned new_mode = 0666);

// Makes a new file at path with length bytes, never over anything there:
// it has its name only once whole and synced, so a program killed while it
// writes leaves nothing. 1, 0 when path exists, -1 with why set.
int create_file(const std::string& path, const void* bytes, std::size_t length, std::string& why);

// Whether replace_file would be refused at path as it is now (not whether
// the disk has room): false with why set as replace_file sets it.
bool can_replace(const std::string& path, std::string& why);

// Opens a regular file for reading; anything else (a folder, a device, a
// FIFO) is refused without waiting on it. -1 with why set to the reason
// ("it is a folder, not a regular file", or the system's error text).
int open_regular(const std::string& path, std::string& why);

// Reads a whole regular file of at most limit bytes: 0, -1 with why set,
// or -2 when it holds more than limit bytes.
int read_regular(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes, std::string& why);

}  // namespace pc::host
