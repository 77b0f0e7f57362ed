// Status texts and exit messages.
#include "config/status.h"

#include <cstdio>

namespace {

// Indexed directly by status code, so the order is fixed, and the upper bound of 9 in status_text
// must follow the array's size.
const char* const STATUS_TEXTS[10] = {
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

}  // namespace

const char* status_text(int16_t code) {
    return code >= 0 && code <= 9 ? STATUS_TEXTS[code] : nullptr;
}

// Codes 1 to 9 fall through to status_text, while 0 needs its own case or it would show "Normal
// completion." A code with no text, such as 18, gives "Unknown Fatal Error 18."
void exit_message(int16_t code, char* buffer) {
    const char* text = nullptr;
    switch (code) {
        case 0: text = ""; break;
        case 10: text = "Invalid parallel binning."; break;
        case 11: case 12: case 14: text = "Memory allocation failure."; break;
        case 13: case 17: text = "EMS memory allocation failure."; break;
        case 15: text = "Overlapping regions."; break;
        case 16: text = "Invalid number of regions."; break;
        case 22: text = "Unable to open config file."; break;
        case 23: text = "Can't find field pointer."; break;
        default: text = status_text(code); break;
    }
    // The empty text for code 0 is not null, so it takes the first branch and leaves an empty
    // string in buffer.
    if (text)
        std::snprintf(buffer, EXIT_MESSAGE_SIZE, "%s", text);
    else
        std::snprintf(buffer, EXIT_MESSAGE_SIZE, "Unknown Fatal Error %d.", code);
}
