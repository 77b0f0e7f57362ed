// The tests' own folders: a test process that ends by a signal removes
// them, or, killed outright, leaves them to the sweep that follows every
// run, so that no run leaves anything in the temporary folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/machine_test.h"

namespace {

namespace fs = std::filesystem;

// A child process that makes a folder with a file in it (in the folder
// under when given), tells its path and then ends by sig; the path, once
// the child has ended.
std::string folder_of_child_ended_by(int sig, const std::string& under = "") {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!under.empty()) setenv("TMPDIR", under.c_str(), 1);
        auto* dir = new kvtest::TempDir;  // never destroyed: the signal ends the child
        kvtest::write_file(*dir / "left.txt", "left");
        std::string path = dir->str() + "\n";
        if (write(fds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(3);
        raise(sig);
        _exit(4);
    }
    close(fds[1]);
    std::string path;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') path += c;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    return path;
}

TEST(TestFolders, ATestEndedByASignalRemovesItsOwn) {
    kvtest::TempDir root;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::string path = folder_of_child_ended_by(sig, root.str());
        ASSERT_FALSE(path.empty());
        EXPECT_FALSE(fs::exists(path)) << "signal " << sig;
    }
}

// In a folder of its own, which no other test process sweeps meanwhile.
TEST(TestFolders, TheFolderOfAKilledTestIsSwept) {
    kvtest::TempDir root;
    std::string path = folder_of_child_ended_by(SIGKILL, root.str());
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(fs::path(path).parent_path(), root.path());
    ASSERT_TRUE(fs::exists(fs::path(path) / "left.txt"));
    fs::create_directory(root / "kvtest-1-0-other");  // pid 1 runs: not swept
    EXPECT_EQ(kvtest::sweep_ended_folders(root.path()), 1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_directory(root / "kvtest-1-0-other"));
}

}  // namespace
