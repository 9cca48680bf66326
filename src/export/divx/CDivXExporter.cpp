#include "export/divx/CDivXExporter.h"

#include "audio/files/SoundMode.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "core/types/UFSSpec.h"
#include "export/ExportTexts.h"
#include "export/divx/CDivXExportThread.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MovieExport.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <vector>

namespace {

constexpr int64_t kTicks = 90000;
// Signed 16-bit samples in the machine's byte order, as the decoding target asks for them.
constexpr uint32_t kPCMFlagsSignedHostPacked = kSoundFlagSigned | kSoundFlagPacked;
constexpr double kFixed = 65536.0;  // one in 16.16

// The DivX encoding preference: always, never, or when the source is not DivX already.
constexpr int32_t kEncodeAlways = 2;
constexpr int32_t kEncodeNever = 3;

// The summary's texts: the duration line (^0 the duration), the line of a source kept as it is, and
// the line of an asset without a file.
constexpr int16_t kSummaryTexts = 8127;
constexpr int16_t kDurationIndex = 6;
constexpr int16_t kKeptIndex = 31;
constexpr int16_t kNoFileIndex = 32;

const TCFString& NoPictureText()
{
    static const TCFString text(exporttexts::kList, exporttexts::kDivXNoPicture);
    return text;
}

int64_t AssetDuration(const VeskoMediaAsset& asset, const CFileInfo& file)
{
    const int64_t start = asset.GetStartTime90000();
    const int64_t end = asset.GetEndTime90000();
    return end > start ? end - start : std::max<int64_t>(0, file.GetDuration() - start);
}

// Two items are one when they are the same file on the same volume, whatever paths name them.
bool SameItem(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    platform::ItemInfo first;
    platform::ItemInfo second;
    return platform::GetItemInfo(a, first) == kNoErr && platform::GetItemInfo(b, second) == kNoErr &&
           first.device == second.device && first.inode == second.inode;
}

std::unique_ptr<CVeskoExporter> MakeDivXExporter(IMediaConverterAsset* asset, VeskoExportFormat,
                                                 const VeskoExportSettingsData* settings)
{
    if (!asset)
        LException::Throw(kErrNilPointer);
    return std::make_unique<CDivXExporter>(*static_cast<VeskoMediaAsset*>(asset), settings);
}

}  // namespace

int32_t CDivXExporter::SourceOf(const VeskoMediaAsset& asset, DivXSource& source)
{
    const CFileInfo* file = asset.GetFileInfo();
    if (!file || !file->HasVideo())
        return kErrParam;
    FileMediaInfo media;
    file->GetMediaInfo(media);
    DivXSource made;
    made.width = media.mVideo.mWidth;
    made.height = media.mVideo.mHeight;
    if (made.width <= 0 || made.height <= 0)
        return kErrParam;
    made.frameRate = double(media.mVideo.mFrameRate) / kFixed;
    double display = media.mVideo.mDisplayAspect;
    if (!(display > 0)) {
        const double pel = media.mVideo.mPelAspectRatio > 0 ? media.mVideo.mPelAspectRatio : 1.0;
        display = double(made.width) / pel / made.height;
    }
    made.displayAspect = display;
    made.storageToDisplay = double(made.width) / made.height / display;
    made.interlaced = media.mVideo.mInterlaced != 0;
    if (const CFileInfo* sound = asset.GetAudioFileInfo(); sound && sound->HasAudio()) {
        FileMediaInfo audio;
        sound->GetMediaInfo(audio);
        made.hasAudio = true;
        made.audioSampleRate = audio.mAudio.mSampleRate;
    }
    source = made;
    return kNoErr;
}

// A name beside the target that no item has, for the file being written; short, so that it fits
// wherever the target's name does.
const TCFString& CDivXExporter::NotAvailableText()
{
    static const TCFString text(exporttexts::kList, exporttexts::kDivXNotAvailable);
    return text;
}

bool CDivXExporter::DivXAvailable()
{
    return DivXUtils::IsEncoderAvailable();
}

// The base keeps the asset for the job, which reads it only; this class never changes it either.
CDivXExporter::CDivXExporter(const VeskoMediaAsset& asset, const DivXSettings* settings)
    : CVeskoExporter(const_cast<VeskoMediaAsset*>(&asset), kFormat), fAsset(asset)
{
    if (!DivXAvailable())
        LException::Throw(kErrParam, NotAvailableText());
    if (SourceOf(asset, fSource) != kNoErr)
        LException::Throw(kErrParam, NoPictureText());
    fDuration = AssetDuration(asset, *asset.GetFileInfo());
    fDisplayAspect = fSource.displayAspect;
    std::optional<DivXOutputSettings> stored;
    std::optional<double> aspect;
    if (settings)
        DivXUtils::ReadSettings(*settings, stored, aspect);
    if (stored) {
        fOutput = *stored;
        // Settings made while the item had sound say nothing of a source that has none.
        if (!fSource.hasAudio)
            fOutput.audio = false;
        if (aspect)
            fDisplayAspect = *aspect;
    } else if (DivXUtils::DefaultSettingsFromSource(fSource, fOutput) != kNoErr) {
        LException::Throw(kErrParam, NoPictureText());
    }
}

DivXSettings CDivXExporter::CopySettings() const
{
    return DivXUtils::StoreSettings(fOutput, fDisplayAspect);
}

DivXDestInfo CDivXExporter::GetDestInfo() const
{
    DivXDestInfo info;
    info.width = fOutput.width;
    info.height = fOutput.height;
    info.frameRate = int32_t(std::lround(double(fOutput.frameRate) * kFixed));
    info.videoDataRate = fOutput.videoBitRate;
    info.audioFormat = fOutput.audio ? kMP3Format : 0;
    info.audioChannels = fOutput.audioChannels;
    info.audioSampleRate = fOutput.audioSampleRate;
    info.audioDataRate = fOutput.audioBitRate;
    return info;
}

void CDivXExporter::GetDestInfo(VeskoDestInfo& info)
{
    const DivXDestInfo dest = GetDestInfo();
    info = {};
    info.videoCodec = dest.videoCodec;
    info.width = dest.width;
    info.height = dest.height;
    info.spatialDepth = dest.depth;
    info.spatialQuality = dest.spatialQuality;
    info.temporalQuality = dest.temporalQuality;
    info.frameRate = dest.frameRate;
    info.videoDataRate = dest.videoDataRate;
    info.audioFormat = dest.audioFormat;
    if (dest.audioFormat != 0) {
        info.channels = dest.audioChannels;
        info.sampleRate = dest.audioSampleRate;
        info.audioDataRate = dest.audioDataRate;
    }
}

void CDivXExporter::Register()
{
    RegisterMaker(kFormat, &MakeDivXExporter);
}

CVeskoExportThread* CDivXExporter::CreateExportThread(CMediaConverter* job)
{
    return new CDivXExportThread(this, job);
}

std::unique_ptr<TMediaSettingsSystem> CDivXExporter::CreateMediaSettings()
{
    auto settings = std::make_unique<TMediaSettingsSystem>();
    settings->mSystemType = kMediaSettingsSystemOther;
    settings->mVideo.mWidth = fOutput.width;
    settings->mVideo.mHeight = fOutput.height;
    settings->mVideo.mFrameRate = int32_t(std::lround(double(fOutput.frameRate) * 1000.0));
    settings->mVideo.mStandard = settings->mVideo.mFrameRate == 25000 ? kMediaSettingsVideoStandardPAL
                                                                      : kMediaSettingsVideoStandardNTSC;
    settings->mVideo.mAspect16x9 = fDisplayAspect > 1.5;
    settings->mVideo.mProgressive = !fOutput.interlaced;
    settings->mVideo.mTopFieldFirst = true;
    settings->mAudio.mSampleRate = fOutput.audioSampleRate;
    settings->mAudio.mChannels = fOutput.audioChannels > 0 ? fOutput.audioChannels : 2;
    settings->mAudio.mBitsPerSample = 16;
    settings->mAudio.mSampleFormatFlags = kPCMFlagsSignedHostPacked;
    return settings;
}

platform::media::ExportComponentSettings
CDivXExporter::GetComponentSettings(const TMediaSettingsSystem& delivered) const
{
    using namespace platform::media;
    ExportComponentSettings settings;
    settings.container = ExportContainerKind::kAVI;
    settings.video.codec = ExportVideoCodec::kMPEG4;
    settings.video.codecTag = DivXUtils::kCodecTag;
    settings.video.width = fOutput.width;
    settings.video.height = fOutput.height;
    settings.video.inputWidth = delivered.mVideo.mWidth;
    settings.video.inputHeight = delivered.mVideo.mHeight;
    settings.video.layout = ExportPictureLayout::kYUV420;
    settings.video.frameRate = int32_t(std::lround(double(fOutput.frameRate) * 1000.0));
    settings.video.bitRate = fOutput.videoBitRate;
    settings.video.interlaced = fOutput.interlaced;
    if (fOutput.audio && delivered.mAudio.mSampleRate > 0 && delivered.mAudio.mChannels > 0) {
        settings.audio.codec = ExportAudioCodec::kMP3;
        settings.audio.sampleRate = fOutput.audioSampleRate;
        settings.audio.channels = fOutput.audioChannels;
        settings.audio.bitRate = fOutput.audioBitRate;
        settings.audio.inputSampleRate = delivered.mAudio.mSampleRate;
        settings.audio.inputChannels = delivered.mAudio.mChannels;
        settings.audio.inputBigEndian = (delivered.mAudio.mSampleFormatFlags & kSoundFlagBigEndian) != 0;
    }
    settings.title = fAsset.GetAssetDescription(1).UTF8();
    return settings;
}

void CDivXExporter::CheckTarget(const std::string& path) const
{
    // The whole path or nothing: a shortened one would name another file.
    if (path.empty() || path.size() > kLongestPath)
        LException::Throw(kErrBadName, TCFString(exporttexts::kList, exporttexts::kDivXPathTooLong)
                                           .PlugParams(TCFString(std::to_string(kLongestPath).c_str())));
    const CFileInfo* video = fAsset.GetFileInfo();
    const CFileInfo* sound = fAsset.GetAudioFileInfo();
    const std::string videoPath = video ? video->GetFSSpec().GetPOSIXPath() : std::string();
    const std::string soundPath =
        sound && sound->HasAudio() ? sound->GetFSSpec().GetPOSIXPath() : std::string();
    if ((!videoPath.empty() && SameItem(path, videoPath)) ||
        (!soundPath.empty() && SameItem(path, soundPath)))
        LException::Throw(kErrParam, TCFString(exporttexts::kList, exporttexts::kDivXOwnMovie));
}

bool CDivXExporter::EditSettings(int32_t* result)
{
    if (result)
        *result = kErrUnimplemented;
    return false;
}

void CDivXExporter::Export(const TFSSpec& target, const std::function<bool(double)>& progress) const
{
    const std::string path = target.GetPOSIXPath();
    CheckTarget(path);
    // Written aside through a file nobody could have planted, and put in place only once whole.
    platform::AsideFile aside;
    int32_t result = aside.Create(path);
    if (result == kNoErr)
        result = Encode(aside.OpenablePath(), progress);
    if (result == kNoErr)
        result = aside.Commit();
    if (result != kNoErr)
        LException::Throw(result);
}

void CDivXExporter::ExportInto(const TFSSpec& place, const std::function<bool(double)>& progress) const
{
    if (const int32_t result = Encode(place.GetPOSIXPath(), progress); result != kNoErr)
        LException::Throw(result);
}

CDivXExporter::EncodeInputs CDivXExporter::GetEncodeInputs() const
{
    const CFileInfo* video = fAsset.GetFileInfo();
    const CFileInfo* sound = fAsset.GetAudioFileInfo();
    EncodeInputs inputs;
    inputs.videoPath = video->GetFSSpec().GetPOSIXPath();
    inputs.soundPath = sound && sound->HasAudio() ? sound->GetFSSpec().GetPOSIXPath() : std::string();

    platform::media::MovieExportSettings& settings = inputs.settings;
    settings.container = platform::media::ExportContainer::kAVI;
    settings.width = fOutput.width;
    settings.height = fOutput.height;
    settings.frameRate = double(fOutput.frameRate);
    settings.videoTag = DivXUtils::kCodecTag;
    settings.videoBitRate = fOutput.videoBitRate;
    settings.audioBitRate = fOutput.audioBitRate;
    settings.audioSampleRate = fOutput.audioSampleRate;
    settings.audioStream = sound == video ? fAsset.GetAudioStreamIndex() : -1;
    settings.sound = fOutput.audio;
    settings.startTime90000 = fAsset.GetStartTime90000();
    settings.endTime90000 = fAsset.GetEndTime90000();
    return inputs;
}

int32_t CDivXExporter::Encode(const std::string& path, const std::function<bool(double)>& progress) const
{
    const EncodeInputs inputs = GetEncodeInputs();
    return platform::media::ExportMovie(inputs.videoPath, inputs.soundPath, path, inputs.settings, progress);
}

DivXSettings CDivXExporter::CreateDefaultSettingsForProfile(const VeskoMediaAsset* asset, int32_t profile)
{
    if (!asset)
        LException::Throw(kErrNilPointer);
    DivXSource source;
    if (SourceOf(*asset, source) != kNoErr)
        LException::Throw(kErrParam, NoPictureText());
    DivXOutputSettings settings;
    if (DivXUtils::DefaultSettingsForProfile(source, profile, settings) != kNoErr)
        LException::Throw(kErrParam);
    return DivXUtils::StoreSettings(settings, source.displayAspect);
}

void CDivXExporter::GetDivXSummaryInfo(const VeskoMediaAsset& asset, DivXSummaryInfo& info)
{
    info = DivXSummaryInfo();
    // Only movies become DivX files: the row of anything else says it stays off the disc, rather than
    // promising a file that is never made.
    if (!asset.IsMovieAsset() || asset.IsMusicFolderAsset() || asset.IsSoundFileAsset()) {
        info.text = TCFString(kAssetSummaryDivXList, kAssetSummaryNotOnDivXIndex);
        return;
    }
    const CFileInfo* file = asset.GetFileInfo();
    if (!file) {
        info.text = TCFString(kSummaryTexts, kNoFileIndex);
        return;
    }
    info.sourceIsDivX = file->IsDivX();
    const int32_t preference = gPrefs ? gPrefs->GetDivXEncoding() : 0;
    info.willEncode = preference == kEncodeAlways  ? true
                      : preference == kEncodeNever ? false
                                                   : !info.sourceIsDivX;
    FileMediaInfo media;
    file->GetMediaInfo(media);
    info.width = media.mVideo.mWidth;
    info.height = media.mVideo.mHeight;
    info.profile = info.width >= 1280 || info.height >= 720 ? 3 : 2;
    info.frameRate = media.mVideo.mFrameRate;
    info.size = UFSSpec::GetLength(file->GetFSSpec());
    info.duration = file->GetDuration();
    if (info.willEncode) {
        try {
            const CDivXExporter exporter(asset, asset.GetDivXSettings());
            const DivXOutputSettings& out = exporter.GetOutputSettings();
            info.duration = exporter.GetDuration();
            info.profile = out.profile;
            info.width = out.width;
            info.height = out.height;
            info.frameRate = int32_t(std::lround(double(out.frameRate) * kFixed));
            const int64_t rate = int64_t(out.videoBitRate) + (out.audio ? out.audioBitRate : 0);
            info.size = rate * info.duration / 8 / kTicks;
        } catch (const LException&) {
            // Without an encoder the summary tells of the source.
        }
    }
    TCFString text =
        TCFString(kSummaryTexts, kDurationIndex).PlugParams(DivXUtils::DurationText(info.duration));
    text += TCFString("\n");
    if (info.willEncode)
        text += TCFString(QStringLiteral("\u21E2 DivX ")) + GetProfileString(info.profile);
    else if (info.sourceIsDivX)
        text += TCFString("DivX ") + GetProfileString(info.profile);
    else
        text += TCFString(kSummaryTexts, kKeptIndex);
    text += TCFString(", ") + BytesToSmartMBString(info.size, true);
    info.text = text;
}

TCFString CDivXExporter::GetSummaryText(const VeskoMediaAsset& asset)
{
    DivXSummaryInfo info;
    GetDivXSummaryInfo(asset, info);
    return info.text;
}

namespace {

// A movie up to this long is encoded whole for its estimate: the trial's file is then the file the
// disc holds, whatever the encoder spends on its first pictures against its rate.
constexpr int64_t kWholeTrialTicks = 6 * kTicks + 1;
// A longer one is encoded in a few stretches spread over it, clear of its ends where titles and fades
// sit, few enough that adding a movie stays quick. What the encoder spends over its rate as a stretch
// starts is a share of the stretch: one of 4 s overstated a 10-minute movie by 4%, one of 8 s by 1%.
constexpr int64_t kSampleTicks = 8 * kTicks;
constexpr int64_t kSampleCount = 3;

// The bytes of the file the exporter makes of [start, start + length) of the inputs, on the worker.
int64_t TrialFileBytes(CDivXExporter::EncodeInputs inputs, int64_t start, int64_t length,
                       const CTrialEncodes::StopState& stop)
{
    inputs.settings.startTime90000 = start;
    inputs.settings.endTime90000 = start + length;
    // The trial's own folder, which goes with it.
    const std::string path = UMediaConvertedItems::GetFolder() + "/trial.avi";
    int32_t result = platform::media::ExportMovie(inputs.videoPath, inputs.soundPath, path, inputs.settings,
                                                  [&stop](double) { return !stop; });
    platform::ItemInfo file;
    if (result == kNoErr)
        result = platform::GetItemInfo(path, file);
    platform::DeleteFile(path);
    if (result != kNoErr)
        LException::Throw(result);
    return file.size;
}

// The size of the whole file, from a trial of the movie or of its stretches, on the worker.
int64_t TrialSize(const CDivXExporter::EncodeInputs& inputs, int64_t duration,
                  const CTrialEncodes::StopState& stop)
{
    const int64_t start = inputs.settings.startTime90000;
    if (duration <= kWholeTrialTicks)
        return TrialFileBytes(inputs, start, duration, stop);
    const int64_t piece = std::min(duration, kSampleTicks);
    const int64_t count = duration >= piece * kSampleCount * 2 ? kSampleCount : 1;
    int64_t bytes = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (stop)
            LException::Throw(kErrUserCanceled);
        const int64_t at = start + (duration - piece) * (2 * i + 1) / (2 * count);
        bytes += TrialFileBytes(inputs, at, piece, stop);
    }
    return bytes * duration / (piece * count);
}

}  // namespace

int64_t CDivXExporter::GetEstimatedSize(const VeskoMediaAsset& asset)
{
    DivXSummaryInfo info;
    GetDivXSummaryInfo(asset, info);
    if (!info.willEncode || info.duration <= 1)
        return info.size;
    // The exporter's encoder keeps to its rate only over a long movie: the estimate is what it makes of
    // this one's pictures. Until its trial has ended the movie counts at its rates.
    std::optional<CDivXExporter> exporter;
    try {
        exporter.emplace(asset, asset.GetDivXSettings());
    } catch (const LException&) {
        return info.size;
    }
    const EncodeInputs inputs = exporter->GetEncodeInputs();
    const int64_t duration = info.duration;
    const std::string key = "divx:" + inputs.videoPath + "|" + inputs.soundPath + "|" +
                            std::to_string(exporter->HashSettings()) + "|" +
                            std::to_string(inputs.settings.startTime90000) + "-" + std::to_string(duration);
    const std::optional<int64_t> size =
        CTrialEncodes::Get().Figure(&asset, key, [&]() -> CTrialEncodes::Trial {
            return [inputs, duration](const CTrialEncodes::StopState& stop) {
                return TrialSize(inputs, duration, stop);
            };
        });
    return size.value_or(0) > 0 ? *size : info.size;
}

namespace {

// A DivX disc's file of one movie, as its row tells it: a movie the row keeps is copied as it is, any
// other encoded with the profile, size and rates of its DivX settings.
class DivXDiscFileExporter : public VeskoAssetFileExporter {
public:
    explicit DivXDiscFileExporter(const VeskoMediaAsset& asset)
    {
        CDivXExporter::GetDivXSummaryInfo(asset, fInfo);
        if (fInfo.duration > 0)
            fBytesPerSecond = fInfo.size * kTicks / fInfo.duration;
    }
    uint32_t GetExportFormat() const override { return kExportFormatDivX; }
    TCFString GetSuffixedName(const TCFString& name) const override { return name + TCFString(".avi"); }
    int64_t GetBytesPerSecond() const override { return fBytesPerSecond; }
    void Export(VeskoMediaAsset& asset, const TFSSpec& target, CProgressIndicator* progress, int64_t base,
                int64_t measure) override
    {
        const platform::media::MovieExportProgress report =
            UVeskoAssetExtract::ExportProgress(progress, base, measure);
        if (!fInfo.willEncode && asset.GetFileInfo() != nullptr) {
            CopyKept(asset.GetFileInfo()->GetFSSpec(), target, report);
            return;
        }
        const CDivXExporter exporter(asset, asset.GetDivXSettings());
        exporter.ExportInto(target, report);
    }

private:
    DivXSummaryInfo fInfo;
    int64_t fBytesPerSecond = 0;

    // In pieces, each a chance for the user's Stop.
    static void CopyKept(const TFSSpec& source, const TFSSpec& target,
                         const platform::media::MovieExportProgress& report)
    {
        constexpr size_t kPiece = size_t(4) << 20;
        std::ifstream in(source.GetPOSIXPath(), std::ios::binary);
        std::ofstream out(target.GetPOSIXPath(), std::ios::binary | std::ios::trunc);
        if (!in)
            LException::Throw(kErrIO,
                              TCFString("The file “^0” could not be read.").PlugParams(source.GetName()));
        if (!out)
            LException::Throw(kErrIO,
                              TCFString("The file “^0” could not be written.").PlugParams(target.GetName()));
        const auto total = double(std::max<int64_t>(UFSSpec::GetLength(source), 1));
        std::vector<char> piece(kPiece);
        double copied = 0;
        while (in) {
            in.read(piece.data(), std::streamsize(piece.size()));
            const std::streamsize got = in.gcount();
            if (got <= 0)
                break;
            if (!out.write(piece.data(), got))
                LException::Throw(
                    kErrIO, TCFString("The file “^0” could not be written.").PlugParams(target.GetName()));
            copied += double(got);
            if (!report(copied / total))
                LException::Throw(kErrUserCanceled);
        }
        if (in.bad())
            LException::Throw(kErrIO,
                              TCFString("The file “^0” could not be read.").PlugParams(source.GetName()));
        if (!out.flush())
            LException::Throw(kErrIO,
                              TCFString("The file “^0” could not be written.").PlugParams(target.GetName()));
    }
};

}  // namespace

void CDivXExporter::InstallForDivXDiscs()
{
    VeskoMediaAsset::SetDivXSummaryProvider(&GetSummaryText);
    VeskoMediaAsset::SetDivXSizeProvider(&GetEstimatedSize);
    UVeskoAssetExtract::SetDivXExporterFactory(
        [](VeskoMediaAsset& asset) { return std::make_unique<DivXDiscFileExporter>(asset); });
}
