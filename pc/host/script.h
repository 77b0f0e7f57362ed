// The input script reader: one line of text a line of events. A line is
// parsed into the events it stands for (a click is a move, a press and a
// release; a drag is a move, a press, moves along the way and a release;
// `type` is one keystroke per character of the rest of the line, '#'
// included), with the delay of an `after` or `now` prefix. Elsewhere a word
// that starts with '#' begins a comment. Delivering the events is the
// machine's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

enum class ScriptOp { move, press, release, key, wait, screenshot };

struct ScriptEvent {
    ScriptOp op = ScriptOp::move;
    int x = 0, y = 0;       // move
    int button = 0;         // press, release: 0 left, 1 right, 2 middle
    uint16_t word = 0;      // key: scan code << 8 | character
    uint32_t ms = 0;        // wait
    std::string file;       // screenshot
};

struct ScriptLine {
    int number = 0;          // line number in the file, from 1
    int64_t after_ms = -1;   // -1: delivered when the program waits and the screen is still
    std::vector<ScriptEvent> events;
};

// Parses one line. Blank lines and comments give true with no events.
bool parse_script_line(const std::string& text, ScriptLine& out, std::string& error);
// Reads a whole script; on the first bad line, false with an error naming
// the line number.
bool read_script(const std::string& path, std::vector<ScriptLine>& out, std::string& error);
// The same for a script's whole text, its errors naming it as name.
bool parse_script(const std::string& text, const std::string& name, std::vector<ScriptLine>& out,
                  std::string& error);

// The BIOS keystroke of a printable ASCII character on a US keyboard; 0 when
// there is none.
uint16_t keystroke_of(char c);

}  // namespace pc::host
