/*
 * Drives the board through its ports and builds the lists it runs. A test calls start() first,
 * which powers the machine, downloads a program unless told not to, and sends the parameters.
 * capture() then sends a list, resets the FIFO, starts the list and drains the words until the
 * board is done, while run_list() only sends and starts. full_readout() and exposure() make list
 * pieces that operator+ joins in running order.
 */
#include "tests/kv310/kv310_test.h"

#include <cmath>

#include "pc/kv310/programs.h"

namespace kvtest {

std::vector<uint32_t> program_words(int index) {
    // The fifth word carries the program's letter in its low byte: index 3 gives 'D', 0x4B5644.
    std::vector<uint32_t> w = {0x0AF080, 0x000040, 0x0AF080, 0x00006F,
                               0x4B5600u | static_cast<uint32_t>('A' + index)};
    w.resize(pc::kv310::PROGRAMS[index].words, 0x123456);
    return w;
}

void BoardHost::command(uint8_t c) const {
    // Gives up after 1000 polls and writes anyway, so a stuck board fails a test rather than
    // hanging it.
    for (int i = 0; i < 1000 && (in(0x9) & 0x80); ++i) {
    }
    out(0x9, c | 0x80);
}

void BoardHost::send24(uint32_t w) const {
    for (int i = 0; i < 1000 && !(in(0xA) & 0x02); ++i) {
    }
    out(0xD, static_cast<uint8_t>(w >> 16));
    out(0xE, static_cast<uint8_t>(w >> 8));
    out(0xF, static_cast<uint8_t>(w));
}

void BoardHost::download(const std::vector<uint32_t>& words) const {
    out(3, in(3) & ~0x04);
    out(3, in(3) | 0x04);
    for (uint32_t w : words) send24(w);
    out(8, in(8) | 0x08);
}

void BoardHost::parameters(uint16_t pd, uint16_t ps, uint16_t so, uint16_t sc) const {
    command(0x1A), value(pd);
    command(0x1B), value(ps);
    command(0x15);
    command(0x19);
    command(0x14), value(sc);
    command(0x13), value(so);
    command(0x12), value(100);
}

void BoardHost::send_list(const std::vector<ListWord>& words) const {
    command(0x1C);
    for (const ListWord& w : words) word(w.op, w.operand);
    word(0, 0);
}

void BoardHost::run_list(const std::vector<ListWord>& words) const {
    send_list(words);
    command(0x1E);
}

void BoardHost::reset_fifo() const {
    out(3, in(3) & ~0x01);
    out(3, in(3) | 0x01);
}

std::vector<uint16_t> BoardHost::read_out() const {
    std::vector<uint16_t> words;
    for (;;) {
        // Read before finished() is asked, so words may still arrive in between; the final loop
        // therefore takes words until the status shows none, whatever their number.
        uint8_t s = in(1);
        if (!(s & 0x80)) return words;
        if (!(s & 0x20)) {
            std::size_t at = words.size();
            words.resize(at + 2048);
            pc::insw(base_, words.data() + at, 2048);
        } else if (finished()) {
            break;
        }
    }
    while (in(1) & 0x40) words.push_back(pc::inpw(base_));
    return words;
}

std::vector<uint16_t> BoardHost::capture(const std::vector<ListWord>& words) const {
    send_list(words);
    // Must come before the start command: it drops words left by earlier lists, and later it would
    // drop this one's.
    reset_fifo();
    command(0x1E);
    return read_out();
}

void BoardTest::start(const std::function<void(pc::Settings&)>& tweak, int program) {
    power(pc::PIECE_BOARD | pc::PIECE_CLOCK, tweak);
    if (program >= 0) host.load_program(program);
    host.parameters();
}

std::vector<ListWord> full_readout(int line_length, int lines, int sb, int pb) {
    std::vector<ListWord> l = {{0x0D, static_cast<uint16_t>(sb)}, {0x0C, static_cast<uint16_t>(3 * line_length)}};
    if (lines / pb > 1) l.push_back({0x01, static_cast<uint16_t>(lines / pb)});
    l.push_back({0x0B, static_cast<uint16_t>(pb)});
    l.push_back({0x0E, static_cast<uint16_t>(line_length / sb)});
    // Shifts out the pixels that fill no bin, so the next row starts at its own first pixel.
    if (line_length % sb) l.push_back({0x0C, static_cast<uint16_t>(line_length % sb)});
    if (lines / pb > 1) l.push_back({0x02, 0});
    return l;
}

std::vector<ListWord> exposure(uint16_t ms, bool light) {
    std::vector<ListWord> l = {{0x04, ms}};
    if (light) l.push_back({0x06, 0});
    l.push_back({0x05, 1});
    if (light) l.push_back({0x07, 0});
    return l;
}

std::vector<ListWord> operator+(std::vector<ListWord> a, const std::vector<ListWord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / v.size();
}

double stddev(const std::vector<double>& v) {
    double m = mean(v), s = 0;
    for (double x : v) s += (x - m) * (x - m);
    // Sample deviation, dividing by n - 1; fewer than two values give 0.
    return v.size() < 2 ? 0 : std::sqrt(s / (v.size() - 1));
}

}  // namespace kvtest
