// The image commands of the region edit screen's main loop: the pass over
// the grey-level bar that lets the user change the display range, Capture,
// which takes and shows a frame, and Redraw, which draws the held frame
// again with the current display range.
#pragma once

// Every pass of the loop, frame or no frame: a press on the bar or its
// value boxes changes the display range (the picture only at Redraw).
void display_range_pass();
// "C": a frame through the capture; Redraw is offered and Add switched off
// after a success. The outlines are drawn again after every attempt.
void capture_key_command();
// "R", once a frame has been shown.
void redraw_command();
