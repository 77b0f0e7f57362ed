// The commands of the region edit screen's main loop, one per key code,
// each run with the cursor hidden and the write mode WRITE_REPLACE.
#pragma once

#include <cstdint>

// One entry of the dispatch table: the key, the command, and whether the
// screen ends after it.
struct EditCommand {
    uint16_t key;
    void (*run)();
    bool leaves;
};

// The table the main loop dispatches on; a key not in it does nothing.
extern const EditCommand edit_commands[];
extern const int edit_command_count;

void add_command();       // "A": the band becomes a region
void delete_command();    // "D": the current region goes
void previous_command();  // Up: the region before becomes current
void next_command();      // Down: the region after becomes current
void save_command();      // "S": IMAGE.CFG written, the screen ends
void leave_command();     // F10, Esc: "Save changes?" when changed

// Writes IMAGE.CFG and tells the user when not everything could be written.
void save_and_report();
