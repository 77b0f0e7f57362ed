// libFuzzer target over the machine's settings: the input is lines of
// NAME=VALUE (the KVPC_ prefix may be left out), and any of them is taken
// or refused with a message naming the variable. The settings that name a
// folder or a file to be made or checked (KVPC_STATE, KVPC_FRAMES,
// KVPC_INPUT, KVPC_SCREENSHOT, KVPC_BOARD_LOG) are left out, so that no
// input makes folders on the host; a KVPC_CCD scene that is not one of the
// drawn ones is a PGM held in memory (the scene target fuzzes the files).
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "fuzz/work_folder.h"
#include "pc/host/memory_files.h"
#include "pc/settings.h"

namespace {

std::string scene_path;

// The value of KVPC_CCD with any scene file replaced by the one in memory.
std::string with_memory_scene(const std::string& ccd) {
    std::istringstream words(ccd);
    std::string word, out;
    while (words >> word) {
        if (word.rfind("scene=", 0) == 0) {
            std::string scene = word.substr(6);
            if (scene != "stars" && scene != "ramp" && scene.rfind("flat:", 0) != 0) word = "scene=" + scene_path;
        }
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scene_path = (fuzz::make_work_folder() / "scene.pgm").string();
    static const char pgm[] = "P2\n3 2\n9\n0 1 2\n3 4 9\n";
    pc::host::memory_put(scene_path, pgm, sizeof pgm - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> env;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name.rfind("KVPC_", 0) != 0) name = "KVPC_" + name;
        if (name == "KVPC_STATE" || name == "KVPC_FRAMES" || name == "KVPC_INPUT" || name == "KVPC_SCREENSHOT" ||
            name == "KVPC_BOARD_LOG")
            continue;
        if (name == "KVPC_CCD") value = with_memory_scene(value);
        env[name] = value;
    }
    env["KVPC_STATE"] = fuzz::work_folder().string();
    pc::Settings s;
    std::string error;
    if (!pc::parse_settings(env, s, error)) {
        if (error.find("KVPC_") == std::string::npos) __builtin_trap();
        return 0;
    }
    const pc::CcdSettings& c = s.ccd;
    if (c.width <= 0 || c.height <= 0 || c.prescan < 0 || c.postscan < 0 || s.ems_pages < 4 || s.ems_pages > 2048 ||
        s.scale < 0 || s.scale > 4)
        __builtin_trap();
    return 0;
}
