/*
 * Runs the shared track files dialog for tracks made from disc image files, with rows that show
 * playing time and sector size. DoAddTrack asks for one file and passes it to DoAddFSSpecList;
 * TrackIndexesOf lists the tracks inside a file that can be used, and CreateTrack makes a track
 * from a file and one such index. DoTrackOptions changes the sector size of a track already in the
 * list.
 */
#include "mainwindow/CSelectXATracksDLOG.h"

#include "core/LException.h"
#include "core/types/Formatting.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CTrack.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "images/cd/CBinFile.h"
#include "images/cd/CImageFileInfo.h"
#include "mainwindow/CBlocksizeDLOG.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int16_t kListStringsID = 1013;
constexpr int16_t kStrChooserTitle = 5;
constexpr int16_t kStrUnknownSize = 6;
// A track's length counts its two-second pregap.
constexpr int64_t kPregapSectors = 150;

}  // namespace

// ---- The list ------------------------------------------------------------------------------------------

std::vector<QString> CXATrackList::RowTexts(CTrack& track, int32_t row)
{
    TCFString name, kind;
    track.GetDescription(name, kind, nullptr);
    // The sum is made in 64 bits and capped before it is narrowed, so a huge track shows the
    // longest time instead of wrapping to a negative one. A track of 4350 sectors becomes 4500,
    // which is one minute at 75 sectors a second.
    const int64_t sectors = track.GetNumSectors() + kPregapSectors;
    const int32_t size = track.GetSectorSize();
    // A sector size of 0 means unknown and is shown as a text from the string list.
    return {QString::number(row + 1), name.Ref(),
            SectorsToTime(int32_t(std::min<int64_t>(sectors, INT32_MAX)), true).Ref(),
            size != 0 ? QString::number(size) : TCFString(kListStringsID, kStrUnknownSize).Ref()};
}

void CXATrackList::DrawCell(Point cell, const LongRect& rect)
{
    QPainter* painter = CurrentPainter();
    CTrack* track = TrackOfRow(cell.v);
    if (painter == nullptr || track == nullptr)
        return;
    DrawRowTexts(*painter, rect, kPlaces, RowTexts(*track, cell.v));
}

// ---- The dialog ----------------------------------------------------------------------------------------

CSelectXATracksDLOG::~CSelectXATracksDLOG() = default;

void CSelectXATracksDLOG::ISelectXATracksDLOG(CDirectorOwner* owner)
{
    ITrackFilesDLOG(kDLOG, owner, new CXATrackList, CXATrackList::kPlaces, kListStringsID);
    // The options item is only checked for: a dialog without it fails at once instead of opening
    // incomplete.
    if (GetDLOGDialog()->FindViewByID(kItemOptions) == nullptr)
        LException::Throw(kErrResourceNotFound);
}

bool CSelectXATracksDLOG::DoSelectXATracksDLOG(const std::vector<CTrack*>& callersTracks,
                                               std::vector<CTrack*>* tracks)
{
    return RunTrackFilesDLOG(callersTracks, tracks);
}

CTrack* CSelectXATracksDLOG::CreateTrack(const TFSSpec& file, int32_t trackIndex)
{
    return NewXATrack<CDataXAImage>(file, trackIndex);
}

std::vector<int32_t> CSelectXATracksDLOG::TrackIndexesOf(const TFSSpec& file)
{
    std::vector<int32_t> trackIndexes;
    CImageFileInfo info;
    // Tracks inside an image count from 1, which leaves 0 free to mean the whole file. Tracks with
    // mode 0 are skipped, so modes 0, 2, 2 give the indexes 2 and 3. If no track has another mode,
    // the answer is empty.
    if (CBinFile::IsValidMultitrackFile(file, info) && info.NumTracks() > 0) {
        for (int16_t each = 1; each <= int16_t(info.NumTracks()); ++each)
            if (info.GetTrackMode(each) != 0)
                trackIndexes.push_back(each);
    } else {
        trackIndexes.push_back(0);
    }
    return trackIndexes;
}

bool CSelectXATracksDLOG::AskForImageFile(TFSSpec& file)
{
    const TCFString title(kListStringsID, kStrChooserTitle);
    return UNavigation::AskChooseAnyFile(file, nullptr, 0, &title, nullptr, nullptr, false);
}

void CSelectXATracksDLOG::DoAddTrack()
{
    TFSSpec file;
    if (!fChooser || !fChooser(file))
        return;
    DoAddFSSpecList({file}, GetTracks() != nullptr ? int32_t(GetTracks()->size()) : 0);
}

void CSelectXATracksDLOG::DoTrackOptions()
{
    const std::vector<int32_t> rows = SelectedRows();
    if (rows.empty() || GetTracks() == nullptr)
        return;
    // Only the first selected row is edited, even when several are selected. A track whose data is
    // of another class has no sector size to set here, so nothing opens.
    auto* data = dynamic_cast<CDataXAImage*>((*GetTracks())[size_t(rows.front())]->GetTrackData());
    if (data == nullptr)
        return;
    CBlocksizeDLOG sizes;
    sizes.IBlocksizeDLOG(gApplication);
    // The current size goes in as the starting choice and the same variable brings the new one
    // back; it reaches the track only if the size dialog is confirmed.
    int16_t size = int16_t(data->GetSectorSize());
    if (sizes.DoBlocksizeDLOG(&size))
        data->SetBlockSize(size);
    GetList()->Refresh();
}
