// The wait every message box ends with: one key press or one mouse click.
// A key typed before the wait does not end it, and the key or click that
// does end it is used up, a click on a button underneath included.
#pragma once

void wait_for_user();
