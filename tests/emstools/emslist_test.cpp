// emslist as a user runs it: the directory of pseudo-files to the byte, on
// each kind of driver, and its argument rules.
#include "tests/emstools/emstools_test.h"
#include "tests/support/case_name.h"

namespace {

using emstools::EmsTools;

// Compares emslist's whole output with expected text, so spacing, tabs and blank lines count as
// much as the numbers. Handles come from emsfile loads or are allocated by the test process in the
// same store, and emslist then reads them in a process of its own. The text here opens the
// listings of a 4.0 driver; the handle lines, a blank line and the free memory follow it.
const std::string header =
    "Directory of EMS pseudo-files\n"
    "Installed driver supports EMS LIM V4.0\n"
    "\n"
    "EMS handle     Name       Size in bytes\n"
    "---------------------------------------\n";

TEST_F(EmsTools, NoDriver) {
    auto r = run("emslist", {}, "off");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nNo EMS driver installed.\n");
    EXPECT_EQ(r.err, "");
}

// The 3.2 listing goes from the version straight to the free memory, with no column heads; 64 free
// pages make 1048576 bytes.
TEST_F(EmsTools, Lim32HasNoTable) {
    auto r = run("emslist", {}, "3.2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Directory of EMS pseudo-files\n"
              "Installed driver supports EMS LIM V3.2\n"
              "\n"
              "\n"
              " Free EMS:  1048576 bytes.\n");
}

TEST_F(EmsTools, NamedAndUnnamedHandles) {
    kvtest::write_file(work / "IMAGE.CFG", std::string(1000, 'x'));
    ASSERT_EQ(run("emsfile", {"load", "IMAGE.CFG"}).status, 0);
    // With one page for IMAGE this uses 41 of 64 pages. The 23 left give 376832 bytes.
    on_machine([] { alloc_pages(40); });
    auto r = run("emslist", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, header +
                         "     1         IMAGE   \t     16384\n"
                         "     2                 \t    655360\n"
                         "\n"
                         " Free EMS:  376832 bytes.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(EmsTools, EightCharacterNamePrintsInFull) {
    // One byte over a page takes two pages, and the 62 left make 1015808 bytes. The name fills its
    // column up to the tab.
    kvtest::write_file(work / "ABCDEFGH.BIN", std::string(16385, 'x'));
    ASSERT_EQ(run("emsfile", {"load", "ABCDEFGH.BIN"}).status, 0);
    auto r = run("emslist", {});
    EXPECT_EQ(r.out, header +
                         "     1         ABCDEFGH\t     32768\n"
                         "\n"
                         " Free EMS:  1015808 bytes.\n");
}

TEST_F(EmsTools, NoFreeMemory) {
    // Set before on_machine, which sizes the machine from it; the allocation then takes every
    // page.
    pages = 4;
    on_machine([] { alloc_pages(4); });
    auto r = run("emslist", {});
    EXPECT_EQ(r.out, header +
                         "     1                 \t     65536\n"
                         "\n"
                         " Free EMS:  0 bytes.\n");
}

TEST_F(EmsTools, FreedHandlesAreNotListed) {
    on_machine([] {
        alloc_pages(1);
        uint16_t b = alloc_pages(2);
        alloc_pages(3);
        // Leaves a gap at handle 2: the listing keeps the numbers 1 and 3, and the two freed pages
        // count as free, 60 in all.
        ems_free(b);
    });
    auto r = run("emslist", {});
    EXPECT_EQ(r.out, header +
                         "     1                 \t     16384\n"
                         "     3                 \t     49152\n"
                         "\n"
                         " Free EMS:  983040 bytes.\n");
}

struct ArgsCase {
    std::vector<std::string> args;
    bool refused;
};

class EmslistArguments : public EmsTools, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(EmslistArguments, OnlyVIsAcceptedAmongOptions) {
    // The listing without arguments is the reference that accepted arguments must not change.
    auto plain = run("emslist", {});
    auto r = run("emslist", GetParam().args);
    if (GetParam().refused) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain.out);
    }
    // A refusal is silent on both streams; the exit status alone shows it.
    EXPECT_EQ(r.err, "");
}

// Words without a dash are ignored, wherever they stand. One bad option is enough to refuse the
// line, even after a good -v, and a lone dash or -vv counts as bad.
INSTANTIATE_TEST_SUITE_P(
    Lines, EmslistArguments,
    ::testing::Values(ArgsCase{{"-v"}, false}, ArgsCase{{"-V"}, false}, ArgsCase{{"foo"}, false},
                      ArgsCase{{"foo", "-v", "bar"}, false}, ArgsCase{{"-x"}, true},
                      ArgsCase{{"-"}, true}, ArgsCase{{"-vv"}, true}, ArgsCase{{"-v", "-x"}, true},
                      ArgsCase{{"foo", "--help"}, true}),
    [](const auto& info) { return kvtest::args_name(info.param.args); });

TEST_F(EmsTools, NoDriverIgnoresArgumentsButTheBadOption) {
    EXPECT_EQ(run("emslist", {"-v"}, "off").out, "\nNo EMS driver installed.\n");
    // Options are checked even with no driver, so a bad one gives status 1 in place of the
    // message.
    auto r = run("emslist", {"-q"}, "off");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(EmsTools, DamagedStoreIsReportedAndLeftAlone) {
    // Creates the store, so that there is a file to damage.
    on_machine([] { alloc_pages(1); });
    kvtest::patch_file(state / "ems.store", 0, "Z");
    // Read after the damage, to show below that emslist neither repairs nor replaces the store's
    // first 16384 bytes.
    std::string bytes = kvtest::read_part(state / "ems.store", 0, 16384);
    auto r = run("emslist", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nNo EMS driver installed.\n");
    EXPECT_EQ(r.err, "kvpc: EMS store " + (state / "ems.store").string() +
                         ": not an EMS store of this machine; EMS is off\n");
    EXPECT_EQ(kvtest::read_part(state / "ems.store", 0, 16384), bytes);
}

}  // namespace
