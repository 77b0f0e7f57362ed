// The machine's settings, read from the KVPC_* environment variables.
// Every variable has a default that works; a bad value is reported by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pc {

enum class Display { window, none };
enum class Video { tseng, paradise, trident, trident512, trident256, vga, none };
enum class BoardFault { none, overflow, stuck, deaf };
enum class ClockKind { real, virtual_time };

struct CcdSettings {
    int width = 512, height = 512;
    int prescan = 10, postscan = 20;
    double bias = 1000, noise = 8, dark = 0.5, gain = 2;
    std::string scene = "stars";  // stars, flat:LEVEL, ramp, or an image file
    unsigned seed = 1;
    // An image file's pixels as the settings check decoded them, so the
    // board does not read the file again; none when the scene is no file.
    struct SceneImage {
        int width = 0, height = 0;
        std::vector<double> rates;
    };
    std::shared_ptr<const SceneImage> scene_image;
};

struct Settings {
    Display display = Display::none;
    int scale = 0;                    // 0: fit the host screen
    Video video = Video::tseng;
    bool mouse = true;
    int start_mode = 0x03;
    std::string state_dir;            // resolved folder
    int ems_version = 0x40;           // 0x40, 0x32, 0 = no driver
    int ems_pages = 2048;
    int board_base = 0x220;           // -1: no board
    BoardFault board_fault = BoardFault::none;
    unsigned long board_overflow_after = 2048;  // words of a readout before the overflow
    std::string board_log;
    CcdSettings ccd;
    std::string frames_dir;           // KVPC_FRAMES: where readouts go as FITS, empty: nowhere
    ClockKind clock = ClockKind::real;
    std::string input;
    std::string screenshot;
    // KVPC_ names that are no setting: said on standard error, then ignored.
    std::string unknown_names;
};

// Parses the variables given (name -> value; absent names take their
// default). On a bad value returns false and sets error to a message naming
// the variable.
bool parse_settings(const std::map<std::string, std::string>& env, Settings& out,
                    std::string& error);
// The KVPC_* variables of the process environment.
std::map<std::string, std::string> environment_settings();
// Defaults for tests: headless, virtual clock, everything else as documented.
Settings test_settings();

// Graphics modes the adapter's BIOS offers.
bool adapter_has_mode(Video v, int mode);

}  // namespace pc
