/*
 * Stores the document, sets up the pane's frame through IPane and makes the pane accept clicks;
 * derived panes call this from their own setup.
 */
#include "mainwindow/CV5ContentPane.h"

CV5ContentPane::CV5ContentPane() = default;

CV5ContentPane::~CV5ContentPane() = default;

void CV5ContentPane::IV5ContentPane(CV5Document* document, CView* enclosure, CBureaucrat* supervisor,
                                    int16_t width, int16_t height, int16_t left, int16_t top,
                                    SizingOption hSizing, SizingOption vSizing)
{
    fDocument = document;
    IPane(enclosure, supervisor, width, height, left, top, hSizing, vSizing);
    SetWantsClicks(true);
}
