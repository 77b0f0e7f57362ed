// The screen shown when a saved area cannot be allocated: a red box saying
// "ERROR -- Not enough MAIN MEMORY", a wait, and a black box left behind.
// Nothing is shown while the screen is not in the graphics mode.
#pragma once

void memory_error_screen();
