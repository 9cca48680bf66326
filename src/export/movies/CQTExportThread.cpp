#include "export/movies/CQTExportThread.h"

#include "core/LException.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/VeskoExportSettings.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CVeskoExporterDataSource.h"
#include "platform/Errors.h"
#include "platform/media/MovieExportComponent.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::media::ExportByteSink;
using platform::media::MovieExportComponent;

constexpr int32_t kAudioBlockBytes = 4096;
constexpr int64_t kThumbnailLatest = 60 * 90000;  // 60 s
constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;

int32_t ErrorFromErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return kErrPermission;
    default: return kErrIO;
    }
}

// The aside file under the muxer: every write and read goes to one descriptor, and the first failure
// is kept so that a full disk is reported as such.
class AsideFileSink : public ExportByteSink {
public:
    explicit AsideFileSink(const fs::path& target)
    {
        fPath = target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX");
        std::string pattern = fPath.string();
        fFD = mkstemp(pattern.data());
        if (fFD < 0)
            LException::Throw(ErrorFromErrno(errno));
        fPath = pattern;
    }
    ~AsideFileSink() override
    {
        if (fFD >= 0)
            ::close(fFD);
        if (!fKept) {
            std::error_code ignored;
            fs::remove(fPath, ignored);
        }
    }
    AsideFileSink(const AsideFileSink&) = delete;
    AsideFileSink& operator=(const AsideFileSink&) = delete;

    int32_t Write(std::span<const uint8_t> data, int64_t offset) override
    {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n =
                ::pwrite(fFD, data.data() + done, data.size() - done, off_t(offset + int64_t(done)));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return ErrorFromErrno(errno);
            }
            if (n == 0)
                return kErrDiskFull;
            done += size_t(n);
        }
        return 0;
    }
    int32_t Read(std::span<uint8_t> data, int64_t offset, int64_t& got) override
    {
        const ssize_t n = ::pread(fFD, data.data(), data.size(), off_t(offset));
        if (n < 0)
            return ErrorFromErrno(errno);
        got = n;
        return 0;
    }
    // Flushes and closes; the data must be on the disk before it replaces the target.
    void Close()
    {
        const int fd = fFD;
        fFD = -1;
        if (::fsync(fd) != 0 || ::close(fd) != 0)
            LException::Throw(ErrorFromErrno(errno));
    }
    void Keep() { fKept = true; }
    const fs::path& Path() const { return fPath; }

private:
    fs::path fPath;
    int fFD = -1;
    bool fKept = false;
};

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

bool CQTExportThread::NextPicture(int64_t index, std::vector<uint8_t>& frame)
{
    // The consumer's time scale: frames per 10 s, so that a frame lasts 100 units.
    constexpr int32_t kFrameUnits = 100;
    for (;;) {
        fExporter->CheckCancel();
        CVeskoExporterDataSource* source = GetDataSource();
        if (!source)
            fExporter->CheckCancel();
        if (!source || !source->HasVideo())
            return false;
        const int16_t answer =
            source->ObtainVideoImage(index * kFrameUnits, kFrameUnits, frame.data(), int32_t(frame.size()));
        if (answer == kExportSourceRestart) {
            ++fPassCount;
            continue;
        }
        if (answer == -128)
            fExporter->CheckCancel();
        // Other answers keep the previous picture: a damaged stream still gives a file of full length.
        return true;
    }
}

int32_t CQTExportThread::NextSamples(int64_t time, std::vector<uint8_t>& block, int32_t bytesPerFrame)
{
    for (;;) {
        fExporter->CheckCancel();
        CVeskoExporterDataSource* source = GetDataSource();
        if (!source)
            fExporter->CheckCancel();
        int32_t length = (kAudioBlockBytes / bytesPerFrame) * bytesPerFrame;
        if (!source || !source->HasAudio()) {
            std::fill(block.begin(), block.begin() + length, 0);
            return length;
        }
        const int16_t answer = source->ObtainAudioFrame(time, block.data(), length);
        if (answer == kExportSourceRestart)
            continue;
        if (answer != 0) {
            // Sound that ends or breaks before the pictures becomes silence up to the export's length.
            length = (kAudioBlockBytes / bytesPerFrame) * bytesPerFrame;
            std::fill(block.begin(), block.begin() + length, 0);
        }
        return (length / bytesPerFrame) * bytesPerFrame;
    }
}

void CQTExportThread::KeepThumbnail(int64_t index, const std::vector<uint8_t>& frame)
{
    const int64_t wanted = std::min(fDuration / 2, kThumbnailLatest);
    const int64_t at = index * 90000000 / fFrameRate;
    const int64_t distance = std::abs(at - wanted);
    if (fThumbnailDistance < 0 || distance < fThumbnailDistance) {
        fThumbnail = frame;
        fThumbnailDistance = distance;
    }
}

void CQTExportThread::WriteThumbnail(const std::string& path) const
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
    const std::string aside = path + ".partial";
    if (!small.save(QString::fromStdString(aside), "JPEG", 75)) {
        std::error_code ignored;
        fs::remove(aside, ignored);
        LException::Throw(kErrIO);
    }
    std::error_code error;
    fs::rename(aside, path, error);
    if (error) {
        fs::remove(aside, error);
        LException::Throw(kErrIO);
    }
}

void CQTExportThread::PumpMedia(MovieExportComponentDriver& driver)
{
    MovieExportComponent& component = *driver.component;
    const int32_t bytesPerFrame = 2 * std::max(fChannels, 1);
    std::vector<uint8_t> picture(fUseVideo ? size_t(component.GetPictureBytes()) : 0);
    std::vector<uint8_t> block(kAudioBlockBytes + bytesPerFrame);
    const int64_t totalFrames = fUseVideo ? (fDuration * fFrameRate + 90000000 - 1) / 90000000 : 0;
    const int64_t totalSamples = fUseAudio ? int64_t(fSampleRate) * fDuration / 90000 : 0;
    const bool psp = VeskoExportSettings::IsPSPFormat(fQTExporter->GetExportFormat());
    int64_t samplesDone = 0;
    const auto pumpAudioTo = [&](int64_t until) {
        while (fUseAudio && samplesDone < std::min(until, totalSamples)) {
            const int32_t bytes = NextSamples(samplesDone, block, bytesPerFrame);
            int64_t frames = bytes / bytesPerFrame;
            frames = std::min(frames, totalSamples - samplesDone);
            if (frames <= 0)
                break;
            driver.Check(
                component.PutSamples({block.data(), size_t(frames * bytesPerFrame)}, int32_t(frames)));
            samplesDone += frames;
            if (!fUseVideo)
                Report(samplesDone, totalSamples);
        }
    };
    for (int64_t i = 0; i < totalFrames; ++i) {
        if (!NextPicture(i, picture))
            break;
        driver.Check(component.PutPicture(picture));
        if (psp)
            KeepThumbnail(i, picture);
        pumpAudioTo((i + 1) * int64_t(fSampleRate) * 1000 / std::max(fFrameRate, 1));
        Report(i + 1, totalFrames);
    }
    pumpAudioTo(totalSamples);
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
    // The phone's player shows no chapters or captions; the other movie kinds take what the item has.
    if (fQTExporter->GetExportFormat() != uint32_t(platform::FourCharCode("iPhn")))
        AddChaptersAndCaptions(asset, settings);

    AsideFileSink sink{fs::path(targetPath)};
    MovieExportComponentDriver driver;
    driver.Check(MovieExportComponent::Open(settings, sink, driver.component));
    PumpMedia(driver);
    fExporter->CheckCancel();
    driver.Check(driver.component->Finish());
    driver.component.reset();
    sink.Close();
    if (fQTExporter->GetExportFormat() == uint32_t(platform::FourCharCode("3gpp")))
        driver.Check(Fixup3GPFileType(sink.Path().string()));
    fExporter->CheckCancel();
    if (VeskoExportSettings::IsPSPFormat(fQTExporter->GetExportFormat())) {
        const std::string thumbnail = ThumbnailPath(targetPath);
        if (thumbnail != targetPath)
            WriteThumbnail(thumbnail);
    }
    std::error_code error;
    fs::rename(sink.Path(), targetPath, error);
    if (error)
        LException::Throw(ErrorFromErrno(error.value()));
    sink.Keep();
    Report(1, 1);
}
