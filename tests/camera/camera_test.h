// The machine for the board tests: the port bus (and EMS for the readout)
// with a recording stand-in board at a base, the board copy and base as a
// program finds them at start.
#pragma once

#include <memory>

#include "camera/board.h"
#include "ems/ems.h"
#include "tests/support/fake_board.h"
#include "tests/support/machine_test.h"

namespace camtest {

class BoardTest : public kvtest::MachineTest {
protected:
    void SetUp() override {
        ems_layer_reset();
        power(pc::PIECE_EMS);
        board_copy = BoardCopy{{}, 0, 0, 2, 0, 0};
        board_base = 0x220;
        board = std::make_unique<kvtest::FakeBoard>(0x220);
    }
    void TearDown() override {
        board.reset();
        ems_layer_reset();
        MachineTest::TearDown();
    }
    std::unique_ptr<kvtest::FakeBoard> board;
};

// A camera description as load_config leaves it for a CCD.
inline CameraDescription description(int type, int bits, uint16_t base = 0x220) {
    CameraDescription d{};
    d.Serial_size = 512;
    d.Parallel_size = 256;
    d.Prescan = 10;
    d.Postscan = 20;
    d.Parallel_delay = 0x64;
    d.Parallel_states = 3;
    d.flags = CAP_MPP_EXPOSE;
    d.reserved_bytes[0] = 0x11;
    d.reserved_bytes[15] = 0xEE;
    d.mode = static_cast<uint16_t>(((base >> 4) & 31) | 40 << MODE_SHUTTER_O_SHIFT);
    d.Shutter_c_delay = 30;
    d.Preamp_delay = 100;
    d.ad = static_cast<uint8_t>(type | bits << 3);
    return d;
}

}  // namespace camtest
