// libFuzzer target over the input script reader: any text is a script or a
// message naming its bad line, and every event of a script read is one the
// machine can deliver (a known button, a pointer position, a screenshot
// with a file name).
#include <cstdint>
#include <string>
#include <vector>

#include "pc/host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<pc::host::ScriptLine> lines;
    std::string error;
    if (!pc::host::parse_script(text, "fuzz.txt", lines, error)) {
        if (error.rfind("fuzz.txt line ", 0) != 0) __builtin_trap();
        return 0;
    }
    for (const pc::host::ScriptLine& line : lines) {
        if (line.number < 1 || line.events.empty()) __builtin_trap();
        for (const pc::host::ScriptEvent& e : line.events) {
            if ((e.op == pc::host::ScriptOp::press || e.op == pc::host::ScriptOp::release) &&
                (e.button < 0 || e.button > 2))
                __builtin_trap();
            if (e.op == pc::host::ScriptOp::screenshot && e.file.empty()) __builtin_trap();
        }
    }
    return 0;
}
