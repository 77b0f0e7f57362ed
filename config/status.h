// Status codes shared by the board, the capture and the fatal errors of
// config (0 = success), with their texts and the exit message of a code.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any exit message.
inline constexpr std::size_t EXIT_MESSAGE_SIZE = 128;

// The text of a board status code 0..9; null for any other code.
const char* status_text(int16_t code);
// The message config_exit shows for code, into buffer (EXIT_MESSAGE_SIZE
// bytes); empty for 0.
void exit_message(int16_t code, char* buffer);
