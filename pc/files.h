// Whole files of our own tools (blocktool, emsfile, readplan), on host paths: a file
// they write is replaced safely or not at all (a symbolic link is written
// through, hard links stay linked, the mode is kept, anything but a regular
// file is refused), and they read regular files only, never a folder, a
// device or a FIFO. The suite's own programs use the DOS services instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Replaces the file at path by length bytes: 0, or -1 with why set (the
// reason, without the path); the file is then as it was.
int replace_file(const char* path, const void* bytes, std::size_t length, std::string& why);

// Opens a regular file for reading, as a handle for dos_read, dos_seek and
// dos_close: -1 with why set otherwise (the reason, such as "it is a
// folder, not a regular file", without the path).
int open_regular_file(const char* path, std::string& why);

// Makes the folder when it is missing (mode 0777 less the umask): 0, or -1
// with why set when path is not a folder afterwards.
int make_folder(const char* path, std::string& why);

// Replaces path by a PNG of width x height colour numbers (row after row)
// with a palette of colours RGB triples (8-bit levels), only over a PNG or
// an empty file (a mistyped IMAGE.CFG is never lost): 0, or -1 with why set.
int write_palette_png(const char* path, int width, int height, const uint8_t* pixels,
                      const uint8_t* palette_rgb, int colours, std::string& why);

// Whether the program's standard error is a terminal (progress shown in
// place there).
bool stderr_is_terminal();

enum { READ_FAILED = -1, READ_TOO_LARGE = -2 };
// Reads a whole regular file of at most limit bytes: 0, READ_FAILED with
// why set, or READ_TOO_LARGE.
int read_regular_file(const char* path, std::size_t limit, std::vector<uint8_t>& bytes, std::string& why);

}  // namespace pc
