// The EMS access layer: the driver's services behind interrupt 67h, EMS
// pseudo-files (named handles read and written like files through one
// stream on physical page 3 of the page frame) and the three-slot record
// cache on physical pages 0..2. The layer never prints; every driver error
// becomes the operation's failure value.
#pragma once

#include <cstdint>

// Driver services.
uint16_t ems_version();                  // BCD version byte, 0xFFFF on error
uint8_t* ems_page_frame();               // frame segment:0, or null
uint16_t ems_alloc(uint32_t bytes);      // new handle, or 0
uint32_t ems_pages_for(uint32_t bytes);  // the 16 KB pages ems_alloc asks for
void ems_free(uint16_t handle);
uint16_t ems_find_name(const char* name);  // 8 bytes; handle or 0
int ems_handle_name(uint16_t handle, char* name8);  // driver status, 0 = ok; -1 without a driver
int16_t ems_handle_pages(uint16_t handle);          // pages, or -1
uint16_t ems_free_pages();                           // or 0 on error
int16_t ems_realloc(uint16_t handle, uint16_t pages);  // pages now owned, or -1
int ems_map(int physical, uint16_t handle, uint16_t logical);  // 0 or -1
int ems_driver_present();                // 1 when "EMMXXXX0" is found

// The pseudo-file name of a path: the text after its last backslash or
// slash, cut at its first dot, at most 8 characters, NUL padded to 8.
void ems_pseudo_name(const char* path, char name8[8]);

// Grows handle to hold bytes; never shrinks. Page count, or -1.
int16_t ems_ensure(uint16_t handle, int32_t bytes);

// The pseudo-file stream.
int32_t ems_seek(uint16_t handle, int32_t position);  // position or -1
int32_t ems_read(uint16_t handle, void* buffer, uint16_t count);   // bytes or -1
int32_t ems_write(uint16_t handle, const void* buffer, uint16_t count);
void ems_forget();

// The record cache.
int ems_cache_init();  // 1 or 0
void* ems_record(uint16_t handle, int16_t index, int16_t count, int16_t size);
void ems_cache_flush();

// Back to the state of a program that has just started (tests power the
// machine on and off within one process).
void ems_layer_reset();
