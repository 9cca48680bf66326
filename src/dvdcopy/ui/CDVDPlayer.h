#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>

namespace platform::media {
class DvdPlayback;
}
class CQ2DVDViewController;
class CQ2PreviewControllerWindow;

// The program's DVD player: it plays a title of a VIDEO_TS folder or a disc in the viewer window, with
// the small controller window floating over the viewer's lower-left corner. One player serves the whole
// program; between previews it holds no windows and no media.
class CDVDPlayer {
public:
    static CDVDPlayer* GetInstance();
    CDVDPlayer();
    ~CDVDPlayer();

    // Plays the title (1-based; 0 or less: the disc's own start) of the folder in a viewer named
    // `windowTitle`. A second call while a preview is up keeps the windows and changes the media.
    int32_t Q2PreviewTitle(const TFSSpec& videoTS, int32_t title, const TCFString& windowTitle);
    int32_t PlayTitle(const TFSSpec& videoTS, int32_t title, const TCFString& windowTitle);
    // Ends the preview: the media is closed and both windows go. Safe to call from the windows' own
    // handlers: they are destroyed once those have returned. A second call does nothing.
    int32_t StopPlayback();
    bool IsPlaying() const;

    void ShowViewer();
    void ShowController();
    void DoShowController();
    void DoHideController();
    // Keeps the controller 30 pixels in from the viewer's left edge and 10 above its bottom edge.
    void SyncOverlay(const QRect& viewerBounds);
    int32_t DoDVDFileChange(const TFSSpec& videoTS, int32_t title);

    platform::media::DvdPlayback* Playback() const { return fPlayback.get(); }
    CQ2DVDViewController* Viewer() const;
    CQ2PreviewControllerWindow* Controller() const;

    // The message for a playback failure, shown to the user.
    static TCFString ErrorMessage(int32_t error);

    // A DVD mounted while the preview has no media is opened and played; open media is kept.
    void ProcessVolumeMounted(int16_t volume);

private:
    void InitializePlayback(const TCFString& windowTitle);

    bool fPreview = false;
    TFSSpec fMedia;
    int32_t fTitle = 0;
    std::unique_ptr<platform::media::DvdPlayback> fPlayback;
    QPointer<CQ2DVDViewController> fViewer;
    QPointer<CQ2PreviewControllerWindow> fController;
    int32_t fVolumeListener = 0;
};
