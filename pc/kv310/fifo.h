// The board's FIFO: 4096 16-bit words between the A/D converter and the
// data port, with the flags the status port shows (data available, at least
// half full, overflowed).
#pragma once

#include <cstdint>

namespace pc::kv310 {

class Fifo {
public:
    static constexpr unsigned SIZE = 4096, HALF = 2048;

    void reset() { head_ = count_ = 0, overflowed_ = false; }
    unsigned count() const { return count_; }
    unsigned room() const { return SIZE - count_; }
    bool overflowed() const { return overflowed_; }
    void set_overflowed() { overflowed_ = true; }

    void push(uint16_t w) {
        words_[(head_ + count_) % SIZE] = w;
        ++count_;
    }
    // The next word; an empty FIFO gives 0.
    uint16_t pop() {
        if (count_ == 0) return 0;
        uint16_t w = words_[head_];
        head_ = (head_ + 1) % SIZE;
        --count_;
        return w;
    }
    void pop(uint16_t* dest, unsigned n) {
        for (unsigned i = 0; i < n; ++i) dest[i] = pop();
    }

private:
    uint16_t words_[SIZE] = {};
    unsigned head_ = 0, count_ = 0;
    bool overflowed_ = false;
};

}  // namespace pc::kv310
