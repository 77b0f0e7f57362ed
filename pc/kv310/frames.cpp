// Frame files of the board's readouts.
#include "pc/kv310/frames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/host/fits.h"
#include "pc/host/posix.h"

namespace pc::kv310 {
namespace {

using host::FitsKey;

FitsKey key_int(const char* name, long long v, const char* comment) {
    FitsKey k;
    k.kind = FitsKey::integer, k.name = name, k.i = v, k.comment = comment;
    return k;
}
FitsKey key_real(const char* name, double v, const char* comment) {
    FitsKey k;
    k.kind = FitsKey::real, k.name = name, k.d = v, k.comment = comment;
    return k;
}
// A FITS card has 80 columns; the keyword with its "= " takes 10 and the quotes 2, which leaves 68
// for the text. Longer text is cut here.
FitsKey key_text(const char* name, const std::string& v, const char* comment) {
    FitsKey k;
    k.kind = FitsKey::text, k.name = name, k.s = v.substr(0, 68), k.comment = comment;
    return k;
}
FitsKey key_bool(const char* name, bool v, const char* comment) {
    FitsKey k;
    k.kind = FitsKey::logical, k.name = name, k.i = v, k.comment = comment;
    return k;
}

// The highest NNNN of the frame-NNNN.fits files in the folder.
unsigned long highest_frame(const std::string& dir) {
    // Stays 0 when nothing matches, so the first frame of an empty folder gets number 1.
    unsigned long best = 0;
    for (const std::string& n : host::list_dir(dir)) {
        // The shortest name that passes has 12 characters: "frame-" (6), one digit and ".fits"
        // (5).
        if (n.size() < 12 || n.rfind("frame-", 0) != 0 || n.substr(n.size() - 5) != ".fits") continue;
        // Prefix and suffix take 11 characters: "frame-0012.fits" has 15, so 4 are left, "0012".
        std::string digits = n.substr(6, n.size() - 11);
        // At most nine digits keep strtoul within a 32-bit unsigned long; names with more are
        // passed over, not counted as the highest.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        best = std::max(best, std::strtoul(digits.c_str(), nullptr, 10));
    }
    return best;
}

}  // namespace

// Clearing warned_ lets a new setup report a failed write once more.
void FrameRecorder::configure(const Settings& s, int line_length, int lines) {
    dir_ = s.frames_dir;
    ccd_ = s.ccd;
    virtual_clock_ = s.clock == ClockKind::virtual_time;
    len_ = line_length;
    lines_ = lines;
    active_ = false;
    warned_ = false;
}

// Drops what the last run gathered. The map is left alone, since the first word of a run sizes and
// zeroes it.
void FrameRecorder::begin() {
    active_ = false;
    rows_.clear();
    words_.clear();
    digitised_ = lost_ = 0;
}

// Must come before the words of its row: word() adds each serial binning to the row opened last.
void FrameRecorder::row(int first_line, int parallel_bin) {
    if (!recording()) return;
    rows_.push_back(Row{first_line, parallel_bin, {}});
}

// Counts one digitised value and paints it over all the sensor pixels it was binned from. A value
// lost to a full FIFO still reaches the map and the counts, but not words_.
void FrameRecorder::word(uint16_t value, const Origin& o, uint32_t serial_bin, bool into_fifo) {
    if (!recording()) return;
    if (!active_) {
        active_ = true;
        // Pixels that no word covers stay 0.
        if (enabled()) map_.assign(static_cast<std::size_t>(len_) * lines_, 0);
    }
    ++digitised_;
    if (!into_fifo) ++lost_;
    // Notes changes of binning, not each word: words binned 1, 1, 2, 2, 1 leave 1, 2, 1.
    if (!rows_.empty() && (rows_.back().sbins.empty() || rows_.back().sbins.back() != serial_bin))
        rows_.back().sbins.push_back(serial_bin);
    if (!enabled()) return;
    if (into_fifo) words_.push_back(value);
    // line1 is inclusive, while col0 + cols is one past the end, hence the - 1 outside the min.
    // With col0 = -2 and cols = 4, columns 0 and 1 are painted. A region wholly off the sensor
    // gives an empty loop.
    int l0 = std::max(o.line0, 0), l1 = std::min(o.line1, lines_ - 1);
    int c0 = std::max(o.col0, 0), c1 = std::min(o.col0 + o.cols, len_) - 1;
    for (int l = l0; l <= l1; ++l)
        for (int c = c0; c <= c1; ++c) map_[static_cast<std::size_t>(l) * len_ + c] = value;
}

// Does nothing for a run that digitised no value, so a header kept earlier survives it. Clearing
// active_ makes a second call harmless.
void FrameRecorder::finish(const RunFacts& f, bool complete) {
    if (!recording() || !active_) return;
    active_ = false;
    // One binning holds when every row has the same parallel binning and
    // one serial binning, the same for all.
    host::FrameFacts standard;
    standard.exposure_s = f.exposure_ms / 1000.0;
    standard.light = f.open_ms > 0;
    if (!rows_.empty() && rows_[0].sbins.size() == 1) {
        // The cap keeps a huge 32-bit bin count positive as an int.
        standard.xbin = static_cast<int>(std::min<uint32_t>(rows_[0].sbins[0], 1u << 30));
        standard.ybin = rows_[0].pbin;
        for (const Row& r : rows_)
            if (r.pbin != rows_[0].pbin || r.sbins != rows_[0].sbins) standard.xbin = standard.ybin = 0;
    }
    standard.prescan = ccd_.prescan, standard.width = ccd_.width, standard.postscan = ccd_.postscan;
    standard.lines = lines_;
    standard.real_clock = !virtual_clock_;
    if (standard.real_clock) {
        // The real clock's time of a machine time: now less what passed since.
        uint64_t now = host::utc_now_us(), start = f.exposed ? f.exposure_start_us : f.start_us;
        standard.written_utc_us = now;
        // With the start at 3,000,000 us and the end at 5,000,000 us, the start is put 2 s before
        // now. An end not after the start counts as no time passed, and the inner min keeps the
        // unsigned subtraction from wrapping.
        standard.start_utc_us = now - std::min(now, f.end_us > start ? f.end_us - start : 0);
    }
    // Our own figures in ms go under names of our own (docs/BEHAVIOUR.md, Mends).
    std::vector<FitsKey> keys = host::standard_frame_keys(standard);
    std::vector<FitsKey> ours = {
        key_real("EXPMS", f.exposure_ms, "[ms] timed exposure of the list"),
        key_text("SHUTTER", f.open_ms > 0 ? "OPEN" : "CLOSED", "shutter during the exposure"),
        key_real("LIGHTMS", f.open_ms, "[ms] shutter open during the exposure"),
        key_int("GAINCODE", f.gain_code, "operand of the gain word"),
        key_bool("HIGHGAIN", f.high_gain, "high gain selected"),
        key_real("EGAIN", f.electrons_per_unit, "[e-/ADU] conversion of the digitised values"),
        key_int("ADCBITS", f.bits, "A/D data bits"),
        key_int("ELECTYPE", f.electronics, "analog electronics type"),
        key_text("PROGRAM", std::string(1, f.program), "sequencer program"),
        key_real("PIXTIME", f.pixel_us, "[us] A/D conversion time per pixel"),
        key_bool("FRAMEXFR", f.frame_transfer, "frame-transfer words in the list"),
        key_int("CCDWIDTH", ccd_.width, "image pixels per line"),
        key_int("CCDLINES", ccd_.height, "lines"),
        key_int("PRESCAN", ccd_.prescan, "serial pixels before the image"),
        key_int("POSTSCAN", ccd_.postscan, "serial pixels after the image"),
        key_real("BIAS", ccd_.bias, "[ADU] bias"),
        key_real("RDNOISE", ccd_.noise, "[e-] read noise"),
        key_real("DARKCUR", ccd_.dark, "[e-/pixel/s] dark current"),
        key_real("CCDGAIN", ccd_.gain, "[e-/ADU] at normal gain"),
        key_real("FULLWELL", FULL_WELL, "[e-] image pixel capacity"),
        key_text("SCENE", ccd_.scene, "what the sensor sees"),
        key_int("SEED", ccd_.seed, "seed of the scene and the noise"),
        key_text("CLOCK", virtual_clock_ ? "virtual" : "real", "machine time"),
        key_real("MACHMS", f.start_us / 1000.0, "[ms] machine time at the list start"),
        key_int("NDIGIT", static_cast<long long>(digitised_), "values digitised"),
        key_int("NLOST", static_cast<long long>(lost_), "values lost to a FIFO overflow"),
        key_bool("COMPLETE", complete, "the list ran to its end"),
    };
    keys.insert(keys.end(), ours.begin(), ours.end());
    // Bands: runs of rows with the same parallel and serial binning.
    int band = 0;
    for (std::size_t i = 0; i < rows_.size();) {
        std::size_t j = i + 1;
        while (j < rows_.size() && rows_[j].pbin == rows_[i].pbin && rows_[j].sbins == rows_[i].sbins) ++j;
        const Row& last = rows_[j - 1];
        std::string text = "lines ";
        text += std::to_string(rows_[i].line0);
        text += '-';
        text += std::to_string(last.line0 + last.pbin - 1);
        text += " pbin ";
        text += std::to_string(rows_[i].pbin);
        text += " sbin ";
        for (std::size_t k = 0; k < rows_[i].sbins.size(); ++k) {
            if (k) text += ',';
            text += std::to_string(rows_[i].sbins[k]);
        }
        // A row that was opened but had no word digitised.
        if (rows_[i].sbins.empty()) text += "-";
        // Bands past 99 get no key of their own but are still counted: 120 bands give BAND1 to
        // BAND99 and NBANDS 120.
        if (++band <= 99) {
            std::string name = "BAND" + std::to_string(band);
            keys.push_back(key_text(name.c_str(), text, "lines, parallel and serial binning"));
        }
        i = j;
    }
    keys.push_back(key_int("NBANDS", band, "bands of equal binning"));
    // Kept before the test below, so the header can be asked for even when no frame files are
    // written.
    if (keep_header_) header_ = keys;
    if (!enabled()) return;

    std::vector<uint8_t> bytes;
    std::string error;
    bool ok = host::fits_frame_bytes(len_, lines_, map_.data(), words_.data(), words_.size(), keys, bytes, error) &&
              host::make_dir(dir_, error);
    if (ok) {
        // The search starts after the highest number present, so gaps left by deleted frames are
        // not filled. A result of 1 ends it, a negative one fails, and any other tries the next
        // number.
        for (unsigned long n = highest_frame(dir_) + 1;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%04lu.fits", n);
            int r = host::create_new_file(dir_ + name, bytes.data(), bytes.size(), error);
            if (r == 1) break;
            // The folder is read again here, so the limit of 1000 moves up with frames added
            // meanwhile.
            if (r < 0 || n > highest_frame(dir_) + 1000) {
                ok = false;
                break;
            }
        }
    }
    if (!ok && !warned_) {
        warned_ = true;
        std::fprintf(stderr, "kvpc: KVPC_FRAMES: frame not written: %s\n", error.c_str());
    }
    map_.clear();
    // clear() alone would keep the memory of a whole sensor image between runs.
    map_.shrink_to_fit();
    words_.clear();
}

}  // namespace pc::kv310
