/*
 * Sorts files into still pictures, which Qt's image readers decode, and movies, whose frames come
 * from a registered engine. Reading a still tests the file first, so an animation comes back null
 * there and a caller can turn to MovieFrameAt. The engine pointer is the one piece of state that
 * changes.
 */
#include "views/images/UPictureFiles.h"

#include <QImageReader>

#include <atomic>

namespace {

std::atomic<IMovieFrames*> sMovieFrames{nullptr};

QString PathOf(const TFSSpec& file)
{
    return QString::fromStdString(file.GetPOSIXPath());
}

// A reader that tells the format by the file's first bytes.
void ByContent(QImageReader& reader)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoDetectImageFormat(true);
}

}  // namespace

bool UPictureFiles::IsStillPicture(const TFSSpec& file)
{
    const QString path = PathOf(file);
    if (path.isEmpty() || !file.Exists())
        return false;
    QImageReader reader(path, QByteArray());
    ByContent(reader);
    if (!reader.canRead())
        return false;
    // An animation is a movie, not a still.
    return !(reader.supportsAnimation() && reader.imageCount() > 1);
}

QImage UPictureFiles::ReadStillPicture(const TFSSpec& file)
{
    if (!IsStillPicture(file))
        return QImage();
    QImageReader reader(PathOf(file), QByteArray());
    ByContent(reader);
    // Applies the orientation stored in the file: a 4000 by 3000 photo marked as turned a quarter
    // comes out 3000 by 4000.
    reader.setAutoTransform(true);
    return reader.read();
}

IMovieFrames* UPictureFiles::SetMovieFrames(IMovieFrames* frames)
{
    return sMovieFrames.exchange(frames);
}

int32_t UPictureFiles::MovieFrameAt(const TFSSpec& file, int64_t time, QImage& frame)
{
    // The pointer is loaded once, so the null test and the call use the same engine even if
    // SetMovieFrames swaps it between them.
    IMovieFrames* frames = sMovieFrames.load();
    if (frames == nullptr)
        return kErrMovieFramesNotAvailable;
    return frames->FrameAt(file, time, frame);
}

const LFileTypeList& UPictureFiles::PictureFileTypes()
{
    static const LFileTypeList kTypes = [] {
        QStringList extensions;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            extensions << QString::fromLatin1(format).toLower();
        extensions.removeDuplicates();
        return LFileTypeList{FileTypeFilter{
            uint32_t(platform::FourCharCode("PICT")), QStringLiteral("Pictures"), extensions, {}}};
    }();
    return kTypes;
}
