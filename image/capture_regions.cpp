// capture_regions: the capture driver. Loads the capture list, allocates
// the raw buffer, starts the list, waits for the first data (Esc aborts),
// reads the FIFO out into EMS, checks for overflow and splits the frame.
#include "camera/board.h"
#include "camera/board_lists.h"
#include "camera/registers.h"
#include "ems/ems.h"
#include "image/capture.h"
#include "pc/pc.h"

BandNode* band_table = nullptr;
const CaptureProgress* capture_progress = nullptr;

namespace {

constexpr uint16_t ESC = 27;

uint8_t fifo_status() { return pc::inp(static_cast<uint16_t>(board_base + KV_FIFO)); }

// The console's own keyboard test and read (BIOS keyboard), as the
// standard library's console input gives them: the wait looks at the
// keyboard only, not at the key ring the mouse handler fills.
bool console_key_waiting() {
    pc::Regs r;
    r.ah = 0x01;
    pc::int86(0x16, r);
    return !r.zflag;
}

uint16_t console_read_key() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
    return r.al;
}

void tell(void (*CaptureProgress::*step)()) {
    if (capture_progress && capture_progress->*step) (capture_progress->*step)();
}

int32_t expected_words = 0;

void tell_moved(int32_t words) {
    if (capture_progress && capture_progress->moved) capture_progress->moved(words, expected_words);
}

// A failure after the raw buffer was taken.
int16_t give_up(uint16_t raw, int16_t status) {
    ems_free(raw);
    free_band_table(&band_table);
    tell(&CaptureProgress::finished);
    return status;
}

}  // namespace

int16_t capture_regions(const CaptureRegion* regions, uint16_t* handles, int16_t count) {
    free_band_table(&band_table);
    if (count < 1 || count > CAPTURE_MAX_REGIONS) return CAPTURE_BAD_COUNT;
    CaptureRegion sorted[CAPTURE_MAX_REGIONS];
    int16_t indexes[CAPTURE_MAX_REGIONS];
    int16_t status = prepare_regions(sorted, regions, count, indexes);
    if (status != CAPTURE_OK) return status;

    int32_t blocks = 0;
    status = load_capture_list(sorted, count, indexes, &blocks, &band_table);
    if (status != CAPTURE_OK) {
        free_band_table(&band_table);
        return status;
    }
    const uint16_t raw = ems_alloc(raw_buffer_bytes(blocks));
    if (raw == 0) {
        free_band_table(&band_table);
        return CAPTURE_NO_RAW_EMS;
    }

    board_reset_fifo();
    board_command(KV_CMD_RUN_LIST);
    tell(&CaptureProgress::waiting);
    while (!(fifo_status() & KV_FIFO_DATA)) {
        // The box looks at the clock after the keyboard: a look that skips
        // machine time to the next tick then comes before the next look at
        // the board, which holds an input script's next line back.
        if (!console_key_waiting() || console_read_key() != ESC) {
            tell(&CaptureProgress::still_waiting);
            continue;
        }
        ems_free(raw);
        free_band_table(&band_table);
        board_close_shutter();
        tell(&CaptureProgress::finished);
        return CAPTURE_ABORTED;
    }
    tell(&CaptureProgress::reading);
    expected_words = band_table_pixels(band_table);
    readout_progress = tell_moved;
    board_readout(raw);
    readout_progress = nullptr;
    if (!(fifo_status() & KV_FIFO_NOT_OVERFLOWED)) return give_up(raw, CAPTURE_OVERFLOW);
    status = split_regions(raw, handles, count, 1);
    tell(&CaptureProgress::finished);
    return status;
}
