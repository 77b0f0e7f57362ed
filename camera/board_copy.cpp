// Storage of the board copy.
#include "camera/board.h"

BoardCopy board_copy = {{}, 0, 0, 2, 0, 0};
