/*
 * Shows one folder at a time through a CMBFileBrowserSource, which both the table's storage and
 * the path pop-up read. FinishCreate needs its order: the panel's controls, then the source, then
 * the table over it. Button clicks and pop-up choices are sent as commands and come back in
 * ProcessHICommand, which, like a double-click on a folder, ends in SetDirectory. That method
 * moves the source, then brings pop-up, table and preferences into line with it.
 */
#include "browser/ui/files/FileBrowserMBSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"

#include <QAbstractButton>

#include <exception>

namespace {

constexpr const char* kPanel = "FileBrowser";

// A folder that the browser opens rather than plays: not a package.
bool IsPlainFolder(const TFSSpec& item)
{
    return item.IsFolder() && !item.IsBundle();
}

}  // namespace

FileBrowserMBSubView::FileBrowserMBSubView(QWidget* view) : TMBNameTableSubView(view) {}

FileBrowserMBSubView::~FileBrowserMBSubView()
{
    // The base destructor releases the table too, but fSource is a member of this class and is
    // gone by then, so the storage has to be let go here.
    ReleaseTable();
    StopAndClosePreview();
}

void FileBrowserMBSubView::FinishCreate()
{
    QWidget* content = GetView();
    if (CHIView panel = LoadPanel(kPanel, kPanelID)) {
        fPathPopup = qobject_cast<QComboBox*>(panel.FindSubview(kPathPopupID, false).Get());
        if (QWidget* view = panel.FindSubview(kContentViewID, false).Get())
            content = view;
        // The command is copied into the lambda because the loop's pair no longer exists when a
        // click arrives.
        for (const auto& button :
             {std::pair{kHomeButtonID, kHomeCommand}, std::pair{kUpButtonID, kUpCommand}})
            if (auto* control = qobject_cast<QAbstractButton*>(panel.FindSubview(button.first, false).Get()))
                QObject::connect(control, &QAbstractButton::clicked, control,
                                 [this, command = button.second] { SendCommand(command); });
    }
    // Qt sends activated for the user's choice and not for setCurrentIndex, so rebuilding the
    // pop-up does not navigate.
    if (fPathPopup)
        QObject::connect(fPathPopup.data(), qOverload<int>(&QComboBox::activated), fPathPopup.data(),
                         [this](int) { SendCommand(kPathCommand); });

    const TFSSpec folder = gPrefs ? gPrefs->GetMBLastFileBrowserFolder() : UFSSpec::GetHomeFolder();
    fSource = std::make_unique<CMBFileBrowserSource>(folder);
    fSource->AddCallback(&SourceChangedCB, this);
    MakeTable(content, kTableContainerID, kTableID, fSource.get(), &SourceChangedCB, this, true);
    RebuildPopupMenu();
}

void FileBrowserMBSubView::SourceChangedCB(Int64, void* data)
{
    if (auto* subview = static_cast<FileBrowserMBSubView*>(data))
        subview->RebuildPopupMenu();
}

void FileBrowserMBSubView::RebuildPopupMenu()
{
    if (!fPathPopup || !fSource)
        return;
    const QSignalBlocker quiet(fPathPopup.data());
    fPathPopup->clear();
    for (long i = 0; i < fSource->GetNumLists(false); ++i) {
        const Int64 list = fSource->GetListID(i, false);
        // Names are shown as they are: nothing in them is read as markup.
        fPathPopup->addItem(fSource->GetListIcon(list).Icon(), fSource->GetListTitle(list).Ref());
    }
    fPathPopup->setCurrentIndex(0);
}

void FileBrowserMBSubView::SetDirectory(const TFSSpec& folder)
{
    if (!fSource)
        return;
    // The selection refers to rows of the old folder, so it is dropped before the source moves on.
    if (GetTable())
        GetTable()->DeselectAll(false);
    fSource->SetDirectory(folder);
    RebuildPopupMenu();
    if (GetNotifyClient() != nullptr)
        GetNotifyClient()->PlaylistHasChanged(0, true);
    DoFilter(TCFString());
    if (gPrefs)
        gPrefs->SetMBLastFileBrowserFolder(fSource->ShownFolder());
}

void FileBrowserMBSubView::GoUp()
{
    // The list after the shown folder is its parent; the computer level has none above it.
    if (fSource && fSource->GetNumLists(false) > 1)
        SetDirectory(fSource->GetListFSSpec(fSource->GetListID(1, false)));
}

void FileBrowserMBSubView::DoDoubleClickInDirectoryContentTable(STableIndex row)
{
    const TFSSpec item = FileOfRow(fSource.get(), row);
    if (!item.IsValid())
        return;
    TFSSpec target;
    try {
        // Resolved before the test, so that an alias to a folder opens that folder instead of
        // being played.
        target = UFSSpec::ResolveAlias(item, true);
    } catch (const std::exception&) {
        SetDirectory(TFSSpec());
        return;
    }
    if (IsPlainFolder(target))
        SetDirectory(target);
    else
        SendCommand(mbcommands::kPlay);
}

void FileBrowserMBSubView::DoFilter(const TCFString& text)
{
    FilterTable(text);
}

void FileBrowserMBSubView::DoCheckForUpdates()
{
    if (fSource)
        fSource->CheckForUpdate();
}

TCFString FileBrowserMBSubView::GetSpotlightParameter()
{
    return fSource ? fSource->GetSpotlightParameter() : TCFString();
}

bool FileBrowserMBSubView::CanPlaySelection()
{
    try {
        if (!fSource || !GetTable() || fSource->IsNetworksFolder() || GetTable()->GetNumSelectedCells() != 1)
            return false;
        const TFSSpec item = FileOfRow(fSource.get(), GetTable()->GetFirstSelectedIndex());
        const TFSSpec target = UFSSpec::ResolveAlias(item, false);
        // A bundle is not a plain folder, so it gets as far as CanPreviewFile, which decides.
        return !IsPlainFolder(target) && CMediaPreview::CanPreviewFile(target);
    } catch (const std::exception&) {
        return false;
    }
}

OSStatus FileBrowserMBSubView::ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                                                TCarbonEvent& event)
{
    switch (command.commandID) {
    case kHomeCommand: SetDirectory(UFSSpec::GetHomeFolder()); return noErr;
    case kPathCommand:
        // Entries are in list order, so an entry's index is its list's index: for a folder two
        // levels below a volume's root they are folder, parent, root and computer, and index 2
        // leads to the root.
        if (fPathPopup && fSource && fPathPopup->currentIndex() >= 0)
            SetDirectory(fSource->GetListFSSpec(fSource->GetListID(fPathPopup->currentIndex(), false)));
        return noErr;
    case kUpCommand: GoUp(); return noErr;
    // The table's double-click is handled in the base class, which calls back through
    // DoDoubleClickRow.
    default: return TMBNameTableSubView::ProcessHICommand(command, call, event);
    }
}
