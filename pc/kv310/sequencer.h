// The board's sequencer: runs board lists on the sensor in machine time.
// Each list word takes the time its clocks take (a line shift the parallel
// delay x the parallel states in microseconds, a serial shift 100 ns, a
// digitised pixel its serial shifts and the program's conversion time, an
// exposure its count x scale milliseconds, opening and closing the shutter
// their delays in milliseconds); the sequencer works lazily, catching up
// with machine time whenever the host touches the board. When the FIFO is
// full the sequencer waits for room, and a list ends only once the FIFO
// holds less than half (the most the host's last drain takes), so no word
// is ever lost, unless the overflow fault is on.
//
// List words (opcode, operand):
//   00 end     01 n repeat to 02 n times    02 end of repeat
//   03 keep clearing until the next list (the sequencer counts as idle)
//   04 n exposure count   05 s expose count x s ms   06 open   07 close
//   08 frame-transfer clearing   09 frame transfer: park the image half
//   0A n dump n lines   0B n sum n lines into the serial register
//   0C n shift n serial pixels out   0D n serial binning   0E n digitise n
//   0F c gain code      10, 11 long-exposure marks (nothing to do)
// Unknown words are noted in the board log and skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/kv310/fifo.h"
#include "pc/kv310/frames.h"
#include "pc/kv310/sensor.h"
#include "pc/settings.h"

namespace pc::kv310 {

struct ListWord {
    uint8_t op = 0;
    uint16_t operand = 0;
    bool operator==(const ListWord&) const = default;
};

// What the host set with the parameter commands.
struct Parameters {
    uint16_t preamp_delay = 0;     // 12h
    uint16_t shutter_open = 0;     // 13h, milliseconds
    uint16_t shutter_close = 0;    // 14h, milliseconds
    uint16_t parallel_delay = 0;   // 1Ah
    uint16_t parallel_states = 0;  // 1Bh
    bool mpp_expose = false;       // 15h seen
    bool mpp_clock = false;        // 19h seen
};

class Sequencer {
public:
    using Note = std::function<void(const std::string&)>;
    void setup(const Settings& s, Scene scene, Fifo* fifo, Note note, uint64_t t_ns);
    // The program that clocks the CCD: 0..4, or -1 (no lists run).
    void set_program(int index, uint64_t t_ns);
    void run(std::vector<ListWord> list, uint64_t t_ns);
    void stop(uint64_t t_ns);
    void catch_up(uint64_t t_ns);
    bool running() const { return phase_ == Phase::running; }
    // Words of this list have gone into the FIFO (or been lost to the
    // overflow fault): its readout is under way.
    bool streaming() const { return phase_ == Phase::running && (pushed_ > 0 || lost_); }
    // As of the last catch-up: the next moment (ns) at which what the host
    // can read (the FIFO's flags, the list running) may change without the
    // host doing anything; NEVER_NS when only the host can change it.
    static constexpr uint64_t NEVER_NS = UINT64_MAX;
    uint64_t next_change_ns() const;
    // Writes the frame of a list still running (power-off).
    void finish();
    // The header of each readout kept for the host's tools (frames.h).
    void keep_frame_header() { frames_.keep_header(); }
    const std::vector<host::FitsKey>& frame_header() const { return frames_.last_header(); }

    Parameters params;
    Sensor sensor;

private:
    enum class Phase { idle, running, clearing };
    bool fetch();
    bool tail_waits(uint64_t now);
    void start_word();
    void end_word();
    bool digitise_until(uint64_t now);
    void end_list(Phase next);
    void apply_gain();
    uint64_t line_ns() const;
    uint64_t pixel_ns() const;

    Fifo* fifo_ = nullptr;
    Note note_;
    FrameRecorder frames_;
    bool overflow_fault_ = false;
    unsigned long overflow_after_ = 0;  // words of a list that still arrive
    bool edge_said_ = false;            // a readout past the sensor's edge was said
    int program_ = -1;
    Phase phase_ = Phase::idle;
    std::vector<ListWord> list_;
    std::size_t pc_ = 0;
    struct Repeat {
        std::size_t start;
        uint32_t left;
    };
    std::vector<Repeat> repeats_;
    bool in_word_ = false;
    ListWord cur_;
    uint64_t t_ = 0, end_t_ = 0;
    uint32_t left_ = 0;      // pixels of a digitise word still to come
    uint32_t count_ = 0;     // exposure count
    uint32_t serial_bin_ = 1;
    uint16_t gain_code_ = 0;
    unsigned long pushed_ = 0;  // words of this list into the FIFO
    bool lost_ = false;         // the overflow fault struck in this list
    double gain_e_ = 2;      // the CCD's electrons per A/D unit at normal gain
    RunFacts facts_;
    std::vector<uint16_t> values_;  // digitised values on their way to the FIFO
    std::vector<Origin> origins_;
};

}  // namespace pc::kv310
