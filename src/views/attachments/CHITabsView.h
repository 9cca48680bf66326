#pragma once

#include "views/attachments/HIViewAttachment.h"

// Makes a tab control show only the pane of its selected tab. The panes are the control's subviews
// {'tabs', 1} ... {'tabs', n}, n being the number of tabs; the value is the selected tab, from 1.
class CHITabsViewAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("tabV"));
    static constexpr uint32_t kPaneSignature = uint32_t(platform::FourCharCode("tabs"));
    static constexpr int kTabBandHeight = 40;

    // Every pane must be there: a missing one throws.
    explicit CHITabsViewAttachment(const CHIView& tabControl);
    void ShowSelectedTabOnly();
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;
};

// A tab control held by value, with its attachment made once.
class CHITabsView {
public:
    CHITabsView() = default;
    explicit CHITabsView(const CHIView& tabControl);
    void SetTabName(int32_t tab, const TCFString& name, int16_t iconSuiteID);
    void SetTabEnabled(int32_t tab, bool enabled);
    const CHIView& Control() const { return fControl; }

private:
    CHIView fControl;
};
