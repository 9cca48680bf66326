#include "app/MediaEngineServices.h"

#include "core/LException.h"
#include "media/convert/UMediaConverter.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"

int32_t CMediaEngineMovieServices::FrameAt(const TFSSpec& file, int64_t time, QImage& frame)
{
    try {
        const CFileInfo info(file);
        if (!info.IsValid() || !(info.HasVideo() || info.HasPicture()))
            return kErrBadFileFormat;
        if (info.IsMPEG() && UMediaConverter::IsMPEGVideo(file))
            frame = UMediaConverter::GetPreviewFromMPEG(file, time, &info, 1, false);
        else
            frame = CFileInfo(info).GetPreview(time);
        return frame.isNull() ? kErrBadFileFormat : kNoErr;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

int32_t CMediaEngineMovieServices::CanOpenAsMovie(const TFSSpec& file, bool& canOpen)
{
    canOpen = false;
    try {
        const CFileInfo info(file);
        uint8_t asGraphic = 0;
        uint8_t asMovie = 0;
        canOpen = info.IsValid() && info.CanOpenWithQuickTime(&asGraphic, &asMovie) && asMovie != 0;
        return kNoErr;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

StMediaEngineServices::StMediaEngineServices()
    : fPreviousFrames(UPictureFiles::SetMovieFrames(&fServices)),
      fPreviousProbe(images::filters::SetMovieImporterProbe(&fServices))
{
}

StMediaEngineServices::~StMediaEngineServices()
{
    images::filters::SetMovieImporterProbe(fPreviousProbe);
    UPictureFiles::SetMovieFrames(fPreviousFrames);
}
