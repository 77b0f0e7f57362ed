// The board's sequencer: board lists run in machine time on the sensor.
#include "pc/kv310/sequencer.h"

#include <algorithm>
#include <cstdio>

#include "pc/kv310/programs.h"

namespace pc::kv310 {
namespace {

constexpr uint64_t SHIFT_NS = 100;              // one serial shift
constexpr uint64_t MS = 1000000;
constexpr unsigned long QUICK_WORDS = 1000000;  // words without a duration taken in one go

enum : uint8_t {
    END = 0x00, REPEAT = 0x01, REPEAT_END = 0x02, CLEAR = 0x03, COUNT = 0x04, EXPOSE = 0x05,
    OPEN = 0x06, CLOSE = 0x07, FT_CLEAR = 0x08, FT_PARK = 0x09, DUMP = 0x0A, SUM = 0x0B,
    SKIP = 0x0C, SERIAL_BIN = 0x0D, DIGITISE = 0x0E, GAIN = 0x0F, LONG_END = 0x10, LONG_START = 0x11,
};

}  // namespace

void Sequencer::setup(const Settings& s, Scene scene, Fifo* fifo, Note note, uint64_t t_ns) {
    fifo_ = fifo;
    note_ = std::move(note);
    values_.resize(Fifo::SIZE);
    origins_.resize(Fifo::SIZE);
    overflow_fault_ = s.board_fault == BoardFault::overflow;
    overflow_after_ = s.board_overflow_after;
    edge_said_ = false;
    params = Parameters{};
    gain_e_ = s.ccd.gain;
    sensor.setup(s.ccd, std::move(scene), t_ns);
    frames_.configure(s, sensor.line_length(), sensor.height());
    program_ = -1;
    phase_ = Phase::idle;
    list_.clear();
    repeats_.clear();
    in_word_ = false;
    t_ = t_ns;
    gain_code_ = 0;
    serial_bin_ = 1;
    facts_ = RunFacts{};
    apply_gain();
}

uint64_t Sequencer::line_ns() const {
    uint64_t d = std::max<uint64_t>(1, params.parallel_delay), n = std::max<uint64_t>(1, params.parallel_states);
    return d * n * 1000;
}

uint64_t Sequencer::pixel_ns() const {
    return serial_bin_ * SHIFT_NS + (program_ >= 0 ? PROGRAMS[program_].pixel_ns : 1000);
}

uint64_t Sequencer::next_change_ns() const {
    if (phase_ != Phase::running) return NEVER_NS;  // idle or clearing: only the host starts a list
    if (!in_word_) {
        // The list's end waits for the host to drain the FIFO; else the
        // sequencer has quick words left to take at once.
        const bool tail = pc_ >= list_.size() || list_[pc_].op == END || list_[pc_].op == CLEAR;
        return tail && fifo_->count() >= Fifo::HALF ? NEVER_NS : t_;
    }
    if (cur_.op != DIGITISE) return end_t_;
    const uint64_t per = pixel_ns();
    if (overflow_fault_ && pushed_ >= overflow_after_) return lost_ ? t_ + per * left_ : t_ + per;
    if (fifo_->room() == 0) return NEVER_NS;  // waits for the host to make room
    const unsigned n = fifo_->count();
    if (n == 0) return t_ + per;  // the data flag
    // The half-full flag, or the word's end; with the overflow fault, the
    // first word lost sets the overflow flag.
    uint64_t k = n < Fifo::HALF ? std::min<uint64_t>(left_, Fifo::HALF - n) : left_;
    if (overflow_fault_) k = std::min<uint64_t>(k, overflow_after_ - pushed_ + 1);
    return t_ + per * k;
}

// The gain word selects high gain when it holds the high-gain code of the
// program's electronics; the program sets the A/D bits.
void Sequencer::apply_gain() {
    int electronics = program_ >= 0 ? PROGRAMS[program_].electronics : 0;
    int bits = program_ >= 0 ? PROGRAMS[program_].bits : 16;
    bool high = program_ >= 0 && gain_code_ == high_gain_code(electronics);
    facts_.gain_code = gain_code_;
    facts_.high_gain = high;
    facts_.bits = bits;
    facts_.electronics = electronics;
    facts_.program = program_ >= 0 ? PROGRAMS[program_].name : '?';
    facts_.pixel_us = program_ >= 0 ? PROGRAMS[program_].pixel_ns / 1000.0 : 0;
    sensor.set_conversion(gain_e_ / (high ? HIGH_GAIN : 1.0), bits);
    facts_.electrons_per_unit = sensor.electrons_per_unit();
}

void Sequencer::set_program(int index, uint64_t t_ns) {
    stop(t_ns);
    program_ = index;
    apply_gain();
}

void Sequencer::stop(uint64_t t_ns) {
    catch_up(t_ns);
    if (phase_ == Phase::running) {
        end_list(Phase::idle);
        facts_.end_us = t_ / 1000, frames_.finish(facts_, false);
    }
    if (phase_ == Phase::clearing) sensor.clear_end(t_ns);
    phase_ = Phase::idle;
}

void Sequencer::run(std::vector<ListWord> list, uint64_t t_ns) {
    catch_up(t_ns);
    if (program_ < 0) return;  // no program: the sequencer stays idle
    if (phase_ == Phase::running) {
        end_list(Phase::idle);
        facts_.end_us = t_ / 1000, frames_.finish(facts_, false);
    }
    sensor.clear_end(t_ns);
    list_ = std::move(list);
    pc_ = 0;
    repeats_.clear();
    in_word_ = false;
    t_ = t_ns;
    count_ = 0;
    serial_bin_ = 1;
    pushed_ = 0;
    lost_ = false;
    sensor.set_frame_transfer(false, false, t_ns);
    sensor.frame_start();
    facts_.exposure_ms = facts_.open_ms = 0;
    facts_.frame_transfer = false;
    facts_.start_us = t_ns / 1000;
    facts_.exposed = false;
    apply_gain();
    frames_.begin();
    phase_ = Phase::running;
}

void Sequencer::finish() {
    if (phase_ == Phase::running) facts_.end_us = t_ / 1000, frames_.finish(facts_, false);
}

void Sequencer::end_list(Phase next) {
    phase_ = next;
    in_word_ = false;
    if (next == Phase::clearing) sensor.clear_begin(t_);
}

bool Sequencer::fetch() {
    if (pc_ >= list_.size()) return false;
    cur_ = list_[pc_++];
    return true;
}

// Words without a duration take effect at once; the others at their end
// (closing the shutter at its start).
void Sequencer::start_word() {
    in_word_ = false;
    const uint16_t n = cur_.operand;
    switch (cur_.op) {
        case END: end_list(Phase::idle); facts_.end_us = t_ / 1000, frames_.finish(facts_, true); return;
        case CLEAR: end_list(Phase::clearing); facts_.end_us = t_ / 1000, frames_.finish(facts_, true); return;
        case REPEAT: repeats_.push_back({pc_, std::max<uint32_t>(n, 1)}); return;
        case REPEAT_END:
            if (!repeats_.empty() && --repeats_.back().left > 0) pc_ = repeats_.back().start;
            else if (!repeats_.empty()) repeats_.pop_back();
            return;
        case COUNT: count_ = n; return;
        case SERIAL_BIN: serial_bin_ = std::max<uint32_t>(n, 1); return;
        case GAIN: gain_code_ = n; apply_gain(); return;
        case LONG_END:
        case LONG_START: return;
        case FT_CLEAR:
            sensor.set_frame_transfer(true, false, t_);
            facts_.frame_transfer = true;
            return;
        case FT_PARK:
            sensor.set_frame_transfer(true, true, t_);
            sensor.frame_start();
            facts_.frame_transfer = true;
            return;
        case EXPOSE: end_t_ = t_ + static_cast<uint64_t>(count_) * n * MS; break;
        case OPEN: end_t_ = t_ + params.shutter_open * MS; break;
        case CLOSE:
            sensor.set_shutter(false, t_);
            end_t_ = t_ + params.shutter_close * MS;
            break;
        case DUMP:
        case SUM: end_t_ = t_ + n * line_ns(); break;
        case SKIP: end_t_ = t_ + n * SHIFT_NS; break;
        case DIGITISE: left_ = n; break;
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "unknown list word %02X %04X", cur_.op, cur_.operand);
            if (note_) note_(text);
            return;
        }
    }
    in_word_ = true;
}

void Sequencer::end_word() {
    const uint16_t n = cur_.operand;
    switch (cur_.op) {
        case EXPOSE: {
            double ms = static_cast<double>(count_) * n;
            facts_.exposure_ms += ms;
            if (!facts_.exposed) {
                facts_.exposed = true;
                facts_.exposure_start_us = (t_ - static_cast<uint64_t>(ms) * MS) / 1000;
            }
            if (sensor.shutter_open()) facts_.open_ms += ms;
            sensor.frame_start();
            break;
        }
        case OPEN: sensor.set_shutter(true, t_); break;
        case DUMP: sensor.dump_lines(n, t_); break;
        case SUM:
            frames_.row(sensor.next_line(), n);
            sensor.sum_lines(n, t_);
            break;
        case SKIP: sensor.skip_pixels(n); break;
        default: break;
    }
}

// Digitises the pixels due by now while the FIFO has room; false when the
// word is not done yet. With the overflow fault, the words after the first
// overflow_after_ of a list (a half-full block unless set) are lost and
// the FIFO shows the overflow.
bool Sequencer::digitise_until(uint64_t now) {
    const uint64_t per = pixel_ns();
    uint16_t* values = values_.data();
    Origin* origins = origins_.data();
    while (left_ > 0) {
        if (t_ + per > now) return false;
        uint64_t n = std::min<uint64_t>({left_, (now - t_) / per, Fifo::SIZE});
        bool lose = overflow_fault_ && pushed_ >= overflow_after_;
        if (!lose) {
            if (fifo_->room() == 0) {
                t_ = now;  // waits for the host to make room
                return false;
            }
            n = std::min<uint64_t>(n, fifo_->room());
            if (overflow_fault_) n = std::min<uint64_t>(n, overflow_after_ - pushed_);
        }
        unsigned count = static_cast<unsigned>(n);
        // Straight into the FIFO where its ring holds the run in one piece.
        unsigned run = 0;
        uint16_t* into = lose ? values : fifo_->tail(count, run);
        bool direct = !lose && run == count;
        if (!lose && !direct) into = values;
        sensor.digitise(count, serial_bin_, into, frames_.recording() ? origins : nullptr);
        if (!edge_said_ && sensor.read_past_edge()) {
            // Once a run: the camera the program was set up for is not this
            // sensor (docs/BEHAVIOUR.md, Mends).
            edge_said_ = true;
            std::fprintf(stderr,
                         "kvpc: the readout reads past the edge of the sensor (KVPC_CCD: %d x %d pixels, %d serial "
                         "pixels a line with prescan and postscan): the CCD sizes the program is set up for must "
                         "agree with KVPC_CCD's\n",
                         sensor.width(), sensor.height(), sensor.line_length());
        }
        if (lose) {
            if (!lost_) lost_ = true, fifo_->set_overflowed();  // once a list: a reset clears it
        } else {
            if (direct) fifo_->commit(count);
            else fifo_->push(values, count);
            pushed_ += count;
        }
        if (frames_.recording())
            for (unsigned i = 0; i < count; ++i) frames_.word(into[i], origins[i], serial_bin_, !lose);
        t_ += n * per;
        left_ -= count;
    }
    return true;
}

// A list ends (its end word, its clearing word, or its last word) only
// once the FIFO holds less than half: a host that saw the FIFO under half
// just before it sees the list done then finds every word in its last
// drain, however far machine time moved between its two reads.
bool Sequencer::tail_waits(uint64_t now) {
    bool ending = pc_ >= list_.size() || list_[pc_].op == END || list_[pc_].op == CLEAR;
    if (!ending || fifo_->count() < Fifo::HALF) return false;
    t_ = now;
    return true;
}

void Sequencer::catch_up(uint64_t now) {
    unsigned long quick = 0;
    while (phase_ == Phase::running) {
        if (!in_word_) {
            if (tail_waits(now)) return;
            if (!fetch()) {
                end_list(Phase::idle);
                facts_.end_us = t_ / 1000, frames_.finish(facts_, true);
                break;
            }
            start_word();
            if (!in_word_ && ++quick >= QUICK_WORDS) return;  // a long loop of quick words goes on later
            continue;
        }
        if (cur_.op == DIGITISE) {
            if (!digitise_until(now)) return;
            in_word_ = false;
            continue;
        }
        if (end_t_ > now) return;
        t_ = end_t_;
        in_word_ = false;
        end_word();
    }
    if (t_ < now) t_ = now;
}

}  // namespace pc::kv310
