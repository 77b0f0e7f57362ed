/*
 * Runs config on a test's own copy of IMAGE.CFG and reads back what it left. The copy is made at
 * set-up, and a test may rewrite it before the run. Afterwards pictures are searched by pixel
 * colour and the configuration is compared as text.
 */
#include "tests/config_runs/config_run.h"

#include <filesystem>
#include <sstream>

namespace kvtest {

Rect Shot::bounds(int colour, const Rect& r) const {
    Rect b = {-1, -1, -1, -1};
    if (!png.ok) return b;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            if (at(x, y) != colour) continue;
            // A negative x0 means nothing found yet, so r must not reach below x = 0.
            if (b.x0 < 0) {
                b = {int16_t(x), int16_t(y), int16_t(x), int16_t(y)};
                continue;
            }
            // Rows are scanned downwards, so the first hit fixes y0 and the latest gives y1: hits
            // at (5,2) and (3,4) give {3,2,5,4}.
            b.x0 = std::min<int16_t>(b.x0, int16_t(x));
            b.x1 = std::max<int16_t>(b.x1, int16_t(x));
            b.y1 = int16_t(y);
        }
    return b;
}

bool Shot::row_is(int y, int x0, int x1, int colour) const {
    for (int x = x0; x <= x1; ++x)
        if (at(x, y) != colour) return false;
    return true;
}

bool Shot::column_is(int x, int y0, int y1, int colour) const {
    for (int y = y0; y <= y1; ++y)
        if (at(x, y) != colour) return false;
    return true;
}

void ConfigRun::SetUp() {
    std::filesystem::copy_file(build_path("IMAGE.CFG"), folder / "IMAGE.CFG");
}

RunResult ConfigRun::run(const std::string& script, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    write_file(folder / "input.txt", script);
    std::map<std::string, std::string> e = {{"KVPC_INPUT", "input.txt"},
                                            {"KVPC_STATE", (folder / "state").string()}};
    // Applied last, so a test's value replaces a default of the same name.
    for (const auto& [k, v] : env) e[k] = v;
    return run_program("config", args, e, folder.str(), "", deadline_s);
}

Shot ConfigRun::shot(const std::string& name) const { return Shot{read_palette_png((folder / name).string())}; }

void ConfigRun::make_cfg(const std::string& text) {
    std::string why;
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_TRUE(write_cfg(folder / "IMAGE.CFG", text, &why)) << why << "\n" << text;
}

// Drops the Cursor_ lines, which change with the mouse position stored at exit, and cuts each line
// at '#'.
std::string ConfigRun::cfg_without_cursor() const {
    std::istringstream in(dump_cfg(folder / "IMAGE.CFG"));
    std::string out, line;
    while (std::getline(in, line))
        if (line.find("\"Cursor_") == std::string::npos) out += line.substr(0, line.find('#')) + "\n";
    return out;
}

}  // namespace kvtest
