/*
 * Forwards title previews to the shared DVD player and has thumbnails made from the VIDEO_TS
 * folder. The player's result codes are passed on, while thumbnail failures become an empty image.
 */
#include "dvdcopy/ui/CQuilvarPreview.h"

#include "core/Log.h"
#include "dvdcopy/ThumbnailPosition.h"
#include "dvdcopy/ui/CDVDPlayer.h"
#include "platform/Errors.h"

int32_t CQuilvarPreview::PlayTitlePreview(const TFSSpec& videoTS, int32_t title, double,
                                          const TCFString& windowTitle)
{
    return CDVDPlayer::GetInstance()->Q2PreviewTitle(videoTS, title, windowTitle);
}

int32_t CQuilvarPreview::StopPreview()
{
    return CDVDPlayer::GetInstance()->StopPlayback();
}

TCGImage CQuilvarPreview::GetTitleThumbnail(const TFSSpec& videoTS, int32_t title)
{
    // A damaged disc gives no thumbnail rather than an error: the titles table draws without one.
    try {
        QImage picture;
        // Both tests are needed to keep a null picture out of the result: callers tell "no
        // thumbnail" by an empty TCGImage alone.
        if (dvdcopy::MakeTitleThumbnail(videoTS.GetPOSIXPath(), title, picture) != kNoErr || picture.isNull())
            return TCGImage();
        return TCGImage(std::move(picture));
    } catch (...) {
        LogCaught();
        return TCGImage();
    }
}

TCGImage CQuilvarPreview::GetMainThumbnail(const TFSSpec& videoTS, int32_t title)
{
    return GetTitleThumbnail(videoTS, title);
}
