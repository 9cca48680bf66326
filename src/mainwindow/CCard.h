#pragma once

#include "core/types/TCFString.h"
#include "core/ui/CFDraw.h"
#include "framework/views/CPane.h"

#include <cstdint>
#include <functional>

class CBureaucrat;
class CISOBuilder;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

// One tab of the data disc settings dialog. Show runs when its tab becomes current, Hide when it stops
// being current. A card keeps its tab's page and the builder it edits, which it does not own.
//
// The makers build a control from its control resource ("controls/<id>.txt") into the enclosure's
// layout. A title may end in "#<command>": that part is cut off and becomes the command the control sends
// to its supervisor when clicked. The control is named after its resource id, so that the dialog finds
// it as "1035" and so on.
class CCard {
public:
    CCard(QWidget* tabPane, CISOBuilder* builder) : fTabPane(tabPane), fBuilder(builder) {}
    virtual ~CCard() = default;
    CCard(const CCard&) = delete;
    CCard& operator=(const CCard&) = delete;

    virtual void Show() {}
    virtual void Hide() {}

    QWidget* GetTabPane() const { return fTabPane; }
    CISOBuilder* GetBuilder() const { return fBuilder; }

    static QCheckBox* AddOneCheckBox(int16_t cntlID, QWidget* enclosure, CBureaucrat* supervisor,
                                     SizingOption hSizing, SizingOption vSizing);
    static QLabel* AddOneCaption(QWidget* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                 int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                                 const TCFString& text, uint16_t themeFont);
    static QPushButton* AddOneButton(int16_t cntlID, QWidget* enclosure, CBureaucrat* supervisor,
                                     SizingOption hSizing, SizingOption vSizing);
    // A check box that sends its command when clicked. The colour is not used.
    static QCheckBox* AddUsableCheckBox(int16_t cntlID, QWidget* enclosure, CBureaucrat* supervisor,
                                        SizingOption hSizing, SizingOption vSizing, RGBColor& color);

    // The object name a maker gives the control of that resource.
    static QString ControlName(int16_t cntlID);

private:
    QWidget* fTabPane;
    CISOBuilder* fBuilder;
};

// Sends the command to the supervisor from a widget's signal: what it throws is reported there, since
// nothing may cross the widget toolkit's loop.
void SendCommandReporting(CBureaucrat* supervisor, int32_t command);
// Runs work from a widget's signal or timer, reporting what it throws.
void RunReporting(const std::function<void()>& work);

// The control's text in the application font at 10 points.
void UseSmallSystemFont(QWidget* control);

// The busy cursor for its scope, while the builder works through its whole tree.
class StBusyCursor {
public:
    StBusyCursor();
    ~StBusyCursor();
    StBusyCursor(const StBusyCursor&) = delete;
    StBusyCursor& operator=(const StBusyCursor&) = delete;
};
