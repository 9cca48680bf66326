/*
 * Keeps a tab control's panes in step with its value. The attachment sets them once when it is
 * made and again on each value change, showing and enabling the selected pane and hiding and
 * disabling the others. It also enlarges one of the control's reported regions by the band that
 * holds the tabs. CHITabsView is a thin handle that makes sure the attachment exists and passes
 * tab settings on to the control.
 */
#include "views/attachments/CHITabsView.h"

#include "views/events/PlainViewEvents.h"

#include <QStackedWidget>

CHITabsViewAttachment::CHITabsViewAttachment(const CHIView& tabControl)
    : HIViewAttachment(tabControl, kSignature)
{
    AddEventType(ev::kClassControl, ev::kControlValueFieldChanged);
    AddEventType(ev::kClassControl, ev::kControlGetPartRegion);
    views::WatchPlainEvents(tabControl.Get());
    ShowSelectedTabOnly();
    // ShowSelectedTabOnly passes over missing panes, but the lookup here throws for one, so a
    // control whose maximum exceeds its panes fails at construction.
    for (int32_t tab = 1; tab <= tabControl.GetMaximum(); ++tab) {
        const CHIView pane = tabControl.FindSubview(THIViewID{kPaneSignature, tab}, true);
        // Pages that a stack lays out follow it already.
        if (qobject_cast<QStackedWidget*>(pane->parentWidget()) == nullptr)
            pane.Bind(0, 3, CHIView::Null);
    }
}

void CHITabsViewAttachment::ShowSelectedTabOnly()
{
    const CHIView control = GetCHIView();
    const int32_t count = control.GetMaximum();
    const int32_t selected = control.GetValue();
    CHIView selectedPane;
    for (int32_t tab = 1; tab <= count; ++tab) {
        const CHIView pane = control.FindSubview(THIViewID{kPaneSignature, tab}, false);
        if (!pane)
            continue;
        const bool chosen = tab == selected;
        pane.SetEnabled(chosen);
        pane.SetVisible(chosen);
        if (chosen)
            selectedPane = pane;
    }
    if (selectedPane) {
        // Focus goes to the first enabled descendant that accepts the Tab key. A child of a
        // disabled parent counts as disabled in Qt, so the pane has to be enabled before this
        // search.
        for (QWidget* child : selectedPane->findChildren<QWidget*>())
            if ((child->focusPolicy() & Qt::TabFocus) != 0 && child->isEnabled()) {
                child->setFocus(Qt::TabFocusReason);
                break;
            }
    }
    control.Invalidate();
}

OSStatus CHITabsViewAttachment::ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (event.GetClass() != ev::kClassControl)
        return eventNotHandledErr;
    if (event.GetKind() == ev::kControlGetPartRegion) {
        int16_t part = 0;
        event.GetParameter(ev::kParamPart, part);
        if (part != -1)
            return eventNotHandledErr;
        // The next handler goes first because its region is the one being extended; the band is
        // then added across the full width, 40 high, from the control's top left corner.
        const OSStatus status = views::CallNextEventHandler(call, event);
        QRegion region;
        event.GetParameter(ev::kParamControlRegion, region);
        const TRect bounds = GetCHIView().Bounds();
        region += QRect(0, 0, int(bounds.Width()), kTabBandHeight);
        event.SetParameter(ev::kParamControlRegion, ev::kTypeRegion, region);
        return status;
    }
    if (event.GetKind() == ev::kControlValueFieldChanged)
        ShowSelectedTabOnly();
    // Reported as not handled even after the panes were switched, so that other handlers still see
    // the value change.
    return eventNotHandledErr;
}

CHITabsView::CHITabsView(const CHIView& tabControl) : fControl(tabControl)
{
    // Several CHITabsView objects may refer to one control; a second attachment would handle each
    // event twice.
    if (GetHIViewAttachmentFromControl<CHITabsViewAttachment>(tabControl) == nullptr)
        new CHITabsViewAttachment(tabControl);
}

void CHITabsView::SetTabName(int32_t tab, const TCFString& name, int16_t iconSuiteID)
{
    fControl.SetData(cd::kTabInfo, int16_t(tab), ControlDataValue(ControlTabInfoRec{1, iconSuiteID, name}));
    fControl.Invalidate();
}

void CHITabsView::SetTabEnabled(int32_t tab, bool enabled)
{
    fControl.SetData(cd::kTabEnabled, int16_t(tab), ControlDataValue(enabled));
    fControl.Invalidate();
}
