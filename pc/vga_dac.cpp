// The VGA DAC: 256 palette entries of three 6-bit levels, reached through
// its index and data ports, and the default palettes a mode set loads.
//
// Ports:
//   3C6h  pixel mask       read/write (kept; the screen shows the entries as they are)
//   3C7h  write: read index (the next three reads of 3C9h give that entry)
//         read: DAC state, 03h after a read index, 00h after a write index
//   3C8h  write: write index (the next three writes of 3C9h fill that entry)
//         read: the write index
//   3C9h  data: red, green, blue in turn; the index moves on after blue.
//         Levels keep their low 6 bits.
#include <cstring>

#include "pc/machine.h"
#include "pc/svga_adapter.h"

namespace pc::svga {
namespace {

struct Dac {
    uint8_t levels[256][3] = {};
    uint8_t mask = 0xFF;
    uint8_t write_index = 0, read_index = 0;
    int write_part = 0, read_part = 0;
    uint8_t pending[3] = {};
    bool reading = false;
};

Dac dac;

uint8_t port_in(uint16_t port) {
    switch (port) {
        case 0x3C6: return dac.mask;
        case 0x3C7: return dac.reading ? 0x03 : 0x00;
        case 0x3C8: return dac.write_index;
        default: {
            uint8_t v = dac.levels[dac.read_index][dac.read_part];
            if (++dac.read_part == 3) dac.read_part = 0, ++dac.read_index;
            return v;
        }
    }
}

void port_out(uint16_t port, uint8_t v) {
    switch (port) {
        case 0x3C6: dac.mask = v; break;
        case 0x3C7:
            dac.read_index = v, dac.read_part = 0, dac.reading = true;
            break;
        case 0x3C8:
            dac.write_index = v, dac.write_part = 0, dac.reading = false;
            break;
        default:
            dac.pending[dac.write_part] = v & 0x3F;
            if (++dac.write_part == 3) {
                std::memcpy(dac.levels[dac.write_index], dac.pending, 3);
                screen_written();
                dac.write_part = 0;
                ++dac.write_index;
            }
            break;
    }
}

// The standard 256-colour palette: 16 colours, 16 greys, then a wheel of 24
// hues at three intensities and three saturations, and 8 blacks.
void load_vga_256() {
    static const uint8_t colours16[16][3] = {
        {0, 0, 0},       {0, 0, 42},      {0, 42, 0},      {0, 42, 42},
        {42, 0, 0},      {42, 0, 42},     {42, 21, 0},     {42, 42, 42},
        {21, 21, 21},    {21, 21, 63},    {21, 63, 21},    {21, 63, 63},
        {63, 21, 21},    {63, 21, 63},    {63, 63, 21},    {63, 63, 63}};
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // The five levels of each wheel, lowest to highest.
    static const uint8_t wheels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Per hue step: which level (0..4) red, green and blue take.
    static const uint8_t hue[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    unsigned i = 0;
    for (const auto& c : colours16) std::memcpy(dac.levels[i++], c, 3);
    for (uint8_t g : greys) dac.levels[i][0] = dac.levels[i][1] = dac.levels[i][2] = g, ++i;
    for (const auto& w : wheels)
        for (const auto& h : hue) {
            for (int c = 0; c < 3; ++c) dac.levels[i][c] = w[h[c]];
            ++i;
        }
    while (i < 256) std::memset(dac.levels[i++], 0, 3);
}

// The 64 EGA colours (bits: 0 blue, 1 green, 2 red at 2/3, 3-5 the same at 1/3).
void load_ega_64() {
    std::memset(dac.levels, 0, sizeof dac.levels);
    for (unsigned i = 0; i < 64; ++i) {
        dac.levels[i][0] = static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
        dac.levels[i][1] = static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
        dac.levels[i][2] = static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
    }
}

}  // namespace

void dac_power_on() {
    dac = Dac{};
    claim_ports(0x3C6, 4, PortHandler{port_in, port_out, nullptr, nullptr});
}

void dac_set(unsigned index, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* e = dac.levels[index & 0xFF];
    e[0] = red & 0x3F, e[1] = green & 0x3F, e[2] = blue & 0x3F;
    screen_written();
}

Rgb dac_get(unsigned index) {
    const uint8_t* e = dac.levels[index & 0xFF];
    return Rgb{e[0], e[1], e[2]};
}

const uint8_t* dac_levels() { return &dac.levels[0][0]; }

void dac_load_default(bool graphics) {
    if (graphics) load_vga_256();
    else load_ega_64();
    screen_written();
}

}  // namespace pc::svga
