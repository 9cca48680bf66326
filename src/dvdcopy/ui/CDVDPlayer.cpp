/*
 * Runs one process-wide DVD player made of a playback object, a viewer window and a controller
 * window. PlayTitle has InitializePlayback make what is missing, loads the folder through
 * DoDVDFileChange and then shows the windows. StopPlayback closes the media and lets both windows
 * go, but keeps the playback object for the next run. While the viewer is open without media, the
 * volume listener starts a disc that gets mounted. fPreview, set by Q2PreviewTitle and cleared by
 * StopPlayback, decides whether ShowController shows the controller and whether open windows are
 * used again.
 */
#include "dvdcopy/ui/CDVDPlayer.h"

#include "core/LException.h"
#include "dvdcopy/ui/CQ2DVDViewController.h"
#include "dvdcopy/ui/CQ2PreviewControllerWindow.h"
#include "platform/Files.h"
#include "platform/MountInfo.h"
#include "platform/VolumeEvents.h"
#include "platform/media/DvdPlayback.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <filesystem>

namespace fs = std::filesystem;
using platform::media::DvdPlayback;

namespace {

// A VIDEO_TS folder in the root of a file system mounted from an optical drive is disc media; any other
// is a folder of files.
bool IsDiscFolder(const fs::path& videoTS)
{
    if (videoTS.filename() != "VIDEO_TS")
        return false;
    std::vector<platform::MountEntry> mounts;
    if (platform::ReadMountInfo(mounts) != kNoErr)
        return false;
    // The comparison is by text, so the path is normalised first: "/mnt//disc/VIDEO_TS" gives
    // "/mnt/disc". The first mount at that path decides; a folder deeper inside a mounted disc
    // matches none and counts as files.
    const std::string root = videoTS.parent_path().lexically_normal().string();
    for (const platform::MountEntry& mount : mounts)
        if (mount.mountPoint == root)
            return mount.source.rfind("/dev/sr", 0) == 0 || mount.fileSystem == "udf" ||
                   mount.fileSystem == "iso9660";
    return false;
}

}  // namespace

CDVDPlayer* CDVDPlayer::GetInstance()
{
    static CDVDPlayer player;
    return &player;
}

CDVDPlayer::CDVDPlayer() = default;

CDVDPlayer::~CDVDPlayer()
{
    // The process-wide player outlives the application object: windows can no longer be destroyed then.
    if (!QCoreApplication::instance()) {
        // Gives up ownership without deleting, so that the member's own destructor does not
        // destroy the playback object either.
        fPlayback.release();
        return;
    }
    delete fViewer.data();
    delete fController.data();
}

int32_t CDVDPlayer::Q2PreviewTitle(const TFSSpec& videoTS, int32_t title, const TCFString& windowTitle)
{
    // Set before PlayTitle, which reads it both when choosing the windows and when showing the
    // controller.
    fPreview = true;
    return PlayTitle(videoTS, title, windowTitle);
}

int32_t CDVDPlayer::PlayTitle(const TFSSpec& videoTS, int32_t title, const TCFString& windowTitle)
{
    try {
        InitializePlayback(windowTitle);
    } catch (const LException& error) {
        return error.GetErrorCode();
    }
    fMedia = videoTS;
    fTitle = title;
    const int32_t result = DoDVDFileChange(videoTS, title);
    if (result != kNoErr) {
        // Also takes down a viewer still on screen from an earlier preview, and ends the preview
        // mode.
        StopPlayback();
        return result;
    }
    ShowViewer();
    ShowController();
    return kNoErr;
}

void CDVDPlayer::InitializePlayback(const TCFString& windowTitle)
{
    // An open preview keeps its windows and gets a new title; PlayTitle then changes the media in
    // them.
    if (fViewer && fPreview && fPlayback) {
        fViewer->setWindowTitle(windowTitle.Ref());
        return;
    }
    // The error handler is connected only where the object is made. The object outlives
    // StopPlayback, so connecting on each run would open several boxes for one error.
    if (!fPlayback) {
        fPlayback = std::make_unique<DvdPlayback>();
        QObject::connect(
            fPlayback.get(), &DvdPlayback::PlaybackError, fPlayback.get(), [this](int32_t error) {
                auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Quilvar"),
                                            ErrorMessage(error).Ref(), QMessageBox::Ok, fViewer.data());
                box->setAttribute(Qt::WA_DeleteOnClose);
                // Returns at once, so playback signals are not held up by a waiting box; closing
                // the box deletes it.
                box->open();
            });
    }
    if (!fVolumeListener)
        fVolumeListener = platform::AddVolumeListener([this](platform::VolumeEvent event, int16_t volume) {
            if (event == platform::VolumeEvent::kMounted)
                ProcessVolumeMounted(volume);
        });
    // The viewer comes before the controller, which is built on it. Its StateChanged connection
    // ends with the window, so a new viewer needs its own.
    fViewer = new CQ2DVDViewController(this);
    fViewer->IQ2DVDViewController(windowTitle);
    // The viewer's title says where playback is as soon as that changes, not at its next tick.
    QObject::connect(fPlayback.get(), &DvdPlayback::StateChanged, fViewer.data(),
                     &CQ2DVDViewController::SyncTitle);
    fController = new CQ2PreviewControllerWindow(*this, fViewer.data());
    fController->IQ2PreviewControllerWindow();
    fViewer->SyncOverlay();
}

int32_t CDVDPlayer::DoDVDFileChange(const TFSSpec& videoTS, int32_t title)
{
    if (!fPlayback)
        return kNoErr;
    const fs::path folder = fs::path(videoTS.GetFullPath().UTF8());
    // The old media goes first: if the new folder cannot be opened, nothing is left loaded.
    fPlayback->CloseMedia();
    if (const int32_t opened = fPlayback->OpenMedia(folder.string(), IsDiscFolder(folder)); opened != kNoErr)
        return opened;
    // A title the disc does not have is ignored: playback starts where the disc starts.
    if (title > 0 && title <= fPlayback->TitleCount())
        fPlayback->SetTitle(title);
    if (fController)
        fController->DoPlay();
    else
        fPlayback->Play();
    return kNoErr;
}

int32_t CDVDPlayer::StopPlayback()
{
    if (!fViewer && !fController && !fPlayback)
        return kNoErr;
    if (fVolumeListener)
        platform::RemoveVolumeListener(fVolumeListener);
    // Zero means no listener, which is what InitializePlayback tests before adding one again.
    fVolumeListener = 0;
    if (fPlayback)
        fPlayback->CloseMedia();
    // Either window may be what asked to stop, from inside its own handler: they go once it returns.
    if (fViewer) {
        fViewer->Detach();
        fViewer->hide();
        fViewer->deleteLater();
    }
    if (fController) {
        fController->Detach();
        fController->hide();
        fController->deleteLater();
    }
    // The windows still exist until the event loop deletes them. Clearing the pointers now makes
    // the player treat them as gone, so a PlayTitle before that builds new ones.
    fViewer.clear();
    fController.clear();
    fPreview = false;
    return kNoErr;
}

void CDVDPlayer::ProcessVolumeMounted(int16_t volume)
{
    platform::VolumeInfo info;
    // Media already loaded is never replaced by a newly mounted disc.
    if (!fPlayback || !fViewer || fPlayback->HasMedia() || platform::GetVolume(volume, info) != kNoErr)
        return;
    const fs::path videoTS = fs::path(info.mountPoint) / "VIDEO_TS";
    // The check has just shown the folder to be disc media, hence the fixed true.
    if (!IsDiscFolder(videoTS) || fPlayback->OpenMedia(videoTS.string(), true) != kNoErr)
        return;
    fMedia = TFSSpec::FromPOSIXPath(videoTS.string());
    if (fController)
        fController->DoPlay();
    else
        fPlayback->Play();
}

bool CDVDPlayer::IsPlaying() const
{
    return fPlayback && fPlayback->IsPlaying();
}

void CDVDPlayer::ShowViewer()
{
    if (!fViewer)
        return;
    fViewer->DoShow();
    fViewer->SyncOverlay();
}

void CDVDPlayer::ShowController()
{
    if (!fPreview || !fController)
        return;
    DoShowController();
    if (fViewer)
        fViewer->SyncOverlay();
}

// Shows the controller whatever fPreview says, unlike ShowController.
void CDVDPlayer::DoShowController()
{
    if (fController) {
        fController->show();
        fController->raise();
    }
}

void CDVDPlayer::DoHideController()
{
    if (fController)
        fController->hide();
}

void CDVDPlayer::SyncOverlay(const QRect& viewerBounds)
{
    if (!fController)
        return;
    const QSize size = fController->size();
    // Keeps the controller 30 pixels in from the left and 10 above the lower edge. QRect::bottom()
    // is the last row inside, hence the + 1: a viewer at (100, 100) of 720 by 480 has bottom 579,
    // and a controller 60 high goes to (130, 510).
    fController->move(viewerBounds.left() + 30, viewerBounds.bottom() + 1 - size.height() - 10);
}

// Null before the first run and after StopPlayback.
CQ2DVDViewController* CDVDPlayer::Viewer() const
{
    return fViewer.data();
}

CQ2PreviewControllerWindow* CDVDPlayer::Controller() const
{
    return fController.data();
}

TCFString CDVDPlayer::ErrorMessage(int32_t error)
{
    QString text;
    if (error == platform::media::kErrDvdEncrypted)
        text = QStringLiteral("This disc is encrypted and cannot be played (error ^0).");
    else if (error == platform::media::kErrNotDvdVideo)
        text = QStringLiteral("This folder holds no DVD-Video that can be played (error ^0).");
    else
        text = QStringLiteral("The DVD could not be played (error ^0).");
    // Puts the code in place of the mark: -43 gives "(error -43)".
    return TCFString(text.replace(QStringLiteral("^0"), QString::number(error)));
}
