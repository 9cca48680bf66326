/*
 * Opens a menu on a click and relays what was picked. DoClick asks the menu to pop up at a global
 * point; the menu's kPopupSelectionChanged arrives in ProviderChanged, which runs NewMenuSelection
 * first and then broadcasts the same reason to the pane's own dependents. The pane owns its menu,
 * and SetMenu swaps it, whether it was built from a template or handed in.
 */
#include "framework/controls/CPopupPane.h"

#include "core/LException.h"
#include "framework/controls/CPopupMenu.h"
#include "platform/ByteStream.h"

#include <QWidget>

namespace {

constexpr uint16_t kMultiSelectBit = 0x0100;
constexpr uint16_t kRadioStyleBit = 0x0200;

}  // namespace

CPopupPane::CPopupPane()
{
    fWantsClicks = true;
}

CPopupPane::~CPopupPane() = default;

void CPopupPane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPane::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Skip(22);
    // Three 16-bit words must follow the 22 skipped bytes, so data shorter than 28 bytes is
    // refused with -50.
    if (reader.Remaining() < 6)
        throw LException(-50);
    const int16_t menuID = reader.S16();
    const bool autoSelect = reader.S16() != 0;
    const uint16_t flags = reader.U16();
    MakePopupMenu(menuID, autoSelect, (flags & kMultiSelectBit) != 0, (flags & kRadioStyleBit) != 0);
}

int16_t CPopupPane::GetHelpBalloonState() const
{
    return IsActive() ? 0 : 1;
}

void CPopupPane::SetMenu(CPopupMenu* menu)
{
    // The link is cut while the old menu still exists, because reset deletes it.
    if (fMenu != nullptr)
        CancelDependency(fMenu.get());
    fMenu.reset(menu);
    // A menu that the pane supervises tells it through the chain already.
    if (fMenu != nullptr && fMenu->GetSupervisor() != this)
        DependUpon(fMenu.get());
}

void CPopupPane::SetFontStyle(const ControlFontStyleRec& style)
{
    fFontStyle = style;
    Refresh();
}

void CPopupPane::SetThemeFont(uint16_t themeFont)
{
    // Only the font bits change: kFont and kAddToThemeFont are cleared so that the number counts
    // as a theme font, while the other flags stay.
    fFontStyle.flags =
        int16_t((fFontStyle.flags & ~(ControlFontStyleRec::kFont | ControlFontStyleRec::kFontIsThemeFont |
                                      ControlFontStyleRec::kAddToThemeFont)) |
                ControlFontStyleRec::kFontIsThemeFont);
    fFontStyle.font = int16_t(themeFont);
    Refresh();
}

void CPopupPane::MakePopupMenu(int16_t menuID, bool autoSelect, bool multiSelect, bool radioStyle)
{
    SetMenu(new CPopupMenu(menuID, this, autoSelect, multiSelect, radioStyle));
}

QPoint CPopupPane::CalcPopupPoint(Point where, int16_t, int32_t)
{
    QWidget* widget = GetWidget();
    // Made relative to the frame: a click at h 35 in a pane whose frame starts at 10 gives 25.
    const QPoint local(where.h - fFrame.left, where.v - fFrame.top);
    return widget != nullptr ? widget->mapToGlobal(local) : local;
}

void CPopupPane::DoClick(Point hitPt, int16_t modifiers, int32_t when)
{
    if (fMenu != nullptr)
        fMenu->PopupSelect(CalcPopupPoint(hitPt, modifiers, when), CalcPopupCmd());
}

void CPopupPane::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider == fMenu.get() && reason == kPopupSelectionChanged) {
        // A local copy, so the pointer that dependents receive is good only during the broadcast.
        int16_t item = *static_cast<int16_t*>(info);
        NewMenuSelection(item);
        BroadcastChange(kPopupSelectionChanged, &item);
        return;
    }
    CPane::ProviderChanged(provider, reason, info);
}

void CPopupPane::Draw(Rect* area)
{
    if (!IsActive())
        GrayOut(area);
}

void CPopupPane::Activate()
{
    CPane::Activate();
    Refresh();
}

void CPopupPane::Deactivate()
{
    CPane::Deactivate();
    Refresh();
}
