// The status texts of the board codes and the exit message of every code.
#include <string>

#include "config/status.h"
#include "tests/support/machine_test.h"

namespace {

// Indexed by code, so the order matters: entry 9 must be the text of code 9. A new entry also
// moves the bound of 10 in BoardCodes and its null check.
const char* const BOARD_TEXTS[] = {
    "Normal completion.",
    "The KV310 is unresponsive or missing.",
    "Data bit count doesn't match analog electronics selected.",
    "Unknown analog electronics selected.",
    "This CCD can't operate in frame transfer mode.",
    "The required RAM buffer was not specified.",
    "The specified sub-array extends beyond the CCD.",
    "The specified binning is not possible with this CCD.",
    "No CCD has been specified yet.",
    "Data was not read out fast enough, data was lost.",
};

// The codes just outside the table, 10 and -1, give a null pointer, so a caller must test the
// result before using it.
TEST(StatusText, BoardCodes) {
    for (int16_t code = 0; code < 10; ++code) EXPECT_STREQ(status_text(code), BOARD_TEXTS[code]);
    EXPECT_EQ(status_text(10), nullptr);
    EXPECT_EQ(status_text(-1), nullptr);
}

// Code 0 gives an empty message, though its status text is "Normal completion." Codes with no text
// of their own, such as 18, have their number put into a fallback sentence.
TEST(ExitMessage, EveryCode) {
    struct {
        int16_t code;
        const char* message;
    } cases[] = {
        {0, ""},
        {1, "The KV310 is unresponsive or missing."},
        {9, "Data was not read out fast enough, data was lost."},
        {10, "Invalid parallel binning."},
        {11, "Memory allocation failure."},
        {12, "Memory allocation failure."},
        {13, "EMS memory allocation failure."},
        {14, "Memory allocation failure."},
        {15, "Overlapping regions."},
        {16, "Invalid number of regions."},
        {17, "EMS memory allocation failure."},
        {18, "Unknown Fatal Error 18."},
        {21, "Unknown Fatal Error 21."},
        {22, "Unable to open config file."},
        {23, "Can't find field pointer."},
        {24, "Unknown Fatal Error 24."},
        {30, "Unknown Fatal Error 30."},
        {32767, "Unknown Fatal Error 32767."},
    };
    // 32767 is the largest int16_t, so the fallback is also tried with five digits.
    for (const auto& c : cases) {
        char buffer[EXIT_MESSAGE_SIZE];
        exit_message(c.code, buffer);
        EXPECT_STREQ(buffer, c.message) << c.code;
    }
    // Codes 2 to 8 reuse the board texts; the ends of that range, 1 and 9, are in the table above.
    for (int16_t code = 2; code < 9; ++code) {
        char buffer[EXIT_MESSAGE_SIZE];
        exit_message(code, buffer);
        EXPECT_STREQ(buffer, BOARD_TEXTS[code]);
    }
}

}  // namespace
