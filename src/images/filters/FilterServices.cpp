/*
 * Answers questions about a file in four ways: by the end of its name, by letting Qt's image
 * reader look at its content, by asking a registered movie importer, and by looking for a volume
 * or partition map inside it as a disc image. The name tests share one suffix comparison and do
 * not open the file. The probe pointer is the one piece of shared state; it is not owned here, and
 * without a probe a movie question ends in an error code.
 */
#include "images/filters/FilterServices.h"

#include "images/CImageReader.h"
#include "images/UFileSystemDetector.h"

#include <QImageReader>

#include <atomic>
#include <cctype>

namespace images::filters {
namespace {

std::atomic<IMovieImporterProbe*> sMovieProbe{nullptr};

// Picture formats the picture reader imports.
constexpr std::string_view kGraphicsExtensions[] = {
    ".jpg",  ".jpeg", ".jpe", ".png", ".gif", ".bmp", ".tif", ".tiff", ".webp", ".jp2",
    ".pict", ".pct",  ".pic", ".psd", ".tga", ".sgi", ".rgb", ".pntg", ".qtif", ".qti",
    ".xpm",  ".xbm",  ".ppm", ".pgm", ".pbm", ".svg", ".ico", ".icns"};
constexpr std::string_view kMPEGExtensions[] = {
    ".mpg",   ".mpeg",  ".m1v",  ".m2v",  ".mpv", ".m2p", ".m1s",  ".m2s", ".mp2", ".mpa",
    ".mpeg1", ".mpeg2", ".mpg1", ".mpg2", ".vob", ".m2t", ".m2ts", ".mts", ".ts",  ".evo"};

template <size_t N>
bool HasAnySuffix(const TFSSpec& file, const std::string_view (&suffixes)[N])
{
    const std::string name = file.GetName().UTF8();
    for (std::string_view suffix : suffixes)
        if (HasSuffixIgnoringCase(name, suffix))
            return true;
    return false;
}

}  // namespace

bool HasSuffixIgnoringCase(std::string_view name, std::string_view suffix)
{
    // Must come first: for a name shorter than the suffix the subtraction below would wrap round
    // and substr would throw.
    if (name.size() < suffix.size())
        return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    // tolower needs a value that fits unsigned char, so the bytes above 127 in UTF-8 names need
    // the cast.
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

bool HasGraphicsExtension(const TFSSpec& file)
{
    return HasAnySuffix(file, kGraphicsExtensions);
}

bool HasMPEGExtension(const TFSSpec& file)
{
    return HasAnySuffix(file, kMPEGExtensions);
}

bool CanOpenAsPicture(const TFSSpec& file)
{
    QImageReader reader(QString::fromStdString(file.GetPOSIXPath()));
    // By content alone: the name may claim any format.
    reader.setDecideFormatFromContent(true);
    // canRead is only a quick test, so the size is asked for as well; a picture whose size cannot
    // be told is refused.
    return reader.canRead() && reader.size().isValid();
}

IMovieImporterProbe* SetMovieImporterProbe(IMovieImporterProbe* probe)
{
    return sMovieProbe.exchange(probe);
}

int32_t CanOpenAsMovie(const TFSSpec& file, bool& canOpen)
{
    canOpen = false;
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the probe in between.
    IMovieImporterProbe* const probe = sMovieProbe.load();
    return probe ? probe->CanOpenAsMovie(file, canOpen) : kErrMovieImporterNotAvailable;
}

int32_t DiscImageFilterAnswer(const TFSSpec& file, const FInfo&, bool& accepted)
{
    accepted = false;
    if (file.IsFolder()) {
        accepted = true;  // the chooser moves through folders
        return kNoErr;
    }
    std::unique_ptr<CImageReader> image;
    std::string message;
    if (const int32_t error = OpenImageReader(file.GetPOSIXPath(), image, message))
        return error;
    // A file that opens as an image counts only when a volume or a partition map is found in it: any
    // file at all opens as a plain image.
    CImageSourceReader reader(*image);
    std::array<uint8_t, UFileSystemDetector::kBufferSize> buffer{};
    TCFString name;
    uint16_t revision = 0;
    uint32_t kind = 0;
    int32_t start = 0;
    std::array<uint8_t, 28> hfsName{};
    UFileSystemDetector::PartitionScheme scheme = UFileSystemDetector::kNoScheme;
    // Evaluation stops at the first hit. The names, revision and start values found are dropped,
    // so the detectors can share the buffer and variables. A scheme lookup that succeeds counts
    // only with a scheme other than kNoScheme.
    accepted = UFileSystemDetector::FindUDFVolume(&reader, buffer.data(), name, revision) ||
               UFileSystemDetector::FindISOVolume(&reader, buffer.data(), name, kind, 0) ||
               UFileSystemDetector::FindHFSPlusVolume(&reader, buffer.data(), name, start, 0) ||
               UFileSystemDetector::FindHFSVolume(&reader, buffer.data(), hfsName, start, 0) ||
               UFileSystemDetector::FindMSDOSVolume(&reader, buffer.data(), name, start, 0) ||
               (UFileSystemDetector::GetPartitionScheme(&reader, buffer.data(), scheme, 0) &&
                scheme != UFileSystemDetector::kNoScheme);
    return kNoErr;
}

}  // namespace images::filters
