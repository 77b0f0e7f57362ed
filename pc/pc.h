// kvpc: the small PC/AT the programs run on. This header is everything the
// programs' own code sees of the machine: real-mode memory, software
// interrupts with a register block, the port bus, the interrupt flag, the far
// heap, DOS-style raw files and program exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Register block of a software interrupt call (8- and 16-bit halves, little
// endian as on the PC). `ptr` carries a host pointer where the real call
// passes a far pointer in a register pair: buffers, the mouse handler.
struct Regs {
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
    uint16_t si = 0, di = 0, ds = 0, es = 0;
    uint16_t cflag = 0;  // carry flag after the call
    uint16_t zflag = 0;  // zero flag after the call (keyboard test: 1 = no key)
    void* ptr = nullptr;
    Regs() : ax(0), bx(0), cx(0), dx(0) {}
};

// Issues software interrupt n. A vector of 0000:0000 (nothing installed)
// returns the registers unchanged.
void int86(int n, Regs& r);

// Host address of seg:off in the 1 MiB real-mode address space.
uint8_t* far_ptr(uint16_t seg, uint16_t off);
// Host address of a 20-bit linear address.
uint8_t* linear_ptr(uint32_t linear);

// Port bus. An unclaimed port reads 0xFF.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);
// Block input of count 16-bit words from one port.
void insw(uint16_t port, uint16_t* dest, unsigned count);

// The interrupt flag: the mouse handler runs only while it is set.
void disable();
void enable();
bool interrupts_enabled();

// Far heap: null on failure.
void* far_alloc(std::size_t bytes);
void far_free(void* block);

// DOS-style raw (binary) file services on host paths, whose names know no
// case: the entry of the exact name, else the one that matches it ignoring
// case (two or more: the name is ambiguous, said on standard error). -1 on
// error.
enum { DOS_READ = 0, DOS_WRITE = 1, DOS_READ_WRITE = 2 };
enum { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };
int dos_open(const char* path, int access);
int dos_create(const char* path);  // create or truncate, read/write
int dos_read(int handle, void* buffer, unsigned count);
int dos_write(int handle, const void* buffer, unsigned count);
int32_t dos_seek(int handle, int32_t offset, int whence);
// Commit (function 68h): what was written to the handle reaches the disk
// before the call returns. dos_close commits a handle written to first.
int dos_commit(int handle);
int dos_close(int handle);
// The host path the DOS services take for path, for our tools that read and
// replace whole files by host paths; false when the name is ambiguous, the
// entries that match it then named in ambiguous.
bool dos_host_name(const char* path, std::string& host, std::string& ambiguous);

// A pseudo-file (the 8-byte name of an EMS handle) held by this program
// alone, as a disk file is held from its dos_open for writing to its
// dos_close: another program's hold of the name waits (after a second
// saying on standard error which program holds it), and Ctrl-C, a hang-up
// or a plain kill waits for the let-go. Holds nest. False when no hold can
// be had (no EMS).
bool ems_hold(const char* name8);
void ems_let_go(const char* name8);

// Ends the program with a status, as DOS function 4Ch: any screenshot is
// written and the window closed first.
[[noreturn]] void dos_exit(int status);

// Mouse event handler as installed with mouse function 0Ch/14h.
using MouseHandler = void (*)(uint16_t mask, uint16_t buttons, uint16_t x, uint16_t y);

}  // namespace pc
