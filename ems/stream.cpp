// The pseudo-file stream: one position for the whole program, on physical
// page 3 of the page frame. Runs are copied up to the end of a page at a
// time; the next page is mapped only when a run crosses into it, and a
// write past the end grows the handle one page at a time.
#include <cstring>

#include "ems/ems.h"
#include "ems/layer.h"

namespace {

struct Stream {
    int16_t handle = -1;  // -1: none bound
    int16_t page = 0;
    uint16_t offset = 0;
    uint8_t* window = nullptr;
} stream;

// The largest logical page number a handle's 16-bit page counts can reach.
constexpr int32_t LAST_PAGE = 0x7FFF;

bool bound(uint16_t handle) { return stream.handle >= 0 && handle == static_cast<uint16_t>(stream.handle); }

// Maps the stream's next page; a write that finds no next page grows the
// handle by that one page first. False (and the stream unbound) when the
// page cannot be had.
bool next_page(uint16_t handle, bool grow) {
    stream.page = static_cast<int16_t>(stream.page + 1);
    if (ems_map(3, handle, static_cast<uint16_t>(stream.page)) == 0) return true;
    if (grow && ems_realloc(handle, static_cast<uint16_t>(stream.page + 1)) >= 1 &&
        ems_map(3, handle, static_cast<uint16_t>(stream.page)) == 0)
        return true;
    stream.handle = -1;
    return false;
}

// One read or write: copies between buffer and the window, page by page.
int32_t transfer(uint16_t handle, uint8_t* buffer, const uint8_t* from, uint16_t count, bool write) {
    if (!bound(handle)) return -1;
    int32_t done = 0;
    uint32_t left = count;
    auto copy = [&](uint32_t n) {
        if (n == 0) return;
        uint8_t* win = stream.window + stream.offset;
        if (write) std::memcpy(win, from + done, n);
        else std::memcpy(buffer + done, win, n);
        done += static_cast<int32_t>(n);
        left -= n;
    };
    while (stream.offset + left > EMS_PAGE) {
        copy(EMS_PAGE - stream.offset);
        if (!next_page(handle, write)) return done;
        stream.offset = 0;
    }
    uint32_t last = left;
    copy(last);
    stream.offset = static_cast<uint16_t>(stream.offset + last);
    if (stream.offset == EMS_PAGE) {
        next_page(handle, write);  // a failure only unbinds the stream
        stream.offset = 0;
    }
    return done;
}

}  // namespace

void ems_stream_reset() { stream = Stream{}; }

int16_t ems_ensure(uint16_t handle, int32_t bytes) {
    int64_t needed = (static_cast<int64_t>(bytes) + EMS_PAGE - 1) / static_cast<int64_t>(EMS_PAGE);
    // More pages than a handle can count are refused, not wrapped into a
    // small count that looks like enough (docs/BEHAVIOUR.md, Mends).
    if (needed > LAST_PAGE) return -1;
    int16_t have = ems_handle_pages(handle);
    if (have < static_cast<int16_t>(needed)) return ems_realloc(handle, static_cast<uint16_t>(needed));
    return have;
}

int32_t ems_seek(uint16_t handle, int32_t position) {
    if (!stream.window) {
        uint8_t* frame = ems_page_frame();
        if (!frame) return -1;
        stream.window = frame + 3 * EMS_PAGE;
    }
    // A position no logical page number can reach is refused, so it never
    // lands on a wrong page or outside the window (docs/BEHAVIOUR.md, Mends).
    if (position < 0 || position / static_cast<int32_t>(EMS_PAGE) > LAST_PAGE) return -1;
    int16_t page = static_cast<int16_t>(position / static_cast<int32_t>(EMS_PAGE));
    if (!bound(handle) || page != stream.page) {
        if (ems_ensure(handle, position + 1) < 1) return -1;
        if (ems_map(3, handle, static_cast<uint16_t>(page)) != 0) return -1;
        stream.handle = static_cast<int16_t>(handle);
        stream.page = page;
    }
    stream.offset = static_cast<uint16_t>(position % static_cast<int32_t>(EMS_PAGE));
    return position;
}

int32_t ems_read(uint16_t handle, void* buffer, uint16_t count) {
    return transfer(handle, static_cast<uint8_t*>(buffer), nullptr, count, false);
}

int32_t ems_write(uint16_t handle, const void* buffer, uint16_t count) {
    return transfer(handle, nullptr, static_cast<const uint8_t*>(buffer), count, true);
}

void ems_forget() { stream.handle = -1; }
