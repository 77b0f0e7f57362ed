// board_setup: the board base from the mode word, the sequencer program for
// the analog electronics, the timing value and the CCD timing parameters.
#include <cstddef>
#include <cstring>

#include "camera/board.h"
#include "camera/board_lists.h"
#include "camera/programs.h"
#include "camera/registers.h"
#include "pc/pc.h"

static_assert(offsetof(CameraDescription, mode) == 32, "the board copy takes the description's first 16 words");

namespace {

// The program for an electronics type and data bit count, or a status:
// -2 (bit count not accepted) or -3 (unknown electronics).
int choose_program(int type, int bits) {
    switch (type) {
    case 0: return bits == 16 ? PROGRAM_A : -2;
    case 1: return bits == 14 ? PROGRAM_B : -2;
    case 3: return bits == 12 ? PROGRAM_E : -2;
    case 2:
        if (bits == 16) return PROGRAM_D;
        return bits == 12 || bits == 14 ? PROGRAM_C : -2;
    default: return -3;
    }
}

void clear_control(uint8_t bit) {
    const uint16_t port = static_cast<uint16_t>(board_base + KV_CONTROL);
    pc::outp(port, pc::inp(port) & ~bit);
}

// A parameter command and its value word (none for value < 0): 0, or 1 when
// the board refused the command or did not take the value. The command is
// not waited for: a slow board refuses the next one (docs/BEHAVIOUR.md).
int16_t parameter(uint8_t command, long value) {
    if (board_command(command) != 0) return 1;
    if (value >= 0 && board_send_value(static_cast<uint32_t>(value)) != 0) return 1;
    return 0;
}

}  // namespace

int16_t board_setup(const CameraDescription& d) {
    board_base = static_cast<uint16_t>(0x200 + 16 * (d.mode & MODE_BASE_MASK));
    const int type = d.ad & 0x07, bits = d.ad >> 3;
    const int chosen = choose_program(type, bits);
    if (chosen < 0) return static_cast<int16_t>(-chosen);
    const SequencerProgram& p = sequencer_programs[chosen];
    if (board_load_program(p.bytes, p.length) == 0) return 1;
    const bool frame = (d.mode & MODE_FRAME) != 0;
    if (frame && !(d.flags & CAP_FRAME)) return 4;

    clear_control(KV_CTL_BIT5);
    clear_control(KV_CTL_BIT3);
    pc::outp(static_cast<uint16_t>(board_base + KV_TIMING), p.timing_value);

    board_copy.frame_transfer = frame ? 1 : 0;
    board_copy.data_bits = static_cast<int16_t>(bits);
    board_copy.ad_rate = static_cast<uint8_t>(type);
    std::memcpy(board_copy.words, &d, sizeof board_copy.words);

    if (!board_wait_idle()) return 1;
    const uint16_t o_delay = (d.mode >> MODE_SHUTTER_O_SHIFT) & 0xFF;
    if (parameter(KV_CMD_PARALLEL_DELAY, d.Parallel_delay)) return 1;
    if (parameter(KV_CMD_PARALLEL_STATES, d.Parallel_states)) return 1;
    if (parameter(KV_CMD_MPP_EXPOSE, -1)) return 1;
    if (parameter(KV_CMD_MPP_CLOCK, -1)) return 1;
    board_copy.shutter_c_delay = d.Shutter_c_delay;
    if (parameter(KV_CMD_SHUTTER_C_DELAY, d.Shutter_c_delay)) return 1;
    board_copy.shutter_o_delay = o_delay;
    if (parameter(KV_CMD_SHUTTER_O_DELAY, o_delay)) return 1;
    if (parameter(KV_CMD_PREAMP_DELAY, d.Preamp_delay)) return 1;

    if (frame) {
        const BoardListWord transfer[] = {{LW_FRAME_TRANSFER, 0}};
        if (board_run_list(transfer, 1, true) != 0) return 1;
    }
    return 0;
}
