#include "export/movies/CQTExportThread.h"

#include "audio/files/CITunesMetaData.h"
#include "core/LException.h"
#include "core/types/Formatting.h"
#include "core/types/TFSSpec.h"
#include "export/atoms/DHOverride.h"
#include "export/atoms/UQTUtilsMovieFile.h"
#include "export/atoms/UQTUtilsTracks.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/VeskoExportSettings.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CVeskoExporterDataSource.h"
#include "media/convert/MediaConverterErrors.h"
#include "platform/Errors.h"
#include "platform/media/MovieExportComponent.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::media::MovieExportComponent;

constexpr int64_t kThumbnailLatest = 60 * 90000;  // 60 s
constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;

uint8_t Clamp(double value)
{
    return uint8_t(std::clamp(value, 0.0, 255.0));
}

}  // namespace

// Feeds the component: a thin owner so that the pump reads as steps.
class MovieExportComponentDriver {
public:
    std::unique_ptr<MovieExportComponent> component;
    void Check(int32_t error) const
    {
        if (error != 0)
            LException::Throw(error);
    }
};

CQTExportThread::CQTExportThread(CQTExporter* exporter, CMediaConverter* job)
    : CVeskoExportThread(exporter, job), fQTExporter(exporter)
{
    if (job)
        fTarget = job->GetFSSpecForExport();
    if (exporter)
        fDuration = exporter->GetDuration();
}

CQTExportThread::CQTExportThread(CQTExporter* exporter, const TMediaSettingsSystem& settings,
                                 const TFSSpec& target)
    : CVeskoExportThread(exporter, settings), fQTExporter(exporter), fTarget(target)
{
    if (exporter)
        fDuration = exporter->GetDuration();
}

CQTExportThread::~CQTExportThread() = default;

int64_t CQTExportThread::GetHeaderSize(int64_t duration, int32_t frameRate, int32_t sampleRate)
{
    int64_t x = 0;
    if (frameRate > 0)
        x += 16 * (duration / (90000000 / frameRate));
    if (sampleRate > 0)
        x += 16 * (duration / (92160000 / sampleRate));
    return ((x + 2047) / 1024) * 1024;
}

int32_t CQTExportThread::Fixup3GPFileType(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return kErrFileNotFound;
    uint8_t head[32] = {};
    int32_t result = 0;
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) {
        result = kErrFileNotFound;
    } else {
        const uint32_t size =
            uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
        if (std::memcmp(head + 4, "ftyp", 4) != 0 || size < 20) {
            result = kErrFileNotFound;
        } else if (std::memcmp(head + 8, "mmp4", 4) == 0) {
            std::memcpy(head + 8, "3gp5", 4);
            const uint8_t minor[4] = {0, 0, 1, 0};
            std::memcpy(head + 12, minor, 4);
            static const char* const kBrands[] = {"3gp5", "3gp4", "mmp4"};
            const uint32_t fit = std::min<uint32_t>((std::min<uint32_t>(size, 32) - 16) / 4, 3);
            for (uint32_t i = 0; i < fit; ++i)
                std::memcpy(head + 16 + 4 * i, kBrands[i], 4);
            if (::pwrite(fd, head, sizeof head, 0) != ssize_t(sizeof head))
                result = kErrIO;
        }
    }
    if (::close(fd) != 0 && result == 0)
        result = kErrIO;
    return result;
}

void CQTExportThread::PatchDVFrames(std::span<uint8_t> data, bool wide, bool bottomFieldFirst)
{
    constexpr size_t kSequence = 12000;
    constexpr size_t kBlock = 80;
    // Header, two subcode blocks, three VAUX blocks, audio, video: a sequence as the encoder lays it out.
    constexpr uint8_t kTypes[8] = {0, 1, 1, 2, 2, 2, 3, 4};
    if (data.size() % kSequence != 0)
        return;
    for (size_t at = 0; at < data.size(); at += kSequence) {
        uint8_t* sequence = data.data() + at;
        bool laidOut = true;
        for (size_t block = 0; block < 8; ++block)
            laidOut = laidOut && (sequence[block * kBlock] >> 5) == kTypes[block];
        if (!laidOut)
            continue;
        for (size_t block = 3; block < 6; ++block) {
            for (size_t pack = 0; pack < 15; ++pack) {
                uint8_t* p = sequence + block * kBlock + 3 + pack * 5;
                if (p[0] != 0x61)
                    continue;
                // The display select bits of the source control: a wide picture says so in the code of
                // its system (2 for 525 lines, 7 for 625), a plain one 0.
                const uint8_t system = p[3] & 0x03;
                if (system == 0)
                    p[2] = uint8_t((p[2] & ~0x07) | (wide ? 2 : 0));
                else if (system == 1)
                    p[2] = uint8_t((p[2] & ~0x07) | (wide ? 7 : 0));
                // Both fields are present; the field order is the picture's.
                p[3] = uint8_t(p[3] | 0x80);
                p[3] = uint8_t(bottomFieldFirst ? p[3] | 0x40 : p[3] & ~0x40);
            }
        }
    }
}

std::string CQTExportThread::ThumbnailPath(const std::string& moviePath)
{
    fs::path path(moviePath);
    path.replace_extension(".THM");
    return path.string();
}

void CQTExportThread::Initialize()
{
    if (!fQTExporter)
        LException::Throw(-9405);
    fWidth = fSettings.mVideo.mWidth;
    fHeight = fSettings.mVideo.mHeight;
    fFrameRate = fSettings.mVideo.mFrameRate;
    fSampleRate = fSettings.mAudio.mSampleRate;
    fChannels = fSettings.mAudio.mChannels;
    fUseVideo = fQTExporter->IsUsingVideo() && fWidth > 0 && fHeight > 0 && fFrameRate > 0;
    fUseAudio = fQTExporter->IsUsingAudio() && fSampleRate > 0 && fChannels > 0;
    if (!fUseVideo && !fUseAudio)
        LException::Throw(kErrParam);
}

void CQTExportThread::Finalize()
{
    fThumbnail.clear();
    fThumbnail.shrink_to_fit();
}

void CQTExportThread::Report(int64_t done, int64_t total)
{
    if (fExporter && total > 0)
        fExporter->SetProgress(100.0 * double(done) / double(total));
}

void CQTExportThread::KeepThumbnail(int64_t index, std::span<const uint8_t> frame)
{
    const int64_t wanted = std::min(fDuration / 2, kThumbnailLatest);
    const int64_t at = index * 90000000 / fFrameRate;
    const int64_t distance = std::abs(at - wanted);
    if (fThumbnailDistance < 0 || distance < fThumbnailDistance) {
        fThumbnail.assign(frame.begin(), frame.end());
        fThumbnailDistance = distance;
    }
}

void CQTExportThread::WriteThumbnailAside(const std::string& path, platform::AsideFile& aside) const
{
    if (fThumbnail.empty())
        return;
    QImage image(fWidth, fHeight, QImage::Format_RGB32);
    const uint8_t* luma = fThumbnail.data();
    const uint8_t* cb = luma + size_t(fWidth) * fHeight;
    const uint8_t* cr = cb + size_t(fWidth / 2) * (fHeight / 2);
    for (int y = 0; y < fHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < fWidth; ++x) {
            const double Y = 1.164 * (luma[size_t(y) * fWidth + x] - 16);
            const size_t c = size_t(y / 2) * (fWidth / 2) + x / 2;
            const double U = cb[c] - 128.0;
            const double V = cr[c] - 128.0;
            row[x] = qRgb(Clamp(Y + 1.596 * V), Clamp(Y - 0.392 * U - 0.813 * V), Clamp(Y + 2.017 * U));
        }
    }
    const QImage small =
        image.scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (const int32_t created = aside.Create(path, 0644))
        LException::Throw(created);
    if (!small.save(QString::fromStdString(aside.OpenablePath()), "JPEG", 75))
        LException::Throw(kErrIO);
}

void CQTExportThread::PumpMedia(MovieExportComponentDriver& driver)
{
    const PumpPlan plan{fDuration, fUseVideo, fFrameRate, fUseAudio, fSampleRate, fChannels};
    PictureSeen seen;
    if (VeskoExportSettings::IsPSPFormat(fQTExporter->GetExportFormat()))
        seen = [this](int64_t index, std::span<const uint8_t> picture) { KeepThumbnail(index, picture); };
    PumpInto(*driver.component, plan, seen);
}

void CQTExportThread::AddTags(const VeskoMediaAsset& asset,
                              platform::media::ExportComponentSettings& settings) const
{
    // The item's tags, as the music library shows them; a movie counts as a TV show.
    const std::unique_ptr<CITunesMetaData> meta = asset.GetMetaData(fQTExporter->IsUsingVideo());
    if (!meta)
        return;
    static constexpr std::pair<const char*, const char*> kTextTags[] = {
        {"\xA9"
         "ART",
         "artist"},
        {"\xA9"
         "alb",
         "album"},
        {"\xA9"
         "cmt",
         "comment"},
        {"\xA9gen", "genre"},
        {"desc", "description"},
        {"tvsh", "show"},
        {"tven", "episode_id"},
        {"tvnn", "network"},
    };
    for (const auto& [key, name] : kTextTags) {
        const TCFString text = meta->GetTextItem(CITunesMetaData::Key(key));
        if (!text.IsEmpty())
            settings.tags.emplace_back(name, text.UTF8());
    }
    int64_t kind = 0;
    if (meta->GetIntegerItem(CITunesMetaData::Key("stik"), kind))
        settings.tags.emplace_back("media_type", std::to_string(kind));
}

void CQTExportThread::AddChaptersAndCaptions(const VeskoMediaAsset& asset,
                                             platform::media::ExportComponentSettings& settings) const
{
    std::vector<ChapterMarkersSample> chapters;
    asset.GetChapterSamples(chapters);
    // A chapter that starts past the end of the export would point nowhere.
    for (const ChapterMarkersSample& chapter : chapters)
        if (chapter.time < fDuration && chapter.duration > 0)
            settings.chapters.push_back(
                {chapter.time, std::min(chapter.time + chapter.duration, fDuration), chapter.name.UTF8()});
    std::vector<ClosedCaptionSample> captions;
    asset.GetClosedCaptionSamples(captions);
    for (ClosedCaptionSample& caption : captions)
        if (caption.time < fDuration)
            settings.captions.push_back({caption.time, caption.duration, std::move(caption.data)});
}

void CQTExportThread::Export()
{
    const std::string targetPath = fTarget.GetPOSIXPath();
    if (targetPath.empty())
        LException::Throw(kErrParam);
    VeskoMediaAsset& asset = fQTExporter->GetAsset();
    UVeskoAssetExtract::CheckTargetIsNotSource(asset, fTarget);

    platform::media::ExportComponentSettings settings = fQTExporter->GetComponentSettings();
    if (!fUseVideo)
        settings.video.codec = platform::media::ExportVideoCodec::kNone;
    if (!fUseAudio)
        settings.audio.codec = platform::media::ExportAudioCodec::kNone;
    settings.video.inputWidth = fWidth;
    settings.video.inputHeight = fHeight;
    settings.video.layout = platform::media::ExportPictureLayout::kYUV420;
    settings.audio.inputSampleRate = fSampleRate;
    settings.audio.inputChannels = fChannels;
    settings.audio.inputBigEndian = (fSettings.mAudio.mSampleFormatFlags & 2) != 0;
    settings.title = asset.GetAssetDescription(1).UTF8();
    AddTags(asset, settings);
    // The phone's player shows no chapters or captions; the other movie kinds take what the item has.
    if (fQTExporter->GetExportFormat() != uint32_t(platform::FourCharCode("iPhn")))
        AddChaptersAndCaptions(asset, settings);
    if (TakesTracksAfterMuxing(settings)) {
        // Room for the index the writer makes, with some to spare for the tracks added after it.
        const int64_t perSample = 64;
        settings.movieAtomRoom = GetHeaderSize(fDuration, fUseVideo ? fFrameRate : 0, fSampleRate) +
                                 perSample * int64_t(settings.captions.size() + settings.chapters.size()) +
                                 65536;
    }

    try {
        WriteFile(targetPath, settings);
    } catch (const LException& failure) {
        // Said once the aside file is gone, so that the free space it quotes is what the user has.
        if (failure.GetErrorCode() == kErrDiskFull)
            ThrowDiskFull(targetPath);
        throw;
    }
}

void CQTExportThread::WriteFile(const std::string& targetPath,
                                const platform::media::ExportComponentSettings& settings)
{
    fPatchDV = fQTExporter->IsDVFormat();
    fWide = fQTExporter->GetDisplayAspectRatio() > 1.5;
    fBottomFieldFirst = !fQTExporter->IsTopFieldFirst();
    // Only a DV file has bytes to change on their way; the others reach the file as written.
    DHFileSink sink(fTarget, fPatchDV ? this : nullptr);
    MovieExportComponentDriver driver;
    driver.Check(sink.Open());
    driver.Check(MovieExportComponent::Open(settings, sink, driver.component));
    PumpMedia(driver);
    fExporter->CheckCancel();
    driver.Check(driver.component->Finish());
    driver.component.reset();
    driver.Check(sink.Close());
    const std::string aside = sink.AsideFile().GetPOSIXPath();
    if (fQTExporter->GetExportFormat() == uint32_t(platform::FourCharCode("3gpp")))
        driver.Check(Fixup3GPFileType(aside));
    if (TakesTracksAfterMuxing(settings))
        AddTracksAfterMuxing(aside, settings);
    fExporter->CheckCancel();
    // The thumbnail goes in place only after its movie: a failed export leaves neither.
    platform::AsideFile thumbnail;
    if (VeskoExportSettings::IsPSPFormat(fQTExporter->GetExportFormat())) {
        const std::string thumbnailPath = ThumbnailPath(targetPath);
        if (thumbnailPath != targetPath)
            WriteThumbnailAside(thumbnailPath, thumbnail);
    }
    if (const int32_t error = sink.Commit())
        LException::Throw(error);
    if (thumbnail.IsOpen())
        if (const int32_t error = thumbnail.Commit())
            LException::Throw(error);
    Report(1, 1);
}

void CQTExportThread::DHWriteCallback(uint8_t* data, int32_t size, int64_t)
{
    if (fPatchDV && data && size > 0)
        PatchDVFrames({data, size_t(size)}, fWide, fBottomFieldFirst);
}

// The room for the movie atom is asked of the writer itself (the movie atom room of its settings): it
// puts the file type atom at the very start, where a room made by the sink would stand in its way.
int64_t CQTExportThread::DHGetHeaderSize()
{
    return 0;
}

// The codec library's MPEG-4 writers take no line-21 track: the captions of an MPEG-4 kind movie are
// added to the finished file instead. The device layout of the portable player is fixed, and a file
// without pictures has nothing to caption.
bool CQTExportThread::TakesTracksAfterMuxing(const platform::media::ExportComponentSettings& settings) const
{
    using platform::media::ExportContainerKind;
    return !settings.captions.empty() && settings.video.codec != platform::media::ExportVideoCodec::kNone &&
           (settings.container == ExportContainerKind::kMP4 ||
            settings.container == ExportContainerKind::kIPod);
}

// Works on the aside file, before it replaces the target: a failure here leaves the old target as it
// was and no new file.
void CQTExportThread::AddTracksAfterMuxing(const std::string& path,
                                           const platform::media::ExportComponentSettings& settings)
{
    const TFSSpec file = TFSSpec::FromPOSIXPath(path);
    std::vector<ClosedCaptionSample> captions;
    captions.reserve(settings.captions.size());
    for (const platform::media::ExportCaption& caption : settings.captions)
        captions.push_back({caption.time, caption.duration, caption.data});
    int32_t error = UQTUtilsTracks::AddClosedCaptionTrack(file, captions);
    if (error != 0)
        LException::Throw(error);
    // The writer makes the chapter track itself; one it left out is added here.
    std::vector<ChapterMarkersSample> present;
    if (!settings.chapters.empty() && UQTUtilsTracks::ImportChapterMarkers(file, present) == 0 &&
        present.empty()) {
        std::vector<ChapterMarkersSample> chapters;
        for (const platform::media::ExportChapter& chapter : settings.chapters)
            chapters.push_back(
                {chapter.start, chapter.end - chapter.start, TCFString(chapter.title.c_str())});
        error = UQTUtilsTracks::AddChapterTrack(file, chapters);
        if (error != 0)
            LException::Throw(error);
    }
    // The grown index stays in front of the media when it fits the room. One that did not fit went to
    // the end, where the movie still plays, only not while it downloads; it is not worth the export.
    UQTUtilsMovieFile::PlaceMovieAtomInFront(file, false);
    fExporter->CheckCancel();
}

void CQTExportThread::ThrowDiskFull(const std::string& targetPath) const
{
    VeskoDestInfo info;
    fQTExporter->GetDestInfo(info);
    const double bytesPerSecond = (double(info.videoDataRate) + double(info.audioDataRate)) / 8.0;
    const int64_t needed = int64_t(bytesPerSecond * double(fDuration) / 90000.0);
    // The volume is named by the folder it is mounted on.
    fs::path folder = fs::path(targetPath).parent_path();
    int64_t free = 0;
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0)
        free = int64_t(space.f_bavail) * int64_t(space.f_frsize);
    struct stat here {};
    if (::stat(folder.c_str(), &here) == 0) {
        for (fs::path up = folder.parent_path(); up != folder; up = folder.parent_path()) {
            struct stat above {};
            if (::stat(up.c_str(), &above) != 0 || above.st_dev != here.st_dev)
                break;
            folder = up;
        }
    }
    const std::string volume = folder.filename().empty() ? folder.string() : folder.filename().string();
    const TCFString text = TCFString(kMediaExportStringsList, kMediaExportNoSpaceText)
                               .PlugParams(TCFString(), TCFString(volume.c_str()),
                                           BytesToSmartMBString(std::max<int64_t>(needed, 1), false),
                                           BytesToSmartMBString(free, false));
    LException::Throw(kErrDiskFull, text);
}
