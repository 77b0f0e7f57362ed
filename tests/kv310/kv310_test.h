// Tests of the KV310 board: a fixture that powers on the board with the
// CCD a test wants, and a host that drives its ports as the board access
// primitives do (commands, value and list words, program download, FIFO
// readout).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/kv310/board.h"
#include "pc/machine.h"
#include "tests/support/machine_test.h"

namespace kvtest {

using pc::kv310::ListWord;

// The five words every program of index i begins with, then filler, at the
// program's length.
std::vector<uint32_t> program_words(int index);

class BoardHost {
public:
    explicit BoardHost(uint16_t base = 0x220) : base_(base) {}
    uint16_t base() const { return base_; }
    uint8_t in(unsigned r) const { return pc::inp(static_cast<uint16_t>(base_ + r)); }
    void out(unsigned r, uint8_t v) const { pc::outp(static_cast<uint16_t>(base_ + r), v); }

    void command(uint8_t c) const;        // waits while one is pending (bounded)
    void send24(uint32_t w) const;        // waits for the ready bit, +D, +E, +F
    void value(uint16_t v) const { send24(v); }
    void word(uint8_t op, uint16_t operand) const { send24(static_cast<uint32_t>(operand) << 8 | op); }
    void download(const std::vector<uint32_t>& words) const;
    void load_program(int index) const { download(program_words(index)); }
    // The set-up's parameter commands with these line timings.
    void parameters(uint16_t parallel_delay = 1, uint16_t parallel_states = 1, uint16_t shutter_open = 0,
                    uint16_t shutter_close = 0) const;
    void send_list(const std::vector<ListWord>& words) const;  // 1Ch, the words, the end word
    void run_list(const std::vector<ListWord>& words) const;   // and 1Eh
    void reset_fifo() const;
    bool idle() const { return (in(0xA) & 0x18) == 0; }
    bool finished() const { uint8_t s = in(0xA); return !(s & 0x08) || (s & 0x10); }
    // Reads out as the host's readout does (2048 words at half full, then
    // the rest once the list is done), word by word at the end.
    std::vector<uint16_t> read_out() const;
    // Runs the list after a FIFO reset and reads it out.
    std::vector<uint16_t> capture(const std::vector<ListWord>& words) const;

private:
    uint16_t base_;
};

class BoardTest : public MachineTest {
protected:
    // Powers on the board (and the clock) with the CCD and settings the
    // tweak gives, loads program index (-1: none) and sends the parameters.
    void start(const std::function<void(pc::Settings&)>& tweak = {}, int program = 3);
    BoardHost host;
};

// A list that reads the whole sensor at the binning given: every line
// with prescan and postscan, sb serial and pb parallel binning.
std::vector<ListWord> full_readout(int line_length, int lines, int sb = 1, int pb = 1);
// Exposure words: count ms with the shutter (light) or without.
std::vector<ListWord> exposure(uint16_t ms, bool light);
std::vector<ListWord> operator+(std::vector<ListWord> a, const std::vector<ListWord>& b);

double mean(const std::vector<double>& v);
double stddev(const std::vector<double>& v);

}  // namespace kvtest
