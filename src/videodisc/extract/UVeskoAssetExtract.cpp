/*
 * Writes the assets of a video disc list out as movie files, either encoded anew or with their
 * streams copied into another container. Callers choose positions; ExtractAssets then checks them,
 * makes an exporter for each, sums up space and progress, and writes the files in turn. Each file
 * is built aside and renamed once whole. Exporters report their share done through one kind of
 * callback, which also carries a cancel back to them. The factory for DivX exporters is shared
 * state behind a lock.
 */
#include "videodisc/extract/UVeskoAssetExtract.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "core/types/USafeFileName.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MovieExport.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace {

// Asset times run at 90000 ticks a second, so a millisecond is 90 of them.
constexpr int32_t kMillisecondTicks = 90;
constexpr int32_t kTSRewrapShare = 30;  // a rewrap before the conversion costs a thirtieth more
constexpr int32_t kPSPFirstNumber = 1;
constexpr int32_t kPSPLastNumber = 99999;

// The stretch of the asset that is written, in ticks.
int64_t AssetTicks(const VeskoMediaAsset& asset)
{
    const int64_t start = asset.GetStartTime90000();
    const int64_t end = asset.GetEndTime90000();
    // An end that is not after the start, such as 0 and 0, counts as no stretch set, and the
    // duration of the whole file stands in. Without file info the result is 0.
    if (end > start)
        return end - start;
    const CFileInfo* info = asset.GetFileInfo();
    return info ? info->GetDuration() : 0;
}

TCFString SourceNameWithoutSuffix(const VeskoMediaAsset& asset)
{
    const CFileInfo* info = asset.GetFileInfo();
    // ExtractedAssetName relies on the empty result to fall through to its default name.
    return info ? info->GetFSSpec().GetName().RemoveSuffix() : TCFString();
}

// Writes the file aside beside `target` and renames it into place once whole; the file aside goes on
// any failure or stop, also one the user confirmed after the writer's last look at `progress`.
template <class Write>
void WriteThroughAside(const TFSSpec& target, CProgressIndicator* progress, Write write)
{
    platform::AsideFile aside;
    if (const int32_t error = aside.Create(target.GetPOSIXPath()))
        LException::Throw(error);
    // The writer gets the path of the file aside, not the target's, so a throw in here leaves
    // before Commit.
    write(TFSSpec::FromPOSIXPath(aside.OpenablePath()));
    // Has to come before Commit, after which the file stands under its final name.
    CThreadSafeProgressIndicator::CheckCancelBeforeKeeping(progress);
    if (const int32_t error = aside.Commit())
        LException::Throw(error);
}

// The numbered names of the portable player: the first free number in the folder.
TCFString PSPName(const TFSSpec& folder, bool highResolution)
{
    const char* prefix = highResolution ? "MAQ" : "M4V";
    for (int32_t n = kPSPFirstNumber; n <= kPSPLastNumber; ++n) {
        char name[24];  // room for any int, as the compiler cannot see the bounds
        // The number is padded to five digits: the first name tried is MAQ00001.MP4 for high
        // resolution and M4V00001.MP4 otherwise.
        std::snprintf(name, sizeof name, "%s%05d.MP4", prefix, int(n));
        TFSSpec candidate = folder;
        candidate.SetName(TCFString(name));
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
        // a name in use.
        if (::lstat(candidate.GetPOSIXPath().c_str(), &st) != 0)
            return TCFString(name);
    }
    // Reached when every number up to 99999 is in use.
    LException::Throw(kErrDuplicateName);
}

// Carries the share done of one file to the indicator, and its cancel back.
}  // namespace

// Makes the callback an export calls with its share done, from 0 to 1. The share is scaled by
// `measure` and added to `base`: with base 5000 and measure 2000, a share of 0.25 sets the
// indicator to 5500. Returning false asks the export to stop; without an indicator it always goes
// on.
platform::media::MovieExportProgress UVeskoAssetExtract::ExportProgress(CProgressIndicator* progress,
                                                                        int64_t base, int64_t measure)
{
    return [progress, base, measure, reported = int64_t(0)](double done) mutable {
        if (!progress)
            return true;
        const int64_t now = int64_t(done * double(measure));
        // The indicator moves only when the whole number grows, so tiny steps and steps back leave
        // it alone. The cancel check below still runs on each call.
        if (now > reported) {
            progress->SetProgress(base + now);
            reported = now;
        }
        // A cancel arrives as an exception and leaves as false, so ExportMovie sees a request to
        // stop and no LException passes through it. Exceptions of other types are not caught.
        try {
            progress->CheckCancelCondition();
        } catch (const LException&) {
            return false;
        }
        return true;
    };
}

// ---- MP4 exporter ----------------------------------------------------------------------------------

VeskoMP4Exporter::VeskoMP4Exporter(int32_t videoBitRate, int32_t audioBitRate, bool avi, uint32_t format)
    : fVideoBitRate(videoBitRate), fAudioBitRate(audioBitRate), fAVI(avi || format == kExportFormatDivX),
      fFormat(format)
{
}

uint32_t VeskoMP4Exporter::GetExportFormat() const
{
    return fFormat;
}

TCFString VeskoMP4Exporter::GetSuffixedName(const TCFString& name) const
{
    // The constructor sets fAVI for the DivX format too, so that format gets .avi even when the
    // flag passed in was false.
    return name + TCFString(fAVI ? ".avi" : ".mp4");
}

int64_t VeskoMP4Exporter::GetBytesPerSecond() const
{
    // Without a set rate the encoder aims at its quality; a standard-definition movie stays below 2 Mbit/s.
    constexpr int64_t kDefaultVideoRate = 2000000;
    // Rates are in bits, hence the division. Video rate 0 with audio at 128000 gives (2000000 +
    // 128000) / 8 = 266000 bytes a second.
    return ((fVideoBitRate > 0 ? fVideoBitRate : kDefaultVideoRate) + int64_t(fAudioBitRate)) / 8;
}

void VeskoMP4Exporter::Export(VeskoMediaAsset& asset, const TFSSpec& target, CProgressIndicator* progress,
                              int64_t base, int64_t measure)
{
    const CFileInfo* video = asset.GetFileInfo();
    if (!video)
        LException::Throw(kErrFileNotFound, TCFString("The movie of this item is missing."));
    const CFileInfo* audio = asset.GetAudioFileInfo();
    platform::media::MovieExportSettings settings;
    settings.container =
        fAVI ? platform::media::ExportContainer::kAVI : platform::media::ExportContainer::kMP4;
    // A DivX disc's players look for the DivX tag on its MPEG-4 video, not the library's own.
    if (fFormat == kExportFormatDivX)
        settings.videoTag = uint32_t(platform::FourCharCode("DX50"));
    settings.videoBitRate = fVideoBitRate;
    settings.audioBitRate = fAudioBitRate;
    // The stream index belongs to the file it was taken from, so it is passed on only when sound
    // and picture share one file.
    settings.audioStream = audio == video ? asset.GetAudioStreamIndex() : -1;
    settings.startTime90000 = asset.GetStartTime90000();
    settings.endTime90000 = asset.GetEndTime90000();
    // The path stays empty when there is no audio file or when that file has no sound.
    const std::string audioPath =
        audio && audio->HasAudio() ? audio->GetFSSpec().GetPOSIXPath() : std::string();
    const int32_t result =
        platform::media::ExportMovie(video->GetFSSpec().GetPOSIXPath(), audioPath, target.GetPOSIXPath(),
                                     settings, UVeskoAssetExtract::ExportProgress(progress, base, measure));
    if (result != kNoErr)
        LException::Throw(result);
}

// ---- Rewrapping ----------------------------------------------------------------------------------

bool VeskoMPEG4RewrapExporter::UsesAVI(const VeskoMediaAsset& asset, bool avi)
{
    // Throws for an asset that is not an MPEG-4 transport stream. AVI is granted only if it is
    // asked for and the codec is kExportFormatMPEG4; with another codec the wish for AVI quietly
    // becomes MP4.
    uint32_t codec = 0;
    if (!asset.IsMPEG4TS(&codec))
        LException::Throw(kErrParam);
    return avi && codec == kExportFormatMPEG4;
}

TCFString VeskoMPEG4RewrapExporter::GetSuffixedName(const TCFString& name) const
{
    // Goes by the flag alone, without seeing the asset. Callers therefore build the exporter with
    // the result of UsesAVI, so that the suffix agrees with the container Export picks.
    return name + TCFString(fAVI ? ".avi" : ".mp4");
}

void VeskoMPEG4RewrapExporter::Export(VeskoMediaAsset& asset, const TFSSpec& target,
                                      CProgressIndicator* progress, int64_t base, int64_t measure)
{
    platform::media::MovieExportSettings settings;
    settings.copyStreams = true;
    // UsesAVI also throws for an unsuitable asset, and so runs before the file info is used below.
    settings.container = UsesAVI(asset, fAVI) ? platform::media::ExportContainer::kAVI
                                              : platform::media::ExportContainer::kMP4;
    const int32_t result = platform::media::ExportMovie(
        asset.GetFileInfo()->GetFSSpec().GetPOSIXPath(), {}, target.GetPOSIXPath(), settings,
        UVeskoAssetExtract::ExportProgress(progress, base, measure));
    if (result != kNoErr)
        LException::Throw(result);
}

// ---- Choosing and naming -------------------------------------------------------------------------

int16_t UVeskoAssetExtract::GetAssetsToExtract(const VeskoMediaAssetList& list,
                                               const AssetPositions* selection, AssetPositions* positions,
                                               bool mpeg4TSOnly)
{
    // Positions count from 1. A null `selection` means the whole list, and `positions` may be null
    // when only the count is wanted. Matches are appended in order, and what `positions` already
    // holds stays.
    AssetPositions all;
    if (!selection) {
        for (int32_t p = 1; p <= list.GetNumItems(); ++p)
            all.push_back(int16_t(p));
        // `all` lives outside this block because `selection` points to it during the loop below.
        selection = &all;
    }
    int16_t count = 0;
    for (const int16_t position : *selection) {
        const VeskoMediaAsset* asset = list.GetNthAsset(position);
        if (!asset || !asset->CanExportAsset() || (mpeg4TSOnly && !asset->IsMPEG4TS(nullptr)))
            continue;
        ++count;
        if (positions)
            positions->push_back(position);
    }
    return count;
}

// Progress is counted in milliseconds of movie. Ten seconds are 900000 ticks and so 10000 units; a
// transport stream adds 10000 / 30 = 333. The sum is capped to fit the 32-bit result.
int32_t UVeskoAssetExtract::GetProgressMeasure(const VeskoMediaAsset& asset)
{
    const int64_t milliseconds = AssetTicks(asset) / kMillisecondTicks;
    const int64_t rewrap = asset.IsMPEG4TS(nullptr) ? milliseconds / kTSRewrapShare : 0;
    return int32_t(std::min<int64_t>(milliseconds + rewrap, INT32_MAX));
}

// Counts thousands of bytes, not milliseconds as GetProgressMeasure does, so the two must not be
// mixed in one total.
int32_t UVeskoAssetExtract::GetMPEG4ProgressMeasure(const VeskoMediaAsset& asset)
{
    return int32_t(EstimateBytesNeededForMPEG4(asset) / 1000);
}

int64_t UVeskoAssetExtract::EstimateBytesNeededForAsset(VeskoMediaAsset& asset, int64_t bytesPerSecond)
{
    // Multiplying before dividing keeps parts of a second: 135000 ticks at 266000 bytes a second
    // give 399000 bytes.
    return AssetTicks(asset) * bytesPerSecond / 90000;
}

int64_t UVeskoAssetExtract::EstimateBytesNeededForMPEG4(const VeskoMediaAsset& asset)
{
    const CFileInfo* info = asset.GetFileInfo();
    // A rewrap copies the streams, so the source's length serves as the estimate. Without file
    // info it is 0.
    return info ? UFSSpec::GetLength(info->GetFSSpec()) : 0;
}

TFSSpec UVeskoAssetExtract::MakeUniqueTargetFSSpec(const TFSSpec& base, const TCFString& name)
{
    // Only the name of `base` is replaced, so the path of a file written earlier works as well as
    // one that was never used.
    TFSSpec target = base;
    target.SetName(name);
    return UFSSpec::MakeUniqueName(target);
}

TCFString UVeskoAssetExtract::ExtractedAssetName(const VeskoMediaAsset& asset,
                                                 const VeskoAssetFileExporter& exporter,
                                                 const TFSSpec& folder)
{
    // The two PSP formats take a numbered name and ignore the asset's own. `folder` is read only
    // for them.
    const uint32_t format = exporter.GetExportFormat();
    if (format == kExportFormatPSP || format == kExportFormatPSPH)
        return PSPName(folder, format == kExportFormatPSPH);
    // The description comes first, then the source file's name, then a default from the resources.
    TCFString name = asset.GetAssetDescription(1);
    if (name.IsEmpty())
        name = SourceNameWithoutSuffix(asset);
    if (name.IsEmpty())
        name = TCFString::Res(kVideoDiscFilesList, kExtractDefaultName);
    // The suffix goes on before the name is made safe, so that Make sees the name in full.
    return USafeFileName::Make(exporter.GetSuffixedName(name));
}

// ---- Writing --------------------------------------------------------------------------------------

void UVeskoAssetExtract::CheckTargetIsNotSource(const VeskoMediaAsset& asset, const TFSSpec& target)
{
    const std::string path = target.GetPOSIXPath();
    // Sound may come from a file of its own, so both sources are compared with the target.
    for (const CFileInfo* info : {asset.GetFileInfo(), asset.GetAudioFileInfo()}) {
        if (info && platform::RefuseOutputThatIsInput(info->GetFSSpec().GetPOSIXPath(), path))
            LException::Throw(kErrExtractTargetIsSource,
                              TCFString::Res(kVideoDiscFilesList, kExtractTargetIsSource));
    }
}

void UVeskoAssetExtract::ExtractOne(VeskoMediaAsset& asset, VeskoAssetFileExporter& exporter,
                                    const TFSSpec& target, CProgressIndicator* progress, int64_t base)
{
    // Also covers the names ExtractAssets makes during its loop, which are not known when it does
    // its early check.
    CheckTargetIsNotSource(asset, target);
    WriteThroughAside(target, progress, [&](const TFSSpec& aside) {
        exporter.Export(asset, aside, progress, base, GetProgressMeasure(asset));
    });
}

// Works in two passes. The first checks every asset, makes its exporter and adds up bytes and
// progress, so a bad position or too little room ends the run before a file is written. The second
// writes the files. If a later one fails, those already finished stay, and the exception carries
// no list of them; ExtractDivX therefore deletes its whole folder.
std::vector<TFSSpec> UVeskoAssetExtract::ExtractAssets(const VeskoMediaAssetList& list,
                                                       const AssetPositions& positions, const TFSSpec& target,
                                                       const ExporterFactory& makeExporter,
                                                       CProgressIndicator* progress, bool nameEachFile)
{
    std::vector<VeskoMediaAsset*> assets;
    std::vector<std::unique_ptr<VeskoAssetFileExporter>> exporters;
    int64_t needed = 0;
    int64_t total = 0;
    for (const int16_t position : positions) {
        VeskoMediaAsset* asset = list.GetNthAsset(position);
        if (!asset || !asset->CanExportAsset())
            LException::Throw(kErrParam);
        exporters.push_back(makeExporter(*asset));
        if (!exporters.back())
            LException::Throw(kErrParam);
        // A file that is the target of one asset must not be the source of another.
        if (positions.size() == 1 && !nameEachFile)
            CheckTargetIsNotSource(*asset, target);
        needed += EstimateBytesNeededForAsset(*asset, exporters.back()->GetBytesPerSecond());
        total += GetProgressMeasure(*asset);
        assets.push_back(asset);
    }
    if (assets.empty())
        return {};
    FileUtilities::CheckVolumeFreeSpace(needed, &target, target.GetVolume(), kVideoDiscFilesList,
                                        kExtractNoRoom);
    if (progress)
        progress->SetTotalToDo(total);

    std::vector<TFSSpec> written;
    // With the name emptied this stands for the folder, where PSPName looks for a free number.
    TFSSpec folder = target;
    folder.SetName(TCFString());
    TFSSpec next = target;
    int64_t base = 0;
    for (size_t i = 0; i < assets.size(); ++i) {
        VeskoMediaAsset& asset = *assets[i];
        // A lone file keeps the target's name as given unless `nameEachFile` is set. Otherwise
        // each file is named just before it is written, when the earlier ones are already in
        // place, so that equal descriptions can be told apart.
        if (assets.size() > 1 || nameEachFile)
            next = MakeUniqueTargetFSSpec(next, ExtractedAssetName(asset, *exporters[i], folder));
        if (progress)
            progress->SetString(TCFString::Res(kVideoDiscFilesList, kExtractProgressText)
                                    .PlugParams(asset.GetAssetDescription(1)),
                                false);
        ExtractOne(asset, *exporters[i], next, progress, base);
        written.push_back(next);
        // Must add the same measure that went into `total`, or the bar would not end at full.
        // After a first asset of 10000 units, a second of 5000 runs from 10000 to 15000.
        base += GetProgressMeasure(asset);
    }
    return written;
}

namespace {

std::mutex sDivXExporterLock;
UVeskoAssetExtract::ExporterFactory sDivXExporterFactory;

UVeskoAssetExtract::ExporterFactory DivXExporterFactory()
{
    // The factory is copied out under the lock and called after its release, so a slow exporter
    // does not hold up SetDivXExporterFactory.
    const std::lock_guard guard(sDivXExporterLock);
    if (sDivXExporterFactory)
        return sDivXExporterFactory;
    // Stands in while no factory is set. Video rate 0 means no set rate, so the space estimate
    // uses the default one.
    return [](VeskoMediaAsset&) {
        return std::make_unique<VeskoMP4Exporter>(0, 128000, true, kExportFormatDivX);
    };
}

}  // namespace

void UVeskoAssetExtract::SetDivXExporterFactory(ExporterFactory factory)
{
    // An empty function brings the built-in exporter back. An extraction already running keeps the
    // copy it took.
    const std::lock_guard guard(sDivXExporterLock);
    sDivXExporterFactory = std::move(factory);
}

std::vector<TFSSpec> UVeskoAssetExtract::ExtractDivX(const VeskoMediaAssetList& list,
                                                     CProgressIndicator* progress)
{
    AssetPositions positions;
    // Returns before the folder is made, so a list with nothing to export leaves nothing behind.
    if (GetAssetsToExtract(list, nullptr, &positions, false) == 0)
        return {};
    TFSSpec folder =
        UMediaConvertedItems::MakeFileTemporary(UMediaConvertedItems::GetItemSpec(TCFString("DivX"), 0));
    UFSSpec::CreateFolder(folder);
    // Only the folder part matters: the `true` passed below makes ExtractAssets replace the last
    // part with a name for each asset, even if there is just one.
    const TFSSpec placeholder = TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/123");
    try {
        return ExtractAssets(list, positions, placeholder, DivXExporterFactory(), progress, true);
    } catch (...) {
        // A disc that lacks some of its movies is no disc: the files made so far go with the folder.
        UFSSpec::Delete(folder, false, true);
        throw;
    }
}

std::vector<TFSSpec> UVeskoAssetExtract::ExportMPEG4(const VeskoMediaAssetList& list,
                                                     const AssetPositions& positions, const TFSSpec& target,
                                                     bool avi, CProgressIndicator* progress)
{
    // ExtractAssets itself tests only CanExportAsset, so the stricter condition for a rewrap is
    // checked here for all positions first.
    for (const int16_t position : positions) {
        const VeskoMediaAsset* asset = list.GetNthAsset(position);
        if (!asset || !asset->IsMPEG4TS(nullptr))
            LException::Throw(kErrParam);
    }
    return ExtractAssets(
        list, positions, target,
        [avi](VeskoMediaAsset& asset) {
            // Asked for each asset, so one run with `avi` set can yield both .avi and .mp4 files.
            return std::make_unique<VeskoMPEG4RewrapExporter>(VeskoMPEG4RewrapExporter::UsesAVI(asset, avi));
        },
        progress);
}

TCFString UVeskoAssetExtract::MPEG4DefaultName(const VeskoMediaAsset& asset, bool avi)
{
    const VeskoMPEG4RewrapExporter exporter(VeskoMPEG4RewrapExporter::UsesAVI(asset, avi));
    // The folder can be empty because it is read only for numbered names. The result has not been
    // made unique.
    return ExtractedAssetName(asset, exporter, TFSSpec());
}

// Rewraps one asset into the place for converted items, under its source's name. `base` and
// `measure` come from the caller and the indicator's total and text are left alone, so this can be
// one step of a longer job.
TFSSpec UVeskoAssetExtract::ConvertMPEG4TS(CProgressIndicator* progress, int64_t base, int64_t measure,
                                           VeskoMediaAsset& asset, bool avi)
{
    VeskoMPEG4RewrapExporter exporter(VeskoMPEG4RewrapExporter::UsesAVI(asset, avi));
    const TCFString name = USafeFileName::Make(exporter.GetSuffixedName(SourceNameWithoutSuffix(asset)));
    // A unique name keeps an item converted earlier from the same source name from being replaced.
    const TFSSpec target = UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(name, 0));
    FileUtilities::CheckVolumeFreeSpace(EstimateBytesNeededForMPEG4(asset), &target, target.GetVolume(),
                                        kVideoDiscFilesList, kExtractNoRoom);
    WriteThroughAside(target, progress,
                      [&](const TFSSpec& aside) { exporter.Export(asset, aside, progress, base, measure); });
    return target;
}
