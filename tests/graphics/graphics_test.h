// Test support for the graphics layer: the five drivers with the adapter
// they need, a fixture that powers the adapter on with a clean graphics
// state, and a spy that records what is written to a range of ports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/video.h"
#include "pc/machine.h"
#include "tests/support/machine_test.h"

namespace kvtest {

struct DriverCase {
    const char* name;
    pc::Video video;
    void (*install)();
    int width, height;
    uint8_t mode;
};

inline const DriverCase DRIVERS[] = {
    {"tseng_640", pc::Video::tseng, install_tseng_640, 640, 480, 0x2E},
    {"tseng_1024", pc::Video::tseng, install_tseng_1024, 1024, 768, 0x38},
    {"paradise_640", pc::Video::paradise, install_paradise_640, 640, 480, 0x5F},
    {"trident_640", pc::Video::trident, install_trident_640, 640, 480, 0x5D},
    {"trident_1024", pc::Video::trident, install_trident_1024, 1024, 768, 0x62},
};

// Names table cases by their place in the table.
struct Numbered {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return "case" + std::to_string(info.index);
    }
};
inline std::string driver_name(const ::testing::TestParamInfo<DriverCase>& info) { return info.param.name; }

class GraphicsTest : public MachineTest {
protected:
    void SetUp() override { graphics_reset(); }
    void TearDown() override {
        graphics_reset();
        MachineTest::TearDown();
    }
    void power_video(pc::Video v, int start_mode = 0x03) {
        power(pc::PIECE_VIDEO, [&](pc::Settings& s) {
            s.video = v;
            s.start_mode = start_mode;
        });
    }
};

// Records writes to ports [first, first + count) and answers reads with
// `read`; it replaces whatever device had the ports.
struct PortSpy {
    struct Write {
        uint16_t port;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    std::function<uint8_t(uint16_t)> read = [](uint16_t) { return uint8_t{0xFF}; };

    void claim(uint16_t first, unsigned count) {
        pc::claim_ports(first, count,
                        pc::PortHandler{[this](uint16_t p) { return read(p); },
                                        [this](uint16_t p, uint8_t v) { writes.push_back({p, v}); }, nullptr,
                                        nullptr});
    }
};

}  // namespace kvtest
