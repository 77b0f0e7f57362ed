/*
 * Answers the host's port reads and writes in place of a board and records them for the test to
 * check. Writes reach out(), which logs them and assembles 24-bit words; reads reach in() or
 * in_word(), which take their answers from the fault flags and the readout state. No clock runs
 * here: a readout set up by play() advances only when the host reads offset 1, and data port reads
 * then drain the FIFO.
 */
#include "tests/support/fake_board.h"

#include <cstdio>

#include "pc/machine.h"

namespace kvtest {

FakeBoard::FakeBoard(uint16_t base) : base_(base) {
    pc::PortHandler h;
    h.in = [this](uint16_t p) { return in(p); };
    h.out = [this](uint16_t p, uint8_t v) { out(p, v); };
    h.inw = [this](uint16_t p) { return in_word(p); };
    pc::claim_ports(base_, 16, h);
}

FakeBoard::~FakeBoard() { pc::release_ports(base_, 16); }

void FakeBoard::note(std::string entry) {
    // Any logged event ends the current run of data reads, so the next one opens a new "R" entry.
    last_data_ = false;
    log.push_back(std::move(entry));
}

uint8_t FakeBoard::in(uint16_t port) {
    const int r = (port - base_) & 15;
    ++reads[r];
    last_data_ = false;
    switch (r) {
    case 0x1: {
        // With 1000 words at rate 300, four status reads produce 300, 300, 300 and 100. Words that
        // find the FIFO full are lost but still count as produced, and the overflow lasts until
        // the next play().
        for (int i = 0; i < rate_ && produced_ < to_produce_; ++i, ++produced_) {
            if (fifo_.size() >= 4096) overflow_ = true;
            else fifo_.push_back(static_cast<uint16_t>(produced_));
        }
        uint8_t s = 0x1F;
        if (!overflow_) s |= 0x80;
        if (!fifo_.empty()) s |= 0x40;
        if (fifo_.size() < 2048) s |= 0x20;
        return s;
    }
    case 0x3: return control;
    case 0x8: return program;
    case 0x9:
        if (stuck) return 0x80;
        if (command_pending_ && pending_left_ > 0) {
            --pending_left_;
            return 0x80;
        }
        command_pending_ = false;
        return 0x00;
    case 0xA: {
        uint8_t s = 0xE5;
        if (!never_ready) s |= 0x02;
        // Busy follows production, not the FIFO: it can clear while words still wait to be read.
        if (never_idle || produced_ < to_produce_) s |= 0x08;
        return s;
    }
    default: return 0xFF;
    }
}

uint16_t FakeBoard::in_word(uint16_t port) {
    const int r = (port - base_) & 15;
    if (r != 0) return static_cast<uint16_t>(in(port) | in(static_cast<uint16_t>(port + 1)) << 8);
    if (!last_data_) {
        data_runs.push_back(0);
        note("R");
    }
    // Set after note(), which clears it.
    last_data_ = true;
    ++data_runs.back();
    if (fifo_.empty()) return 0xDEAD;
    const uint16_t w = fifo_.front();
    fifo_.pop_front();
    return w;
}

void FakeBoard::out(uint16_t port, uint8_t value) {
    const int r = (port - base_) & 15;
    writes.emplace_back(r, value);
    char text[16];
    switch (r) {
    case 0x9:
        if (!(value & 0x80)) break;
        std::snprintf(text, sizeof text, "C%02X", value & 0x7F);
        note(text);
        command_pending_ = true;
        pending_left_ = pending_reads;
        if ((value & 0x7F) == 0x1C) list_starts_.push_back(words.size());
        return;
    case 0xD: word_bytes_[0] = value; return;
    case 0xE: word_bytes_[1] = value; return;
    case 0xF: {
        // A refused word is logged as a plain "+F=" write and not stored.
        if (never_ready) break;
        const uint32_t w = static_cast<uint32_t>(word_bytes_[0]) << 16 | word_bytes_[1] << 8 | value;
        words.push_back(w);
        std::snprintf(text, sizeof text, "W%02X%02X%02X", word_bytes_[0], word_bytes_[1], value);
        note(text);
        return;
    }
    case 0x3: control = value; break;
    case 0x8: program = value; break;
    default: break;
    }
    std::snprintf(text, sizeof text, "+%X=%02X", r, value);
    note(text);
}

std::vector<std::pair<int, int>> FakeBoard::list_words() const {
    std::vector<std::pair<int, int>> out;
    const size_t from = list_starts_.empty() ? 0 : list_starts_.back();
    // The low byte is the opcode: 0x00640F gives (15, 100).
    for (size_t i = from; i < words.size(); ++i)
        out.emplace_back(static_cast<int>(words[i] & 0xFF), static_cast<int>(words[i] >> 8));
    return out;
}

void FakeBoard::play(long total, int rate, bool lost) {
    to_produce_ = total;
    produced_ = 0;
    rate_ = rate;
    overflow_ = lost;
    fifo_.clear();
}

}  // namespace kvtest
