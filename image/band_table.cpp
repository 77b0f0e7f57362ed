// Release of a band table.
#include "image/capture_list.h"
#include "pc/pc.h"

// Each node's link is read before the node is freed; an empty table simply stays null.
void free_band_table(BandNode** table) {
    BandNode* node = *table;
    while (node) {
        BandNode* next = node->next;
        if (node->entries) pc::far_free(node->entries);
        pc::far_free(node);
        node = next;
    }
    *table = nullptr;
}
