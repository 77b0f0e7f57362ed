// cfitsio's entry points as the FITS code calls them, each loading cfitsio
// at its first call (library.h): only a program that reads or writes a
// FITS file loads it (and the network and security libraries it brings).
#include <fitsio.h>

#include "pc/host/library.h"

namespace {

// Defines the C functions that fitsio.h's long names stand for, so that a call such as
// fits_close_file lands in a wrapper here. The macro below writes each wrapper: its first call
// asks library_entry for the function of the same name, later calls use the pointer kept, and
// arguments and result pass through unchanged. The wrappers share this one Library, whose null
// handle means not loaded yet; its file names are tried from left to right.
pc::host::Library cfitsio{{"libcfitsio.so.10", "libcfitsio.so.9", "libcfitsio.so"}, "reading and writing FITS files",
                          nullptr};

// F must be the exact pointer type of the function called name, since the cast checks nothing. The
// result needs no null test: library_entry ends the program when the name is not found.
template <class F>
F entry(const char* name) {
    return reinterpret_cast<F>(pc::host::library_entry(cfitsio, name));
}

}  // namespace

// The lookup alone loads the library; ffclos is not called, so void* serves as its type.
void pc::host::need_fits_library() { entry<void*>("ffclos"); }

// name serves twice, as the function defined and, through #name, as the string looked up; the two
// cannot drift apart. params and args carry their own parentheses, so their commas do not split
// the macro's arguments. The static is set once even when two threads make the first call
// together.
#define FITS_ENTRY(ret, name, params, args)                         \
    extern "C" ret name params {                                    \
        static const auto call = entry<ret(*) params>(#name);       \
        return call args;                                           \
    }

FITS_ENTRY(int, ffclos, (fitsfile * fptr, int* status), (fptr, status))
FITS_ENTRY(int, ffcrim, (fitsfile * fptr, int bitpix, int naxis, long* naxes, int* status),
           (fptr, bitpix, naxis, naxes, status))
FITS_ENTRY(int, ffimem,
           (fitsfile * *fptr, void** buffptr, size_t* buffsize, size_t deltasize,
            void* (*mem_realloc)(void* p, size_t newsize), int* status),
           (fptr, buffptr, buffsize, deltasize, mem_realloc, status))
FITS_ENTRY(int, ffflus, (fitsfile * fptr, int* status), (fptr, status))
FITS_ENTRY(void, ffgerr, (int status, char* errtext), (status, errtext))
FITS_ENTRY(int, ffghadll, (fitsfile * fptr, LONGLONG* headstart, LONGLONG* datastart, LONGLONG* dataend, int* status),
           (fptr, headstart, datastart, dataend, status))
FITS_ENTRY(int, ffgipr, (fitsfile * fptr, int maxaxis, int* imgtype, int* naxis, long* naxes, int* status),
           (fptr, maxaxis, imgtype, naxis, naxes, status))
FITS_ENTRY(int, fits_is_compressed_image, (fitsfile * fptr, int* status), (fptr, status))
FITS_ENTRY(int, ffmahd, (fitsfile * fptr, int hdunum, int* exttype, int* status), (fptr, hdunum, exttype, status))
FITS_ENTRY(int, ffomem,
           (fitsfile * *fptr, const char* name, int mode, void** buffptr, size_t* buffsize, size_t deltasize,
            void* (*mem_realloc)(void* p, size_t newsize), int* status),
           (fptr, name, mode, buffptr, buffsize, deltasize, mem_realloc, status))
FITS_ENTRY(int, ffgpxv,
           (fitsfile * fptr, int datatype, long* firstpix, LONGLONG nelem, void* nulval, void* array, int* anynul,
            int* status),
           (fptr, datatype, firstpix, nelem, nulval, array, anynul, status))
FITS_ENTRY(int, ffppr, (fitsfile * fptr, int datatype, LONGLONG firstelem, LONGLONG nelem, void* array, int* status),
           (fptr, datatype, firstelem, nelem, array, status))
FITS_ENTRY(int, ffpky, (fitsfile * fptr, int datatype, const char* keyname, void* value, const char* comm, int* status),
           (fptr, datatype, keyname, value, comm, status))
// Those the frame files' checksums and keyword comments take.
FITS_ENTRY(int, ffpcks, (fitsfile * fptr, int* status), (fptr, status))
FITS_ENTRY(int, ffgcks, (fitsfile * fptr, unsigned long* datasum, unsigned long* hdusum, int* status),
           (fptr, datasum, hdusum, status))
FITS_ENTRY(void, ffesum, (unsigned long sum, int complm, char* ascii), (sum, complm, ascii))
FITS_ENTRY(int, ffmcom, (fitsfile * fptr, const char* keyname, const char* comm, int* status),
           (fptr, keyname, comm, status))
FITS_ENTRY(int, ffmkys, (fitsfile * fptr, const char* keyname, const char* value, const char* comm, int* status),
           (fptr, keyname, value, comm, status))
