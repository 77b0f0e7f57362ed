// Host libraries that only some of a program's work needs (SDL2 for a
// window, cfitsio for FITS files), loaded at the first call into them
// rather than by every program at its start: a program that opens no
// window and reads no FITS file starts without them. A library that cannot
// be loaded when it is needed ends the program with a message naming it
// and status 2.
#pragma once

namespace pc::host {

struct Library {
    const char* names[3];  // file names to try, in order; null ends the list
    const char* needed_for;
    void* handle;
};

// The entry point name of lib, which is loaded first if need be.
void* library_entry(Library& lib, const char* name);

// Loads cfitsio now: a program that will write FITS files (KVPC_FRAMES)
// learns at its start, not at its first frame, that it cannot.
void need_fits_library();

}  // namespace pc::host
