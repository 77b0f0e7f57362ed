// Storage of the board copy and the board base.
#include "camera/board.h"

BoardCopy board_copy = {{}, 0, 0, 2, 0, 0};
uint16_t board_base = 0x220;
