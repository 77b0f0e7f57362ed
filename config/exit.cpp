// The exit routine of config.
#include "config/exit.h"

#include <cstdio>

#include "blockfile/blockfile.h"
#include "config/globals.h"
#include "config/status.h"
#include "ems/ems.h"
#include "graphics/video.h"
#include "input/input.h"
#include "pc/pc.h"
#include "ui/message_box.h"

namespace {

// A negative result is only reported: the one %d in report takes it as an int, and the caller
// carries on, so a failed Cursor_x write does not keep Cursor_y from being tried.
void store(BlockFile* file, const char* name, const int16_t& value, const char* report) {
    const auto result = blk_write(file, name, BT_S16, 2, &value);
    if (result < 0) {
        std::printf(report, static_cast<int>(result));
        std::fflush(stdout);
        key_read();
    }
}

}  // namespace

void save_cursor_position() {
    BlockFile* file = blk_open("IMAGE.CFG");
    if (!file) return;
    pointer_get(&Cursor_x, &Cursor_y);
    store(file, "Cursor_x", Cursor_x, " Cursor_x return val: %d\n");
    store(file, "Cursor_y", Cursor_y, " Cursor_y return val: %d\n");
    blk_close(file);
}

namespace {

[[noreturn]] void end(int16_t code, bool told) {
    if (image_handle != 0) {
        // The driver reuses handle numbers: nothing of it may stay cached.
        ems_cache_flush();
        // Freed only after the flush, which may still map this handle's pages to write a split
        // record back.
        ems_free(image_handle);
        image_handle = 0;
    }
    // Reads the pointer's position, so it comes before pointer_remove.
    save_cursor_position();
    char message[EXIT_MESSAGE_SIZE];
    exit_message(code, message);
    // Codes 0 and 1 end without a box; config_exit(23) shows one, config_exit_told(23) does not.
    if (code > 1 && !told) message_box(20, 200, message);
    if (key_peek()) key_read();
    pointer_remove();
    if (own_graphics == 1) set_graphics(0);
    pc::dos_exit(code);
}

}  // namespace

void config_exit(int16_t code) { end(code, false); }

void config_exit_told(int16_t code) { end(code, true); }
