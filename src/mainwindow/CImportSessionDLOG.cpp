/*
 * Lists the sessions of a disc and lets the user pick one to import. GetSession() drives it all:
 * ListSessions() groups the tracks from WrittenTracks() into sessions and reads a name for each
 * with VolumeName(), then a modal dialog shows them one per row. The chosen row is used as an
 * index into the same vector, so list and vector must keep the same order. The caller's info is
 * written only after OK.
 */
#include "mainwindow/CImportSessionDLOG.h"

#include "audio/sources/CTOC.h"
#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "recording/CReader.h"
#include "recording/CRecorder.h"
#include "recording/devices/CMMCDrive.h"

#include <QListWidget>
#include <QRadioButton>

#include <array>

namespace {

constexpr int64_t kDescriptorSector = 16;  // the first volume descriptor, from the session's start
// In an ISO 9660 primary volume descriptor the volume identifier is a field of 32 characters
// starting at byte 40.
constexpr int kVolumeIDOffset = 40;
constexpr int kVolumeIDLength = 32;
// 512 sectors of 2048 bytes are 1048576 bytes.
constexpr int64_t kSectorsPerMB = 512;
// This bit of a track's control field is set for data tracks and clear for audio.
constexpr uint8_t kDataTrackControl = 0x04;

// Gives null when the view is missing or of another class. The callers here use the result
// unchecked, so the nib must contain these views with the expected types.
template <class Widget>
Widget* View(CNibDialog& window, const THIViewID& id)
{
    return qobject_cast<Widget*>(window.FindHIView(id, true).Get());
}

struct tTrackRun {
    int32_t session = 0;
    int64_t start = 0;
    int64_t sectors = 0;
};

// The written tracks of the medium: from the track information of a drive that answers it, else from
// the table of contents.
std::vector<tTrackRun> WrittenTracks(CRecorder& recorder)
{
    std::vector<tTrackRun> tracks;
    if (auto* drive = dynamic_cast<CMMCDrive*>(&recorder)) {
        tDiscInformationBlockBE disc;
        // If the drive answers, its list is final even when it is empty. Only a failed command
        // leads on to the table of contents.
        if (drive->ReadDiscInformation(disc) == kNoErr) {
            // The counter is wider than the 8-bit track number, so it can pass 255 and end the
            // loop instead of wrapping round to 0.
            for (uint16_t n = 1; n <= disc.LastTrackInLastSession() && n <= 255; ++n) {
                tTrackInformationBlockBE block;
                // An unreadable, blank or empty track is skipped and the scan goes on, so one bad
                // track does not hide those after it.
                if (drive->ReadTrackInformation(uint8_t(n), block) != kNoErr || block.IsBlank() ||
                    block.fTrackSize == 0)
                    continue;
                tracks.push_back(
                    {int32_t(block.Session()), int64_t(block.fTrackStart), int64_t(block.fTrackSize)});
            }
            return tracks;
        }
    }
    CTOC toc;
    if (recorder.GetTOC(toc) != kNoErr)
        return tracks;
    for (int16_t n = 1; n <= toc.GetNumTracks(); ++n) {
        const tTOCEntry& entry = toc.Track(n);
        // Only data tracks with a length are taken from the table of contents.
        if ((entry.fControl & kDataTrackControl) != 0 && entry.fSize > 0)
            tracks.push_back({int32_t(entry.fSession), entry.fStart, entry.fSize});
    }
    return tracks;
}

// The volume name in the session's primary descriptor; empty when there is none.
TCFString VolumeName(int64_t sessionStart)
{
    try {
        CCDReader reader(false, 2048);
        std::array<uint8_t, 2048> sector{};
        // The descriptor's place is relative to the session: one that starts at sector 11400 has
        // it at 11416.
        reader.ReadBlocks(sessionStart + kDescriptorSector, 1, sector.data());
        // Type 1 with the identifier "CD001" marks a primary volume descriptor; anything else
        // counts as no ISO 9660 volume.
        if (sector[0] != 1 || std::string_view(reinterpret_cast<const char*>(&sector[1]), 5) != "CD001")
            return TCFString();
        QString name =
            QString::fromLatin1(reinterpret_cast<const char*>(&sector[kVolumeIDOffset]), kVolumeIDLength);
        return TCFString(name.trimmed());
    } catch (const LException&) {
        // A read error only costs this session its name; the listing goes on with the others.
        return TCFString();
    }
}

}  // namespace

std::vector<tDiscSession> CImportSessionDLOG::ListSessions(CRecorder& recorder)
{
    std::vector<tDiscSession> sessions;
    for (const tTrackRun& track : WrittenTracks(recorder)) {
        // Compares with the last session only, so the tracks of one session must follow each
        // other. Otherwise the session would be listed twice.
        if (sessions.empty() || sessions.back().number != track.session)
            sessions.push_back({track.session, track.start, 0, TCFString()});
        tDiscSession& session = sessions.back();
        // Each further track extends the session to that track's end, gaps included. Tracks at 0
        // with 1000 sectors and at 1150 with 500 give 1150 + 500 - 0 = 1650.
        session.sectors = track.start + track.sectors - session.start;
    }
    for (tDiscSession& session : sessions) {
        session.volumeName = VolumeName(session.start);
        // Covers blank names, foreign formats and read errors alike; the session number stands in
        // for the name.
        if (session.volumeName.IsEmpty())
            session.volumeName = TCFString::Res(kStrings, kUnnamedSession)
                                     .PlugParams(TCFString(QString::number(session.number)));
    }
    return sessions;
}

CImportSessionDLOG::CImportSessionDLOG()
    : CNibDialogDirector(gApplication), fConnections(std::make_unique<QObject>())
{
}

CImportSessionDLOG::~CImportSessionDLOG()
{
    // Matters when an exception leaves GetSession() during the modal run: the reset there is
    // skipped, and this keeps sCurrent from pointing to a dead dialog.
    if (sCurrent == this)
        sCurrent = nullptr;
}

void CImportSessionDLOG::IImportSessionDLOG(const std::vector<tDiscSession>& sessions, int16_t mode)
{
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    auto* list = View<QListWidget>(*window, kSessionsID);
    // Rows are added in vector order, because GetSession() uses the row as the session's index.
    // The size has one decimal: 1650 sectors are shown as 3.2.
    for (const tDiscSession& session : sessions) {
        const TCFString line =
            TCFString::Res(kStrings, kSessionLine)
                .PlugParams(TCFString(QString::number(session.number)), session.volumeName,
                            TCFString(QString::number(double(session.sectors) / kSectorsPerMB, 'f', 1)),
                            TCFString(QString::number(session.start)));
        list->addItem(line.Ref());
    }
    // The last session is the one a new session usually continues.
    if (list->count() > 0)
        list->setCurrentRow(list->count() - 1);
    // Any mode other than kImportIntoFolder selects the root.
    View<QRadioButton>(*window, mode == kImportIntoFolder ? kIntoFolderID : kIntoRootID)->setChecked(true);
    QObject::connect(list, &QListWidget::itemSelectionChanged, fConnections.get(),
                     [this] { AdjustButtons(); });
    // The row was preselected before the connection existed, so the OK button's first state has to
    // be set by hand.
    AdjustButtons();
}

void CImportSessionDLOG::AdjustButtons()
{
    CNibDialog* window = GetNibDialog();
    // With no row selected there is nothing to import, so OK is disabled.
    window->FindHIView(kOKID, true)
        .SetEnabled(!View<QListWidget>(*window, kSessionsID)->selectedItems().isEmpty());
}

void CImportSessionDLOG::GetSession(tImportSessionInfo& info, CWindow* parent)
{
    // Checked before the disc is read, since ListSessions() takes the recorder by reference.
    if (gRecorder == nullptr || !gRecorder->CanRead())
        LException::Throw(kErrNoRecorder);
    const std::vector<tDiscSession> sessions = ListSessions(*gRecorder);
    if (sessions.empty())
        LException::Throw(kErrParam, TCFString::Res(kStrings, kNoSessions));
    auto dialog = std::make_unique<CImportSessionDLOG>();
    dialog->IImportSessionDLOG(sessions, info.mode);
    CNibDialog* window = dialog->GetNibDialog();
    if (parent != nullptr)
        window->SetSheetWindowParent(parent);
    sCurrent = dialog.get();
    const int32_t answer = dialog->DoModalDialog(cmdOK);
    sCurrent = nullptr;
    // The widgets are read after the modal run, which works because the director is held until
    // this function returns. The row is -1 when none is current.
    const int row = View<QListWidget>(*window, kSessionsID)->currentRow();
    if (answer != cmdOK || row < 0)
        throw LException(1);
    const tDiscSession& chosen = sessions[size_t(row)];
    // The jolietNames flag is left as the caller set it.
    info.sessionStart = chosen.start;
    info.name = chosen.volumeName;
    info.mode = View<QRadioButton>(*window, kIntoFolderID)->isChecked() ? kImportIntoFolder : kImportIntoRoot;
}
