/*
 * Runs the list side of an item's sheet on top of the information dialog. InitListEditor must come
 * first: it opens the window, makes the table over the item's list, and then installs the command
 * handlers, the idle timer and the key filter. Input arrives as key presses, window commands, view
 * mode changes or menu commands, and ends in the subclass's hooks for adding, removing and
 * dropping. Between events IdleTurn restarts its own timer to give the sheet idle time. Exceptions
 * that reach the key filter, the event handlers or the idle turn are shown as alerts and go no
 * further.
 */
#include "videodisc/ui/VeskoAssetListEditor.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Events.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/ui/TMediaAssetCell.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "videodisc/ui/TMediaAssetTableStorage.h"
#include "views/dnd/CDropArea.h"
#include "views/images/UCGImagePool.h"
#include "views/images/UMediaBrowserItems.h"
#include "views/skins/TSegmentView.h"
#include "views/skins/UAlertSound.h"
#include "views/skins/V6Picture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>

using namespace listeditor;

namespace {

constexpr int16_t kBeepDuration = 7;

// The key of the list's tab a key press stands for; 0 for the others.
char ListCharacter(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Up: return char(kUpArrowCharCode);
    case Qt::Key_Down: return char(kDownArrowCharCode);
    case Qt::Key_Left: return char(kLeftArrowCharCode);
    case Qt::Key_Right: return char(kRightArrowCharCode);
    // Both delete keys give one code, so either of them removes the selected rows in
    // HandleListKey.
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return char(kBackspaceCharCode);
    case Qt::Key_Space: return ' ';
    case Qt::Key_Period: return '.';
    // Zero tells the event filter to leave the key to the view it was meant for.
    default: return 0;
    }
}

}  // namespace

// The keys pressed in the list's tab, outside its text fields and pop-ups, reach the editor's key
// handling before the views under them take them.
class VeskoAssetListEditor::ListKeys : public QObject {
public:
    explicit ListKeys(VeskoAssetListEditor& editor) : fEditor(editor) {}

    // Returning true stops the event here; false lets the watched view have it. Escape and Return
    // are looked at before the tab test, so they work on both tabs, while the other keys count
    // only while the list's tab is shown.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // The table takes every key it is given, and a key that no view took ends at the sheet's root:
        // from both, Escape and Return still end the sheet.
        if (const int key = static_cast<QKeyEvent*>(event)->key();
            (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (InTable(watched) || IsRoot(watched))) {
            // Qt does not support exceptions leaving an event handler, so a failure is reported
            // here and the key still counts as used.
            try {
                fEditor.ProcessHICommand(key == Qt::Key_Escape ? CDialogDirector::kHICommandCancel
                                                               : CDialogDirector::kHICommandOK);
            } catch (const LException& error) {
                ErrorAlert(error);
            }
            return true;
        }
        if (!fEditor.IsListTabShown())
            return false;
        // Text fields, pop-ups and item views such as a pop-up's open list need the arrows, Space
        // and Backspace for themselves.
        if (qobject_cast<QLineEdit*>(watched) || qobject_cast<QComboBox*>(watched) ||
            qobject_cast<QAbstractItemView*>(watched))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const char character = ListCharacter(*key);
        if (character == 0)
            return false;
        EventRecord record;
        record.what = key->isAutoRepeat() ? autoKey : keyDown;
        record.modifiers = platform::ToModifiers(key->modifiers(), {});
        // The cast to uint8_t keeps a character above 127 from being sign-extended into the upper
        // bits of the message.
        record.message = uint32_t(uint8_t(character));
        // Auto-repeated keys act as presses unless the Command key is held.
        if (key->isAutoRepeat() && (record.modifiers & cmdKey) != 0)
            return true;
        try {
            // The result decides the key's fate: a key HandleListKey declines, such as Space here
            // unless a subclass takes it, goes on to the view.
            return fEditor.HandleListKey(character, record);
        } catch (const LException& error) {
            ErrorAlert(error);
            return true;
        }
    }

private:
    bool IsRoot(QObject* watched) const
    {
        const CNibDialog* const dialog = fEditor.GetNibDialog();
        return dialog && watched == dialog->FindContentHIView().Get();
    }

    bool InTable(QObject* watched) const
    {
        // The table lies in its scroll view, in the pane.
        const QWidget* const pane = fEditor.FindOptional(kPaneID).Get();
        auto* const view = qobject_cast<QWidget*>(watched);
        // A widget is not its own ancestor, so a press on the pane itself does not count as one in
        // the table.
        return pane && view && pane->isAncestorOf(view);
    }

    VeskoAssetListEditor& fEditor;
};

VeskoAssetListEditor::VeskoAssetListEditor() = default;

VeskoAssetListEditor::~VeskoAssetListEditor()
{
    // The timer is a child of the window's frame and may already have gone with it; the QPointer
    // is then null and the delete does nothing. A timer still alive must go now, because its
    // callback uses this editor.
    delete fIdle.data();
    fViewModeChanges.Remove();
    fWindowCommands.Remove();
}

bool VeskoAssetListEditor::ProcessListCommand(uint32_t command, VeskoMediaAsset* item)
{
    using namespace listeditor;
    switch (command) {
    case kCmdAdd:
        // The typed descriptions go into the item before its list changes, because
        // RefreshDescriptions afterwards fills fields again and would otherwise replace text that
        // was not yet stored. The remove, duration and drop paths keep the same order.
        UpdateAssetInfo(item);
        DoAddFiles();
        RefreshDescriptions();
        return true;
    case kCmdRemove:
        UpdateAssetInfo(item);
        DoRemove();
        RefreshDescriptions();
        return true;
    case kCmdDuration:
        UpdateAssetInfo(item);
        DurationChosen(Find(kDurationID).GetValue());
        RefreshDescriptions();
        return true;
    case kCmdMenuItem:
        // Rows count from 1, so 0 means that nothing is selected; then no menu item is set, but
        // MenuSlideChanged still runs.
        if (const STableIndex row = GetTable()->GetFirstSelectedIndex(); row > 0)
            SetMenuItem(row);
        MenuSlideChanged();
        return true;
    case kCmdPreview: DoThumbNailClick(); return true;
    case kCmdViewMode: TableModeChanged(); return true;
    default: return false;
    }
}

void VeskoAssetListEditor::InitListEditor(bool hasPrevious, bool hasNext, VeskoMediaAsset& item,
                                          VeskoMediaAssetList* list, int32_t rememberedTab,
                                          const Layout& layout)
{
    // Registered before the next call opens the nib, whose window holds the view mode segments.
    ThrowIfOSErr(TViewRegistrar<TSegmentView>::RegisterClass());
    IMediaAssetInfoDialog(hasPrevious, hasNext, TCFString("Slideshow"), TCFString(layout.window));
    fList = list;
    SetCurrentAsset(&item);
    CNibDialog* const window = GetNibDialog();
    QWidget* const frame = window->GetMacWindow();
    frame->setMinimumSize(layout.minimum);
    frame->setMaximumSize(layout.maximum);

    // The tabs, their titles and the hint above the list.
    auto* const tabs = qobject_cast<QTabWidget*>(Find(kTabsID).Get());
    // The tab control is the one view checked by its Qt type here, since the calls below need a
    // real QTabWidget.
    if (!tabs)
        LException::Throw(kErrNilPointer, "The editor has no tabs.");
    tabs->setTabText(0, TCFString(kTexts, kInfoTabTitle).Ref());
    tabs->setTabText(1, TCFString(kTexts, layout.listTabTitle).Ref());
    // Tabs count from 1 in this class and from 0 in Qt: a remembered 2 gives index 1, and an
    // out-of-range 0 is clamped to 1 and gives index 0.
    tabs->setCurrentIndex(std::clamp(rememberedTab, kInfoTab, kListTab) - 1);
    // Connected after the remembered tab is chosen, so that choice does not itself send kCmdTabs.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int) { ProcessHICommand(kCmdTabs); });
    if (const CHIView hint = FindOptional(kHintID))
        hint.SetStaticText(TCFString(kTexts, layout.hint));

    // The table of the list, filling its pane.
    fTable = UTableView::CreateTableView<TMediaAssetTable>(Find(kPaneID), kTableID, false);
    if (layout.musicFolder)
        fTable->SetIsMusicFolderTable(true);
    else
        fTable->SetIsSlideshowTable(true);
    fTable->SetOwnerAsset(&item);
    fTable->AcceptFlavors({assettable::kFlavorRows, flavors::kFiles, flavors::kMediaBrowserItems,
                           assettable::kFlavorPlaylists});
    // The storage is built on fList, so the list must be set before this point.
    fTable->SetTableStorage(new TMediaAssetTableStorage(fTable, fList), true);

    // The view mode: icons or a list, as last chosen.
    if (auto* const segments = GetTViewFromControl<TSegmentView>(Find(kViewModeID), false)) {
        SegmentContent icons;
        for (const char* name : {kIconModeImage, kListModeImage})
            icons.icons.push_back(UCGImagePool::GetImage(TCFString(name)));
        segments->SetContent(cd::kSegmentIcons, icons);
    }
    const CHIView viewMode = Find(kViewModeID);
    viewMode.SetMinimum(assettable::kIconMode);
    viewMode.SetMaximum(assettable::kListMode);
    // A stored mode outside the two known ones falls back to the nearer of them. The handler for
    // value changes is installed further down, so setting the value here does not store the mode
    // again.
    viewMode.SetValue(std::clamp(StoredTableMode(), assettable::kIconMode, assettable::kListMode));
    fTable->SetTableMode(viewMode.GetValue());
    fTable->UpdateTable();

    // A click on the preview picture finds its item in the list.
    if (CHIView preview = FindOptional(kPreviewID))
        preview.SetCommandID(kCmdPreview);

    // Where the window was, and the table's events, drops and keys.
    window->SetWindowPositionPrefsPropertyName(TCFString(layout.positionPref));
    window->SetWindowSizePrefsPropertyName(TCFString(layout.sizePref));
    window->RestoreWindowStateFromPreferences(false);
    fWindowCommands.Install(frame, {{ev::kClassCommand, kEventCommandProcess}});
    fViewModeChanges.Install(viewMode.Get(), {{ev::kClassControl, ev::kControlValueFieldChanged}});
    fIdle = new QTimer(frame);
    fIdle->setSingleShot(true);
    QObject::connect(fIdle.data(), &QTimer::timeout, frame, [this] { IdleTurn(); });
    // The first turn comes as soon as the event loop runs; from then on IdleTurn sets each delay
    // itself.
    fIdle->start(0);
    fKeys = std::make_unique<ListKeys>(*this);
    // An event filter sees only the objects it is installed on, and a key press goes first to the
    // focused widget, so the frame and its descendants all need it. The loop covers the widgets
    // that exist now, which is why it comes after the table is made.
    frame->installEventFilter(fKeys.get());
    for (QWidget* const view : frame->findChildren<QWidget*>())
        view->installEventFilter(fKeys.get());
}

TMediaAssetTable* VeskoAssetListEditor::GetTable() const
{
    // The table exists only after InitListEditor, so calls made earlier end here instead of using
    // a null pointer.
    if (!fTable)
        LException::Throw(kErrNilPointer, "The editor has no table.");
    return fTable;
}

int32_t VeskoAssetListEditor::CurrentTab() const
{
    const CHIView tabs = FindOptional(kTabsID);
    // Without a tab control the information tab counts as shown, which keeps the list's keys
    // switched off.
    return tabs ? tabs.GetValue() : kInfoTab;
}

bool VeskoAssetListEditor::IsListTabShown() const
{
    return CurrentTab() == kListTab;
}

void VeskoAssetListEditor::TableModeChanged()
{
    const int32_t mode = Find(kViewModeID).GetValue();
    // The mode is stored as soon as it changes, whether the sheet later ends with OK or Cancel.
    StoreTableMode(mode);
    GetTable()->SetTableMode(mode);
}

void VeskoAssetListEditor::ShowPreview(const QImage& preview)
{
    // Either preview view may be absent or of another class; it is then skipped and the other one
    // still gets the picture.
    for (const THIViewID& id : {kPreviewID, kPreview2ID})
        if (const CHIView view = FindOptional(id))
            if (V6Picture* const picture = GetTViewFromControl<V6Picture>(view, false))
                picture->SetImage(TCGImage(preview), true, true, true);
}

void VeskoAssetListEditor::EnableListButtons()
{
    // Removing works on one or more rows, the menu item on exactly one: with three rows selected,
    // Remove is enabled and the menu item is not.
    const int32_t selected = GetTable()->GetNumSelectedCells();
    if (const CHIView remove = FindOptional(kRemoveID))
        remove.SetEnabled(selected >= 1);
    if (const CHIView menuItem = FindOptional(kMenuItemID))
        menuItem.SetEnabled(selected == 1);
}

void VeskoAssetListEditor::Beep()
{
    SysBeep(kBeepDuration);
}

bool VeskoAssetListEditor::BuildNextMissingPreview()
{
    if (!fList)
        return false;
    // Forget the items that left the list.
    for (auto tried = fPreviewTried.begin(); tried != fPreviewTried.end();)
        tried = fList->FindIndexOf(*tried) == 0 ? fPreviewTried.erase(tried) : std::next(tried);
    // One call tries one item at most, which keeps an idle turn short. Say item 1 has a preview,
    // item 2 is damaged and item 3 has none: the first call tries 2 and returns true, the second
    // passes over 2 and tries 3, and the third returns false.
    for (int32_t position = 1; position <= fList->GetNumItems(); ++position) {
        VeskoMediaAsset* const item = fList->GetNthAsset(position);
        if (!item || !item->GetPreview().isNull() || fPreviewTried.count(item) != 0)
            continue;
        // Marked before the attempt, so that an item whose preview throws is marked too. Otherwise
        // each call would stop at that item again and the later ones would never get a turn.
        fPreviewTried.insert(item);
        try {
            item->UpdatePreview();
        } catch (const LException&) {
            // A damaged picture keeps its placeholder; the others still get theirs.
        }
        return true;
    }
    return false;
}

// Both the event filter and DoKeyDown come through here, so a subclass that adds keys has one
// place to do it. The character is compared as unsigned, like the key codes.
bool VeskoAssetListEditor::HandleListKey(char character, const EventRecord& event)
{
    const bool shift = (event.modifiers & shiftKey) != 0;
    switch (uint8_t(character)) {
    case kUpArrowCharCode:
    case kDownArrowCharCode: {
        const int32_t step = uint8_t(character) == kUpArrowCharCode ? -1 : 1;
        if (shift)
            GetTable()->ExtendSelection(step);
        else
            GetTable()->NavigateSelection(step);
        return true;
    }
    case kBackspaceCharCode: DoRemove(); return true;
    default: return false;
    }
}

void VeskoAssetListEditor::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // The list gets the first chance at the key; what it declines, or any key on the other tab,
    // takes the dialog's usual way.
    if (IsListTabShown() && HandleListKey(character, event))
        return;
    VeskoMediaAssetInfoDialog::DoKeyDown(character, keyCode, event);
}

void VeskoAssetListEditor::DoAutoKey(char character, uint8_t keyCode, const EventRecord& event)
{
    // A held Command shortcut acts once: its repeats are dropped here, as they are in the event
    // filter.
    if ((event.modifiers & cmdKey) != 0)
        return;
    DoKeyDown(character, keyCode, event);
}

void VeskoAssetListEditor::UpdateMenus()
{
    VeskoMediaAssetInfoDialog::UpdateMenus();
    // While a text field has the focus, Clear and Select All are meant for its text, so the list
    // leaves them alone. DoCommand makes the same test, and the two must agree.
    const CHIView field = GetFocusedEditField();
    if (!gBartender || (field && field->hasFocus()) || !fTable)
        return;
    if (fTable->HaveSelection())
        gBartender->EnableCmd(cmdClear);
    if (SelectAllEnabled())
        gBartender->EnableCmd(cmdSelectAll);
}

void VeskoAssetListEditor::DoCommand(int32_t command)
{
    const CHIView field = GetFocusedEditField();
    const bool inField = field && field->hasFocus();
    if (!inField && fTable && command == cmdClear) {
        if (fTable->HaveSelection())
            DoRemove();
        // The command is used up even when nothing was selected, so it does not fall through to
        // the dialog.
        return;
    }
    if (!inField && fTable && command == cmdSelectAll) {
        // Rows run from 1 to the row count; an empty table would give the range 1 to 0, so it is
        // left out.
        if (fTable->GetNumRows() > 0)
            fTable->SelectCells(1, fTable->GetNumRows(), false, true);
        return;
    }
    VeskoMediaAssetInfoDialog::DoCommand(command);
}

std::vector<TFSSpec> VeskoAssetListEditor::FilesOfMediaBrowserDrop(const CDropData& drop)
{
    std::vector<TFSSpec> files;
    // Kept in a named object so that it lives to the end of the function, across the reading of
    // the items and of their files.
    const StMediaBrowserImport import(drop);
    for (const MediaBrowserItem& item : UMediaBrowserItems::ItemsOf(drop))
        if (UMediaBrowserItems::SourceHoldsFiles(item.sourceType))
            UMediaBrowserItems::GetSingleFileFromItem(item, files);
    return files;
}

OSStatus VeskoAssetListEditor::HandleWindowCommand(views::HICallRef, TCarbonEvent& event)
{
    HICommandExtended command;
    if (event.GetParameter(ev::kParamDirectObject, command) != noErr)
        return eventNotHandledErr;
    // Other tables may send the same notices, so the three table events are answered only when
    // this editor's own table is the sender.
    const bool fromTable = fTable && command.control == fTable->GetView();
    try {
        switch (command.commandID) {
        case tableevents::kSelectionChanged:
            if (!fromTable)
                return eventNotHandledErr;
            TableSelectionChanged();
            return noErr;
        case tableevents::kDoubleClicked:
            if (!fromTable)
                return eventNotHandledErr;
            TableDoubleClicked();
            return noErr;
        case tableevents::kContentsChanged:
            if (!fromTable)
                return eventNotHandledErr;
            TableContentsChanged();
            return noErr;
        case kCmdDrop: {
            EventParamValue value;
            if (event.GetParameter(ev::kParamDropData, ev::kTypeDropData, value) != noErr)
                return eventNotHandledErr;
            const auto* const drop = std::get_if<std::shared_ptr<CDropData>>(&value);
            if (!drop || !*drop)
                return eventNotHandledErr;
            EventParamValue target;
            // The view under the drop is optional: when the event carries none it stays null, so a
            // DropIndex override has to cope with null.
            QWidget* targetView = nullptr;
            if (event.GetParameter(ev::kParamViewPlus, uint32_t(platform::FourCharCode("Vew,")), target) ==
                noErr)
                if (const auto* const view = std::get_if<ViewRef>(&target))
                    targetView = view->data();
            UpdateAssetInfo(GetCurrentAsset());
            DoAcceptDropData(drop->get(), DropIndex(**drop, targetView));
            RefreshDescriptions();
            return noErr;
        }
        default:
            // Commands not claimed by TakesViewCommand are passed on unhandled; the claimed ones
            // join the same path as button commands.
            if (!TakesViewCommand(command.commandID))
                return eventNotHandledErr;
            ProcessHICommand(command.commandID);
            return noErr;
        }
    } catch (const LException& error) {
        // The command did reach its handler, so after the alert it is reported as handled and
        // nothing else tries it again.
        ErrorAlert(error);
        return noErr;
    }
}

void VeskoAssetListEditor::IdleTurn()
{
    // The resting interval is the default; Dawdle can ask for a shorter one through the pointer.
    int32_t sleep = kRestingIdleTicks;
    try {
        Dawdle(&sleep);
    } catch (const LException& error) {
        ErrorAlert(error);
    }
    // The single-shot timer is started again only after the turn is over, so turns do not overlap
    // even if an alert runs its own event loop. Ticks become milliseconds: 60 give 1000, 1 gives
    // 16, and a negative value counts as 0. The pointer is null once the window has taken the
    // timer with it.
    if (fIdle)
        fIdle->start(std::max(sleep, 0) * 1000 / 60);
}

OSStatus VeskoAssetListEditor::HandleViewModeChange(views::HICallRef, TCarbonEvent&)
{
    try {
        ProcessHICommand(kCmdViewMode);
    } catch (const LException& error) {
        ErrorAlert(error);
    }
    // Reported as not handled even after success, so that other handlers of the value change still
    // get it.
    return eventNotHandledErr;
}

int32_t VeskoAssetListEditor::DropIndex(const CDropData& drop, QWidget*)
{
    // The target view plays no part here; a subclass with drop places outside the table can
    // override this and use it.
    return drop.insertionIndex;
}

void VeskoAssetListEditor::ShowDerivedDescriptions()
{
    VeskoMediaAsset* const item = GetCurrentAsset();
    if (!item)
        return;
    // Only these two fields are rewritten; text being typed into the first description stays as it
    // is.
    Find(assetinfo::kDescription2ID).SetEditText(item->GetAssetDescription(2));
    Find(assetinfo::kDescription3ID).SetEditText(item->GetAssetDescription(3));
}
