/*
 * Carries out the playing, revealing and contextual-menu work of a media-browser subview, while
 * the derived class supplies the selection and the storage. Play turns the selected row into a
 * file and opens a preview with this object as its owner; the preview then reports back through
 * the callbacks, which mark the playing row and tell the notify client. fPreview says which
 * preview is current, and reports of starting, stopping or closing from another one are ignored. A
 * destination picked in the menu waits in fChosenDestination until its command collects it.
 */
#include "browser/ui/frame/TMediaBrowserSubView.h"

#include "browser/ui/storage/CMediaBrowserStorage.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "core/ui/UCarbon.h"
#include "platform/windowing/MenuUtils.h"
#include "views/nib/UIBCarbonRuntime.h"
#include "views/skins/UAlertSound.h"

#include <QApplication>
#include <QWidget>

namespace {

constexpr const char* kNib = "MediaBrowser";
constexpr const char* kItemMenu = "MBContextualMenu";
constexpr const char* kListMenu = "MBPlaylistContextualMenu";

// The preview flag that marks the row as playing.
constexpr uint32_t kMarksPlayingRow = 4;

// The nib names each item by its command.
void GiveCommandsByName(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        const QByteArray name =
            (action->menu() != nullptr && action->objectName().isEmpty() ? action->menu()->objectName()
                                                                         : action->objectName())
                .toLatin1();
        // The first character goes into the top byte, so "MBbp" becomes 0x4D426270, which is
        // mbcommands::kPlay. Names of another length and items that already have a command stay as
        // they are.
        if (name.size() == 4 && GetActionCommand(action) == 0)
            SetActionCommand(action,
                             int32_t(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                                     uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]))));
        if (action->menu() != nullptr)
            GiveCommandsByName(action->menu());
    }
}

// Looks at the menu's own items only, not into submenus, and returns null when none has the
// command.
QAction* FindCommand(QMenu* menu, uint32_t command)
{
    for (QAction* action : menu->actions())
        if (uint32_t(GetActionCommand(action)) == command)
            return action;
    return nullptr;
}

}  // namespace

QMenu* CMBContextualMenuProvider::CopyContextualMenuForView(CGPoint, TViewPlus*, bool)
{
    return nullptr;
}

bool CMBContextualMenuProvider::ValidateHICommand(const HICommandExtended&)
{
    return false;
}

TMediaBrowserSubView::MediaBrowserSubViewNotifyClient::~MediaBrowserSubViewNotifyClient() = default;

void TMediaBrowserSubView::MediaBrowserSubViewNotifyClient::DropSelectedItemsOnDestination(int, bool)
{
    SysBeep(1);
}

TMediaBrowserSubView::~TMediaBrowserSubView()
{
    // The preview must not report to a subview that has gone.
    if (fPreview) {
        // With fPreview emptied first, MediaPreviewDidClose no longer recognises the preview and
        // returns at once. Otherwise it would go on to GetItemStorage, which is pure virtual again
        // by the time this destructor runs.
        std::unique_ptr<CMediaPreview> preview = std::move(fPreview);
        preview->DoStop();
        preview->DoClose();
    }
}

// Leaves fPreview set: MediaPreviewDidClose gives it up when the preview reports that it has
// closed.
void TMediaBrowserSubView::StopAndClosePreview()
{
    if (CMediaPreview* preview = fPreview.get()) {
        preview->DoStop();
        preview->DoClose();
    }
}

void TMediaBrowserSubView::MediaPreviewWillStartPlaying(uint32_t flags, CMediaPreview*)
{
    CMediaBrowserStorage* storage = GetItemStorage();
    // Rows count from 1, so 0 means that DoPlay has not chosen a row yet and there is nothing to
    // mark.
    if (fPlayingIndex <= 0 || storage == nullptr)
        return;
    if (flags & kMarksPlayingRow)
        storage->SetPlayingItem(fPlayingIndex);
    else
        storage->ClearPlayingItem();
}

void TMediaBrowserSubView::MediaPreviewDidStartPlaying(uint32_t, CMediaPreview* preview)
{
    if (preview == fPreview.get() && fNotifyClient != nullptr)
        fNotifyClient->MediaPreviewPlayingChanged();
}

void TMediaBrowserSubView::MediaPreviewDidStop(CMediaPreview* preview)
{
    if (preview == fPreview.get() && fNotifyClient != nullptr)
        fNotifyClient->MediaPreviewPlayingChanged();
}

void TMediaBrowserSubView::MediaPreviewDidClose(CMediaPreview* preview)
{
    if (preview == nullptr || preview != fPreview.get())
        return;
    // A preview that is still showing (its window's loop is on the stack below) is deleted once it has
    // returned from showing; one that has returned goes now.
    if (fShowing)
        fClosed = std::move(fPreview);
    else
        fPreview.reset();
    // fPreview is already empty here, so a client that asks IsPlaying during this call gets false.
    // The preview may have been deleted above, so the argument must not be used from here on.
    if (fNotifyClient != nullptr)
        fNotifyClient->MediaPreviewDidClose();
    if (CMediaBrowserStorage* storage = GetItemStorage())
        storage->ClearPlayingItem();
}

void TMediaBrowserSubView::DoShowHide(bool show)
{
    if (!show)
        StopAndClosePreview();
}

// Acts as a toggle. If a preview is open but not playing, DoPlayFile closes it and opens no other.
void TMediaBrowserSubView::DoPlay()
{
    if (IsPlaying()) {
        DoStop();
        return;
    }
    if (!CanPlaySelection())
        return;
    const STableIndex row = GetFirstSelectedIndex();
    if (row < 1)
        return;
    CMediaBrowserStorage* storage = GetItemStorage();
    if (storage == nullptr)
        return;
    try {
        const TFSSpec file = storage->GetItemFSSpec(row);
        if (!file.IsValid())
            return;
        const TFSSpec resolved = UFSSpec::ResolveAlias(file, true);
        // Set before the preview is shown, because MediaPreviewWillStartPlaying uses it to mark
        // the row and can be called while DoPlayFile is still running.
        fPlayingIndex = row;
        DoPlayFile(resolved);
    } catch (...) {
        LogCaught();
        // Nothing to report: the item simply does not play.
    }
}

void TMediaBrowserSubView::DoStop()
{
    StopAndClosePreview();
}

bool TMediaBrowserSubView::IsPlaying()
{
    return fPreview != nullptr && fPreview->IsPlaying();
}

void TMediaBrowserSubView::DoRevealInFinder()
{
    const STableIndex row = GetFirstSelectedIndex();
    CMediaBrowserStorage* storage = GetItemStorage();
    if (row < 1 || storage == nullptr)
        return;
    try {
        // Unlike DoPlay, this does not resolve an alias: the item's own file is revealed, not its
        // target.
        const TFSSpec file = storage->GetItemFSSpec(row);
        if (file.IsValid())
            UCarbon::RevealFileInFinder(file);
    } catch (...) {
        LogCaught();
        // Revealing is a courtesy; a failure says nothing.
    }
}

QMenu* TMediaBrowserSubView::CopyContextualMenuForView(CGPoint, TViewPlus*, bool lists)
{
    std::unique_ptr<QMenu> menu;
    try {
        menu = UIBCarbonRuntime::CreateMenuFromNib(TCFString(kNib), TCFString(lists ? kListMenu : kItemMenu));
    } catch (const LException&) {
        return nullptr;
    }
    if (!menu)
        return nullptr;
    GiveCommandsByName(menu.get());
    QAction* parent = FindCommand(menu.get(), mbcommands::kAddToMenu);
    if (parent == nullptr || parent->menu() == nullptr || fNotifyClient == nullptr)
        return menu.release();
    QMenu* submenu = parent->menu();
    const int count = fNotifyClient->GetNumberOfDestinations();
    for (int i = 1; i <= count; ++i) {
        TCFString name;
        fNotifyClient->GetIndDestinationName(i, name);
        // Skipped destinations keep their number: if the second of three has no name, the two
        // items carry 1 and 3, as the notify client counts them.
        if (name.IsEmpty())
            continue;
        QAction* item = submenu->addAction(name.Ref());
        SetActionCommand(item, int32_t(lists ? mbcommands::kAddListTo : mbcommands::kAddItemsTo));
        item->setProperty(mbcommands::kDestinationProperty, i);
        // The menu sends only the command: the choice is kept until the command asks for it.
        QObject::connect(item, &QAction::triggered, [this, i] { fChosenDestination = i; });
    }
    return menu.release();
}

bool TMediaBrowserSubView::ValidateHICommand(const HICommandExtended& command)
{
    switch (command.commandID) {
    case mbcommands::kAddToMenu:
    case mbcommands::kAddItemsTo:
    case mbcommands::kAddListTo: return true;
    default: return fNotifyClient != nullptr && fNotifyClient->ValidateHICommand(command);
    }
}

void TMediaBrowserSubView::DoPlayFile(const TFSSpec& file)
{
    if (fPreview) {
        StopAndClosePreview();
        return;
    }
    // Read before the preview is created, so that it names the window the user was working in.
    QWidget* front = QApplication::activeWindow();
    std::unique_ptr<CMediaPreview> preview = CMediaPreview::CreatePreviewWithOwnerForFile(this, file);
    if (!preview)
        return;
    QRect start;
    GetPreviewStartRect(&start);
    const QRect bounds = front != nullptr ? QRect(front->mapToGlobal(QPoint(0, 0)), front->size()) : start;
    if (start.isEmpty())
        start = bounds;
    // Ownership must be in place before DoShow, since the callbacks compare against fPreview. They
    // may also move the preview to fClosed while it is showing, which is why the call goes through
    // a plain pointer.
    fPreview = std::move(preview);
    CMediaPreview* showing = fPreview.get();
    ++fShowing;
    showing->DoShow(start, bounds);
    --fShowing;
    // Only the outermost showing frees the closed preview; with a nested one still counted, its
    // code could be on the stack.
    if (fShowing == 0)
        fClosed.reset();
}

void TMediaBrowserSubView::GetPreviewStartRect(QRect* rect)
{
    if (rect != nullptr)
        *rect = QRect();
}

// The kept choice is cleared on every call, so it cannot leak into a later command. The item's own
// number wins: with 1 kept and an item carrying 3, the result is 3. An item without the property
// reads as 0 and falls back to the kept choice.
int TMediaBrowserSubView::TakeDestinationOfCommand(const HICommandExtended& command)
{
    const int chosen = fChosenDestination;
    fChosenDestination = 0;
    if (command.menu) {
        const QList<QAction*> actions = command.menu->actions();
        if (command.menuItemIndex >= 1 && command.menuItemIndex <= actions.size())
            if (const int index =
                    actions[command.menuItemIndex - 1]->property(mbcommands::kDestinationProperty).toInt();
                index > 0)
                return index;
    }
    return chosen;
}
