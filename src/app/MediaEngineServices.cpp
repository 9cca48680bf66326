#include "app/MediaEngineServices.h"

#include "core/LException.h"
#include "media/convert/UMediaConverter.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MovieProbe.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// MPEG pictures come in their coded size; a wide DVD's 720x576 is shown 16:9, a 4:3 one narrower.
QImage ShownShape(const QImage& picture, double displayAspect)
{
    if (picture.isNull() || displayAspect <= 0)
        return picture;
    const int width = std::max(1, int(std::lround(picture.height() * displayAspect)));
    if (width == picture.width())
        return picture;
    return picture.scaled(width, picture.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The picture shown for items that hold only sound. Descriptions of media are made from files, so it is
// kept as one in the user's cache folder, written again only when this program's picture differs.
constexpr char kDefaultAudioPictureResource[] = ":/pictures/SoundFile.png";
constexpr char kDefaultAudioPictureFile[] = "quilvar/SoundFile.png";

void InstallDefaultAudioPicture()
{
    QFile resource(kDefaultAudioPictureResource);
    std::string cache;
    if (!resource.open(QIODevice::ReadOnly) ||
        platform::GetStandardFolder(platform::StandardFolder::kCache, cache) != kNoErr)
        return;
    const QByteArray data = resource.readAll();
    const std::span<const uint8_t> picture(reinterpret_cast<const uint8_t*>(data.constData()),
                                           size_t(data.size()));
    const std::filesystem::path path = std::filesystem::path(cache) / kDefaultAudioPictureFile;
    std::vector<uint8_t> stored;
    if (platform::ReadFile(path.string(), stored) != kNoErr || !std::ranges::equal(stored, picture)) {
        if (platform::MakeFolders(path.parent_path().string()) != kNoErr ||
            platform::WriteFileAtomically(path.string(), picture) != kNoErr)
            return;  // sound-only items then go without a picture
    }
    SetDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(path.string()));
}

// A transport stream that no recorder indexed, a camcorder's .mts or .m2ts say, is one the recording
// parsers leave undescribed: the movie layer reads it as it reads any other movie.
bool IsUnindexedTransportMovie(const CFileInfo& info, const TFSSpec& file,
                               platform::media::MovieDescription& movie)
{
    return !info.IsValid() && !file.IsFolder() &&
           platform::media::ProbeMovie(file.GetPOSIXPath(), movie) == kNoErr && movie.format == "mpegts" &&
           !movie.video.empty();
}

constexpr double kTimeUnitsPerSecond = 90000;

}  // namespace

int32_t CMediaEngineMovieServices::FrameAt(const TFSSpec& file, int64_t time, QImage& frame)
{
    try {
        const CFileInfo info(file);
        if (platform::media::MovieDescription movie; IsUnindexedTransportMovie(info, file, movie)) {
            if (time < 0 || time / kTimeUnitsPerSecond > movie.durationSeconds)
                return kErrParam;
            const auto& video = movie.video.front();
            const QSize box(video.width, video.height);
            QImage picture;
            // Where the time asked for is not found in the stream, its first picture stands for it.
            if (platform::media::MovieThumbnail(file.GetPOSIXPath(), time / kTimeUnitsPerSecond, box,
                                                picture) != kNoErr &&
                platform::media::MovieThumbnail(file.GetPOSIXPath(), 0, box, picture) != kNoErr)
                return kErrBadFileFormat;
            frame = std::move(picture);
            return kNoErr;
        }
        if (!info.IsValid() || !(info.HasVideo() || info.HasPicture()))
            return kErrBadFileFormat;
        // The previews fall back on their default time outside the movie; a caller asking for a
        // time there would get a picture of somewhere else.
        if (time < 0 || (info.HasVideo() && time > info.GetDuration()))
            return kErrParam;
        QImage picture;
        if (info.IsMPEG() && UMediaConverter::IsMPEGVideo(file))
            picture = ShownShape(UMediaConverter::GetPreviewFromMPEG(file, time, &info, 1, false),
                                 info.MediaInfo().mVideo.mDisplayAspect);
        else
            picture = CFileInfo(info).GetPreview(time);
        if (picture.isNull())
            return kErrBadFileFormat;
        frame = std::move(picture);
        return kNoErr;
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
        // A sound file opens in the movie layer too, but has no frame to give.
        platform::media::MovieDescription movie;
        canOpen = (info.IsValid() && info.CanOpenWithQuickTime(&asGraphic, &asMovie) && asMovie != 0 &&
                   info.HasVideo()) ||
                  IsUnindexedTransportMovie(info, file, movie);
        return kNoErr;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

StMediaEngineServices::StMediaEngineServices()
    : fPreviousFrames(UQTUtilsPictures::SetMovieFrames(&fServices)),
      fPreviousProbe(images::filters::SetMovieImporterProbe(&fServices))
{
    InstallDefaultAudioPicture();
}

StMediaEngineServices::~StMediaEngineServices()
{
    images::filters::SetMovieImporterProbe(fPreviousProbe);
    UQTUtilsPictures::SetMovieFrames(fPreviousFrames);
}
