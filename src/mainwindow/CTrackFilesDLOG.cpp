/*
 * Runs a dialog that edits a caller's vector of tracks in place, showing the same tracks as rows
 * of a list. ITrackFilesDLOG builds the views once and must come before RunTrackFilesDLOG, which
 * fills the rows and waits for the answer. The list reports selection changes and drops through
 * ProviderChanged, and the buttons arrive through DoCommand; both end in the routines that add or
 * remove tracks. The vector counts from 0 and the row array from 1, and the two must hold the same
 * tracks in the same order.
 */
#include "mainwindow/CTrackFilesDLOG.h"

#include "core/LException.h"
#include "disc/CTrack.h"
#include "framework/app/Commands.h"
#include "framework/controls/CButton.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CScrollPane.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/UControlState.h"
#include "platform/Errors.h"
#include "views/dnd/CDropArea.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int16_t kHeaderHeight = 16;
constexpr int16_t kTitleCount = 4;

// The titles of the list's columns, over the rows' texts; it follows the list's width, which its scroll
// bar narrows.
class TrackListHeader : public CPane {
public:
    TrackListHeader(CView* enclosure, int16_t width, const CTrackList& list,
                    const CTrackList::RowPlaces& places, int16_t titles)
        : fList(list), fPlaces(places)
    {
        IPane(enclosure, nullptr, width, kHeaderHeight, 0, 0, kSizingStretch, kSizingKeepTop);
        // String items count from 1, and their order must match DrawRowTexts: number, name, then
        // the two short texts.
        for (int16_t item = 1; item <= kTitleCount; ++item)
            fTitles.push_back(TCFString::Res(titles, item).Ref());
    }
    void Draw(Rect*) override
    {
        QPainter* painter = CurrentPainter();
        if (painter == nullptr)
            return;
        // The list's frame is read anew at each drawing, so the titles that are placed from the
        // right edge move with the rows' texts when the width changes.
        LongRect frame;
        fList.GetFrame(&frame);
        CTrackList::DrawRowTexts(*painter, LongRect{0, 0, kHeaderHeight, frame.right - frame.left}, fPlaces,
                                 fTitles);
    }

private:
    const CTrackList& fList;
    CTrackList::RowPlaces fPlaces;
    std::vector<QString> fTitles;
};

}  // namespace

// ---- The dialog ----------------------------------------------------------------------------------------

CTrackFilesDLOG::~CTrackFilesDLOG() = default;

void CTrackFilesDLOG::ITrackFilesDLOG(int16_t dlogID, CDirectorOwner* owner, CTrackList* list,
                                      const CTrackList::RowPlaces& places, int16_t titles)
{
    // Kept because RunTrackFilesDLOG needs the ID again to run the dialog.
    fDLOGID = dlogID;
    IDLOGDirector(dlogID, owner, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    auto* area = dynamic_cast<CPane*>(dialog->FindViewByID(kItemList));
    fRemove = dynamic_cast<CButton*>(dialog->FindViewByID(kItemRemove));
    fOptions = dynamic_cast<CButton*>(dialog->FindViewByID(kItemOptions));
    // The Options button is not tested here, since a dialog may lack it; each later use of
    // fOptions checks for null. On this failure no view holds the list yet, so it is deleted
    // before the throw.
    if (area == nullptr || fRemove == nullptr) {
        delete list;
        LException::Throw(kErrResourceNotFound);
    }
    // The item passes its clicks on to the list inside.
    area->SetWantsClicks(true);
    LongRect interior;
    area->GetInterior(&interior);
    const auto width = int16_t(interior.right - interior.left);
    // The header takes the top of the item and the scroll pane the rest: an interior 200 high
    // leaves 184 for the list, starting at 16.
    const auto height = int16_t(interior.bottom - interior.top - kHeaderHeight);
    auto* scroll = new CScrollPane(area, dialog, width, height, 0, kHeaderHeight, kSizingStretch,
                                   kSizingStretch, false, true, false);
    scroll->SetBorder(new CPaneBorder(CPaneBorder::kBorderFrame));
    fList = list;
    // Keys the list leaves, Return and Escape among them, go to the dialog.
    fList->ITrackList(scroll, dialog, 0, 0, width, height, kSizingStretch, kSizingStretch);
    fList->FitToEnclosure(true, true);
    scroll->InstallPanorama(fList);
    fList->SetTableHeader(new TrackListHeader(area, width, *fList, places, titles));
    fList->SetCanBeGopher(true);
    fList->SetDblClickCmd(cmdTrackOptions);
    // Files from the desktop become tracks where they are let go.
    fList->AcceptFlavors({flavors::kFiles});
    // This must follow ITrackList, which turns the drop line off.
    fList->SetDrawsDropHighlight(true);
    fRows = new TPtrArray<CTrack>;
    fList->SetArray(fRows, true);
    // From here on the list's broadcasts reach ProviderChanged, which handles both selection
    // changes and drops.
    DependUpon(fList);
}

bool CTrackFilesDLOG::RunTrackFilesDLOG(const std::vector<CTrack*>& callersTracks,
                                        std::vector<CTrack*>* tracks)
{
    if (tracks == nullptr)
        LException::Throw(kErrNilPointer);
    // A copy is kept, so the caller's tracks can still be told from those made here after the
    // edited vector has changed.
    fCallersTracks = callersTracks;
    fTracks = tracks;
    // Rows of an earlier run are cleared from the end. The tracks then go into the rows alone,
    // because the vector holds them already.
    while (fRows->GetNumItems() > 0)
        fRows->DeleteItem(fRows->GetNumItems());
    for (CTrack* track : *tracks)
        fRows->Add(track);
    SetControlEnabled(fRemove, false);
    if (fOptions != nullptr)
        SetControlEnabled(fOptions, false);
    // Edits go into the caller's vector as they are made; the result tells the answer and undoes
    // nothing.
    return RunSourceDialog(fDLOGID, *this) == cmdOK;
}

bool CTrackFilesDLOG::IsCallersTrack(const CTrack* track) const
{
    return std::find(fCallersTracks.begin(), fCallersTracks.end(), track) != fCallersTracks.end();
}

std::vector<int32_t> CTrackFilesDLOG::SelectedRows() const
{
    const std::vector<int16_t> rows = fList->SelectedRows();
    return std::vector<int32_t>(rows.begin(), rows.end());
}

void CTrackFilesDLOG::SelectRow(int32_t row, bool extend)
{
    if (row < 0 || row >= fList->GetRowCount())
        return;
    fList->SelectCell(Point{int16_t(row), 0}, extend, true);
    fList->ScrollToSelection();
}

// The position is a 0-based gap from 0 to the number of tracks. Position 2 puts the track at index
// 2 of the vector and makes it item 3 of the rows.
void CTrackFilesDLOG::InsertTrack(CTrack* track, int32_t position)
{
    fTracks->insert(fTracks->begin() + position, track);
    fRows->InsertAt(track, position + 1);
}

// The row must exist, as it is not checked here. The track itself is not deleted: the caller gets
// the pointer and decides.
CTrack* CTrackFilesDLOG::RemoveTrackAt(int32_t row)
{
    CTrack* track = (*fTracks)[size_t(row)];
    fTracks->erase(fTracks->begin() + row);
    fRows->DeleteItem(row + 1);
    return track;
}

bool CTrackFilesDLOG::AddFile(const TFSSpec& file, int32_t& position)
{
    const std::vector<int32_t> trackIndexes = TrackIndexesOf(file);
    // A refused file beeps but still returns true, so the files after it get their turn; false is
    // kept for a track that could not be made.
    if (trackIndexes.empty()) {
        QApplication::beep();
        return true;
    }
    for (const int32_t index : trackIndexes) {
        CTrack* track = nullptr;
        try {
            track = CreateTrack(file, index);
        } catch (const LException&) {
            return false;
        }
        InsertTrack(track, position);
        // Moving on after each insertion keeps a file's tracks in order and tells the caller where
        // the next file goes. Tracks inserted before a failure stay.
        ++position;
    }
    return true;
}

void CTrackFilesDLOG::DoAddFSSpecList(const std::vector<TFSSpec>& files, int32_t position)
{
    if (fTracks == nullptr)
        return;
    // While this is set, selection changes do not adjust the buttons; that is done once at the
    // end.
    fBusy = true;
    fList->DeselectAll(true);
    // A position outside the list goes to the nearest end: with 4 tracks, -1 becomes 0 and 10
    // becomes 4.
    int32_t at = std::clamp<int32_t>(position, 0, int32_t(fTracks->size()));
    const int32_t first = at;
    for (const TFSSpec& file : files) {
        if (fTracks->size() >= kMaxTracks) {
            QApplication::beep();
            break;
        }
        if (!AddFile(file, at))
            break;
    }
    // The new rows alone end up selected, as the old selection was dropped above. Three tracks
    // added at 2 leave `at` at 5 and select rows 2, 3 and 4.
    for (int32_t row = first; row < at; ++row)
        SelectRow(row, true);
    fList->Refresh();
    fBusy = false;
    AdjustButtons();
}

void CTrackFilesDLOG::DoAcceptDropData(CDropData* data)
{
    if (data != nullptr && data->kind == flavors::kFiles)
        DoAddFSSpecList(data->files, data->insertionIndex);
}

void CTrackFilesDLOG::DoRemoveTrack()
{
    const std::vector<int32_t> rows = SelectedRows();
    if (rows.empty() || fTracks == nullptr)
        return;
    fBusy = true;
    // Going from the bottom up keeps the remaining row numbers valid. With rows 1 and 3 selected,
    // removing 1 first would turn row 3 into row 2.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        CTrack* track = RemoveTrackAt(*row);
        // The caller's tracks stay the caller's; only tracks made here are deleted.
        if (!IsCallersTrack(track))
            delete track;
    }
    fList->DeselectAll(true);
    fList->Refresh();
    fBusy = false;
    AdjustButtons();
}

void CTrackFilesDLOG::AdjustButtons()
{
    const bool any = !SelectedRows().empty();
    SetControlEnabled(fRemove, any);
    if (fOptions != nullptr)
        SetControlEnabled(fOptions, any);
}

void CTrackFilesDLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider == fList && reason == kTableSelectionChanged && !fBusy)
        AdjustButtons();
    // The cast relies on the list sending a CDropData with this message. The base class is told of
    // every change as well, handled here or not.
    if (provider == fList && reason == CTrackList::kMsgDrop)
        DoAcceptDropData(static_cast<CDropData*>(info));
    CDLOGDirector::ProviderChanged(provider, reason, info);
}

void CTrackFilesDLOG::DoCommand(int32_t command)
{
    switch (command) {
    case cmdAddTrack: DoAddTrack(); break;
    case cmdRemoveTrack: DoRemoveTrack(); break;
    // A double click in the list sends this command too, so it can come without the Options
    // button.
    case cmdTrackOptions: DoTrackOptions(); break;
    default: CDLOGDirector::DoCommand(command); break;
    }
}
