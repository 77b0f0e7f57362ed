// storeval's text console: messages on the 80 x 25 text screen through the
// BIOS video services, on the active display page.
#pragma once

#include <cstdint>

void con_attr(uint8_t attr);
void con_clear();
void con_goto(int column, int row);
void con_putc(char ch);
void con_puts(const char* text);
// A message alone on the screen: yellow on black, at column, row.
void con_message(int column, int row, const char* text);
