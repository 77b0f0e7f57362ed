// A user's file written as `blocktool make`, `emsfile save` and kvpc's
// screenshot at the end of a run (KVPC_SCREENSHOT) write it:
// every kind of target, run by the user who runs the tests and, when that
// is root, also by an unprivileged user (nobody, through setpriv), to whom
// root's files are another user's; and many saves of one path at once. A
// target is replaced whole, written through its symbolic link, kept linked
// to its hard links and kept in its mode and owner, or refused with
// nothing changed.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/block_bytes.h"
#include "tests/support/machine_test.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::write_file;

constexpr uid_t NOBODY = 65534;
const char SETPRIV[] = "/usr/bin/setpriv";

enum class Tool { blocktool, emsfile, screenshot };
enum class Who { caller, nobody };

enum class Kind {
    regular,        // 0640, written by its owner
    missing,        // no file yet: made with the mode the umask gives
    symlink,        // a link to a file in another folder: that file is written
    dangling,       // a link to nothing
    hard_link,      // a file of two names
    read_only,      // 0444
    fifo,
    folder,
    planted,        // symbolic links waiting at the temporary names once used
    device,         // a character device (/dev/full, or its own node as root)
    other_owner,    // as root: a file of another user, who keeps it
    not_ours,       // as nobody: a file of the caller's that nobody may not write
};

struct Target {
    const char* name;
    Kind kind;
    bool written;
    const char* says;  // part of the refusal
};

const Target targets[] = {
    {"Regular", Kind::regular, true, ""},
    {"Missing", Kind::missing, true, ""},
    {"Symlink", Kind::symlink, true, ""},
    {"DanglingSymlink", Kind::dangling, false, "a symbolic link to a file that does not exist"},
    {"HardLink", Kind::hard_link, true, ""},
    {"ReadOnly", Kind::read_only, false, "is read-only (mode 0444)"},
    {"Fifo", Kind::fifo, false, "is a FIFO, not a regular file"},
    {"Folder", Kind::folder, false, "is a folder, not a regular file"},
    {"PlantedTemporary", Kind::planted, true, ""},
    {"Device", Kind::device, false, "is a character device, not a regular file"},
    {"OtherOwner", Kind::other_owner, true, ""},
    {"NotOurs", Kind::not_ours, false, "belongs to another user (uid 0) and may not be written by this one (mode 0640)"},
};

// The block file both programs write: blocktool from its text, emsfile
// from a pseudo-file loaded with these very bytes.
const std::string new_bytes =
    kvtest::le16(0xA55A) + kvtest::entry("Directory", 1, 48) + kvtest::entry("X", 6, 1) + "\x07";
const char new_text[] = "reserved 0xA55A\nentry \"Directory\" directory\nentry \"X\" u8 7\n";
// A picture's signature first, so that a screenshot may replace it too.
const std::string old_bytes = "\x89PNG\r\n\x1a\nold contents";

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

void own_all(const fs::path& top, uid_t uid) {
    if (lchown(top.c_str(), uid, uid) != 0) ADD_FAILURE() << "cannot give " << top << " to " << uid;
    if (!fs::is_directory(fs::symlink_status(top))) return;
    for (auto& e : fs::recursive_directory_iterator(top))
        if (lchown(e.path().c_str(), uid, uid) != 0) ADD_FAILURE() << "cannot give " << e.path() << " to " << uid;
}

const char* tool_name(Tool t) {
    return t == Tool::blocktool ? "Blocktool" : t == Tool::emsfile ? "Emsfile" : "Screenshot";
}

void PrintTo(Tool t, std::ostream* os) { *os << tool_name(t); }
void PrintTo(Who w, std::ostream* os) { *os << (w == Who::caller ? "the caller" : "nobody"); }
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

using Case = std::tuple<Tool, Who, Target>;

class ReplaceTarget : public ::testing::TestWithParam<Case> {
protected:
    kvtest::TempDir top;
    fs::path work, state, src, elsewhere;

    void SetUp() override {
        if (who() == Who::nobody) {
            if (geteuid() != 0) GTEST_SKIP() << "not run as root: no other user to run the programs as";
            if (access(SETPRIV, X_OK) != 0) GTEST_SKIP() << "no " << SETPRIV << " to drop to user nobody with";
        }
        if (target().kind == Kind::other_owner && geteuid() != 0)
            GTEST_SKIP() << "only root may write a file another user owns";
        // nobody must pass through the test's private folder.
        fs::permissions(top.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        work = top / "work";
        state = top / "state";
        src = top / "src";
        elsewhere = top / "elsewhere";
        for (const fs::path& p : {work, state, src, elsewhere}) fs::create_directory(p);
        fs::permissions(state, fs::perms::owner_all);
    }

    Tool tool() const { return std::get<0>(GetParam()); }
    Who who() const { return std::get<1>(GetParam()); }
    const Target& target() const { return std::get<2>(GetParam()); }

    kvtest::RunResult run(const std::string& program, const std::vector<std::string>& args,
                          const std::string& screenshot = "") {
        std::map<std::string, std::string> env = {
            {"KVPC_STATE", state.string()}, {"KVPC_EMS", "4.0"}, {"KVPC_EMS_PAGES", "16"}};
        if (!screenshot.empty()) env["KVPC_SCREENSHOT"] = screenshot;
        if (who() == Who::caller) return kvtest::run_program(program, args, env, work.string());
        std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                              kvtest::bin_path(program)};
        as_nobody.insert(as_nobody.end(), args.begin(), args.end());
        return kvtest::run_program(SETPRIV, as_nobody, env, work.string());
    }

    // The bytes the tool under test writes.
    std::string expected() {
        if (tool() != Tool::screenshot) return new_bytes;
        // The small black picture of a text screen, as a run into a fresh file writes it.
        auto ref = run("emsinfo", {}, (src / "reference.png").string());
        EXPECT_EQ(ref.status, 0) << ref.err;
        return read_file(src / "reference.png");
    }

    // Writes the expected bytes to path with the tool under test.
    kvtest::RunResult write_with_tool(const std::string& path) {
        if (tool() == Tool::blocktool) return run("blocktool", {"make", (src / "new.txt").string(), path});
        if (tool() == Tool::screenshot) return run("emsinfo", {}, path);
        std::string base = fs::path(path).filename().string();
        auto loaded = run("emsfile", {"load", (src / base).string()});
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        auto saved = run("emsfile", {"save", path});
        auto freed = run("emsfile", {"free", base.substr(0, base.find('.'))});
        EXPECT_EQ(freed.status, 0) << freed.err;
        return saved;
    }
};

TEST_P(ReplaceTarget, IsWrittenOrRefusedWithNothingChanged) {
    const Target& t = target();
    fs::path path = work / "TARGET.CFG";
    fs::path victim = elsewhere / "victim";
    write_file(victim, "victim");
    switch (t.kind) {
        case Kind::regular:
        case Kind::other_owner:
        case Kind::not_ours:
            write_file(path, old_bytes);
            fs::permissions(path, fs::perms(0640));
            break;
        case Kind::missing: break;
        case Kind::symlink:
            write_file(elsewhere / "real.cfg", old_bytes);
            fs::permissions(elsewhere / "real.cfg", fs::perms(0600));
            fs::create_symlink("../elsewhere/real.cfg", path);
            break;
        case Kind::dangling: fs::create_symlink("../elsewhere/none.cfg", path); break;
        case Kind::hard_link:
            write_file(path, old_bytes);
            fs::create_hard_link(path, elsewhere / "other-name");
            break;
        case Kind::read_only:
            write_file(path, old_bytes);
            fs::permissions(path, fs::perms(0444));
            break;
        case Kind::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
        case Kind::folder:
            fs::create_directory(path);
            write_file(path / "inside", "inside");
            break;
        case Kind::planted:
            write_file(path, old_bytes);
            for (const char* temp : {"TARGET.CFG.emsfile-new", ".TARGET.CFG.new", "TARGET.CFG.tmp"})
                fs::create_symlink(victim, work / temp);
            break;
        case Kind::device:
            // Root tries its own node of /dev/full's kind; a user, /dev/full.
            if (who() != Who::caller || geteuid() != 0 || mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
                path = "/dev/full";
            break;
    }
    std::string base = path.filename().string();
    write_file(src / base, new_bytes);
    write_file(src / "new.txt", new_text);
    if (who() == Who::nobody) own_all(top.path(), NOBODY);
    const std::string written = expected();
    ASSERT_EQ(written.substr(0, 4), tool() == Tool::screenshot ? "\x89PNG" : new_bytes.substr(0, 4));
    if (t.kind == Kind::other_owner) own_all(path, NOBODY);
    if (t.kind == Kind::not_ours) own_all(path, geteuid());
    std::set<std::string> before = names_in(work);
    struct stat old_st {};
    stat(path.c_str(), &old_st);
    mode_t mask = umask(0);
    umask(mask);

    kvtest::RunResult r = write_with_tool(path.string());

    if (t.written) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ((tool() == Tool::screenshot ? "" : r.out) + r.err, "");
        EXPECT_EQ(read_file(path), written);
    } else {
        // A screenshot that could not be written is refused at the start.
        EXPECT_EQ(r.status, tool() == Tool::screenshot ? 2 : 1);
        EXPECT_NE(r.err.find(t.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(path.string()), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(victim), "victim");
    std::set<std::string> after = names_in(work);
    if (t.kind == Kind::missing) before.insert(base);
    EXPECT_EQ(after, before) << "a file was left beside the target, or one vanished";
    EXPECT_EQ(names_in(elsewhere).size(), t.kind == Kind::symlink || t.kind == Kind::hard_link ? 2u : 1u);
    struct stat st {};
    switch (t.kind) {
        case Kind::regular:
            EXPECT_EQ(mode_of(path), S_IFREG | 0640);
            break;
        case Kind::other_owner:
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, NOBODY);
            EXPECT_EQ(st.st_gid, NOBODY);
            EXPECT_EQ(st.st_mode, S_IFREG | 0640);
            break;
        case Kind::not_ours:
            EXPECT_EQ(read_file(path), old_bytes);
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_mode, S_IFREG | 0640);
            break;
        case Kind::missing: EXPECT_EQ(mode_of(path), S_IFREG | (0666 & ~mask)); break;
        case Kind::symlink:
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(read_file(elsewhere / "real.cfg"), written);
            EXPECT_EQ(mode_of(elsewhere / "real.cfg"), S_IFREG | 0600);
            break;
        case Kind::dangling:
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_FALSE(fs::exists(elsewhere / "none.cfg"));
            break;
        case Kind::hard_link:
            EXPECT_EQ(fs::hard_link_count(path), 2u);
            EXPECT_TRUE(fs::equivalent(path, elsewhere / "other-name"));
            EXPECT_EQ(read_file(elsewhere / "other-name"), written);
            break;
        case Kind::read_only:
            EXPECT_EQ(read_file(path), old_bytes);
            EXPECT_EQ(mode_of(path), S_IFREG | 0444);
            break;
        case Kind::fifo: EXPECT_TRUE(S_ISFIFO(mode_of(path))); break;
        case Kind::folder: EXPECT_EQ(read_file(path / "inside"), "inside"); break;
        case Kind::planted:
            for (const char* temp : {"TARGET.CFG.emsfile-new", ".TARGET.CFG.new", "TARGET.CFG.tmp"})
                EXPECT_TRUE(fs::is_symlink(work / temp));
            break;
        case Kind::device:
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            EXPECT_EQ(st.st_rdev, old_st.st_rdev);
            break;
    }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(tool_name(std::get<0>(info.param))) +
           (std::get<1>(info.param) == Who::caller ? "_Caller_" : "_Nobody_") + std::get<2>(info.param).name;
}

// Every tool, user and target, but another user's file only for the
// caller (root, who may write it) and the caller's file only for nobody
// (who may not).
std::vector<Case> cases() {
    std::vector<Case> v;
    for (Tool tool : {Tool::blocktool, Tool::emsfile, Tool::screenshot})
        for (Who who : {Who::caller, Who::nobody})
            for (const Target& t : targets) {
                if (t.kind == Kind::other_owner && who != Who::caller) continue;
                if (t.kind == Kind::not_ours && who != Who::nobody) continue;
                v.emplace_back(tool, who, t);
            }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplaceTarget, ::testing::ValuesIn(cases()), case_name);

// Eight writers saving one path 25 times each, all at once: every save
// succeeds, the file ends as one writer's whole bytes, and no temporary
// file is left. A hard-linked target, written in place, too.
TEST(ConcurrentSaves, AllSucceedAndOneWins) {
    kvtest::TempDir dir;
    fs::create_directory(dir / "state");
    fs::permissions(dir / "state", fs::perms::owner_all);
    std::set<std::string> made;  // what each writer's text makes
    for (int w = 1; w <= 8; ++w) {
        write_file(dir / ("w" + std::to_string(w) + ".txt"),
                   "entry \"Directory\" directory\nentry \"W\" u8 " + std::to_string(w) + "\n");
        made.insert(kvtest::le16(0) + kvtest::entry("Directory", 1, 48) + kvtest::entry("W", 6, 1) + char(w));
    }
    write_file(dir / "LINKED.BIN", "old");
    fs::create_hard_link(dir / "LINKED.BIN", dir / "LINKED.TOO");
    write_file(dir / "IMAGE.CFG", new_bytes);
    std::map<std::string, std::string> env = {
        {"KVPC_STATE", (dir / "state").string()}, {"KVPC_EMS", "4.0"}, {"KVPC_EMS_PAGES", "16"}};
    auto loaded = kvtest::run_program("emsfile", {"load", "IMAGE.CFG"}, env, dir.str());
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    std::string script =
        "for w in 1 2 3 4 5 6 7 8; do\n"
        "  ( i=0; while [ $i -lt 25 ]; do i=$((i+1))\n"
        "      \"$BT\" make w$w.txt PLAIN.BIN || echo \"blocktool PLAIN.BIN writer $w save $i failed\"\n"
        "      \"$BT\" make w$w.txt LINKED.BIN || echo \"blocktool LINKED.BIN writer $w save $i failed\"\n"
        "      \"$EF\" save IMAGE.CFG || echo \"emsfile writer $w save $i failed\"\n"
        "    done ) >&2 &\n"
        "done\n"
        "wait\n";
    env["BT"] = kvtest::bin_path("blocktool");
    env["EF"] = kvtest::bin_path("emsfile");
    auto r = kvtest::run_program("/bin/sh", {"-c", script}, env, dir.str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(made.count(read_file(dir / "PLAIN.BIN")), 1u);
    EXPECT_EQ(made.count(read_file(dir / "LINKED.BIN")), 1u);
    EXPECT_TRUE(fs::equivalent(dir / "LINKED.BIN", dir / "LINKED.TOO"));
    EXPECT_EQ(read_file(dir / "IMAGE.CFG"), new_bytes);
    std::set<std::string> want = {"state", "IMAGE.CFG", "PLAIN.BIN", "LINKED.BIN", "LINKED.TOO"};
    for (int w = 1; w <= 8; ++w) want.insert("w" + std::to_string(w) + ".txt");
    EXPECT_EQ(names_in(dir.path()), want);
}


// Faults in the target's folder (tests/files/file_faults.cpp): a full disk,
// and a kill at each step of the write in turn.
enum class Writer { blocktool, emsfile, screenshot };

const char* writer_name(Writer w) {
    return w == Writer::blocktool ? "BlocktoolMake" : w == Writer::emsfile ? "EmsfileSave" : "Screenshot";
}

class FolderFaults {
protected:
    kvtest::TempDir top;
    fs::path dir = top / "folder", state = top / "state";
    std::map<std::string, std::string> env = {
        {"KVPC_STATE", state.string()}, {"KVPC_EMS", "4.0"}, {"KVPC_EMS_PAGES", "16"}};
    // Larger than any new file, and a picture's signature first, so that a
    // screenshot may replace it too.
    const std::string old = "\x89PNG\r\n\x1a\n" + std::string(4088, 'o');
    std::set<std::string> before;

    // TARGET.CFG holds old, in mode 0640; the new bytes wait in EMS and in
    // blocktool's text.
    void prepare() {
        fs::create_directory(dir);
        fs::create_directory(state);
        fs::permissions(state, fs::perms::owner_all);
        write_file(dir / "TARGET.CFG", new_bytes);
        write_file(dir / "new.txt", new_text);
        auto loaded = kvtest::run_program("emsfile", {"load", "TARGET.CFG"}, env, dir.string());
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        write_file(dir / "TARGET.CFG", old);
        fs::permissions(dir / "TARGET.CFG", fs::perms(0640));
        before = names_in(dir);
    }

    kvtest::RunResult write_target(Writer w, const std::map<std::string, std::string>& faults) {
        std::map<std::string, std::string> e = env;
        const char* outer = std::getenv("LD_PRELOAD");
        std::string preload = kvtest::build_path("tests/libfile_faults.so");
        e["LD_PRELOAD"] = outer && *outer ? std::string(outer) + ":" + preload : preload;
        e["KVTEST_FOLDER"] = fs::canonical(dir).string();
        for (auto& [k, v] : faults) e[k] = v;
        switch (w) {
            case Writer::blocktool: return kvtest::run_program("blocktool", {"make", "new.txt", "TARGET.CFG"}, e, dir.string());
            case Writer::emsfile: return kvtest::run_program("emsfile", {"save", "TARGET.CFG"}, e, dir.string());
            case Writer::screenshot:
                e["KVPC_SCREENSHOT"] = "TARGET.CFG";
                return kvtest::run_program("emsinfo", {}, e, dir.string());
        }
        return {};
    }

    // The bytes the writer puts there when nothing goes wrong.
    std::string written(Writer w) {
        if (w != Writer::screenshot) return new_bytes;
        std::map<std::string, std::string> e = env;
        e["KVPC_SCREENSHOT"] = "reference.png";
        auto r = kvtest::run_program("emsinfo", {}, e, top.str());
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(top / "reference.png");
    }
};

struct NoRoom {
    Writer writer;
    int status;
    const char* says;
};

const NoRoom no_room[] = {
    {Writer::blocktool, 1, "blocktool: TARGET.CFG: cannot write it: No space left on device"},
    {Writer::emsfile, 1, "cannot write TARGET.CFG: cannot write it: No space left on device"},
    // kvpc says what it could not write, and the program's 0 becomes 1.
    {Writer::screenshot, 1, "cannot write the screenshot TARGET.CFG: cannot write it: No space left"},
};

void PrintTo(const NoRoom& c, std::ostream* os) { *os << writer_name(c.writer); }

class FullDisk : public FolderFaults, public ::testing::TestWithParam<NoRoom> {};

// The old file stays as it was, byte for byte and in its mode, nothing is
// left beside it, and the failure is said.
TEST_P(FullDisk, LeavesTheOldFileAsItWas) {
    prepare();
    auto r = write_target(GetParam().writer, {{"KVTEST_NO_ROOM", "1"}});
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "TARGET.CFG"), old);
    EXPECT_EQ(mode_of(dir / "TARGET.CFG"), S_IFREG | 0640);
    EXPECT_EQ(names_in(dir), before) << "a file was left beside the target, or one vanished";
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDisk, ::testing::ValuesIn(no_room),
                         [](const ::testing::TestParamInfo<NoRoom>& info) {
                             return std::string(writer_name(info.param.writer));
                         });

using Kill = std::tuple<Writer, int>;

class KilledWrite : public FolderFaults, public ::testing::TestWithParam<Kill> {};

// Killed at each step in turn (SIGKILL, or SIGTERM and SIGINT, which wait
// until the file is whole): the target is the old file or the whole new
// one, in its mode, and no other file is there. Only SIGKILL between the
// naming of the finished file and its rename, two calls apart, could leave
// it under its temporary name; that one moment is not tried.
TEST_P(KilledWrite, LeavesTheOldFileOrTheNewAndNothingElse) {
    const auto [writer, sig] = GetParam();
    prepare();
    const std::string now = written(writer);
    bool finished = false;
    int killed = 0;
    for (int at = 1; at <= 50 && !finished && !HasFailure(); ++at) {
        SCOPED_TRACE("signal at step " + std::to_string(at));
        write_file(dir / "TARGET.CFG", old);
        auto r = write_target(writer, {{"KVTEST_SIGNAL", std::to_string(sig)}, {"KVTEST_SIGNAL_AT", std::to_string(at)}});
        std::string got = read_file(dir / "TARGET.CFG");
        if (r.status == 0) {
            finished = true;  // no step left to be killed at
            EXPECT_EQ(got, now);
        } else {
            ++killed;
            EXPECT_EQ(r.status, 128 + sig) << r.err;
            EXPECT_TRUE(got == old || got == now) << got.size() << " bytes";
            // A signal that can wait waits for the whole file.
            if (sig != SIGKILL) {
                EXPECT_EQ(got, now);
            }
        }
        EXPECT_EQ(mode_of(dir / "TARGET.CFG"), S_IFREG | 0640);
        EXPECT_EQ(names_in(dir), before) << "a file was left beside the target, or one vanished";
    }
    EXPECT_TRUE(finished) << "never ran to its end";
    EXPECT_GE(killed, 3) << "too few steps to kill at";
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWrite,
                         ::testing::Combine(::testing::Values(Writer::blocktool, Writer::emsfile, Writer::screenshot),
                                            ::testing::Values(SIGKILL, SIGTERM, SIGINT)),
                         [](const ::testing::TestParamInfo<Kill>& info) {
                             int sig = std::get<1>(info.param);
                             return std::string(writer_name(std::get<0>(info.param))) +
                                    (sig == SIGKILL ? "_Kill" : sig == SIGTERM ? "_Term" : "_Int");
                         });

// A frame that KVPC_FRAMES keeps is never written over another and has its
// name only once whole: config killed at each step of writing it leaves the
// folder empty or holding the whole frame, nothing else.
TEST(KilledFrame, LeavesNoFrameOrTheWholeFrame) {
    kvtest::TempDir top;
    fs::copy_file(kvtest::build_path("IMAGE.CFG"), top / "IMAGE.CFG");
    write_file(top / "input.txt", "key 'C'\ntype 250\nkey Enter\nkey Esc\n");
    std::map<std::string, std::string> env = {
        {"KVPC_STATE", (top / "state").string()}, {"KVPC_INPUT", "input.txt"}, {"KVPC_FRAMES", "frames"}};
    auto whole = kvtest::run_program("config", {}, env, top.str());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string frame = read_file(top / "frames" / "frame-0001.fits");
    ASSERT_GT(frame.size(), 2880u);

    const char* outer = std::getenv("LD_PRELOAD");
    std::string preload = kvtest::build_path("tests/libfile_faults.so");
    env["LD_PRELOAD"] = outer && *outer ? std::string(outer) + ":" + preload : preload;
    env["KVTEST_FOLDER"] = fs::canonical(top / "frames").string();
    env["KVTEST_SIGNAL"] = std::to_string(SIGKILL);
    bool finished = false;
    for (int at = 1; at <= 20 && !finished && !::testing::Test::HasFailure(); ++at) {
        SCOPED_TRACE("killed at step " + std::to_string(at));
        fs::remove_all(top / "frames");
        fs::create_directory(top / "frames");
        env["KVTEST_SIGNAL_AT"] = std::to_string(at);
        auto r = kvtest::run_program("config", {}, env, top.str());
        std::set<std::string> names = names_in(top / "frames");
        if (r.status == 0) {
            finished = true;
        } else {
            EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
        }
        if (names.empty() && !finished) continue;
        EXPECT_EQ(names, std::set<std::string>{"frame-0001.fits"});
        std::string got = read_file(top / "frames" / "frame-0001.fits");
        EXPECT_TRUE(got == frame) << got.size() << " bytes of " << frame.size();
    }
    EXPECT_TRUE(finished) << "never ran to its end";
}

// config saves IMAGE.CFG in place, block after block. Ended by Ctrl-C or
// a plain kill at any of those writes, it ends only once the file is
// closed: IMAGE.CFG holds the whole save, never a part of it.
class EndedSave : public ::testing::TestWithParam<int> {};

TEST_P(EndedSave, LeavesTheWholeSave) {
    const int sig = GetParam();
    kvtest::TempDir top;
    fs::path work = top / "work";
    fs::create_directory(work);
    const std::string old = read_file(kvtest::build_path("IMAGE.CFG"));
    // A region added; the pointer back where the file had it, so that the
    // cursor stored at the exit changes nothing more.
    write_file(top / "input.txt", "drag 150 370 400 420\nkey 'A'\nmove 320 240\nkey 'S'\n");
    std::map<std::string, std::string> env = {
        {"KVPC_STATE", (top / "state").string()}, {"KVPC_INPUT", (top / "input.txt").string()}};
    write_file(work / "IMAGE.CFG", old);
    auto whole = kvtest::run_program("config", {}, env, work.string());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string saved = read_file(work / "IMAGE.CFG");
    ASSERT_NE(saved, old);

    const char* outer = std::getenv("LD_PRELOAD");
    std::string preload = kvtest::build_path("tests/libfile_faults.so");
    env["LD_PRELOAD"] = outer && *outer ? std::string(outer) + ":" + preload : preload;
    env["KVTEST_FOLDER"] = fs::canonical(work).string();
    env["KVTEST_SIGNAL"] = std::to_string(sig);
    bool finished = false;
    int ended = 0;
    for (int at = 1; at <= 100 && !finished && !::testing::Test::HasFailure(); ++at) {
        SCOPED_TRACE("signal at write " + std::to_string(at));
        write_file(work / "IMAGE.CFG", old);
        env["KVTEST_SIGNAL_AT"] = std::to_string(at);
        auto r = kvtest::run_program("config", {}, env, work.string());
        if (r.status == 0) {
            finished = true;
        } else {
            ++ended;
            EXPECT_EQ(r.status, 128 + sig) << r.err;
        }
        EXPECT_TRUE(read_file(work / "IMAGE.CFG") == saved) << "IMAGE.CFG holds part of the save";
    }
    EXPECT_TRUE(finished) << "never ran to its end";
    EXPECT_GE(ended, 5) << "too few writes to end it at";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedSave, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : info.param == SIGINT ? "Int" : "Hup");
                         });

// A screenshot is written only over a picture or an empty file: a path
// that names IMAGE.CFG by mistake, at the start or in a script, leaves it
// as it was.
TEST(ScreenshotTarget, ThatIsNoPictureIsLeftAlone) {
    kvtest::TempDir dir;
    const std::string cfg = read_file(kvtest::build_path("IMAGE.CFG"));
    write_file(dir / "IMAGE.CFG", cfg);
    write_file(dir / "empty.png", "");
    std::map<std::string, std::string> env = {{"KVPC_STATE", (dir / "state").string()},
                                              {"KVPC_SCREENSHOT", "IMAGE.CFG"}};
    auto r = kvtest::run_program("emsinfo", {}, env, dir.str());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kvpc: KVPC_SCREENSHOT: bad value 'IMAGE.CFG' (a PNG file that can be written: holds something "
                     "other than a PNG picture)\n");

    write_file(dir / "input.txt", "screenshot IMAGE.CFG\nscreenshot empty.png\nkey Esc\n");
    env.erase("KVPC_SCREENSHOT");
    env["KVPC_INPUT"] = "input.txt";
    r = kvtest::run_program("config", {"-$"}, env, dir.str());
    EXPECT_EQ(r.status, 1) << r.err;  // the run goes on, and its end tells
    EXPECT_NE(r.err.find("kvpc: screenshot IMAGE.CFG could not be written (input script line 1): holds something "
                         "other than a PNG picture; left as it is"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir / "empty.png").substr(0, 4), "\x89PNG");
    std::string now = read_file(dir / "IMAGE.CFG");
    // Only the cursor position stored at config's exit may differ.
    EXPECT_EQ(now.size(), cfg.size());
    EXPECT_EQ(now.substr(0, 8), cfg.substr(0, 8));
}

// A replacement killed outright between naming its whole temporary file and
// renaming it leaves ".NAME.<16 hex digits>.new": the next safe write into
// that folder removes such files of ours, but not one whose writer is still
// at work (it holds the file's lock), nor names of another form.
TEST(Leftovers, OfKilledReplacementsGoAtTheNextWrite) {
    kvtest::TempDir dir;
    write_file(dir / "new.txt", "reserved 0x0000\nentry \"Directory\" directory\nfree 1\n");
    const std::string killed[] = {".TARGET.CFG.0123456789abcdef.new", ".shot.png.fedcba9876543210.new"};
    const std::string kept[] = {".busy.cfg.00112233445566aa.new", ".X.0123456789ABCDEF.new", ".x.0123.new",
                                "TARGET.CFG.0123456789abcdef.new"};
    for (const std::string& name : killed) write_file(dir / name, "left by a killed writer");
    for (const std::string& name : kept) write_file(dir / name, "not a leftover");
    int busy = open((dir / kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    auto r = kvtest::run_program("blocktool", {"make", "new.txt", "TARGET.CFG"}, {}, dir.str());
    close(busy);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> want = {"new.txt", "TARGET.CFG"};
    for (const std::string& name : kept) want.insert(name);
    EXPECT_EQ(names_in(dir.path()), want);
}

// A program's output that cannot be written (standard output on a full
// disk) is said on standard error, and the program ends with 1, not 0.
TEST(ProgramOutput, ThatCannotBeWrittenIsSaid) {
    kvtest::TempDir dir;
    for (const char* program : {"emslist", "emsinfo"}) {
        SCOPED_TRACE(program);
        auto r = kvtest::run_program("/bin/sh", {"-c", std::string("\"$BIN/") + program + "\" > /dev/full"},
                                     {{"KVPC_STATE", (dir / "state").string()}, {"BIN", kvtest::bin_path("")}},
                                     dir.str());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("kvpc: the program's output could not be written", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// A board log the disk has no room for: the program goes on and says once
// that its lines are lost, instead of dropping them unsaid.
TEST(BoardLog, ThatCannotBeWrittenIsSaidOnce) {
    kvtest::TempDir top;
    fs::create_directory(top / "logs");
    const char* outer = std::getenv("LD_PRELOAD");
    std::string preload = kvtest::build_path("tests/libfile_faults.so");
    std::map<std::string, std::string> env = {
        {"KVPC_STATE", (top / "state").string()}, {"KVPC_BOARD_LOG", "logs/board.log"},
        {"LD_PRELOAD", outer && *outer ? std::string(outer) + ":" + preload : preload},
        {"KVTEST_FOLDER", fs::canonical(top / "logs").string()}, {"KVTEST_NO_ROOM", "1"}};
    auto r = kvtest::run_program("cardinit", {"5"}, env, top.str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "kvpc: KVPC_BOARD_LOG: the log cannot be written (No space left on device); no more lines are logged\n");
}

// The board's NVRAM file in the state folder is replaced the same way: a
// link there is written through and the file keeps its mode.
TEST(NvramFile, IsWrittenThroughItsLinkInItsMode) {
    kvtest::TempDir state;
    write_file(state / "real.nvram", "nvram=1 address_mode=1\n");
    fs::permissions(state / "real.nvram", fs::perms(0640));
    fs::create_symlink("real.nvram", state / "kv310.nvram");
    auto r = kvtest::run_program("cardinit", {"5"}, {{"KVPC_STATE", state.str()}, {"KVPC_EMS", "off"}}, state.str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(state / "kv310.nvram"));
    EXPECT_EQ(read_file(state / "real.nvram"), "nvram=5 address_mode=1\n");
    EXPECT_EQ(mode_of(state / "real.nvram"), S_IFREG | 0640);
    EXPECT_EQ(names_in(state.path()), (std::set<std::string>{"kv310.nvram", "real.nvram"}));
}

}  // namespace
