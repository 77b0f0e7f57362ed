// A small stand-in for the KV310 on kvpc's port bus, for tests of the host
// side: it records every write and the 24-bit words and commands the host
// sends, takes commands at once (or never), and can play a readout from a
// FIFO that a simple sequencer fills as the host polls it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

class FakeBoard {
public:
    explicit FakeBoard(uint16_t base = 0x220);
    ~FakeBoard();
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    // Faults on purpose.
    bool stuck = false;        // the command register stays pending
    bool never_ready = false;  // the board never takes a 24-bit word
    bool never_idle = false;   // the sequencer never becomes idle
    int pending_reads = 0;     // reads of +9 that show a command pending after each one

    // Everything the host did, one entry per event: "C1A" a command (without
    // its bit 7), "W00640F" a 24-bit word as its three bytes, "+3=FB" any
    // other write, "R" a run of data port reads.
    std::vector<std::string> log;
    std::vector<std::pair<int, int>> writes;  // (offset, value) of every write
    std::vector<uint32_t> words;              // 24-bit words in order
    std::vector<int> data_runs;               // lengths of consecutive data port reads
    int reads_of(int offset) const { return reads[offset & 15]; }

    // List words (opcode, operand) sent after the last command 0x1C.
    std::vector<std::pair<int, int>> list_words() const;

    // The readout sequencer: a running list that produces `total` words
    // (word k holds k), `rate` of them at each read of the FIFO status,
    // into a 4096-word FIFO; overflowed from the start with `lost`.
    void play(long total, int rate = 300, bool lost = false);

    uint8_t control = 0xFF;   // +3 as the host last wrote it
    uint8_t program = 0x00;   // +8

private:
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    uint16_t in_word(uint16_t port);
    void note(std::string entry);

    uint16_t base_;
    uint8_t word_bytes_[2] = {};
    int pending_left_ = 0;
    bool command_pending_ = false;
    bool last_data_ = false;
    int reads[16] = {};
    std::vector<size_t> list_starts_;
    // Readout.
    long to_produce_ = 0, produced_ = 0;
    int rate_ = 0;
    bool overflow_ = false;
    std::deque<uint16_t> fifo_;
};

}  // namespace kvtest
