#pragma once

#include "framework/dialogs/DialogResource.h"

#include <cstdint>

class CView;
class CPane;

// Turns an item list into panes. Each pane's id is its item number plus the offset; a push button's
// title and click command come from its text split at the first "#". An edit or static text that begins
// with "@" makes a dialog field by what follows: "#min#max#" an integer field, "!" a text field ("!!"
// required) whose longest text follows up to the next "!", "%min%max%" a decimal field, "CPasswordField"
// a password field of at most 63 characters; a bound left out keeps the field's default.
struct UAddDITLItems {
    // Makes an unplaced pane of a named class (by its default constructor), or null for a name it does
    // not know; the builder then places it with IViewTemp. Main thread.
    using PaneMaker = CPane* (*)(const char* className);
    // Answers the maker installed before; null uninstalls. Without one a class item fails with -50.
    static PaneMaker SetPaneMaker(PaneMaker maker);

    // -192 when the list is missing.
    static void AddDITLItems(int16_t ditlID, int32_t idOffset, CView* view);
    static void AddItems(const std::vector<DialogItem>& items, int32_t idOffset, CView* view);
    static CPane* MakeItem(const DialogItem& item, int32_t id, CView* enclosure);
};
