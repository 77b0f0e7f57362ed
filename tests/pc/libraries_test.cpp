// The host libraries only some work needs: a program loads SDL2 only when
// it opens a window and cfitsio only when it reads or writes a FITS file,
// and where one is missing the program that needs it stops with a message
// naming it and status 2, while the others run as ever.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/machine_test.h"

namespace {

struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    bool fits_scene;  // KVPC_CCD's scene is a FITS file
    bool window;      // KVPC_DISPLAY=window (on a display nobody can reach)
    bool frames;      // KVPC_FRAMES: readouts written as FITS files
    bool needs_fits() const { return fits_scene || frames; }
};

class Libraries : public ::testing::TestWithParam<Case> {
protected:
    // Runs the case with the loader's account of the files it loads on
    // standard error, and the libraries whose name holds hide made missing.
    kvtest::RunResult run(const std::string& hide) {
        const Case& c = GetParam();
        std::map<std::string, std::string> env = {{"KVPC_STATE", state.str()}, {"LD_DEBUG", "files"}};
        const char* outer = std::getenv("LD_PRELOAD");
        std::string own = kvtest::build_path("tests/libkvtest_no_library.so");
        env["LD_PRELOAD"] = outer && *outer ? std::string(outer) + ":" + own : own;
        env["KVTEST_NO_LIBRARY"] = hide;
        if (c.fits_scene) {
            // The smallest FITS image: 2 x 2 bytes.
            std::string header;
            for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                                     "NAXIS   =                    2", "NAXIS1  =                    2",
                                     "NAXIS2  =                    2", "END"}) {
                std::string line = card;
                line.resize(80, ' ');
                header += line;
            }
            header.resize(2880, ' ');
            std::string data = std::string("\x10\x20\x30\x40", 4);
            data.resize(2880, '\0');
            kvtest::write_file(work / "scene.fits", header + data);
            env["KVPC_CCD"] = "scene=scene.fits";
        }
        if (c.window) env["KVPC_DISPLAY"] = "window", env["DISPLAY"] = ":65000";
        if (c.frames) env["KVPC_FRAMES"] = "frames";
        return kvtest::run_program(c.program, c.args, env, work.str(), "", 60);
    }
    static bool loaded(const kvtest::RunResult& r, const std::string& lib) {
        return r.err.find("file=" + lib) != std::string::npos;
    }
    kvtest::TempDir state, work;
};

TEST_P(Libraries, AreLoadedOnlyForTheWorkThatNeedsThem) {
    const Case& c = GetParam();
    kvtest::RunResult r = run("");
    EXPECT_EQ(loaded(r, "libcfitsio"), c.needs_fits()) << r.err.substr(0, 2000);
    EXPECT_EQ(loaded(r, "libSDL2"), c.window) << r.err.substr(0, 2000);
}

TEST_P(Libraries, AMissingOneStopsOnlyWhatNeedsIt) {
    const Case& c = GetParam();
    kvtest::RunResult fine = run("");
    for (const char* lib : {"libcfitsio", "libSDL2"}) {
        SCOPED_TRACE(lib);
        kvtest::RunResult r = run(lib);
        bool needed = std::string(lib) == "libcfitsio" ? c.needs_fits() : c.window;
        if (needed) {
            EXPECT_EQ(r.status, 2);
            std::string why = std::string(lib) == "libcfitsio" ? "reading and writing FITS files" : "the window";
            EXPECT_NE(r.err.find(", which " + why + " needs: no such library on this host\n"), std::string::npos)
                << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
            EXPECT_NE(r.err.find("kvpc: cannot load " + std::string(lib)), std::string::npos);
        } else {
            EXPECT_EQ(r.status, fine.status);
            EXPECT_EQ(r.out, fine.out);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Libraries,
    ::testing::Values(Case{"Emslist", "emslist", {}, false, false, false},
                      Case{"Storeval", "storeval", {}, false, false, false},
                      Case{"ConfigVersion", "config", {"-v"}, false, false, false},
                      Case{"EmslistWithAFitsScene", "emslist", {}, true, false, false},
                      Case{"EmslistWritingFrames", "emslist", {}, false, false, true},
                      Case{"EmslistInAWindow", "emslist", {}, false, true, false}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
