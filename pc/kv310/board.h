// What tests inside kvpc may ask of the KV310 board: the program it
// recognised, the commands and words it took, the parameters, the NVRAM,
// the FIFO and the sequencer. The programs' own code sees only the ports.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/kv310/sequencer.h"

namespace pc::kv310 {

// One thing the board's host side took, in order.
struct Taken {
    enum Kind : uint8_t {
        command,    // code: the command (without bit 7)
        value,      // code: the parameter command it belongs to, word: the value
        list_word,  // word: the 24-bit list word (opcode in bits 0-7, operand in 8-23)
        stray_word, // a 24-bit word outside a list, a parameter or a download
    } kind;
    uint8_t code = 0;
    uint32_t word = 0;
    bool operator==(const Taken&) const = default;
};

bool board_present();
// The program loaded: 0..4 for A..E, -1 when none.
int board_program();
// Everything the host side took since power-on (program words aside).
const std::vector<Taken>& board_taken();
void board_forget_taken();
// The words of the last list received (from its 0x1C on, the end word
// included once it came).
const std::vector<ListWord>& board_list();
unsigned long board_lists_run();
unsigned long board_program_words();  // words of the last download
const Parameters& board_parameters();
uint8_t board_timing_value();
int board_nvram();
int board_address_mode();
unsigned board_fifo_count();
bool board_fifo_overflowed();
// Brings the sequencer up to machine time and tells whether a list runs.
bool board_list_running();
// Holds the ready bit of the word input at 0 (a board that takes no word).
void board_hold_ready(bool hold);
// The simulated CCD.
const Sensor& board_sensor();
// From now on the board keeps the header keywords of its readouts, as its
// frame files (KVPC_FRAMES) carry them; the last one that digitised
// anything, empty before (or without a board).
void board_keep_frame_header();
std::vector<host::FitsKey> board_frame_header();

}  // namespace pc::kv310
