// load_capture_list, emit_word and gain_code: the capture list around the
// region readout (gain, binning, clearing, the exposure, back to clearing).
// The same composition serves a plan: its words are then counted, not sent.
#include "image/capture_list.h"

#include "camera/board.h"
#include "camera/board_lists.h"
#include "camera/registers.h"
#include "config/record.h"

namespace {

long words_sent = 0;        // words of this list so far, sent or not
bool too_long = false;      // a word past the 256th was refused
bool board_lost = false;    // the board stopped taking words
bool to_board = true;       // false while a plan is composed: words are only counted

// The exposure with the shutter delays of a dark exposure, held at the
// largest 32-bit time rather than wrapped (docs/BEHAVIOUR.md).
uint32_t exposure_time() {
    if (Light_exposure) return Exposure;
    const uint64_t t = uint64_t{Exposure} + board_copy.shutter_o_delay + board_copy.shutter_c_delay;
    return t > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

}  // namespace

void capture_list_begin() {
    words_sent = 0;
    too_long = false;
    board_lost = false;
}

int16_t emit_word(uint8_t opcode, uint16_t operand) {
    if (words_sent++ >= CAPTURE_LIST_WORDS) {
        too_long = true;
        return 16;
    }
    if (!to_board) return 0;
    // Once a word was not taken the list is lost: the rest are not sent, so
    // a board that stopped answering costs one bounded wait, not one a word.
    if (board_lost) return 1;
    if (board_send_word(opcode, operand) != 0) {
        board_lost = true;
        return 1;
    }
    return 0;
}

uint16_t gain_code() {
    const int type = board_copy.ad_rate;
    if (High_gain) {
        if (type == 0) return 0x79;
        if (type == 1) return 0xB5;
        return 0x25;
    }
    if (type <= 1) return 1;
    if (type == 2) return board_copy.data_bits > 14 ? 1 : 0;
    return 0;
}

long capture_list_length() { return words_sent; }

namespace {

// The words of the list from the long-exposure mark to the end word: the
// region readout's status (0, 10, 11, 12); a word refused is noted.
int16_t compose_capture_list(const CaptureRegion* regions, int16_t count, const int16_t* indexes,
                             int32_t* blocks, BandNode** table) {
    const bool frame = board_copy.frame_transfer != 0;
    const uint16_t parallel_size = board_copy.words[BC_PARALLEL_SIZE];
    const bool long_exposure = Exposure > 10000;
    if (long_exposure) emit_word(LW_LONG_START, 0);
    emit_word(LW_GAIN, gain_code());

    int16_t common_bin = regions[0].serial_bin;
    for (int i = 1; i < count; ++i)
        if (regions[i].serial_bin != common_bin) common_bin = 0;
    if (common_bin < 0) common_bin = 0;
    if (common_bin > 0) emit_word(LW_SERIAL_BIN, static_cast<uint16_t>(common_bin));

    ExposureTiming timing{0, 1};
    if (Exposure != 0) {
        timing = exposure_timing(exposure_time());
        emit_word(LW_EXPOSE_COUNT, timing.count);
    }
    if (frame) emit_word(LW_FT_CLEAR, 0);
    if (Clear_count != 0) emit_word(LW_DUMP_LINES, static_cast<uint16_t>(Clear_count * parallel_size));

    if (frame) {
        if (Exposure != 0) emit_word(LW_EXPOSE, timing.scale);
        emit_word(LW_DUMP_LINES, parallel_size / 2);
        emit_word(LW_FRAME_TRANSFER, 0);
    } else {
        if (Light_exposure) emit_word(LW_OPEN_SHUTTER, 0);
        if (Exposure != 0) emit_word(LW_EXPOSE, timing.scale);
        if (Light_exposure) emit_word(LW_CLOSE_SHUTTER, 0);
    }
    if (long_exposure) emit_word(LW_LONG_END, 0);

    const int16_t status = emit_region_readout(regions, count, common_bin, indexes, blocks, table);
    if (status != 0) return status;

    if (!(frame && Clear_count == 0)) {
        if (frame) emit_word(LW_FT_CLEAR, 0);
        emit_word(LW_CLEAR, 0);
    }
    emit_word(LW_END, 0);
    return 0;
}

}  // namespace

int16_t load_capture_list(const CaptureRegion* regions, int16_t count, const int16_t* indexes,
                          int32_t* blocks, BandNode** table) {
    // The band edges have room for 16 regions (docs/BEHAVIOUR.md).
    if (count < 1 || count > REGION_SLOTS) return 16;
    if (board_command(KV_CMD_GAIN_SETTING) != 0) return 1;
    // Bounded like the ready waits (docs/BEHAVIOUR.md).
    if (!board_wait_taken()) return 1;
    const uint16_t flags = board_copy.words[BC_FLAGS];
    if (flags & CAP_MPP_EXPOSE) board_command(KV_CMD_MPP_EXPOSE);
    if (flags & CAP_MPP_CLOCK) board_command(KV_CMD_MPP_CLOCK);
    board_command(KV_CMD_BEGIN_LIST);
    capture_list_begin();

    const int16_t status = compose_capture_list(regions, count, indexes, blocks, table);
    if (status != 0) return status;
    if (board_lost) return 1;
    if (too_long) return 16;
    board_wait_idle();
    return 0;
}

int16_t plan_capture_list(const CaptureRegion* regions, int16_t count, const int16_t* indexes,
                          int32_t* blocks, BandNode** table) {
    if (count < 1 || count > REGION_SLOTS) return 16;
    capture_list_begin();
    to_board = false;
    const int16_t status = compose_capture_list(regions, count, indexes, blocks, table);
    to_board = true;
    if (status != 0) return status;
    return too_long ? 16 : 0;
}
