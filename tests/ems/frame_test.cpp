// The page frame as the store's other programs see it: what a program
// writes into the frame reaches the store when the page leaves, before the
// handle table changes, when a waiting end signal ends it and at its exit;
// never into a page its allocation no longer owns; a SIGKILL loses only
// what it wrote since its last map. "Another program" is a second Store on
// the same file, as another process would open it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/ems_store.h"
#include "pc/host/posix.h"
#include "pc/machine.h"
#include "tests/ems/ems_test.h"

namespace {

using emstest::ems_call;
using emstest::EmsTest;
using emstest::PAGE;

class Frame : public EmsTest {
protected:
    // What another program reads in the store at byte offset of handle h's
    // logical page.
    std::string in_store(uint16_t h, uint16_t logical, uint32_t offset, std::size_t n) {
        pc::ems::Store other;
        std::string error;
        EXPECT_TRUE(other.open(state.str() + "/ems.store", 2048, error)) << error;
        const pc::ems::Table* t = other.table();
        std::string bytes;
        if (t && t->handles[h].pages.size() > logical) {
            const uint8_t* p = other.page_data(t->handles[h].pages[logical]) + offset;
            bytes.assign(reinterpret_cast<const char*>(p), n);
        }
        other.close();
        return bytes;
    }
    uint8_t* physical(int p) { return frame() + p * PAGE; }
    void map(int p, uint16_t h, uint16_t logical) { ASSERT_EQ(ems_call(0x44, static_cast<uint8_t>(p), h, logical).ah, 0); }
    void put(int p, uint32_t offset, const std::string& s) { std::memcpy(physical(p) + offset, s.data(), s.size()); }
    std::string get(int p, uint32_t offset, std::size_t n) {
        return std::string(reinterpret_cast<const char*>(physical(p) + offset), n);
    }
};

TEST_F(Frame, APageWrittenAndMappedOutIsInTheStore) {
    uint16_t h = alloc_pages(2);
    map(0, h, 0);
    put(0, 100, "written");
    map(0, h, 1);
    EXPECT_EQ(in_store(h, 0, 100, 7), "written");
    map(0, h, 0);
    EXPECT_EQ(get(0, 100, 7), "written");
}

TEST_F(Frame, OneLogicalPageAtTwoPhysicalPagesIsOneMemory) {
    uint16_t h = alloc_pages(2);
    map(1, h, 0);
    put(1, 10, "first");
    map(2, h, 0);
    EXPECT_EQ(get(2, 10, 5), "first");
    put(2, 20, "second");
    EXPECT_EQ(get(1, 20, 6), "second");
    put(1, 30, "third");
    EXPECT_EQ(get(2, 30, 5), "third");
    // One of them leaves: the other still shows the page, and both writes
    // are in the store.
    map(1, h, 1);
    put(2, 40, "fourth");
    EXPECT_EQ(in_store(h, 0, 10, 5), "first");
    EXPECT_EQ(in_store(h, 0, 20, 6), "second");
    EXPECT_EQ(in_store(h, 0, 40, 6), "fourth");
    map(2, h, 1);
    EXPECT_EQ(get(2, 0, 1), get(1, 0, 1));
}

// Each change of the handle table, made by this program, comes after the
// frame's bytes are in the store.
struct TableChange {
    const char* name;
    uint8_t ah, al;
    bool on_other_handle;  // the call is on a second handle (free: the written one would be gone)
    uint16_t bx;
};

class FrameBeforeTableChange : public Frame, public ::testing::WithParamInterface<TableChange> {};

TEST_P(FrameBeforeTableChange, IsWrittenBack) {
    const TableChange& c = GetParam();
    uint16_t h = alloc_pages(2), other = alloc_pages(1);
    map(0, h, 1);
    put(0, 500, "before the table");
    char name[8] = {'N', 'E', 'W', 0, 0, 0, 0, 0};
    pc::Regs r = ems_call(c.ah, c.al, c.on_other_handle ? other : h, c.bx, name);
    ASSERT_EQ(r.ah, 0);
    EXPECT_EQ(in_store(h, 1, 500, 16), "before the table");
}

INSTANTIATE_TEST_SUITE_P(Calls, FrameBeforeTableChange,
                         ::testing::Values(TableChange{"Allocate", 0x43, 0, false, 1},
                                           TableChange{"Reallocate", 0x51, 0, false, 3},
                                           TableChange{"Free", 0x45, 0, true, 0},
                                           TableChange{"Name", 0x53, 0x01, false, 0}),
                         [](const ::testing::TestParamInfo<TableChange>& i) { return std::string(i.param.name); });

TEST_F(Frame, AnotherProgramsChangeIsSeenAndNotUndone) {
    uint16_t h = alloc_pages(2);
    map(0, h, 0);
    put(0, 0, "mine");
    map(0, h, 1);  // written back
    map(0, h, 0);
    // Another program writes another part of the page while this one
    // holds it, only reading.
    {
        pc::ems::Store other;
        std::string error;
        ASSERT_TRUE(other.open(state.str() + "/ems.store", 2048, error)) << error;
        uint16_t page = other.table()->handles[h].pages[0];
        ASSERT_EQ(other.update([&](pc::ems::Table&) -> uint8_t {
            std::memcpy(other.page_data(page) + 8000, "theirs", 6);
            other.note_data_written();
            return 0x84;  // the table stays as it is
        }), 0x84);
        other.close();
    }
    map(0, h, 0);  // mapped again: the page as the store has it now
    EXPECT_EQ(get(0, 8000, 6), "theirs");
    EXPECT_EQ(get(0, 0, 4), "mine");
    put(0, 4, "!");
    map(0, h, 1);
    EXPECT_EQ(in_store(h, 0, 0, 5), "mine!");
    EXPECT_EQ(in_store(h, 0, 8000, 6), "theirs");
}

// The allocation is freed by another program, which takes the same store
// page for a handle of its own: this program's bytes, written into the
// frame afterwards, never reach it, and its next call on the freed handle
// is refused.
TEST_F(Frame, AWriteReachesOnlyThePageItsAllocationOwns) {
    uint16_t h = alloc_pages(1);
    map(0, h, 0);
    uint16_t theirs = 0, page = 0;
    {
        pc::ems::Store other;
        std::string error;
        ASSERT_TRUE(other.open(state.str() + "/ems.store", 2048, error)) << error;
        ASSERT_EQ(other.update([&](pc::ems::Table& t) -> uint8_t {
            page = t.handles[h].pages[0];
            t.close_handle(h);
            t.open_handle(h, other.self());
            t.handles[h].pages.push_back(page);
            std::memcpy(t.handles[h].name.data(), "OTHER", 5);
            theirs = h;
            return 0;
        }), 0);
        std::memcpy(other.page_data(page), "their data", 10);
        other.close();
    }
    put(0, 0, "stale write");
    EXPECT_EQ(ems_call(0x44, 1, h, 0).ah, 0x83);
    pc::power_off();
    EXPECT_EQ(in_store(theirs, 0, 0, 10), "their data");
    start();
}

// A child program writes into its frame and is ended: by a kill it holds
// off (as during a save), or outright. Another program then reads the
// store.
class FrameAtTheEnd : public Frame {
protected:
    // Runs work in a child powered like this program; its wait status.
    int in_child(const std::function<void()>& work) {
        pid_t pid = fork();
        if (pid == 0) {
            work();
            _exit(0);
        }
        int st = 0;
        EXPECT_EQ(waitpid(pid, &st, 0), pid);
        return st;
    }
};

TEST_F(FrameAtTheEnd, AHeldEndSignalWritesTheFrameBackFirst) {
    uint16_t h = alloc_pages(1);
    emstest::set_name(h, "HELD");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::string text = "ended by " + std::to_string(sig);
        int st = in_child([&] {
            pc::host::hold_ends();
            map(2, h, 0);
            put(2, 64, text);
            raise(sig);
            pc::host::let_go_ends();
        });
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << st;
        EXPECT_EQ(in_store(h, 0, 64, text.size()), text);
    }
}

TEST_F(FrameAtTheEnd, TheExitWritesTheFrameBack) {
    uint16_t h = alloc_pages(1);
    emstest::set_name(h, "EXITED");
    int st = in_child([&] {
        map(3, h, 0);
        put(3, 9, "at exit");
        pc::dos_exit(0);
    });
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(in_store(h, 0, 9, 7), "at exit");
}

TEST_F(FrameAtTheEnd, SigkillLosesOnlyWhatWasWrittenSinceTheLastMap) {
    uint16_t h = alloc_pages(3), neighbour = alloc_pages(1);
    emstest::set_name(h, "KILLED");
    emstest::set_name(neighbour, "NEXTDOOR");
    map(1, neighbour, 0);
    put(1, 0, "neighbour's");
    map(1, h, 2);
    int st = in_child([&] {
        map(0, h, 0);
        put(0, 0, "kept");
        map(0, h, 1);  // page 0 leaves: written back
        put(0, 0, "lost");
        raise(SIGKILL);
    });
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << st;
    EXPECT_EQ(in_store(h, 0, 0, 4), "kept");
    EXPECT_EQ(in_store(h, 1, 0, 4), std::string(4, '\0'));
    // The table is whole: every handle and name is there.
    EXPECT_EQ(ems_find_name("KILLED\0\0"), h);
    EXPECT_EQ(ems_find_name("NEXTDOOR"), neighbour);
    EXPECT_EQ(ems_handle_pages(h), 3);
    map(2, neighbour, 0);
    EXPECT_EQ(get(2, 0, 11), "neighbour's");
}

}  // namespace
