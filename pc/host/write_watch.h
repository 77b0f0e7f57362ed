// Seeing stores to a range of memory (the screen's windows into real-mode
// memory) without looking at its contents: while armed the range is
// read-only, the first store to it faults, the fault is counted and the
// range made writable again, and the store goes through. So a store counts
// whatever it writes, the value already there included, and a program that
// draws pays one fault per arm, not one per store.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::host {

// The range to watch (4 KiB aligned); a null range stops watching and
// leaves the memory writable.
void watch_writes(void* at, std::size_t len);
// Makes the range read-only again when a store has opened it (or it was
// never armed); cheap when it is armed already.
void watch_arm();
// True when no store can have gone unseen since the last arm: the range is
// read-only still (or there is none).
bool watch_armed();
// Stores seen so far: one per fault, plus one per store of the host into
// the range announced by watch_store.
uint64_t watch_count();
// The host is about to store into [at, at+len) itself (a system call such
// as read, which would fail on read-only memory rather than fault): counts
// as a store and opens the range when it overlaps.
void watch_store(const void* at, std::size_t len);
// [at, at+len) was mapped afresh (read-write): keeps the range's part of
// it read-only while armed.
void watch_remapped(void* at, std::size_t len);

}  // namespace pc::host
