#pragma once

#include "framework/views/CPane.h"

class CV5Document;

// The base of the panes that fill the centre of the document window for the disc kinds that show a
// list. The document makes the pane with the mode controller of that kind as its supervisor, so that the
// pane's commands reach the controller first.
class CV5ContentPane : public CPane {
public:
    CV5ContentPane();
    ~CV5ContentPane() override;

    void IV5ContentPane(CV5Document* document, CView* enclosure, CBureaucrat* supervisor, int16_t width,
                        int16_t height, int16_t left, int16_t top, SizingOption hSizing,
                        SizingOption vSizing);
    CV5Document* GetDoc() const { return fDocument; }

private:
    CV5Document* fDocument = nullptr;
};
