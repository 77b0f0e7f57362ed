// Loading and running board lists, and the idle and shutter lists.
#include "camera/board_lists.h"

#include "camera/board.h"
#include "camera/registers.h"
#include "pc/pc.h"

// Builds short lists for the sequencer and starts them: board_run_list opens a list, sends its
// words and the end word, then runs it. The idle and shutter routines hand it fixed lists and pass
// on its status. The FIFO reset uses no list and works on the control register alone.
int16_t board_run_list(const BoardListWord* words, int count, bool final_wait) {
    if (board_command(KV_CMD_BEGIN_LIST) != 0) return 1;
    for (int i = 0; i < count; ++i)
        if (board_send_word(words[i].opcode, words[i].operand) != 0) return 1;
    if (board_send_word(LW_END, 0) != 0) return 1;
    board_wait_idle();
    if (board_command(KV_CMD_RUN_LIST) != 0) return 1;
    if (final_wait) board_wait_idle();
    return 0;
}

int16_t board_idle() {
    const uint16_t control = static_cast<uint16_t>(board_base + KV_CONTROL);
    // The register is read back first so that the other control bits keep their values.
    pc::outp(control, pc::inp(control) & ~KV_CTL_BIT3);
    const BoardListWord frame_list[] = {{LW_FT_CLEAR, 0}, {LW_CLEAR, 0}};
    const BoardListWord plain_list[] = {{LW_CLEAR, 0}};
    // frame_transfer stays 0 until board_setup fills the board copy, so the plain list is the
    // default.
    if (board_copy.frame_transfer) return board_run_list(frame_list, 2, false);
    return board_run_list(plain_list, 1, false);
}

int16_t board_open_shutter() {
    const BoardListWord list[] = {{LW_OPEN_SHUTTER, 0}};
    return board_run_list(list, 1, true);
}

int16_t board_close_shutter() {
    const BoardListWord list[] = {{LW_CLOSE_SHUTTER, 0}};
    return board_run_list(list, 1, true);
}

void board_reset_fifo() {
    const uint16_t control = static_cast<uint16_t>(board_base + KV_CONTROL);
    pc::outp(control, pc::inp(control) & ~KV_CTL_FIFO_RESET);
    pc::outp(control, pc::inp(control) | KV_CTL_FIFO_RESET);
}
