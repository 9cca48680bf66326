/*
 * Runs the shared track files dialog for MPEG movie tracks, adding its own list rows, a chooser
 * for several files and a field for the disc's name. Files picked in DoAddTrack go to
 * DoAddFSSpecList; TrackIndexesOf says whether a file can be used and CreateTrack builds the track
 * for it. ISelectMPEGTracksDLOG has to run before DoSelectMPEGTracksDLOG, which writes to the name
 * field found there.
 */
#include "mainwindow/CSelectMPEGTracksDLOG.h"

#include "core/LException.h"
#include "disc/CDataMPEG.h"
#include "disc/CTrack.h"
#include "framework/dialogs/CDialogText.h"
#include "platform/Errors.h"

#include <QPainter>

namespace {

constexpr int16_t kListStringsID = 8240;
constexpr int16_t kStrChooserTitle = 5;
constexpr int16_t kStrFilterName = 6;
constexpr uint32_t kMPEGFileType = uint32_t(platform::FourCharCode("MPEG"));
// Nothing limits a choice of files but the disc's own track limit.
constexpr int32_t kAnyCount = 0;

}  // namespace

// ---- The list ------------------------------------------------------------------------------------------

std::vector<QString> CMPEGTrackList::RowTexts(CTrack& track, int32_t row)
{
    TCFString name, kind, size;
    track.GetDescription(name, kind, &size);
    return {QString::number(row + 1), name.Ref(), kind.Ref(), size.Ref()};
}

void CMPEGTrackList::DrawCell(Point cell, const LongRect& rect)
{
    QPainter* painter = CurrentPainter();
    CTrack* track = TrackOfRow(cell.v);
    if (painter == nullptr || track == nullptr)
        return;
    DrawRowTexts(*painter, rect, kPlaces, RowTexts(*track, cell.v));
}

// ---- The dialog ----------------------------------------------------------------------------------------

CSelectMPEGTracksDLOG::~CSelectMPEGTracksDLOG() = default;

LFileTypeList CSelectMPEGTracksDLOG::MPEGFileTypes()
{
    return {FileTypeFilter{kMPEGFileType,
                           TCFString(kListStringsID, kStrFilterName).Ref(),
                           {"mpg", "mpeg", "m1v", "m2v", "mpv", "dat"},
                           {}}};
}

bool CSelectMPEGTracksDLOG::AskForMPEGFiles(std::vector<TFSSpec>& files)
{
    const TCFString title(kListStringsID, kStrChooserTitle);
    const LFileTypeList types = MPEGFileTypes();
    return UNavigation::AskChooseAnyFiles(files, &types, kNavAllowMultipleFiles, &title, nullptr, kAnyCount);
}

void CSelectMPEGTracksDLOG::ISelectMPEGTracksDLOG(CDirectorOwner* owner)
{
    ITrackFilesDLOG(kDLOG, owner, new CMPEGTrackList, CMPEGTrackList::kPlaces, kListStringsID);
    // The field can be looked up only after the call above has set up the dialog. A missing field
    // throws here, so DoSelectMPEGTracksDLOG uses fName without a check.
    fName = dynamic_cast<CDialogText*>(GetDLOGDialog()->FindViewByID(kItemName));
    if (fName == nullptr)
        LException::Throw(kErrResourceNotFound);
}

bool CSelectMPEGTracksDLOG::DoSelectMPEGTracksDLOG(const std::vector<CTrack*>& callersTracks,
                                                   std::vector<CTrack*>* tracks, TCFString& name)
{
    fName->SetTextString(name);
    // A cancelled run returns before `name` is written, so the caller keeps its old text.
    if (!RunTrackFilesDLOG(callersTracks, tracks))
        return false;
    name = fName->GetTextString();
    return true;
}

// An empty answer means the file gives no track, and 0 stands for the whole file. Folders are
// ruled out first, so SniffStream is not called on one.
std::vector<int32_t> CSelectMPEGTracksDLOG::TrackIndexesOf(const TFSSpec& file)
{
    if (file.IsFolder() || CDataMPEG::SniffStream(file) == CDataMPEG::Stream::kNone)
        return {};
    return {0};
}

CTrack* CSelectMPEGTracksDLOG::CreateTrack(const TFSSpec& file, int32_t trackIndex)
{
    return NewXATrack<CDataMPEG>(file, trackIndex);
}

void CSelectMPEGTracksDLOG::DoAddTrack()
{
    std::vector<TFSSpec> files;
    if (!fChooser || !fChooser(files))
        return;
    // The current track count puts new files after the last row: 3 when three tracks are listed, 0
    // when there is no list yet.
    DoAddFSSpecList(files, GetTracks() != nullptr ? int32_t(GetTracks()->size()) : 0);
}
