// The frame files of KVPC_FRAMES: every readout the board performs is also
// written as DIR/frame-NNNN.fits (NNNN one past the highest in the folder,
// from 0001). The primary image is the sensor map, one row per CCD line in
// readout order (line 0 first) and one column per serial pixel from the
// first prescan pixel: each digitised value over the CCD pixels it summed,
// 0 where nothing was digitised. The extension FIFO holds the words as they
// left the FIFO. The header has the standard keywords astronomy tools read
// (host::standard_frame_keys), then ours: the exposure in ms, shutter,
// gain, the binning of each band, the seed and the CCD settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/host/fits.h"
#include "pc/kv310/sensor.h"
#include "pc/settings.h"

namespace pc::kv310 {

// What the sequencer did in one list, for the header.
struct RunFacts {
    double exposure_ms = 0;   // timed exposures of the list
    double open_ms = 0;       // time the shutter was open during them
    uint16_t gain_code = 0;
    bool high_gain = false;
    double electrons_per_unit = 0;
    int bits = 16;
    int electronics = 0;
    char program = '?';
    double pixel_us = 0;
    bool frame_transfer = false;
    uint64_t start_us = 0;    // machine time at the list's start
    bool exposed = false;     // a timed exposure ran
    uint64_t exposure_start_us = 0;  // machine time at the first one's start
    uint64_t end_us = 0;      // machine time as the list ended
};

class FrameRecorder {
public:
    void configure(const Settings& s, int line_length, int lines);
    // Frame files are written (KVPC_FRAMES).
    bool enabled() const { return !dir_.empty(); }
    // The header of each readout is kept, with or without files.
    void keep_header() { keep_header_ = true; }
    bool recording() const { return enabled() || keep_header_; }
    // The header keywords of the last list that digitised anything, as its
    // frame file has them; empty before.
    const std::vector<host::FitsKey>& last_header() const { return header_; }

    void begin();
    // One parallel shift group (the start of an output row).
    void row(int first_line, int parallel_bin);
    void word(uint16_t value, const Origin& o, uint32_t serial_bin, bool into_fifo);
    // Writes the file when anything was digitised; complete: the list ran
    // to its end.
    void finish(const RunFacts& facts, bool complete);

private:
    struct Row {
        int line0, pbin;
        std::vector<uint32_t> sbins;
    };
    std::string dir_;
    CcdSettings ccd_;
    bool virtual_clock_ = true;
    int len_ = 0, lines_ = 0;
    bool active_ = false;
    std::vector<uint16_t> map_, words_;
    std::vector<Row> rows_;
    unsigned long digitised_ = 0, lost_ = 0;
    bool warned_ = false;
    bool keep_header_ = false;
    std::vector<host::FitsKey> header_;
};

}  // namespace pc::kv310
