// board_readout: the FIFO into EMS while a list runs. Each half-full signal
// moves one 4 KB block of 2048 words straight into the page mapped at
// physical page 3, four blocks to a page; what is left when the list ends
// is drained in 64-word pieces.
#include "camera/board.h"
#include "camera/board_lists.h"
#include "camera/registers.h"
#include "ems/ems.h"
#include "pc/pc.h"

namespace {

// Where the words go when there is no page frame: the FIFO is still emptied,
// so the loop sees the list end (docs/BEHAVIOUR.md).
uint16_t no_window[2048];

}  // namespace

void (*readout_progress)(int32_t words) = nullptr;

void board_readout(uint16_t handle) {
    uint8_t* frame = ems_page_frame();
    uint8_t* window = frame ? frame + 3 * 16384 : nullptr;
    auto target = [&](unsigned at) {
        return window ? reinterpret_cast<uint16_t*>(window + at) : no_window;
    };
    const uint16_t data = board_base + KV_DATA;
    const uint16_t fifo = static_cast<uint16_t>(board_base + KV_FIFO);
    const uint16_t status = static_cast<uint16_t>(board_base + KV_STATUS);
    uint16_t logical = 0;
    int blocks_left = 1;
    unsigned position = 0;
    int32_t moved = 0;
    for (;;) {
        const uint8_t f = pc::inp(fifo);
        if (!(f & KV_FIFO_NOT_OVERFLOWED)) return;
        if (!(f & KV_FIFO_NOT_HALF)) {
            if (--blocks_left == 0) {
                ems_map(3, handle, logical++);
                blocks_left = 4;
                position = 0;
            }
            pc::insw(data, target(position), 2048);
            position += 4096;
            moved += 2048;
            if (readout_progress) readout_progress(moved);
            continue;
        }
        const uint8_t s = pc::inp(status);
        if (!(s & KV_STATUS_BUSY3) || (s & KV_STATUS_BUSY4)) break;
    }
    if (--blocks_left == 0) {
        ems_map(3, handle, logical);
        position = 0;
    }
    for (int piece = 0; piece < 32; ++piece) {
        if (!(pc::inp(fifo) & KV_FIFO_DATA)) break;
        pc::insw(data, target(position), 64);
        position += 128;
        moved += 64;
    }
    if (readout_progress) readout_progress(moved);
}
