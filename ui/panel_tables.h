// The three panels of config: the region edit screen's button bar, the
// region field editor and the "Save changes?" question. Designed in the
// layout space and scaled to pixels once at start-up with scale_panel.
#pragma once

#include "ui/panel.h"

// The virtual layout space the tables are designed in.
inline constexpr Rect LAYOUT_SPACE = {0, 0, 3999, 2999};

extern Panel region_edit_panel;
extern Panel region_field_panel;
extern Panel save_changes_panel;

// Items of region_edit_panel.
enum {
    EDIT_PREV = 0,  // arrow button: previous region
    EDIT_TITLE = 1,
    EDIT_ADD = 2,
    EDIT_DEL = 3,
    EDIT_REGION = 4,
    EDIT_CAPTURE = 5,
    EDIT_REDRAW = 6,
    EDIT_SAVE = 7,
    EDIT_CANCEL = 8,
    EDIT_NEXT = 9,  // arrow button: next region
    EDIT_RANGE_BAR = 10,
    EDIT_BACKGROUND = 11,
};

// Items of region_field_panel.
enum {
    FIELD_SER_BIN = 0,
    FIELD_SER_OFFSET = 1,
    FIELD_SER_SIZE = 2,
    FIELD_ENABLED = 3,
    FIELD_PAR_BIN = 4,
    FIELD_PAR_OFFSET = 5,
    FIELD_PAR_SIZE = 6,
    FIELD_PREV = 7,
    FIELD_NEXT = 8,
    FIELD_CLOSE = 9,
    FIELD_BACKGROUND = 10,
};

// Items of save_changes_panel.
enum {
    QUESTION_TITLE = 0,
    QUESTION_YES = 1,
    QUESTION_NO = 2,
    QUESTION_BACKGROUND = 3,
};

// Puts the tables back to their layout-space values and initial states, as
// at program start (tests scale them more than once per process).
void panel_tables_reset();
