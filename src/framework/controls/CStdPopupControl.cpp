/*
 * Shows a menu as a labelled combo box whose value is the 1-based number of the chosen item. The
 * ways to create it, from a template, a control resource or plain arguments, all end in
 * InitPopupButton, which attaches the menu and sets the first value with broadcasts muted. Choices
 * made in the box or in a popped-up menu meet in UserChose, which stores the value, announces it
 * and then sends the item's command. SyncControl rebuilds the box from the menu, so the box index
 * must stay one less than the item number.
 */
#include "framework/controls/CStdPopupControl.h"

#include "core/LException.h"
#include "core/ui/CFDraw.h"
#include "framework/app/CApplication.h"
#include "framework/controls/CPopupMenu.h"
#include "framework/controls/MenuPopping.h"
#include "platform/ByteStream.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <cstdlib>

namespace {

constexpr int16_t kPopupHeight = 22;
// Sixteen 16-bit words, as IStdPopupControl writes them: three flags, then thirteen fields.
constexpr size_t kTemplateSize = 32;

// The title of a menu resource, without loading it into the control; empty without one.
TCFString MenuTitle(int16_t menuID)
{
    if (menuID == kNoMenuID)
        return {};
    // A menu that fails to load with an LException only costs the control its label; other
    // exceptions pass through.
    try {
        std::vector<int32_t> commands;
        return TCFString(LoadMenuResource(menuID, &commands)->title());
    } catch (const LException&) {
        return {};
    }
}

int16_t TextWidth(const TCFString& text, uint16_t themeFont)
{
    return CFDraw::StringWidth(text, CFDrawContext(themeFont, kThemeStateActive));
}

// Holds the control's broadcasts for a scope, also when it throws.
class StMuted {
public:
    // Remembers the state found, so a nested scope gives back the outer mute instead of ending it.
    explicit StMuted(bool& muted) : fMuted(muted), fWas(std::exchange(muted, true)) {}
    ~StMuted() { fMuted = fWas; }
    StMuted(const StMuted&) = delete;
    StMuted& operator=(const StMuted&) = delete;

private:
    bool& fMuted;
    bool fWas = false;
};

}  // namespace

CStdPopupControl::CStdPopupControl() : CMenuController(this) {}

CStdPopupControl::~CStdPopupControl() = default;

void CStdPopupControl::IStdPopupControl(int16_t menuID, CView* enclosure, CBureaucrat* supervisor,
                                        int16_t width, int16_t hEncl, int16_t vEncl)
{
    // Width 0 means fill the enclosure up to a margin of 10: in an enclosure 300 wide, with hEncl
    // 20, the width becomes 270.
    if (width == 0 && enclosure != nullptr) {
        LongRect frame;
        enclosure->GetFrame(&frame);
        width = int16_t(frame.right - frame.left - hEncl - 10);
    }
    // Builds the same big-endian template that IViewTemp reads, so both ways of creation share one
    // path. The order of the fields is the format: menuID has to land at byte 22, followed by one
    // skipped word, the window font flag and the variable width flag.
    std::vector<uint8_t> data;
    platform::BigEndianWriter out(data);
    for (int16_t flag : {1, 1, 1})
        out.S16(flag);  // visible, active, wants clicks
    for (int16_t field : {width, kPopupHeight, hEncl, vEncl, int16_t(kSizingScrollWithContent),
                          int16_t(kSizingScrollWithContent), int16_t(1), int16_t(1), menuID, int16_t(1),
                          int16_t(0), int16_t(1), int16_t(0)})
        out.S16(field);
    IViewTemp(enclosure, supervisor, data.data(), data.size());
}

void CStdPopupControl::IStdPopupControl(int16_t cntlID, CView* enclosure, CBureaucrat* supervisor)
{
    const ControlResource resource = LoadControlResource(cntlID);
    INewStdPopupControl(int16_t(resource.bounds.right - resource.bounds.left),
                        int16_t(resource.bounds.bottom - resource.bounds.top), resource.bounds.left,
                        resource.bounds.top, resource.title, resource.visible, resource.procID, enclosure,
                        supervisor, cntlID);
}

void CStdPopupControl::INewStdPopupControl(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl,
                                           const TCFString& title, bool visible, int16_t, CView* enclosure,
                                           CBureaucrat* supervisor, int16_t cntlID)
{
    IPane(enclosure, supervisor, width, std::max(height, kPopupHeight), hEncl, vEncl,
          kSizingScrollWithContent, kSizingScrollWithContent);
    // The resource's minimum holds the menu id and its maximum describes the title width; neither
    // is used as a value range here.
    const ControlResource resource = LoadControlResource(cntlID);
    // A positive maximum is the room for the title; a title narrower than it moves the box left.
    int16_t titleWidth = 0;
    if (resource.maximum >= 1) {
        // With maximum 60, a title 40 wide needs 51 and gets 51; one 49 wide needs 60, which is
        // not below the maximum, so JustifyTitle answers -1 and the full 60 is used.
        titleWidth = JustifyTitle(title, resource.maximum);
        if (titleWidth == -1)
            titleWidth = resource.maximum;
    } else {
        // A maximum of -80 gives a title width of 80, while 0 and -1 stay as they are; SyncControl
        // fixes the label's width only for values above 0.
        titleWidth = resource.maximum <= -2 ? int16_t(-resource.maximum) : resource.maximum;
    }
    fLabel = title;
    fTitleWidth = titleWidth;
    PokeVisible(visible);
    InitPopupButton(resource.minimum, QString(), 1);
    Refresh();
    EmbedControlInParentHIView();
}

void CStdPopupControl::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data,
                                 size_t length)
{
    // Checked first because the reads and the height patch below use fixed offsets.
    if (length < kTemplateSize)
        throw LException(-50);
    // The caller's data is const, so the height is corrected in a copy, which is then what CPane
    // reads.
    std::vector<uint8_t> copy(data, data + length);
    platform::BigEndianReader reader(std::span<const uint8_t>(copy.data(), copy.size()));
    reader.Seek(8);
    // Bytes 8 and 9 hold the height, high byte first. A height of 21 or less becomes 22.
    if (reader.S16() <= 21) {
        copy[8] = 0;
        copy[9] = uint8_t(kPopupHeight);
    }
    reader.Seek(22);
    const int16_t menuID = reader.S16();
    reader.Skip(2);
    SetUseWindowFont(reader.S16() != 0);
    fVariableWidth = reader.S16() != 0;
    CPane::IViewTemp(enclosure, supervisor, copy.data(), copy.size());
    fLabel = MenuTitle(menuID);
    // -1 leaves the label at its natural width; otherwise the width is measured from the menu's
    // title.
    fTitleWidth = GetUseWindowFont() ? int16_t(-1) : GetTitleWidth(&fLabel);
    InitPopupButton(menuID, QString(), 1);
    Refresh();
    EmbedControlInParentHIView();
}

void CStdPopupControl::InitPopupButton(int16_t menuID, const QString& resFolder, int16_t value)
{
    // The menu comes first: appending resources needs it, and the range and value set below depend
    // on its final items.
    SetMenuID(menuID);
    Refresh();
    if (GetMacMenuH() != nullptr && !resFolder.isEmpty())
        AppendResMenu(resFolder);
    // The first value reaches no dependent.
    const StMuted muted(fMuted);
    SetMenuMinMax();
    SetValue(value);
}

// Broadcasts made while muted are dropped, not kept for later.
void CStdPopupControl::BroadcastChange(int32_t reason, void* info)
{
    if (!fMuted)
        CControl::BroadcastChange(reason, info);
}

QWidget* CStdPopupControl::MakeControl(QWidget* parent)
{
    auto* control = new QWidget(parent);
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    fLabelWidget = new QLabel(control);
    layout->addWidget(fLabelWidget);
    fBox = new QComboBox(control);
    layout->addWidget(fBox, 1);
    // The box counts from 0 and menu items from 1. Exceptions are caught here because they must
    // not travel through Qt's signal delivery. With fBox as the context object, the connection
    // ends with the box.
    QObject::connect(fBox, &QComboBox::activated, fBox, [this](int index) {
        try {
            UserChose(int16_t(index + 1));
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    });
    return control;
}

void CStdPopupControl::SyncControl()
{
    if (fBox == nullptr)
        return;
    // A title of a single space counts as no title. Other titles get a colon unless they already
    // end in one, which matches the text GetTitleWidth measures.
    const TCFString label = fLabel.Ref() == QLatin1String(" ") ? TCFString() : fLabel;
    fLabelWidget->setText(label.IsEmpty() || label.Ref().endsWith(u':') ? label.Ref() : label.Ref() + u':');
    fLabelWidget->setVisible(!label.IsEmpty());
    if (fTitleWidth > 0)
        fLabelWidget->setFixedWidth(fTitleWidth);
    // Clearing and refilling changes the current index, and the box must not signal that as if it
    // were a choice.
    const QSignalBlocker blocker(fBox);
    QMenu* menu = GetMacMenuH();
    // The box shows the menu's items as they are now, separators and dimmed items too.
    fBox->clear();
    if (menu != nullptr) {
        auto* model = qobject_cast<QStandardItemModel*>(fBox->model());
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                // Separators take an index in the box just as they take an item number in the
                // menu, so both counts stay in step.
                fBox->insertSeparator(fBox->count());
                continue;
            }
            fBox->addItem(action->text());
            if (model != nullptr && !action->isEnabled())
                model->item(fBox->count() - 1)->setEnabled(false);
        }
    }
    // Value 3 selects index 2; a value outside 1 to the item count selects -1, which shows no
    // item.
    fBox->setCurrentIndex(fValue >= 1 && fValue <= fBox->count() ? fValue - 1 : -1);
    fBox->setSizeAdjustPolicy(fVariableWidth ? QComboBox::AdjustToContents
                                             : QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void CStdPopupControl::SetControlMenuData(QMenu* menu)
{
    // The box keeps showing what it was handed last; a new menu is shown at once.
    if (menu != nullptr && fControl != nullptr)
        SyncWidget();
}

int16_t CStdPopupControl::GetValue() const
{
    return CControl::GetValue();
}

void CStdPopupControl::SetValue(int16_t value)
{
    const StPopupMenuSetter setter(*this, GetMacMenuH());
    // The range is taken from the menu again before the value is set, as the menu's items may have
    // changed since the last call.
    SetMenuMinMax();
    CControl::SetValue(value);
}

void CStdPopupControl::Draw(Rect* area)
{
    const StPopupMenuSetter setter(*this, GetMacMenuH());
    CControl::Draw(area);
}

void CStdPopupControl::UserChose(int16_t item)
{
    const int16_t old = fValue;
    // Stored directly, not through SetValue, so the change is announced below as
    // kPopupSelectionChanged.
    fValue = item;
    // Synced even when the item is the same as before, so the box and the value agree in either
    // case.
    SyncWidget();
    if (fValue == old)
        return;
    int16_t announced = fValue;
    // Dependents hear of the selection before the command is sent, and get a pointer to a local
    // that lasts only for the call. An item without a command, 0, is announced but sends nothing.
    BroadcastChange(kPopupSelectionChanged, &announced);
    if (const int32_t command = GetItemFWKCommand(fValue); command != 0)
        DoCommand(command);
}

void CStdPopupControl::DoClick(Point, int16_t, int32_t)
{
    if (fBox == nullptr || GetMacMenuH() == nullptr || !IsActive())
        return;
    const StPopupMenuSetter setter(*this, GetMacMenuH());
    const MenuChoice choice = PopUpMenuCopy(GetMacMenuH(), fBox->mapToGlobal(QPoint(0, 0)), fValue);
    // A choice from a different menu, or item 0 for none, leaves the value alone.
    if (choice.menu == GetMacMenuH() && choice.item > 0)
        UserChose(choice.item);
    Refresh();
}

int16_t CStdPopupControl::JustifyTitle(const TCFString& title, int16_t maximum)
{
    // The 11 is added only to a title with text, so an empty title takes no room.
    const int16_t width = title.IsEmpty() ? int16_t(0) : int16_t(TextWidth(title, kThemeSystemFont) + 11);
    return width < maximum ? width : int16_t(-1);
}

// The room the label takes: 0 for an empty or single-space title, else the text with its colon
// plus 12. A text 30 wide with the colon gives 42. Null measures the control's own label.
int16_t CStdPopupControl::GetTitleWidth(const TCFString* title)
{
    TCFString text = title != nullptr ? *title : fLabel;
    if (text.Ref() == QLatin1String(" "))
        text = TCFString();
    if (text.IsEmpty())
        return 0;
    if (!text.Ref().endsWith(u':'))
        text += TCFString(QStringLiteral(":"));
    if (GetUseWindowFont()) {
        // Must come before the measuring, which in this branch uses the application font.
        Prepare();
        return int16_t(TextWidth(text, kThemeApplicationFont) + 12);
    }
    return int16_t(TextWidth(text, kThemeSystemFont) + 12);
}

int16_t CStdPopupControl::GetBoxHOrigin()
{
    return int16_t(GetTitleWidth(nullptr) + fHEncl);
}

int16_t CStdPopupControl::AlignPopup(int16_t x)
{
    // The sign of the wanted position is ignored: -100 aligns to 100.
    x = int16_t(std::abs(x));
    const int16_t origin = GetBoxHOrigin();
    if (origin != x) {
        // Only the left edge gets a delta: with the box at 80 and x 100, it is 20.
        Rect delta{0, int16_t(x - origin), 0, 0};
        ChangeSize(&delta, true);
    }
    // Measured again after the change instead of assuming that x was reached.
    return GetBoxHOrigin();
}

// Moves the box that starts further left to the other's position: with a at 80 and b at 100, a
// goes to 100 and b stays. Equal positions change nothing.
void CStdPopupControl::AlignXPopups(CStdPopupControl* a, CStdPopupControl* b)
{
    const int16_t aOrigin = a->GetBoxHOrigin();
    const int16_t bOrigin = b->GetBoxHOrigin();
    if (aOrigin < bOrigin)
        a->AlignPopup(bOrigin);
    else if (bOrigin < aOrigin)
        b->AlignPopup(aOrigin);
}
