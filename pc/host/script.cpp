// Input script reader.
#include "pc/host/script.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace pc::host {
namespace {

// Turns the text of an input script into ScriptLine records, each an optional delay and a list of
// input events. read_script loads a file of limited size and hands it to parse_script, which calls
// parse_script_line for each line; that function takes off an after or now prefix and then reads
// the event by its first word. One line may become several events, as click, drag and type do.
// Keys and characters end up as 16-bit words from keystroke_of or the name table, where 0 stands
// for no key. The first bad line stops the reading, and its error carries the script's name and
// the line number.
constexpr int DRAG_STEPS = 4;  // moves along the way of a drag, the last at its end

// Scan codes of the US keyboard for the printable characters 0x20..0x7E.
constexpr uint8_t scan_of_char[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

struct NamedKey {
    const char* name;
    // The scan code in the high byte and the character in the low one, as keystroke_of builds it:
    // Up, 0x4800, is scan code 48h with character 00h.
    uint16_t word;
};

// Keys by name. Up, Home ... are the keypad's keys (character 00h); the
// Grey... keys are the separate cursor block of the enhanced keyboard.
constexpr NamedKey named_keys[] = {
    {"Enter", 0x1C0D},      {"Esc", 0x011B},        {"Backspace", 0x0E08},
    {"Tab", 0x0F09},        {"Space", 0x3920},      {"Up", 0x4800},
    {"Down", 0x5000},       {"Left", 0x4B00},       {"Right", 0x4D00},
    {"Home", 0x4700},       {"End", 0x4F00},        {"PgUp", 0x4900},
    {"PgDn", 0x5100},       {"Insert", 0x5200},     {"Delete", 0x5300},
    {"GreyUp", 0x48E0},     {"GreyDown", 0x50E0},   {"GreyLeft", 0x4BE0},
    {"GreyRight", 0x4DE0},  {"GreyHome", 0x47E0},   {"GreyEnd", 0x4FE0},
    {"GreyPgUp", 0x49E0},   {"GreyPgDn", 0x51E0},   {"GreyInsert", 0x52E0},
    {"GreyDelete", 0x53E0}, {"KeypadEnter", 0xE00D}, {"F1", 0x3B00},
    {"F2", 0x3C00},         {"F3", 0x3D00},         {"F4", 0x3E00},
    {"F5", 0x3F00},         {"F6", 0x4000},         {"F7", 0x4100},
    {"F8", 0x4200},         {"F9", 0x4300},         {"F10", 0x4400},
    {"F11", 0x8500},        {"F12", 0x8600},
};

bool number(const std::string& word, long lo, long hi, long& out) {
    // strtol would accept leading blanks and a sign, so the first character must be a digit.
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    // Refuses trailing text such as "12px". A number too large for long comes back as LONG_MAX and
    // fails the upper limit. out is written only on success.
    if (*end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool button_of(const std::string& word, int& out) {
    static const char* names[] = {"left", "right", "middle"};
    for (int i = 0; i < 3; ++i)
        if (word == names[i]) return out = i, true;
    return false;
}

bool key_of(const std::string& word, uint16_t& out) {
    // A character in quotes: 'A' gives 0x1E41. A character outside the table gives 0 and is
    // refused.
    if (word.size() == 3 && word.front() == '\'' && word.back() == '\'') {
        out = keystroke_of(word[1]);
        return out != 0;
    }
    // The fixed length of six keeps the value within 16 bits. 0 is refused because it means no key
    // elsewhere.
    if (word.size() == 6 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        char* end = nullptr;
        long v = std::strtol(word.c_str() + 2, &end, 16);
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(word[2])) || v == 0) return false;
        out = static_cast<uint16_t>(v);
        return true;
    }
    // Names match in either case, and they are tried before the Alt and Ctrl forms.
    for (const NamedKey& k : named_keys)
        if (strcasecmp(word.c_str(), k.name) == 0) return out = k.word, true;
    // Alt+letter (scan code, character 00h) and Ctrl+letter (control character).
    if ((word.size() == 4 && strncasecmp(word.c_str(), "Alt", 3) == 0) ||
        (word.size() == 5 && strncasecmp(word.c_str(), "Ctrl", 4) == 0)) {
        // The letter is raised to upper case, so AltX and altx are one key. AltX keeps the scan
        // code alone, 0x2D00; CtrlC adds 'C' - 0x40 = 3 to its scan code, giving 0x2E03.
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word.back())));
        if (c < 'A' || c > 'Z') return false;
        uint16_t scan = static_cast<uint16_t>(keystroke_of(c) & 0xFF00);
        out = word.size() == 4 ? scan : static_cast<uint16_t>(scan | (c - 0x40));
        return true;
    }
    return false;
}

ScriptEvent move(int x, int y) {
    ScriptEvent e;
    e.op = ScriptOp::move, e.x = x, e.y = y;
    return e;
}

ScriptEvent button(ScriptOp op, int b) {
    ScriptEvent e;
    e.op = op, e.button = b;
    return e;
}

// Splits off words up to a comment: a word that starts with '#'.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        if (w[0] == '#') break;
        words.push_back(w);
    }
    return words;
}

}  // namespace

uint16_t keystroke_of(char c) {
    // Made unsigned first: where char is signed, a byte of 0x80 or more would be negative and
    // could not be compared as intended.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return 0;
    // Both cases of a letter share a scan code and differ in the low byte: 'a' gives 0x1E61 and
    // 'A' 0x1E41.
    return static_cast<uint16_t>(scan_of_char[u - 0x20] << 8 | u);
}

// A blank line or a comment is valid and gives no events. When the result is false, out may be
// partly filled, and parse_script drops it.
bool parse_script_line(const std::string& raw, ScriptLine& out, std::string& error) {
    // -1 marks a line without a prefix, which differs from now, stored as 0.
    out.after_ms = -1;
    out.events.clear();
    std::string text = raw;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();

    // The prefix, then the event's word and the rest of the line.
    std::size_t pos = text.find_first_not_of(" \t");
    // Leaves pos on the blank after the word, not beyond it, because type has to take off exactly
    // one blank and keep the others. At the end of the line pos becomes npos.
    auto next_word = [&](std::string& w) {
        if (pos != std::string::npos) pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return false;
        std::size_t end = text.find_first_of(" \t", pos);
        w = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? std::string::npos : end;
        return true;
    };
    std::string op;
    if (!next_word(op) || op[0] == '#') return true;
    if (op == "after" || op == "now") {
        long ms = 0;
        if (op == "after") {
            std::string w;
            // The upper limit is one day: 24 * 60 * 60 * 1000 = 86400000.
            if (!next_word(w) || !number(w, 0, 86400000, ms)) {
                error = "after needs milliseconds (after MS EVENT)";
                return false;
            }
        }
        out.after_ms = ms;
        // Reads the real event word into op, replacing the prefix, so "after 500 click 10 20" goes
        // on below just as "click 10 20" would.
        if (!next_word(op) || op[0] == '#') {
            error = "an event must follow after/now";
            return false;
        }
        if (op == "after" || op == "now") {
            error = "after/now cannot follow after/now";
            return false;
        }
    }

    if (op == "type") {
        // The rest of the line after one blank, verbatim.
        std::string rest = pos == std::string::npos ? "" : text.substr(pos + 1);
        if (rest.empty()) {
            error = "type needs text";
            return false;
        }
        for (char c : rest) {
            ScriptEvent e;
            e.op = ScriptOp::key;
            e.word = keystroke_of(c);
            // One such character, a tab for instance, fails the whole line rather than being left
            // out.
            if (e.word == 0) {
                error = "type: a character that no key gives";
                return false;
            }
            out.events.push_back(e);
        }
        return true;
    }

    std::string rest = pos == std::string::npos ? "" : text.substr(pos);
    std::vector<std::string> args = words_of(rest);
    // A quoted blank is one word: key ' '.
    std::size_t q = rest.find_first_not_of(" \t");
    // Splitting at blanks would break the quoted blank into two words, so it is put back as the
    // first argument. Words after it still count, and "key ' ' x" fails the check for one
    // argument.
    if (op == "key" && q != std::string::npos && rest.compare(q, 3, "' '") == 0) {
        args = words_of(rest.substr(q + 3));
        args.insert(args.begin(), "' '");
    }
    auto need = [&](std::size_t lo, std::size_t hi, const char* usage) {
        if (args.size() >= lo && args.size() <= hi) return true;
        error = std::string("usage: ") + usage;
        return false;
    };
    constexpr long MAX_PIXEL = 32767;
    long n[4] = {0, 0, 0, 0};
    // Fills n from the first count arguments without checking that they exist, so need has to come
    // first in each condition.
    auto coords = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (!number(args[i], 0, MAX_PIXEL, n[i])) {
                error = "'" + args[i] + "' is not a pixel coordinate";
                return false;
            }
        return true;
    };
    // Button 0 is the left one, which a click without a button name uses.
    int b = 0;
    if (op == "move") {
        if (!need(2, 2, "move X Y") || !coords(2)) return false;
        out.events.push_back(move(static_cast<int>(n[0]), static_cast<int>(n[1])));
    } else if (op == "press" || op == "release") {
        if (!need(1, 1, "press|release left|right|middle")) return false;
        if (!button_of(args[0], b)) {
            error = "unknown button '" + args[0] + "' (left, right or middle)";
            return false;
        }
        out.events.push_back(button(op == "press" ? ScriptOp::press : ScriptOp::release, b));
    } else if (op == "click") {
        if (!need(2, 3, "click X Y [left|right|middle]") || !coords(2)) return false;
        if (args.size() == 3 && !button_of(args[2], b)) {
            error = "unknown button '" + args[2] + "' (left, right or middle)";
            return false;
        }
        // The pointer moves first, so that the press and the release happen at the given place.
        out.events.push_back(move(static_cast<int>(n[0]), static_cast<int>(n[1])));
        out.events.push_back(button(ScriptOp::press, b));
        out.events.push_back(button(ScriptOp::release, b));
    } else if (op == "drag") {
        if (!need(4, 4, "drag X0 Y0 X1 Y1") || !coords(4)) return false;
        out.events.push_back(move(static_cast<int>(n[0]), static_cast<int>(n[1])));
        out.events.push_back(button(ScriptOp::press, 0));
        for (int i = 1; i <= DRAG_STEPS; ++i)
            out.events.push_back(move(static_cast<int>(n[0] + (n[2] - n[0]) * i / DRAG_STEPS),
                                      static_cast<int>(n[1] + (n[3] - n[1]) * i / DRAG_STEPS)));
        out.events.push_back(button(ScriptOp::release, 0));
    } else if (op == "key") {
        if (!need(1, 1, "key 'c' | NAME | 0xNNNN")) return false;
        ScriptEvent e;
        e.op = ScriptOp::key;
        if (!key_of(args[0], e.word)) {
            error = "unknown key '" + args[0] + "'";
            return false;
        }
        out.events.push_back(e);
    } else if (op == "wait") {
        if (!need(1, 1, "wait MS")) return false;
        ScriptEvent e;
        e.op = ScriptOp::wait;
        if (!number(args[0], 0, 86400000, n[0])) {
            error = "'" + args[0] + "' is not milliseconds";
            return false;
        }
        e.ms = static_cast<uint32_t>(n[0]);
        out.events.push_back(e);
    } else if (op == "screenshot") {
        // The name is a single word: one with a blank in it counts as two arguments and is
        // refused.
        if (!need(1, 1, "screenshot FILE")) return false;
        ScriptEvent e;
        e.op = ScriptOp::screenshot;
        e.file = args[0];
        out.events.push_back(e);
    } else {
        error = "unknown event '" + op + "'";
        return false;
    }
    return true;
}

// A script is text a person writes; anything larger is not one (an endless
// device such as /dev/zero is read no further than this).
constexpr std::size_t SCRIPT_LIMIT = 16u << 20;

bool read_script(const std::string& path, std::vector<ScriptLine>& out, std::string& error) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string all;
    char chunk[65536];
    // Goes by gcount and not by the state of the stream, since the last, shorter read sets the
    // fail flag and still brings bytes. The text may pass the limit by up to one chunk, which the
    // next check needs to tell too large from just full.
    while (all.size() <= SCRIPT_LIMIT && in.read(chunk, sizeof chunk).gcount() > 0)
        all.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (all.size() > SCRIPT_LIMIT) {
        error = path + ": more than " + std::to_string(SCRIPT_LIMIT) + " bytes, too large for an input script";
        return false;
    }
    // Reaching the end sets only the end and fail flags; bad means a real read error, so that a
    // text cut short is not run as a whole script.
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return parse_script(all, path, out, error);
}

bool parse_script(const std::string& all, const std::string& name, std::vector<ScriptLine>& out,
                  std::string& error) {
    // On an error, out keeps the lines read before the bad one.
    out.clear();
    std::istringstream lines(all);
    std::string text;
    int number = 0;
    while (std::getline(lines, text)) {
        // Counted for blank and comment lines too, so the number matches the line in an editor
        // although such lines are not stored.
        ++number;
        ScriptLine line;
        std::string why;
        if (!parse_script_line(text, line, why)) {
            error = name + " line " + std::to_string(number) + ": " + why;
            return false;
        }
        line.number = number;
        if (!line.events.empty()) out.push_back(std::move(line));
    }
    return true;
}

}  // namespace pc::host
