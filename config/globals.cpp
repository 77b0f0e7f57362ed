// Program-wide values of config.
#include "config/globals.h"

int16_t own_graphics = 0;
int16_t Cursor_x = 0, Cursor_y = 0;
uint16_t image_handle = 0;
