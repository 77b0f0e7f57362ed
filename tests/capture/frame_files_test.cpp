// The frame files of KVPC_FRAMES as astronomy tools take them, from config
// runs as a user makes them: fitsverify finds nothing to warn of and
// astropy's CCDData opens each frame with its unit, on either clock; and a
// camera larger than the sensor is said once on standard error.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

const char CAPTURE_250[] = "key 'C'\ntype 250\nkey Enter\n";

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool have_fitsverify() { return tool("fitsverify -h").out.find("fitsverify") != std::string::npos; }
// The Python that has astropy: Debian's, also when another comes first on the PATH.
std::string astropy_python() {
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (tool(std::string(py) + " -c 'import astropy.nddata'").status == 0) return py;
    return "";
}

class FrameFiles : public ConfigRun {
protected:
    std::vector<fs::path> frames() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder / "frames")) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A light frame on the virtual clock and one on the real clock, which
// carries its dates.
TEST_F(FrameFiles, PassFitsverifyAndOpenInAstropyWithTheirUnit) {
    const bool verify = have_fitsverify();
    const std::string python = astropy_python();
    if (!verify && python.empty()) GTEST_SKIP() << "neither fitsverify nor astropy is installed (scripts/setup)";
    for (const char* clock : {"virtual", "real"}) {
        RunResult r = run(std::string(CAPTURE_250) + "key Esc\n", {}, {{"KVPC_FRAMES", "frames"}, {"KVPC_CLOCK", clock}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    const std::vector<fs::path> files = frames();
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        if (verify) {
            const ToolRun v = tool("fitsverify " + quoted(f.string()));
            EXPECT_NE(v.out.find("**** Verification found 0 warning(s) and 0 error(s). ****"), std::string::npos) << v.out;
        }
        if (!python.empty()) {
            // Any warning (a header astropy had to mend) fails the read.
            const ToolRun a = tool(python + " -W error -c " +
                                   quoted("import sys\nfrom astropy.nddata import CCDData\n"
                                          "c = CCDData.read(sys.argv[1])\n"
                                          "print(c.unit, c.shape, c.header['IMAGETYP'], c.header['EXPTIME'])\n") +
                                   " " + quoted(f.string()));
            EXPECT_EQ(a.status, 0) << a.out;
            EXPECT_EQ(a.out, "adu (512, 542) LIGHT 0.25\n");
        }
    }
}

// The sample's 512 x 512 CCD on a smaller sensor: each readout reads past
// its edge, which the first one says, once.
TEST_F(FrameFiles, ACameraLargerThanTheSensorIsSaidOnce) {
    const RunResult r = run(std::string(CAPTURE_250) + CAPTURE_250 + "key Esc\n", {},
                            {{"KVPC_CCD", "size=256x256 prescan=10 postscan=20"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "kvpc: the readout reads past the edge of the sensor (KVPC_CCD: 256 x 256 pixels, 286 serial pixels a "
              "line with prescan and postscan): the CCD sizes the program is set up for must agree with KVPC_CCD's\n");
}

}  // namespace
}  // namespace kvtest
