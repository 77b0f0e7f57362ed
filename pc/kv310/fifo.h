// The board's FIFO: 4096 16-bit words between the A/D converter and the
// data port, with the flags the status port shows (data available, at least
// half full, overflowed).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pc::kv310 {

class Fifo {
public:
    static constexpr unsigned SIZE = 4096, HALF = 2048;

    void reset() { head_ = count_ = 0, overflowed_ = false; }
    unsigned count() const { return count_; }
    unsigned room() const { return SIZE - count_; }
    bool overflowed() const { return overflowed_; }
    void set_overflowed() { overflowed_ = true; }

    // n words, at most room().
    void push(const uint16_t* w, unsigned n) {
        while (n > 0) {
            unsigned at = (head_ + count_) & (SIZE - 1);
            unsigned run = std::min(n, SIZE - at);
            std::memcpy(words_ + at, w, run * sizeof *w);
            count_ += run, w += run, n -= run;
        }
    }
    // The room after the last word, up to n words in one run (the ring
    // may wrap sooner); commit(k) makes the first k of them words.
    uint16_t* tail(unsigned n, unsigned& run) {
        unsigned at = (head_ + count_) & (SIZE - 1);
        run = std::min({n, SIZE - count_, SIZE - at});
        return words_ + at;
    }
    void commit(unsigned n) { count_ += n; }
    // The next word; an empty FIFO gives 0.
    uint16_t pop() {
        if (count_ == 0) return 0;
        uint16_t w = words_[head_];
        head_ = (head_ + 1) & (SIZE - 1);
        --count_;
        return w;
    }
    // n words; those past the last give 0.
    void pop(uint16_t* dest, unsigned n) {
        while (n > 0 && count_ > 0) {
            unsigned run = std::min({n, count_, SIZE - head_});
            std::memcpy(dest, words_ + head_, run * sizeof *dest);
            head_ = (head_ + run) & (SIZE - 1);
            count_ -= run, dest += run, n -= run;
        }
        if (n > 0) std::memset(dest, 0, n * sizeof *dest);
    }

private:
    uint16_t words_[SIZE] = {};
    unsigned head_ = 0, count_ = 0;
    bool overflowed_ = false;
};

}  // namespace pc::kv310
