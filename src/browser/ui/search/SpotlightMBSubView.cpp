/*
 * Runs the search panel: it ties the place and kind pop-ups, the results table, the busy indicator
 * and the status line to one CMBSpotlightSource. A choice in a pop-up is sent as a command, comes
 * back through ProcessHICommand, and there changes the source, the preferences and the display.
 * The source reports back through SourceChangedCB, which updates the count or rebuilds the place
 * menu. Positions in the place pop-up match the source's list positions, and several methods
 * depend on that. The panel's controls may be absent, so each is checked before use.
 */
#include "browser/ui/search/SpotlightMBSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "core/prefs/CVeskoPrefs.h"
#include "platform/windowing/Choosers.h"

namespace {

constexpr const char* kPanel = "Spotlight";
constexpr uint32_t kChooseFolderFlags = 0x10A5;

bool IsPlainFolder(const TFSSpec& item)
{
    return item.IsFolder() && !item.IsBundle();
}

}  // namespace

SpotlightMBSubView::SpotlightMBSubView(QWidget* view) : TMBNameTableSubView(view) {}

SpotlightMBSubView::~SpotlightMBSubView()
{
    // The table was made with a bare pointer to fSource. That member is destroyed before the base
    // destructor runs, so the table has to be released here.
    ReleaseTable();
    StopAndClosePreview();
}

void SpotlightMBSubView::FinishCreate()
{
    // The table goes into the whole view if the panel doesn't load or has no content view.
    QWidget* content = GetView();
    if (CHIView panel = LoadPanel(kPanel, kPanelID)) {
        fPlacePopup = qobject_cast<QComboBox*>(panel.FindSubview(kPlacePopupID, false).Get());
        fKindPopup = qobject_cast<QComboBox*>(panel.FindSubview(kKindPopupID, false).Get());
        fProgress = panel.FindSubview(kProgressID, false).Get();
        fStatus = qobject_cast<QLabel*>(panel.FindSubview(kStatusID, false).Get());
        if (QWidget* view = panel.FindSubview(kContentViewID, false).Get())
            content = view;
    }
    // The activated signal comes only from a choice by the user, so setting the current entry in
    // code doesn't send the command.
    if (fPlacePopup)
        QObject::connect(fPlacePopup.data(), qOverload<int>(&QComboBox::activated), fPlacePopup.data(),
                         [this](int) { SendCommand(kPlaceCommand); });
    if (fKindPopup)
        QObject::connect(fKindPopup.data(), qOverload<int>(&QComboBox::activated), fKindPopup.data(),
                         [this](int) { SendCommand(kKindCommand); });

    int32_t place = gPrefs ? gPrefs->GetMBSpotlightWhere() : CMBSpotlightSource::kPlaceHome;
    const int32_t kind = gPrefs ? gPrefs->GetMBSpotlightKind() : 0;
    TFSSpec folder;
    // A remembered folder place is of use only with its folder; without a valid one the search
    // falls back to home.
    if (place == CMBSpotlightSource::kPlaceFolder) {
        folder = gPrefs ? gPrefs->GetMBSpotlightWhereFolder() : TFSSpec();
        if (!folder.IsValid())
            place = CMBSpotlightSource::kPlaceHome;
    }
    // The source must exist before MakeTable takes its pointer. Its text is still empty, so
    // setting the place and kind here starts no search.
    fSource = std::make_unique<CMBSpotlightSource>();
    fSource->SetWhere(place, folder);
    fSource->SetKind(kind);
    fSource->AddCallback(&SourceChangedCB, this);
    MakeTable(content, kTableContainerID, kTableID, fSource.get(), &SourceChangedCB, this, false);
    if (fProgress)
        fProgress->hide();
    if (fStatus) {
        fStatus->clear();
        fStatus->hide();
    }
    // The entries must be there before one can be selected.
    RebuildPopupMenus();
    SelectPlaceEntry(place);
    if (fKindPopup)
        fKindPopup->setCurrentIndex(kind);
}

void SpotlightMBSubView::SourceChangedCB(Int64 id, void* data)
{
    // The callback carries only a plain pointer, so the subview comes back through data, which
    // must be what was registered with AddCallback.
    auto* subview = static_cast<SpotlightMBSubView*>(data);
    if (subview == nullptr || !subview->fSource)
        return;
    if (id == CMBSpotlightSource::kResultsChanged) {
        subview->UpdateStatusText();
    } else if (id == CMBSpotlightSource::kVolumesChanged) {
        subview->fSource->RescanVolumes();
        // Rebuilding empties the pop-up, and volumes coming or going shift the entries after them.
        // The current place is therefore found again by its id, not by its old position.
        subview->RebuildPopupMenus();
        const Int64 place = subview->fSource->GetWhere();
        if (subview->fSource->GetIndexOfListID(place) < 0) {
            // The searched volume went away: the search keeps its place until it starts again.
            subview->DoFilter(subview->fSearchText);
            subview->SelectPlaceEntry(CMBSpotlightSource::kPlaceHome);
        } else {
            subview->SelectPlaceEntry(place);
        }
    }
}

void SpotlightMBSubView::RebuildPopupMenus()
{
    if (!fPlacePopup || !fSource)
        return;
    // Keeps the pop-up's signals quiet while it is emptied and filled, so that no half-built state
    // is reported.
    const QSignalBlocker quiet(fPlacePopup.data());
    fPlacePopup->clear();
    const long lists = fSource->GetNumLists(true);
    for (long i = 0; i < lists; ++i) {
        const Int64 list = fSource->GetListID(i, true);
        if (fSource->IsSeparator(list)) {
            // A separator takes up a position in a QComboBox too, so entry i stays list i of the
            // source.
            fPlacePopup->insertSeparator(fPlacePopup->count());
            continue;
        }
        fPlacePopup->addItem(fSource->GetListIcon(list).Icon(), fSource->GetListTitle(list).Ref(),
                             QVariant::fromValue(qint64(list)));
    }
    fPlacePopup->insertSeparator(fPlacePopup->count());
    fPlacePopup->addItem(
        TCFString(CMBSpotlightSource::kTextList, CMBSpotlightSource::kTextChooseFolder).Ref());
    // Counts the two entries added after the source's lists. With two volumes and no chosen folder
    // the lists fill 0 to 5, a separator is 6, the folder chooser is 7, and the count is 8.
    fPlaceEntries = fPlacePopup->count();
}

void SpotlightMBSubView::SelectPlaceEntry(Int64 place)
{
    if (!fPlacePopup || !fSource)
        return;
    const QSignalBlocker quiet(fPlacePopup.data());
    const long index = fSource->GetIndexOfListID(place);
    // A place without an entry shows the first one, which is home.
    fPlacePopup->setCurrentIndex(index < 0 ? 0 : int(index));
}

void SpotlightMBSubView::ChoosePlace(int index)
{
    // QComboBox gives -1 when it has no current entry.
    if (!fSource || index < 0)
        return;
    if (index == fPlaceEntries - 1) {
        TFSSpec folder = fSource->GetChosenFolder();
        int32_t folderID = 0;
        if (UNavigation::AskChooseFolder(folder, folderID, kChooseFolderFlags, nullptr) && folder.IsValid()) {
            // The folder is set before the menu is rebuilt, since the source lists a folder entry
            // only once it has a valid folder.
            fSource->SetWhere(CMBSpotlightSource::kPlaceFolder, folder);
            if (gPrefs) {
                gPrefs->SetMBSpotlightWhere(CMBSpotlightSource::kPlaceFolder);
                gPrefs->SetMBSpotlightWhereFolder(folder);
            }
            fSource->RescanVolumes();
            RebuildPopupMenus();
            DoFilter(fSearchText);
        }
        // Also runs when the chooser is cancelled, to move the pop-up from the chooser entry back
        // to the place in force.
        SelectPlaceEntry(fSource->GetWhere());
    } else {
        const Int64 place = fSource->GetListID(index, true);
        // The separator before the chooser entry is unknown to the source, which answers 0 for it;
        // the source's own separators are caught by id.
        if (!fSource->IsSeparator(place) && place != 0) {
            // The empty folder leaves the chosen one in the source, so its entry stays on offer.
            fSource->SetWhere(int32_t(int64_t(place)), TFSSpec());
            if (gPrefs)
                gPrefs->SetMBSpotlightWhere(int32_t(int64_t(place)));
            // SetWhere has already restarted the search if the place changed; this brings the
            // indicator, status line and table in step with it.
            DoFilter(fSearchText);
        }
    }
    if (GetNotifyClient() != nullptr)
        GetNotifyClient()->PlaylistHasChanged(0, false);
}

void SpotlightMBSubView::ChooseKind(int index)
{
    if (!fSource || index < 0)
        return;
    // The position is used as the kind itself, so the pop-up must list its entries in the order of
    // CFolderSearch::Kind: entry 2 searches for movies.
    fSource->SetKind(index);
    DoFilter(fSearchText);
    if (gPrefs)
        gPrefs->SetMBSpotlightKind(index);
    if (GetNotifyClient() != nullptr)
        GetNotifyClient()->PlaylistHasChanged(0, false);
}

void SpotlightMBSubView::DoFilter(const TCFString& text)
{
    fSearchText = text;
    // The indicator is shown before the table is filtered, so that a search ending within that
    // call can still hide it.
    if (!text.IsEmpty()) {
        if (fStatus) {
            fStatus->clear();
            fStatus->show();
        }
        if (fProgress)
            fProgress->show();
    }
    FilterTable(text);
    // If the search is already over, there may be no further callback to write the count and hide
    // the indicator, so it is done here. While it runs, SourceChangedCB does it.
    if (!text.IsEmpty() && fSource && !fSource->IsInProgress()) {
        UpdateStatusText();
    } else if (text.IsEmpty()) {
        if (fProgress)
            fProgress->hide();
        if (fStatus)
            fStatus->hide();
    }
}

void SpotlightMBSubView::UpdateStatusText()
{
    if (!fSource)
        return;
    // While the search runs this is the count so far, and it grows with each batch. None and one
    // have texts of their own; from two on the number is put into the format.
    const long count = fSource->GetNumItems(0);
    TCFString text;
    if (count == 0)
        text = TCFString(CMBSpotlightSource::kTextList, CMBSpotlightSource::kTextNoResult);
    else if (count == 1)
        text = TCFString(CMBSpotlightSource::kTextList, CMBSpotlightSource::kTextOneResult);
    else
        text = TCFString(CMBSpotlightSource::kTextList, CMBSpotlightSource::kTextResultsFormat)
                   .PlugParams(TCFString::Int(Int64(int64_t(count))));
    if (fStatus)
        fStatus->setText(text.Ref());
    if (fProgress && !fSource->IsInProgress())
        fProgress->hide();
}

void SpotlightMBSubView::DoCheckForUpdates()
{
    if (fSource)
        fSource->CheckForUpdate();
    UpdateStatusText();
}

void SpotlightMBSubView::DoDoubleClickInSpotlightTable(STableIndex row)
{
    const TFSSpec file = FileOfRow(fSource.get(), row);
    // The file may have been removed since it was found, so its existence is checked at the click.
    // Folders and bundles are not played.
    if (file.IsValid() && file.Exists() && !file.IsFolder() && !file.IsBundle())
        DoPlay();
}

bool SpotlightMBSubView::CanPlaySelection()
{
    // Only a single selected row can be played; none or several give false.
    if (!GetTable() || GetTable()->GetNumSelectedCells() != 1)
        return false;
    const TFSSpec file = FileOfRow(fSource.get(), GetTable()->GetFirstSelectedIndex());
    return file.IsValid() && !IsPlainFolder(file) && !file.IsBundle() && CMediaPreview::CanPreviewFile(file);
}

OSStatus SpotlightMBSubView::ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                                              TCarbonEvent& event)
{
    switch (command.commandID) {
    case kPlaceCommand:
        if (fPlacePopup)
            ChoosePlace(fPlacePopup->currentIndex());
        // The command counts as handled even when the pop-up is gone, so it isn't passed on to the
        // base class.
        return noErr;
    case kKindCommand:
        if (fKindPopup)
            ChooseKind(fKindPopup->currentIndex());
        return noErr;
    default: return TMBNameTableSubView::ProcessHICommand(command, call, event);
    }
}
