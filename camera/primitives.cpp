// The four primitives every other board access goes through (command,
// value word, list word, program download) and the waits on the board's
// status bits.
#include "camera/board.h"
#include "camera/registers.h"
#include "pc/pc.h"

namespace {

uint8_t reg(uint16_t offset) { return pc::inp(static_cast<uint16_t>(board_base + offset)); }
void set_reg(uint16_t offset, uint8_t value) { pc::outp(static_cast<uint16_t>(board_base + offset), value); }

// The ready bit for the next 24-bit word. Bounded, so that a board that
// never takes a word is reported (status 1) rather than waited on for
// ever; see docs/BEHAVIOUR.md.
bool wait_ready() {
    for (long i = 0; i < BOARD_WAIT_READS; ++i)
        if (reg(KV_STATUS) & KV_STATUS_READY) return true;
    return false;
}

void send_bytes(uint8_t high, uint8_t mid, uint8_t low) {
    set_reg(KV_WORD_HIGH, high);
    set_reg(KV_WORD_MID, mid);
    set_reg(KV_WORD_LOW, low);
}

}  // namespace

int16_t board_command(uint8_t command) {
    if (reg(KV_COMMAND) & KV_COMMAND_PENDING) return -1;
    set_reg(KV_COMMAND, command | KV_COMMAND_PENDING);
    return 0;
}

int16_t board_send_value(uint32_t value) {
    if (!wait_ready()) return -1;
    send_bytes(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
               static_cast<uint8_t>(value));
    return 0;
}

int16_t board_send_word(uint8_t opcode, uint16_t operand) {
    if (!wait_ready()) return -1;
    send_bytes(static_cast<uint8_t>(operand >> 8), static_cast<uint8_t>(operand), opcode);
    return 0;
}

int16_t board_load_program(const uint8_t* program, int16_t length) {
    if (length < 0 || length % 3 != 0 || length > 1536) return 0;
    set_reg(KV_CONTROL, reg(KV_CONTROL) & ~KV_CTL_DOWNLOAD);
    set_reg(KV_CONTROL, reg(KV_CONTROL) | KV_CTL_DOWNLOAD);
    for (int16_t at = 0; at < length; at += 3) {
        if (!wait_ready()) return 0;
        send_bytes(program[at], program[at + 1], program[at + 2]);
    }
    set_reg(KV_PROGRAM, reg(KV_PROGRAM) | KV_PROGRAM_LOADED);
    return length;
}

int16_t board_wait_idle() {
    for (long i = 0; i < BOARD_WAIT_READS; ++i)
        if ((reg(KV_STATUS) & (KV_STATUS_BUSY3 | KV_STATUS_BUSY4)) == 0) return 1;
    return 0;
}

int16_t board_wait_taken() {
    for (long i = 0; i < BOARD_WAIT_READS; ++i)
        if (!(reg(KV_COMMAND) & KV_COMMAND_PENDING)) return 1;
    return 0;
}
