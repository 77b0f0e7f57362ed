// IMAGE.CFG and the configuration record: load_config fills the camera
// description, the settings, the orientation flags, the cursor position and
// the region table at start-up; save_config writes the settings and the
// regions back on the user's request. The file is opened for each operation
// and closed again, so other programs may change it in between.
#pragma once

#include <cstdint>

// The path every operation opens: IMAGE.CFG in the current folder, or its
// EMS pseudo-file IMAGE when there is one.
inline constexpr char CONFIG_PATH[] = "IMAGE.CFG";

// Region slots a Track table is read into and written from; records past
// them are ignored on reading and left untouched on writing.
void load_config();
// The same load from any block file path (its pseudo-file too), for our own
// tools: 0; 22 the file could not be opened as a block file (nothing was
// read, every setting keeps its value); 23 its Track table lacks a field
// (the settings are read, no region). load_config ends config with
// config_exit(23) there and passes over 22 silently.
int16_t load_config_from(const char* path);
// 0 when every write went through, -1 when one failed (a full directory, a
// disk or EMS error, a Track table that cannot grow): whatever was written
// stays, and the caller tells the user. Ends the program with config_exit
// 22 when IMAGE.CFG cannot be opened and 23 when the Track table lacks a
// field.
int16_t save_config();
