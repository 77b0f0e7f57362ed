// Parsing of the KVPC_* settings.
#include "pc/settings.h"

#include <charconv>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "pc/host/png.h"
#include "pc/host/posix.h"
#include "pc/host/whole_file.h"
#include "pc/kv310/scene.h"

// Turns the KVPC_* variables into a checked Settings before the machine is powered on. The
// environment is first gathered into a map; parse_settings then takes it one name at a time, fills
// defaults for names that are absent and stops at the first bad value with a message naming the
// variable. The order of the steps matters, since the start mode and board checks use the adapter
// chosen earlier, and the default clock depends on whether an input script was given. Display
// detection and the default state folder read the process environment directly, not the map.
extern char** environ;

namespace pc {
namespace {

// Decimal digits only, or with hex set also 0x and hex digits: a leading
// zero is never octal, and no sign or blank is taken.
bool parse_int(const std::string& text, long lo, long hi, long& out, bool hex = false) {
    // The value is stored in out only after the whole text has parsed and passed the range check,
    // so a refused text leaves out as it was. With hex set, "0x220" skips two characters and gives
    // 544. A bare "0x" is too short for the prefix test, is read as decimal and fails at the x.
    const char* b = text.data();
    const char* e = b + text.size();
    int base = 10;
    if (hex && text.size() > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) b += 2, base = 16;
    // Tested after the prefix is skipped, so "0x-5" is refused as well; from_chars by itself would
    // take the minus sign.
    if (b == e || *b == '-' || *b == '+') return false;
    long v = 0;
    auto r = std::from_chars(b, e, v, base);
    // Three refusals in one: no digits or a value too large for long (ec), trailing characters
    // such as the k in "12k" (ptr short of e), and a value outside lo..hi, both ends of which are
    // allowed.
    if (r.ec != std::errc() || r.ptr != e || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parse_number(const std::string& text, double lo, double& out, double hi = 1e9) {
    // strtod on an empty text stops at the terminator with 0, which would pass as a valid number
    // wherever lo is 0.
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // Written as !(v >= lo) rather than v < lo so that "nan" is refused: any comparison with NaN
    // is false. "inf" falls to the upper limit.
    if (*end != '\0' || !(v >= lo) || v > hi) return false;
    out = v;
    return true;
}

// Reads blank-separated key=value words from left to right, writing into c as it goes: a later
// size overwrites an earlier one, and after a failure c may hold the words before the bad one.
// Because blanks separate words, a scene file's path can't contain one. On failure why holds text
// that the caller puts inside its own message.
bool parse_ccd(const std::string& text, CcdSettings& c, std::string& why) {
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        auto eq = word.find('=');
        if (eq == std::string::npos) {
            why = "'" + word + "' is not key=value";
            return false;
        }
        std::string key = word.substr(0, eq), val = word.substr(eq + 1);
        long n = 0;
        bool ok = true;
        if (key == "size") {
            // "640x480" splits at the first x into 640 and 480. Both halves are parsed as decimal
            // before either is stored, so a bad height doesn't leave a new width behind.
            auto x = val.find('x');
            long w = 0, h = 0;
            ok = x != std::string::npos && parse_int(val.substr(0, x), 1, 4096, w) &&
                 parse_int(val.substr(x + 1), 1, 4096, h);
            if (ok) c.width = static_cast<int>(w), c.height = static_cast<int>(h);
        } else if (key == "prescan" || key == "postscan") {
            ok = parse_int(val, 0, 1024, n);
            if (ok) (key == "prescan" ? c.prescan : c.postscan) = static_cast<int>(n);
        } else if (key == "bias") {
            // In A/D units: above the widest converter's range nothing could be read.
            ok = parse_number(val, 0, c.bias, 65535);
        } else if (key == "noise") {
            ok = parse_number(val, 0, c.noise);
        } else if (key == "dark") {
            ok = parse_number(val, 0, c.dark);
        } else if (key == "gain") {
            // The small positive lower limit refuses a gain of zero.
            ok = parse_number(val, 1e-6, c.gain);
        } else if (key == "seed") {
            ok = parse_int(val, 0, 0x7FFFFFFF, n);
            if (ok) c.seed = static_cast<unsigned>(n);
        } else if (key == "scene") {
            double level = 0;
            if (val == "stars" || val == "ramp") {
            } else if (val.rfind("flat:", 0) == 0) {
                // The level is parsed just to check it; what is kept is the whole text, "flat:"
                // included, in c.scene.
                ok = parse_number(val.substr(5), 0, level);
            } else {
                // Any other value is taken as a file name and read during parsing, so an
                // unreadable image is reported at the start with the reader's own reason.
                auto image = std::make_shared<CcdSettings::SceneImage>();
                std::string trouble;
                if (!kv310::read_scene_file(val, image->width, image->height, image->rates, trouble)) {
                    why = "scene file '" + val + "' is not a readable PGM, PNG or FITS image: " + trouble;
                    return false;
                }
                c.scene_image = std::move(image);
            }
            if (ok) c.scene = val;
        } else {
            why = "unknown key '" + key + "'";
            return false;
        }
        if (!ok) {
            why = "bad value in '" + word + "'";
            return false;
        }
    }
    return true;
}

// Picks a folder name without creating it. A variable set to nothing counts as unset. The user id
// is added only under the temporary folder, which users commonly share: user 1000 gets
// /tmp/kvpc-1000 when neither variable is set.
std::string default_state_dir() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run) return std::string(run) + "/kvpc";
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    return base + "/kvpc-" + std::to_string(host::user_id());
}

}  // namespace

// Covers graphics modes alone; mode 3 is refused here for every adapter, so a caller that accepts
// it must test for it separately, as parse_settings does.
bool adapter_has_mode(Video v, int mode) {
    switch (v) {
        case Video::tseng: return mode == 0x2E || mode == 0x38;
        case Video::paradise: return mode == 0x5F;
        // 1024 x 768 x 256 needs 768 KiB, 640 x 480 x 256 needs 300 KiB.
        case Video::trident: return mode == 0x5D || mode == 0x62;
        case Video::trident512: return mode == 0x5D;
        default: return false;
    }
}

// Returns false with error set at the first bad value; s then holds the settings read up to that
// point and shouldn't be used. unknown_names is filled only when everything else has passed.
bool parse_settings(const std::map<std::string, std::string>& env, Settings& s, std::string& error) {
    s = Settings{};
    std::set<std::string> known;
    // Records the name even when it is absent, so known ends up holding every supported name. A
    // new setting must be read through get, or it would be reported as unknown. When the name is
    // absent, out keeps its previous text.
    auto get = [&](const char* name, std::string& out) {
        known.insert(name);
        auto it = env.find(name);
        if (it == env.end()) return false;
        out = it->second;
        return true;
    };
    // Returns false so that a refusal can be written as a single return statement.
    auto bad = [&](const char* name, const std::string& value, const std::string& expected) {
        error = std::string(name) + ": bad value '" + value + "' (" + expected + ")";
        return false;
    };
    std::string v;
    long n = 0;

    if (get("KVPC_DISPLAY", v)) {
        if (v == "window") s.display = Display::window;
        else if (v == "none") s.display = Display::none;
        else return bad("KVPC_DISPLAY", v, "window or none");
    } else {
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        s.display = (x && *x) || (w && *w) ? Display::window : Display::none;
    }
    if (get("KVPC_SCALE", v)) {
        if (!parse_int(v, 1, 4, n)) return bad("KVPC_SCALE", v, "1 to 4");
        s.scale = static_cast<int>(n);
    }
    if (get("KVPC_VIDEO", v)) {
        static const std::pair<const char*, Video> kinds[] = {
            {"tseng", Video::tseng}, {"paradise", Video::paradise}, {"trident", Video::trident},
            {"trident512", Video::trident512}, {"trident256", Video::trident256},
            {"vga", Video::vga}, {"none", Video::none}};
        bool found = false;
        for (auto& k : kinds)
            if (v == k.first) s.video = k.second, found = true;
        if (!found)
            return bad("KVPC_VIDEO", v, "tseng, paradise, trident, trident512, trident256, vga or none");
    }
    if (get("KVPC_MOUSE", v)) {
        if (v == "on") s.mouse = true;
        else if (v == "off") s.mouse = false;
        else return bad("KVPC_MOUSE", v, "on or off");
    }
    if (get("KVPC_START_MODE", v)) {
        // Must come after KVPC_VIDEO, as the mode is checked against the chosen adapter: 0x2E
        // passes with tseng and is refused with vga.
        if (!parse_int(v, 0, 0xFF, n, true) || (n != 3 && !adapter_has_mode(s.video, static_cast<int>(n))))
            return bad("KVPC_START_MODE", v, "0x03 or a graphics mode of the adapter");
        s.start_mode = static_cast<int>(n);
    }
    if (get("KVPC_STATE", v)) {
        // A folder that is not there yet is made now, with any missing
        // folders above it, each private as the default one is.
        std::string why;
        if (v.empty()) return bad("KVPC_STATE", v, "a folder");
        // The folder is made while parsing, so it stays behind if a later setting is refused.
        if (!host::make_folders(v, why)) return bad("KVPC_STATE", v, "a folder: " + why);
        s.state_dir = v;
    } else {
        s.state_dir = default_state_dir();
    }
    if (get("KVPC_EMS", v)) {
        if (v == "4.0") s.ems_version = 0x40;
        else if (v == "3.2") s.ems_version = 0x32;
        else if (v == "off") s.ems_version = 0;
        else return bad("KVPC_EMS", v, "4.0, 3.2 or off");
    }
    if (get("KVPC_EMS_PAGES", v)) {
        if (!parse_int(v, 4, 2048, n)) return bad("KVPC_EMS_PAGES", v, "4 to 2048");
        s.ems_pages = static_cast<int>(n);
    }
    if (get("KVPC_BOARD", v)) {
        // -1 stands for no board. The upper limit 0xFFF0 keeps the last of the 16 ports at 0xFFFF.
        // In the overlap test below, 0x3B0 ends at 0x3BF and passes, 0x3B1 reaches 0x3C0 and is
        // refused, and 0x3E0 passes again.
        if (v == "none") s.board_base = -1;
        else if (parse_int(v, 0, 0xFFF0, n, true)) s.board_base = static_cast<int>(n);
        else return bad("KVPC_BOARD", v, "a port base such as 0x220, or none");
        // Two cards on one port would both answer: the adapter's 3C0h-3DFh stay its own.
        if (s.board_base >= 0 && s.video != Video::none && s.board_base <= 0x3DF && s.board_base + 15 >= 0x3C0)
            return bad("KVPC_BOARD", v, "a port base whose 16 ports miss the video adapter's 3C0h-3DFh");
    }
    // "overflow:500" is cut after its nine-character prefix and gives 500 words; a count that
    // doesn't parse falls through the remaining names to the error. Plain "overflow" leaves the
    // word count at its default.
    if (get("KVPC_BOARD_FAULT", v)) {
        if (v == "none") s.board_fault = BoardFault::none;
        else if (v == "overflow") s.board_fault = BoardFault::overflow;
        else if (v.rfind("overflow:", 0) == 0 && parse_int(v.substr(9), 1, 0x7FFFFFFF, n))
            s.board_fault = BoardFault::overflow, s.board_overflow_after = static_cast<unsigned long>(n);
        else if (v == "stuck") s.board_fault = BoardFault::stuck;
        else if (v == "deaf") s.board_fault = BoardFault::deaf;
        else return bad("KVPC_BOARD_FAULT", v, "none, overflow, overflow:WORDS, stuck or deaf");
    }
    if (get("KVPC_BOARD_LOG", v)) {
        if (v.empty()) return bad("KVPC_BOARD_LOG", v, "a file");
        s.board_log = v;
    }
    if (get("KVPC_CCD", v)) {
        std::string why;
        if (!parse_ccd(v, s.ccd, why)) return bad("KVPC_CCD", v, why);
    }
    if (get("KVPC_FRAMES", v)) {
        // A folder that is not there yet is made at the first frame, in a
        // folder that is.
        std::size_t slash = v.find_last_not_of('/') == std::string::npos ? 0 : v.rfind('/', v.find_last_not_of('/'));
        // Trailing slashes are passed over when looking for the parent: "out/frames/" gives "out",
        // "frames/" gives the current folder and "/frames" gives the root.
        std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : v.substr(0, slash);
        if (v.empty() || (host::path_exists(v) && !host::is_folder(v)))
            return bad("KVPC_FRAMES", v, "a folder");
        if (!host::is_folder(v) && !host::is_folder(parent))
            return bad("KVPC_FRAMES", v, "a folder, in a folder that exists");
        // Until the folder exists, its parent must be writable, since the folder will be created
        // there.
        if (!host::folder_writable(host::is_folder(v) ? v : parent))
            return bad("KVPC_FRAMES", v, "a folder in which frames can be written");
        s.frames_dir = v;
    }
    bool have_input = get("KVPC_INPUT", v);
    if (have_input) {
        if (!host::file_readable(v)) return bad("KVPC_INPUT", v, "an input script that can be read");
        s.input = v;
    }
    // A scripted run defaults to virtual time; an explicit KVPC_CLOCK, read next, overrides that
    // either way.
    s.clock = have_input ? ClockKind::virtual_time : ClockKind::real;
    if (get("KVPC_CLOCK", v)) {
        if (v == "real") s.clock = ClockKind::real;
        else if (v == "virtual") s.clock = ClockKind::virtual_time;
        else return bad("KVPC_CLOCK", v, "real or virtual");
    }
    if (get("KVPC_SCREENSHOT", v)) {
        std::size_t slash = v.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : v.substr(0, slash);
        if (v.empty()) return bad("KVPC_SCREENSHOT", v, "a PNG file");
        if (!host::is_folder(folder)) return bad("KVPC_SCREENSHOT", v, "a PNG file in a folder that exists");
        // Refused now, not after the run: a target that would not be replaced.
        std::string why;
        if (!host::png_replaceable(v, why)) {
            if (auto left = why.find("; left as it is"); left != std::string::npos) why.erase(left);
            return bad("KVPC_SCREENSHOT", v, "a PNG file that can be written: " + why);
        }
        s.screenshot = v;
    }
    // A misspelt name would leave its setting at the default unseen (a
    // state folder shared with other runs, say): it is named at the start.
    // The program still runs, as the environment may hold names meant for
    // something else.
    for (const auto& [name, value] : env)
        if (!known.count(name)) s.unknown_names += (s.unknown_names.empty() ? "" : ", ") + name;
    return true;
}

// Splits at the first equals sign, so "KVPC_CCD=size=640x480" keeps "size=640x480" as its value. A
// variable set to nothing stays in the map with an empty value, which parse_settings treats as
// given, not as absent.
std::map<std::string, std::string> environment_settings() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        if (kv.rfind("KVPC_", 0) != 0) continue;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    return env;
}

// Ignores the KVPC_* variables, so a developer's own settings don't change a test; the state
// folder still follows XDG_RUNTIME_DIR and TMPDIR.
Settings test_settings() {
    Settings s;
    s.display = Display::none;
    s.clock = ClockKind::virtual_time;
    s.state_dir = default_state_dir();
    return s;
}

}  // namespace pc
