// The bank register sequences of the five drivers, on made-up chips that
// log every access to the bank register's ports: the bank written for the
// first pixel, each family's advance (Tseng +11h, Trident from the held
// value or read back, Paradise +16 in a column and +15 read back in a box),
// and where rows, columns and boxes move the window.
#include <map>
#include <ostream>

#include "graphics/draw.h"
#include "tests/graphics/graphics_test.h"

namespace kvtest {
namespace {

struct Access {
    char kind;  // 'o' byte written, 'w' word written, 'i' byte read
    uint16_t port, value;
    bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << a.kind << " " << std::hex << a.port << " " << a.value << std::dec;
}

// A bank register behind one port (Tseng), or behind an index port and the
// data port after it (Trident, Paradise). A write to the data port stores
// the value XOR flip, as the Trident chip keeps bit 1 inverted; a word
// written to the index port is the index and the value after it.
struct BankChip {
    uint16_t first;
    bool indexed;
    uint8_t flip;
    std::map<uint8_t, uint8_t> regs;
    uint8_t selected = 0;
    std::vector<Access> log;

    void claim() {
        pc::claim_ports(first, indexed ? 2 : 1,
                        pc::PortHandler{[this](uint16_t p) {
                                            uint8_t v = indexed && p == first ? selected : regs[selected];
                                            log.push_back({'i', p, v});
                                            return v;
                                        },
                                        [this](uint16_t p, uint8_t v) {
                                            log.push_back({'o', p, v});
                                            if (indexed && p == first) selected = v;
                                            else regs[selected] = static_cast<uint8_t>(v ^ flip);
                                        },
                                        nullptr,
                                        [this](uint16_t p, uint16_t v) {
                                            log.push_back({'w', p, v});
                                            selected = static_cast<uint8_t>(v & 0xFF);
                                            regs[selected] = static_cast<uint8_t>((v >> 8) ^ flip);
                                        }});
    }
};

enum Family { TSENG, TRIDENT, PARADISE };

struct BankCase {
    const char* name;
    int driver;  // index into DRIVERS
    Family family;
    void (*draw)();
    std::vector<Access> log;
};

const uint8_t* data() {
    static const std::vector<uint8_t> d(1024, 0x5A);
    return d.data();
}

constexpr uint16_t TS = 0x3CD, SI = 0x3C4, SD = 0x3C5, GI = 0x3CE, GD = 0x3CF;

// Row 204 of a 640-wide screen starts at 1FE00h: bank 1, and bank 2 from
// column 512 on. The Trident register holds 50h at the start.
const BankCase CASES[] = {
    {"tseng640_pixel", 0, TSENG, [] { draw_pixel(600, 204, 1); }, {{'o', TS, 0x22}}},
    {"tseng640_row_before_the_boundary", 0, TSENG, [] { write_row(0, 204, 511, data()); }, {{'o', TS, 0x11}}},
    {"tseng640_row_ending_at_the_boundary", 0, TSENG, [] { write_row(0, 204, 512, data()); },
     {{'o', TS, 0x11}, {'o', TS, 0x22}}},
    {"tseng640_read_row_ending_at_the_boundary", 0, TSENG,
     [] {
         uint8_t buffer[512];
         read_row(0, 204, 512, buffer);
     },
     {{'o', TS, 0x11}, {'o', TS, 0x22}}},
    {"tseng640_row_across", 0, TSENG, [] { write_row(500, 204, 20, data()); }, {{'o', TS, 0x11}, {'o', TS, 0x22}}},
    {"tseng1024_whole_last_row_of_a_bank", 1, TSENG, [] { write_row(0, 127, 1024, data()); }, {{'o', TS, 0x11}}},
    {"tseng640_box_splitting_a_row", 0, TSENG, [] { fill_rect_in(Rect{0, 203, 639, 205}, 3); },
     {{'o', TS, 0x11}, {'o', TS, 0x22}}},
    {"tseng640_box_advancing_at_a_row_start", 0, TSENG, [] { fill_rect_in(Rect{512, 203, 639, 204}, 3); },
     {{'o', TS, 0x11}, {'o', TS, 0x22}}},
    {"tseng640_column", 0, TSENG, [] { write_column(0, 100, 8, data()); }, {{'o', TS, 0x00}, {'o', TS, 0x11}}},
    {"trident640_row_ending_at_the_boundary", 3, TRIDENT, [] { write_row(0, 204, 512, data()); },
     {{'o', SI, 0x0E}, {'i', SD, 0x50}, {'o', SD, 0x53}, {'o', SI, 0x0E}, {'i', SD, 0x51}, {'o', SD, 0x50}}},
    {"trident640_column_advances_the_held_value", 3, TRIDENT, [] { write_column(0, 100, 8, data()); },
     {{'o', SI, 0x0E}, {'i', SD, 0x50}, {'o', SD, 0x52}, {'o', SD, 0x53}}},
    {"trident1024_column_advances_by_read_back", 4, TRIDENT, [] { write_column(0, 62, 4, data()); },
     {{'o', SI, 0x0E}, {'i', SD, 0x50}, {'o', SD, 0x52}, {'o', SI, 0x0E}, {'i', SD, 0x50}, {'o', SD, 0x53}}},
    {"paradise_pixel", 2, PARADISE, [] { draw_pixel(5, 100, 1); }, {{'w', GI, 0x050F}, {'w', GI, 0x0F09}}},
    {"paradise_column", 2, PARADISE, [] { write_column(0, 100, 200, data()); },
     {{'w', GI, 0x050F}, {'w', GI, 0x0F09}, {'w', GI, 0x1F09}}},
    {"paradise_box_rebases_once", 2, PARADISE, [] { fill_rect_in(Rect{0, 96, 639, 195}, 3); },
     {{'w', GI, 0x050F}, {'w', GI, 0x0F09}, {'o', GI, 0x09}, {'i', GD, 0x0F}, {'w', GI, 0x1E09}}},
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }

class BankRegisters : public GraphicsTest, public ::testing::WithParamInterface<BankCase> {};

TEST_P(BankRegisters, WrittenAsTheFamilyDoes) {
    const BankCase& c = GetParam();
    const DriverCase& d = DRIVERS[c.driver];
    power_video(d.video);
    d.install();
    set_graphics(1);
    BankChip chip = c.family == TSENG     ? BankChip{TS, false, 0, {}, 0, {}}
                    : c.family == TRIDENT ? BankChip{SI, true, 0x02, {{0x0E, 0x50}}, 0, {}}
                                          : BankChip{GI, true, 0, {}, 0, {}};
    chip.claim();
    c.draw();
    EXPECT_EQ(chip.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Drivers, BankRegisters, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest
