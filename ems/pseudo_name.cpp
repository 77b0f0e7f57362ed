// Pseudo-file names: how a block file on disk finds its copy in EMS.
#include "ems/ems.h"

void ems_pseudo_name(const char* path, char name8[8]) {
    const char* base = path ? path : "";
    // The slash counts as well as the backslash: our paths are host paths
    // (docs/BEHAVIOUR.md, Mends).
    for (const char* p = base; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    int n = 0;
    for (; n < 8 && base[n] && base[n] != '.'; ++n) name8[n] = base[n];
    for (; n < 8; ++n) name8[n] = 0;
}
