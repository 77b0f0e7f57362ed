// storeval's readings of a value text: a decimal integer as atol reads it
// on a machine with 32-bit longs, and a decimal number as atof reads it.
// Neither reports an error: text that is not a number gives 0.
#pragma once

#include <cstdint>

int32_t value_atol(const char* text);
double value_atof(const char* text);
