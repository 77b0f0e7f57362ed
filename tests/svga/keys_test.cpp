// The BIOS keystrokes of the host's keys: scan codes of set 1 and the
// characters of the US layout, with Shift, Ctrl, Alt, Caps Lock and Num Lock.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

#include "pc/host/window.h"

namespace {

// Runs a table of key presses through pc::host::bios_keystroke and compares the keystroke given
// with the one expected. For each row the loop turns the modifier letters into a KeyState, calls
// the function and packs scan code and character into one word, or takes -1 if no keystroke is
// reported. A mismatch does not stop the loop, so one run shows all the rows that fail.
struct KeyCase {
    SDL_Scancode key;
    const char* mods;  // letters: s shift, c ctrl, a alt, C caps lock, n num lock
    int word;          // scan << 8 | character, -1: no keystroke
};

// Shift and Caps Lock cancel out for letters: A with both gives 61h, 'a'. Modifiers can change the
// scan code too, as F1 goes from 3Bh to 54h with Shift. The separate arrow keys carry E0h as
// character, while keypad 8 gives '8' or 00h, depending on Num Lock and Shift.
const KeyCase KEYS[] = {
    {SDL_SCANCODE_A, "", 0x1E61},         {SDL_SCANCODE_A, "s", 0x1E41},
    {SDL_SCANCODE_A, "C", 0x1E41},        {SDL_SCANCODE_A, "sC", 0x1E61},
    {SDL_SCANCODE_A, "c", 0x1E01},        {SDL_SCANCODE_A, "a", 0x1E00},
    {SDL_SCANCODE_Z, "", 0x2C7A},         {SDL_SCANCODE_Q, "", 0x1071},
    {SDL_SCANCODE_1, "", 0x0231},         {SDL_SCANCODE_1, "s", 0x0221},
    {SDL_SCANCODE_1, "a", 0x7800},        {SDL_SCANCODE_2, "c", 0x0300},
    {SDL_SCANCODE_0, "", 0x0B30},         {SDL_SCANCODE_MINUS, "s", 0x0C5F},
    {SDL_SCANCODE_RETURN, "", 0x1C0D},    {SDL_SCANCODE_RETURN, "c", 0x1C0A},
    {SDL_SCANCODE_ESCAPE, "", 0x011B},    {SDL_SCANCODE_BACKSPACE, "", 0x0E08},
    {SDL_SCANCODE_TAB, "", 0x0F09},       {SDL_SCANCODE_TAB, "s", 0x0F00},
    {SDL_SCANCODE_SPACE, "", 0x3920},     {SDL_SCANCODE_SEMICOLON, "s", 0x273A},
    {SDL_SCANCODE_F1, "", 0x3B00},        {SDL_SCANCODE_F1, "s", 0x5400},
    {SDL_SCANCODE_F10, "c", 0x6700},      {SDL_SCANCODE_F10, "a", 0x7100},
    {SDL_SCANCODE_F11, "s", 0x8700},      {SDL_SCANCODE_F12, "", 0x8600},
    {SDL_SCANCODE_F12, "a", 0x8C00},      {SDL_SCANCODE_UP, "", 0x48E0},
    {SDL_SCANCODE_DOWN, "", 0x50E0},      {SDL_SCANCODE_LEFT, "c", 0x73E0},
    {SDL_SCANCODE_RIGHT, "a", 0x9D00},    {SDL_SCANCODE_DELETE, "", 0x53E0},
    {SDL_SCANCODE_HOME, "", 0x47E0},      {SDL_SCANCODE_PAGEDOWN, "", 0x51E0},
    {SDL_SCANCODE_KP_8, "n", 0x4838},     {SDL_SCANCODE_KP_8, "", 0x4800},
    {SDL_SCANCODE_KP_8, "sn", 0x4800},    {SDL_SCANCODE_KP_5, "", -1},
    {SDL_SCANCODE_KP_PERIOD, "n", 0x532E}, {SDL_SCANCODE_KP_ENTER, "", 0xE00D},
    {SDL_SCANCODE_KP_DIVIDE, "", 0xE02F}, {SDL_SCANCODE_KP_PLUS, "", 0x4E2B},
    {SDL_SCANCODE_LSHIFT, "", -1},        {SDL_SCANCODE_CAPSLOCK, "", -1},
};

TEST(Keystrokes, AsAPcKeyboardGivesThem) {
    for (const KeyCase& k : KEYS) {
        pc::host::KeyState m;
        std::string mods = k.mods;
        // The search is case-sensitive, which keeps c for Ctrl apart from C for Caps Lock.
        m.shift = mods.find('s') != std::string::npos;
        m.ctrl = mods.find('c') != std::string::npos;
        m.alt = mods.find('a') != std::string::npos;
        m.caps = mods.find('C') != std::string::npos;
        m.num = mods.find('n') != std::string::npos;
        uint8_t scan = 0, ch = 0;
        bool given = pc::host::bios_keystroke(k.key, m, scan, ch);
        // Scan 1Eh and character 61h make 1E61h. A packed word lies between 0 and FFFFh, so -1
        // cannot be mistaken for one.
        int word = given ? scan << 8 | ch : -1;
        EXPECT_EQ(word, k.word) << "key " << int(k.key) << " mods '" << k.mods << "'";
    }
}

}  // namespace
