// The plan of a configuration and its run on the board.
#include "tools/readplan/plan.h"

#include <cstdio>

#include "camera/board.h"
#include "camera/board_lists.h"
#include "config/record.h"
#include "config/status.h"
#include "ems/ems.h"
#include "image/capture.h"
#include "pc/machine.h"
#include "regions/rules.h"

namespace readplan {
namespace {

std::string num(long long v) { return std::to_string(v); }

// Turns a start and a size into inclusive ends: an offset of 100 with a size of 50 gives 100..149.
// The sums are computed as int, so they need the casts to fit the 16-bit members inside braces.
CaptureRegion capture_region_of(const Region& r) {
    return {r.Ser_offset, static_cast<int16_t>(r.Ser_offset + r.Ser_size - 1), r.Par_offset,
            static_cast<int16_t>(r.Par_offset + r.Par_size - 1), r.Serial_bin, r.Parallel_bin};
}

std::string where(const CaptureRegion& c) {
    return "serial " + num(c.serial_first) + ".." + num(c.serial_last) + ", lines " + num(c.parallel_first) +
           ".." + num(c.parallel_last);
}

// The region lies on the CCD: the rule that enables a region (also the
// full parallel size in frame-transfer operation), with offsets that do not
// fall before its first pixel.
bool on_ccd(const Region& r) { return region_in_detector(r) && r.Ser_offset >= 0 && r.Par_offset >= 0; }

// Failures are only ever appended, and plan_status returns the status of the first one. The order
// in which the checks call this therefore decides the status the plan reports.
void fail(Plan& p, int16_t status, const std::string& cause) { p.failures.push_back({status, cause}); }

// i is an index into p.regions, not config's region number. Disabled regions are left out of that
// vector, so with slot 1 disabled and slot 2 enabled, region number 2 has index 0.
void mark(Plan& p, int i) { p.regions[static_cast<size_t>(i)].faulty = true; }

// The regions of the table: the enabled ones, and those beyond the CCD,
// reported with status 6 (docs/BEHAVIOUR.md).
void take_regions(Plan& p) {
    const std::string ccd = num(camera.Serial_size) + " x " + num(camera.Parallel_size);
    for (int32_t i = 0; i < region_count && i < REGION_SLOTS; ++i) {
        const Region& r = regions[i];
        const auto number = static_cast<int16_t>(i + 1);
        // Tested before Active, so that a region disabled by the load gets its failure and not
        // just a place among the disabled ones. It gets no PlannedRegion, so there is nothing to
        // mark as faulty.
        if (disabled_at_load & (1u << i)) {
            p.disabled.push_back(number);
            fail(p, 6, "region " + num(number) + " at " + where(capture_region_of(r)) + " lies beyond the " + ccd +
                           " CCD: IMAGE.CFG has it enabled, config loads it disabled and it is not read");
            continue;
        }
        if (r.Active != 1) {
            p.disabled.push_back(number);
            continue;
        }
        // read starts as a copy of asked and image as zeros. compose replaces both once the band
        // table exists; a plan that stops earlier keeps these values.
        PlannedRegion pr{number, capture_region_of(r), capture_region_of(r), {0, 0, 0}};
        p.regions.push_back(pr);
        // The region stays in p.regions although it has failed, so the later checks still cover it
        // and the picture can show it as faulty.
        if (!on_ccd(r)) {
            mark(p, static_cast<int>(p.regions.size()) - 1);
            fail(p, 6, "region " + num(number) + " at " + where(pr.asked) + " lies beyond the " + ccd + " CCD");
        }
    }
}

void check_count(Plan& p) {
    // This failure also keeps run_plan from starting a capture without regions.
    if (p.regions.empty()) fail(p, CAPTURE_BAD_COUNT, "no region is enabled");
    if (track_records > REGION_SLOTS)
        fail(p, CAPTURE_BAD_COUNT,
             "the Track table holds " + num(track_records) + " records: a capture takes at most " +
                 num(CAPTURE_MAX_REGIONS) + " regions, and records past the " + num(REGION_SLOTS) +
                 "th are not read");
}

// Which regions prepare_regions refuses, by itself asked about each one
// and each pair.
void name_refused(Plan& p) {
    // Runs after prepare_regions has refused the whole set, to find out who is to blame. sorted
    // and indexes are scratch space here; only the returned status counts.
    const int n = static_cast<int>(p.regions.size());
    CaptureRegion sorted[2];
    int16_t indexes[2];
    // Kept apart from faulty, which take_regions may already have set for a region beyond the CCD.
    // Such a region must still take part in the overlap test below.
    std::vector<bool> bad(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        const CaptureRegion& c = p.regions[static_cast<size_t>(i)].asked;
        if (prepare_regions(sorted, &c, 1, indexes) != CAPTURE_BAD_REGION) continue;
        bad[static_cast<size_t>(i)] = true;
        mark(p, i);
        fail(p, CAPTURE_BAD_REGION,
             "region " + num(p.regions[static_cast<size_t>(i)].number) + " of " + num(c.serial_last - c.serial_first + 1) +
                 " x " + num(c.parallel_last - c.parallel_first + 1) + " pixels cannot be read at binning " +
                 num(c.serial_bin) + " x " + num(c.parallel_bin) +
                 ": a binning below 1, or larger than the region");
    }
    // j starts past i, so each pair is asked about once. Three regions that all overlap give three
    // failures: first and second, first and third, second and third.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // A region refused on its own already has its reason, so its pairs are not tried.
            if (bad[static_cast<size_t>(i)] || bad[static_cast<size_t>(j)]) continue;
            const CaptureRegion pair[2] = {p.regions[static_cast<size_t>(i)].asked, p.regions[static_cast<size_t>(j)].asked};
            if (prepare_regions(sorted, pair, 2, indexes) != CAPTURE_OVERLAP) continue;
            mark(p, i);
            mark(p, j);
            fail(p, CAPTURE_OVERLAP,
                 "regions " + num(p.regions[static_cast<size_t>(i)].number) + " and " +
                     num(p.regions[static_cast<size_t>(j)].number) + " share CCD pixels");
        }
}

// Which two regions the capture list cannot read in one pass.
void name_conflicts(Plan& p) {
    const int n = static_cast<int>(p.regions.size());
    bool named = false;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const CaptureRegion pair[2] = {p.regions[static_cast<size_t>(i)].asked, p.regions[static_cast<size_t>(j)].asked};
            CaptureRegion sorted[2];
            int16_t indexes[2];
            // Needed because plan_capture_list works on the sorted regions and indexes that
            // prepare_regions fills in.
            if (prepare_regions(sorted, pair, 2, indexes) != CAPTURE_OK) continue;
            // Starts as null because free_band_table is called whatever status plan_capture_list
            // returns.
            BandNode* table = nullptr;
            int32_t blocks = 0;
            const int16_t status = plan_capture_list(sorted, 2, indexes, &blocks, &table);
            free_band_table(&table);
            // Only this status means a conflict between the two; running out of memory, for
            // instance, says nothing about the pair.
            if (status != CAPTURE_BAD_REGION) continue;
            named = true;
            mark(p, i);
            mark(p, j);
            fail(p, CAPTURE_BAD_REGION,
                 "regions " + num(p.regions[static_cast<size_t>(i)].number) + " and " +
                     num(p.regions[static_cast<size_t>(j)].number) +
                     " share lines that one pass cannot read: their parallel binnings differ, or a band "
                     "edge falls inside a parallel bin");
        }
    // Reached with named still false when no pair reproduces the refusal of the whole set. Without
    // this failure the plan could look fit to run, since compose adds none of its own for this
    // status.
    if (!named)
        fail(p, CAPTURE_BAD_REGION, "the regions share lines that one pass cannot read (parallel binning)");
}

void check_board(Plan& p) {
    char base[16];
    std::snprintf(base, sizeof base, "0x%X", static_cast<unsigned>(board_base));
    switch (p.setup_status) {
        case 0: return;
        case 1: fail(p, 1, std::string("the board set-up: no KV310 answers at ") + base); return;
        case 2:
        case 3:
            fail(p, p.setup_status,
                 "the board set-up: A/D_rate " + num(camera.ad & 7) + " with A/D_bits " + num(camera.ad >> 3) +
                     " has no sequencer program");
            return;
        case 4: fail(p, 4, "the board set-up: Frame is set but the CCD is not Frame_capable"); return;
        default: fail(p, p.setup_status, "the board set-up"); return;
    }
}

// The list, composed as the capture composes it, and the images the band
// table gives each region.
void compose(Plan& p, const CaptureRegion* sorted, const int16_t* indexes) {
    // form_plan has already checked that the count lies between 1 and CAPTURE_MAX_REGIONS and that
    // prepare_regions accepted the regions.
    const auto n = static_cast<int16_t>(p.regions.size());
    BandNode* table = nullptr;
    int32_t blocks = 0;
    const int16_t status = plan_capture_list(sorted, n, indexes, &blocks, &table);
    if (status == CAPTURE_BAD_REGION) {
        free_band_table(&table);
        name_conflicts(p);
        return;
    }
    if (status == CAPTURE_NO_NODE || status == CAPTURE_NO_ENTRIES) {
        free_band_table(&table);
        fail(p, status, "no memory for the band table");
        return;
    }
    // Also reached with CAPTURE_BAD_COUNT: a list too long for the board still has a length and a
    // band table, so the plan can give its figures beside the failure.
    p.composed = true;
    p.list_words = capture_list_length();
    if (status == CAPTURE_BAD_COUNT)
        fail(p, status, "the capture list needs " + num(p.list_words) + " words; the board takes " +
                            num(CAPTURE_LIST_WORDS));
    // sorted is in the capture's order, and indexes leads back to the plan's. With indexes {1, 0},
    // sorted[0] belongs to regions[1]. The images below are asked for by the plan's own index
    // instead.
    for (int16_t k = 0; k < n; ++k) p.regions[static_cast<size_t>(indexes[k])].read = sorted[k];
    for (int16_t i = 0; i < n; ++i) p.regions[static_cast<size_t>(i)].image = band_table_image(table, i);
    // Must be read before the table is freed on the next line.
    p.pixels = band_table_pixels(table);
    free_band_table(&table);

    p.ems_driver = ems_driver_present() == 1;
    p.free_pages = p.ems_driver ? ems_free_pages() : 0;
    // Depends on the block count from plan_capture_list. image_pages is added only for two or more
    // regions and stays 0 for a single one.
    p.raw_pages = static_cast<int32_t>(ems_pages_for(raw_buffer_bytes(blocks)));
    // The split makes every region's image while the raw buffer is held.
    if (n > 1)
        for (const PlannedRegion& r : p.regions)
            p.image_pages += static_cast<int32_t>(ems_pages_for(static_cast<uint32_t>(r.image.pixels) * 2u));
    // At most one of these reasons is given. With 40 pages free, 30 for the raw data and 20 for
    // the images, the raw data fit but the sum of 50 does not, so the images get the blame.
    if (!p.ems_driver)
        fail(p, CAPTURE_NO_RAW_EMS, "no EMS driver is installed");
    else if (p.raw_pages > p.free_pages)
        fail(p, CAPTURE_NO_RAW_EMS,
             "the raw data need " + num(p.raw_pages) + " EMS pages; " + num(p.free_pages) + " are free");
    else if (p.raw_pages + p.image_pages > p.free_pages)
        fail(p, CAPTURE_NO_IMAGE_EMS,
             "the regions' images need " + num(p.image_pages) + " EMS pages beside the raw data's " +
                 num(p.raw_pages) + "; " + num(p.free_pages) + " are free");
}

// --- the run ----------------------------------------------------------------

struct RunClock {
    // Machine times in microseconds. The exposure is first - start and the readout drained -
    // first. The clock is a global because the progress callbacks receive no pointer to the plan.
    uint64_t start = 0, first = 0, drained = 0;
    bool terminal = false;
    std::string shown;
} run_clock;

// The carriage return rewrites the same line, and the padding to 40 characters covers what a
// longer text left behind. A repeated text is dropped, so frequent callbacks do not flood the
// terminal.
void say(const std::string& text) {
    if (!run_clock.terminal || text == run_clock.shown) return;
    std::fprintf(stderr, "\rreadplan: %-40s", text.c_str());
    std::fflush(stderr);
    run_clock.shown = text;
}

// All three times are set together, so the unsigned differences come out as 0 and do not wrap if a
// later callback never comes.
void on_waiting() { run_clock.start = run_clock.first = run_clock.drained = pc::now_us(); }

void on_still_waiting() {
    const uint64_t gone = (pc::now_us() - run_clock.start) / 1000;
    // Both sides are in milliseconds. This test also protects the subtraction below, which is
    // unsigned and would wrap once the exposure time has passed.
    if (gone >= Exposure) {
        say("waiting for the data");
        return;
    }
    const uint64_t left = Exposure - gone;
    // Both forms round up, so the display never shows 0 while time is left: 1500 ms gives 2 s and
    // 150000 ms gives 3 min. Minutes are used above 120000 ms.
    say(left > 120000 ? "exposing, " + num(static_cast<long long>((left + 59999) / 60000)) + " min left"
                      : "exposing, " + num(static_cast<long long>((left + 999) / 1000)) + " s left");
}

// Ends the exposure time. drained moves along, so the readout time is 0 if no words are reported
// afterwards.
void on_reading() { run_clock.first = run_clock.drained = pc::now_us(); }

void on_moved(int32_t words, int32_t expected) {
    // Overwritten at each report, so the last one leaves the end of the readout.
    run_clock.drained = pc::now_us();
    // Guards the division. The product is taken in 64 bits, because words * 100 overflows 32 bits
    // from 21474837 words on.
    if (expected > 0)
        say("reading out, " + num(words >= expected ? 100 : int64_t{words} * 100 / expected) + " %");
}

void on_finished() {
    // Blanks 51 columns, enough for the 10 characters of the prefix and the 40 of the padded text.
    if (run_clock.terminal && !run_clock.shown.empty()) std::fprintf(stderr, "\r%-51s\r", "");
    run_clock.shown.clear();
}

// The initialisers go by position, so their order must match the members of CaptureProgress.
const CaptureProgress TIMING = {on_waiting, on_reading, on_finished, on_still_waiting, on_moved};

// A region's image out of its EMS handle, through the pseudo-file stream.
bool read_image(uint16_t handle, const RegionImage& image, RegionPixels& out) {
    out.columns = image.columns;
    out.rows = image.rows;
    out.values.assign(static_cast<size_t>(image.pixels), 0);
    auto* bytes = reinterpret_cast<uint8_t*>(out.values.data());
    const int32_t total = image.pixels * 2;
    bool ok = true;
    // Moves at most 32768 bytes at a time, as the count is passed in 16 bits. 100000 bytes go as
    // three pieces of 32768 and one of 1696.
    for (int32_t at = 0; ok && at < total; at += 32768) {
        const auto n = static_cast<uint16_t>(total - at < 32768 ? total - at : 32768);
        // A seek that lands elsewhere or a short read ends the loop. The values not reached keep
        // the zeros assigned above.
        ok = ems_seek(handle, at) == at && ems_read(handle, bytes + at, n) == n;
    }
    // Called after success and failure alike, and before run_plan frees the handle.
    ems_forget();
    return ok;
}

std::string run_cause(int16_t status) {
    switch (status) {
        case CAPTURE_OVERFLOW: return "the run on the board: the FIFO overflowed during the readout";
        case CAPTURE_ABORTED: return "the run on the board: aborted (Esc) before the data came";
        case CAPTURE_REFUSED: return "the run on the board: the board refused a command";
        default: return "the run on the board";
    }
}

}  // namespace

std::string status_message(int16_t status) {
    char text[EXIT_MESSAGE_SIZE];
    exit_message(status, text);
    return text;
}

Plan form_plan(const std::string& file, int16_t setup_status) {
    Plan p;
    p.file = file;
    p.setup_status = setup_status;
    take_regions(p);
    check_count(p);
    const auto n = static_cast<int16_t>(p.regions.size());
    // The arrays below have CAPTURE_MAX_REGIONS elements, so any other count must leave here. The
    // board's status is still added first.
    if (n < 1 || n > CAPTURE_MAX_REGIONS) {
        check_board(p);
        return p;
    }
    CaptureRegion asked[CAPTURE_MAX_REGIONS], sorted[CAPTURE_MAX_REGIONS];
    int16_t indexes[CAPTURE_MAX_REGIONS];
    for (int16_t i = 0; i < n; ++i) asked[i] = p.regions[static_cast<size_t>(i)].asked;
    const int16_t prepared = prepare_regions(sorted, asked, n, indexes);
    // The single call on the whole set decides whether the regions are accepted; name_refused only
    // finds the reasons.
    if (prepared != CAPTURE_OK) name_refused(p);
    // Placed after the region checks and before the list, so a refused region precedes a board
    // failure in the plan, and the board precedes the list and EMS reasons.
    check_board(p);
    if (prepared == CAPTURE_OK) compose(p, sorted, indexes);
    return p;
}

int16_t plan_status(const Plan& plan) { return plan.failures.empty() ? 0 : plan.failures.front().status; }

void run_plan(Plan& plan, std::vector<RegionPixels>* images, bool progress) {
    // Tested first because check_board has also recorded this status as a failure, and the general
    // text below would hide the more telling reason.
    if (plan.setup_status == 1) {
        plan.untimed = "needs the board: none answers";
        return;
    }
    if (!plan.failures.empty()) {
        plan.untimed = "not measured: the capture would fail before its list runs";
        return;
    }
    const auto n = static_cast<int16_t>(plan.regions.size());
    CaptureRegion asked[CAPTURE_MAX_REGIONS];
    uint16_t handles[CAPTURE_MAX_REGIONS] = {};
    for (int16_t i = 0; i < n; ++i) asked[i] = plan.regions[static_cast<size_t>(i)].asked;

    // As config's Capture command runs it.
    const bool frame_transfer = board_copy.frame_transfer != 0;
    if (frame_transfer) board_open_shutter();
    run_clock = RunClock{};
    run_clock.terminal = progress;
    // Installed only around the capture and taken away straight after, so no other capture writes
    // into run_clock.
    capture_progress = &TIMING;
    const int16_t status = capture_regions(asked, handles, n);
    capture_progress = nullptr;
    if (status != CAPTURE_OK) {
        // The shutter was opened by hand above, so both ways out of the capture have to close it.
        if (frame_transfer) board_close_shutter();
        fail(plan, status, run_cause(status));
        plan.untimed = "the run ended with status " + num(status);
        return;
    }
    if (frame_transfer) {
        board_close_shutter();
        board_idle();
    }
    plan.timed = true;
    plan.exposure_us = run_clock.first - run_clock.start;
    plan.readout_us = run_clock.drained - run_clock.first;
    // Makes one entry per region before any is read, so images[i] belongs to plan.regions[i] even
    // when a read fails.
    if (images) images->assign(static_cast<size_t>(n), RegionPixels{});
    for (int16_t i = 0; i < n; ++i) {
        // Without images the read is skipped, but the handle is freed below in every case. A
        // failed read adds a failure and leaves the timing valid.
        if (images && !read_image(handles[i], plan.regions[static_cast<size_t>(i)].image, (*images)[static_cast<size_t>(i)]))
            fail(plan, CAPTURE_NO_IMAGE_EMS, "region " + num(plan.regions[static_cast<size_t>(i)].number) +
                                                 ": its image could not be read back from EMS");
        ems_free(handles[i]);
    }
}

}  // namespace readplan
