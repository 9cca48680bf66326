// Running a device export: each item of a list through the conversion engine into a file of the
// chosen folder, with progress, a free-space check, the hand-off to a launcher and a notice.
#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "core/types/USafeFileName.h"
#include "export/atoms/PSPUtils.h"
#include "export/device/Q2Exporter.h"
#include "export/launch/ExportLauncher.h"
#include "export/movies/UVeskoExportJob.h"
#include "export/movies/VeskoExportSettings.h"
#include "export/recordings/CMPEG4Exporter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMPEG.h"
#include "videodisc/VeskoMediaAssetVideo.h"

#include <memory>

namespace {

// The messages of writing items to files that the video disc shares: the volume too small, and the
// progress text of one item.
constexpr int16_t kWriteStrings = 18118;
constexpr int16_t kNoRoomText = 4;
constexpr int16_t kWritingText = 7;
// The notices of finished and failed exports.
constexpr int16_t kNoticeStrings = 8177;
constexpr int16_t kDoneTitle = 5;
constexpr int16_t kDoneText = 6;
constexpr int16_t kFailedTitle = 7;
constexpr int16_t kFailedText = 8;

// Durations come in ticks of 1/90000 second, and the progress is counted in milliseconds: 900000
// ticks, ten seconds, give 10000 units. The division drops what is less than a unit.
int64_t Units(int64_t duration)
{
    return duration / 90;
}

// Extra progress for the items that ConvertMPEG4TS handles before their export: a thirtieth of
// their units, so 10000 units add 333. Other items add nothing. The total and the export loop both
// call this, so the extra step is weighed the same way in each.
int64_t ShareOfConversion(VeskoMediaAsset& asset, int64_t units)
{
    return asset.IsMPEG4TS(nullptr) ? units / 30 : 0;
}

// A static inside the function is made on first use, so it is ready however early SetNotifier is
// called. The reference lets SetNotifier replace it for all exporters at once.
Q2Exporter::Notifier& TheNotifier()
{
    static Q2Exporter::Notifier notifier;
    return notifier;
}

void Notify(int16_t title, int16_t text, const TCFString& name)
{
    // Without a notifier set, the texts are not even loaded.
    if (const Q2Exporter::Notifier& notifier = TheNotifier())
        notifier(TCFString(kNoticeStrings, title), TCFString(kNoticeStrings, text).PlugParams(name));
}

// The name of an item's file: its description, else its file's name without the extension.
TCFString BaseNameOf(VeskoMediaAsset& asset)
{
    // The file description is used without a null check, so the caller must have made sure that
    // the item has one. The export loop does this before it asks for a name.
    const TCFString name = asset.GetAssetDescription(1);
    return name.IsEmpty() ? asset.GetFileInfo()->GetFSSpec().GetName().RemoveSuffix() : name;
}

}  // namespace

void Q2Exporter::SetNotifier(Notifier notifier)
{
    // A notifier that tests false turns the notices off, as Notify tests it before each call.
    TheNotifier() = std::move(notifier);
}

bool Q2Exporter::IsUsableFolder(const TFSSpec& folder)
{
    // The order matters: the disk is asked only about a spec that is valid.
    return folder.IsValid() && folder.Exists() && folder.IsFolder();
}

// The caller's folder wins over the setting, but only if it can be used; otherwise it is passed
// over silently. A chosen folder that has since gone, such as one on an unmounted volume, leads to
// the desktop folder in the same way.
TFSSpec Q2Exporter::ChooseOutputFolder(const TFSSpec* folder) const
{
    if (folder && IsUsableFolder(*folder))
        return *folder;
    TFSSpec chosen;
    if (fSaveTo == q2::kSaveToDesktop)
        chosen = UFSSpec::GetDesktopFolder(true);
    else if (fSaveTo == q2::kSaveToMovies || fSaveTo == q2::kSaveToMusicLibrary)
        chosen = UFSSpec::GetMoviesFolder(true);
    else if (fSaveTo == q2::kSaveToOther)
        chosen = fOtherFolder;
    return IsUsableFolder(chosen) ? chosen : UFSSpec::GetDesktopFolder(true);
}

// Positions count from 1, as GetNthAsset takes them. They are appended to the vector without
// clearing it, so the caller should pass an empty one. A null list gives 0, and a null vector
// gives the count alone.
int32_t Q2Exporter::GetAssetsToExtract(VeskoMediaAssetList* list, std::vector<int32_t>* indexes)
{
    int32_t count = 0;
    for (int32_t position = 1; list && position <= list->GetNumItems(); ++position) {
        VeskoMediaAsset* asset = list->GetNthAsset(position);
        if (asset && asset->CanExportAsset()) {
            if (indexes)
                indexes->push_back(position);
            ++count;
        }
    }
    return count;
}

// The sum of each item's units and conversion share. A one-minute item of 5400000 ticks counts
// 60000, and if it must be converted first, 2000 more.
int64_t Q2Exporter::GetMaxProgressForAssetList(VeskoMediaAssetList& list, const std::vector<int32_t>& indexes)
{
    int64_t total = 0;
    for (const int32_t index : indexes) {
        VeskoMediaAsset* asset = list.GetNthAsset(index);
        // The export loop passes over missing items too, so they must not add to the total.
        if (!asset)
            continue;
        const int64_t units = Units(AssetDuration(*asset));
        total += units + ShareOfConversion(*asset, units);
    }
    return total;
}

// A run of a single list: it starts at progress 0, which also makes the export begin a new
// outcome. A list with nothing to export returns before the progress or the outcome is touched.
void Q2Exporter::ExportMediaAssetList(VeskoMediaAssetList& list, CProgressIndicator* progress,
                                      const TFSSpec* folder)
{
    std::vector<int32_t> indexes;
    if (GetAssetsToExtract(&list, &indexes) == 0)
        return;
    ExportMediaAssetListWithMaxProgress(list, progress, folder, 0, GetMaxProgressForAssetList(list, indexes),
                                        indexes);
}

// Writes the item's transport stream to an ordinary movie file and returns where it is. The caller
// then exports from that file in place of the source. Nothing here removes it afterwards.
TFSSpec Q2Exporter::ConvertMPEG4TS(CProgressIndicator* progress, int64_t progressBase, int64_t progressShare,
                                   VeskoMediaAsset& asset)
{
    uint32_t video = 0;
    // The call also fills in the video codec, which the choice of container below depends on. An
    // item of another kind is refused with kErrParam.
    if (!asset.IsMPEG4TS(&video))
        LException::Throw(kErrParam);
    // AVI needs both the mp4v codec and the user's setting; everything else goes into MP4.
    const bool avi =
        video == uint32_t(platform::FourCharCode("mp4v")) && VeskoExportSettings::GetUseAVIContainer();
    const TFSSpec source = asset.GetFileInfo()->GetFSSpec();
    // The source's suffix gives way to that of the container, so clip.ts becomes clip.mp4. The
    // name is made unique last, once its folder and suffix are settled.
    const TFSSpec result = UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(
        USafeFileName::Make(source.GetName().RemoveSuffix() + TCFString(avi ? ".avi" : ".mp4")), 0));
    // The length of the whole source stands in for the size of the result. The volume asked is the
    // one that holds converted items, which need not be that of the output folder.
    FileUtilities::CheckVolumeFreeSpace(UFSSpec::GetLength(source), nullptr, result.GetVolume(),
                                        kWriteStrings, kNoRoomText);
    CMPEG4Exporter exporter(source, asset.GetAssetDescription(1), nullptr,
                            CMPEG4Exporter::FromExportSettings(avi));
    // The conversion reports only within its slice of the overall bar, from progressBase on for
    // progressShare units.
    exporter.SetProgressIndicator(progress, progressBase, progressShare);
    exporter.DoExport(result);
    return result;
}

// Exports the items in the order of indexes, which are positions counted from 1. The first failure
// ends the run by an exception, and the files finished before it stay listed in fOutcome.
void Q2Exporter::ExportMediaAssetListWithMaxProgress(VeskoMediaAssetList& list, CProgressIndicator* progress,
                                                     const TFSSpec* folder, int64_t progressBase,
                                                     int64_t progressTotal,
                                                     const std::vector<int32_t>& indexes)
{
    const TFSSpec output = ChooseOutputFolder(folder);
    // A base of 0 marks the start of a run. Several lists can share one run by passing a growing
    // base: with parts of 60000 and 30000 units the bases are 0 and 60000, the total is 90000 both
    // times, and the second call adds to the first one's outcome.
    if (progressBase == 0)
        fOutcome = Outcome();
    if (progress) {
        progress->SetTotalToDo(progressTotal);
        progress->SetProgress(progressBase);
    }
    int64_t done = progressBase;
    for (const int32_t index : indexes) {
        VeskoMediaAsset* asset = list.GetNthAsset(index);
        if (!asset)
            continue;
        // Fetched outside the try block because the handler needs it for the notice.
        const TCFString name = asset->GetAssetDescription(1);
        try {
            const CFileInfo* videoInfo = asset->GetFileInfo();
            if (!videoInfo)
                LException::Throw(kErrNilPointer);
            const CFileInfo* audioInfo = asset->GetAudioFileInfo();
            std::unique_ptr<CVeskoExporter> exporter = CreateExporter(asset);
            if (!exporter)
                LException::Throw(kErrNilPointer);
            VeskoDestInfo dest;
            exporter->GetDestInfo(dest);
            // Rates are in bits a second and are widened before they are added, so the sum cannot
            // overflow 32 bits. 2500000 and 128000 give 328500 bytes a second; for one minute the
            // check below asks for 19710000 bytes. Multiplying by the duration before dividing by
            // 90000 keeps the parts of a second.
            const int64_t bytesPerSecond = (int64_t(dest.videoDataRate) + int64_t(dest.audioDataRate)) / 8;
            const int64_t duration = AssetDuration(*asset);
            FileUtilities::CheckVolumeFreeSpace(duration * bytesPerSecond / 90000, nullptr,
                                                output.GetVolume(), kWriteStrings, kNoRoomText);

            // The file's name: one component inside the folder, and never one that is there already.
            TCFString fileName;
            // PSP formats take their file name from what the folder already holds, not from the
            // item's description.
            if (VeskoExportSettings::IsPSPFormat(exporter->GetExportFormat()))
                fileName = PSPUtils::GetUniqueFileNameInFolder(
                    output, exporter->GetExportFormat() == uint32_t(platform::FourCharCode("PSPH")));
            else
                fileName = exporter->GetSuffixedName(BaseNameOf(*asset));
            const TFSSpec target = UFSSpec::MakeUniqueName(USafeFileName::ItemInFolder(output, fileName));

            const int64_t units = Units(exporter->GetDuration());
            const int64_t conversion = ShareOfConversion(*asset, units);
            // The conversion may point these at another file, so they are copies. The job receives
            // their addresses, and being declared before it they are destroyed after it.
            TFSSpec videoFile = videoInfo->GetFSSpec();
            TFSSpec audioFile = audioInfo ? audioInfo->GetFSSpec() : TFSSpec();
            // Owns the description of the converted file, to which videoInfo and audioInfo may
            // point from here on. It too must outlive the job.
            std::unique_ptr<CFileInfo> converted;
            if (asset->IsMPEG4TS(nullptr)) {
                // Must be found out before videoInfo is changed below, or the two pointers would
                // no longer match. Sound from a file of its own is left as it is.
                const bool sameFile = audioInfo == videoInfo;
                videoFile = ConvertMPEG4TS(progress, done, conversion, *asset);
                converted = std::make_unique<CFileInfo>(videoFile);
                videoInfo = converted.get();
                if (sameFile) {
                    audioFile = videoFile;
                    audioInfo = converted.get();
                }
            }

            // Reads the exporter's settings, so it has to come before release() empties the
            // pointer.
            platform::Log(UVeskoExportJob::SettingsText(*exporter, videoFile, audioFile, target));
            CMediaConverter job;
            job.SetVideoTFSSpec(&videoFile, videoInfo, false);
            if (audioInfo && audioInfo->HasAudio())
                job.SetAudioTFSSpec(&audioFile, audioInfo);
            if (auto* mpeg = dynamic_cast<VeskoMediaAssetMPEG*>(asset)) {
                std::vector<OffsetSizePair> ranges;
                mpeg->GetFileRanges(ranges);
                if (!ranges.empty())
                    job.SetFileRanges(ranges);
            }
            job.SetAudioStreamIndex(asset->GetAudioStreamIndex());
            job.SetStartTime90000(asset->GetStartTime90000());
            job.SetEndTime90000(asset->GetEndTime90000());
            job.SetupForExport(target, asset);
            // The unique_ptr gives the exporter up here and is null afterwards; nothing below may
            // use it.
            job.SetExporter(exporter.release());
            if (progress)
                job.SetProgressIndicator(progress, int32_t(std::min<int64_t>(done, INT32_MAX)));
            job.DoPrepare();
            // The three passes add up to what done grows by after the export. With 10000 units and
            // a conversion share of 333 the next item starts 10333 further on; for items without a
            // conversion this pass counts 0.
            job.SetTimeForPass0(int32_t(conversion));
            job.SetTimeForPass1(int32_t(std::min<int64_t>(units, INT32_MAX)));
            job.SetTimeForPass2(0);
            platform::Log("export: first pass");
            job.DoPass0();
            // The export writes its file aside and puts it in place only when whole.
            platform::Log("export: writing");
            job.DoExport(TCFString(kWriteStrings, kWritingText).PlugParams(name));
            platform::Log("export: done");
            done += conversion + units;

            // Reached only when DoExport has returned, so a failed item is not listed. A file that
            // cannot be handed over stays in this list as well as in notHandedOver.
            fOutcome.written.push_back(target);
            // A launcher set on the exporter comes first; the music library's is looked up only
            // when there is none.
            ExportLauncher* launcher = fLauncher;
            if (!launcher && fSaveTo == q2::kSaveToMusicLibrary)
                launcher = ExportLauncher::GetLauncherForFormat(uint32_t(platform::FourCharCode("ITun")));
            // The file is made whether or not it can be handed over; the user is told which were not.
            if (launcher && (!launcher->CanLaunch() || launcher->DoLaunch(target, name) != kNoErr)) {
                platform::Log("export: " + target.GetPOSIXPath() + " could not be handed to " +
                              launcher->GetDefaultLaunchAppName().UTF8());
                fOutcome.notHandedOver.push_back(target);
            }
            if (fShowNotifications)
                Notify(kDoneTitle, kDoneText, name);
        } catch (LException& error) {
            // A cancelled export gives no notice, yet it is still logged and thrown on, which also
            // stops the remaining items.
            if (fShowNotifications && error.GetErrorCode() != kErrUserCanceled &&
                error.GetErrorCode() != kErrQuietCancel)
                Notify(kFailedTitle, kFailedText, name);
            // The error is caught by reference, so what this call changes in it is passed on by
            // the throw below.
            CMediaConverter::NameTheInputThatEndedEarly(error, name);
            platform::Log("export failed: " + platform::DescribeCaught());
            throw;
        }
    }
}

void Q2Exporter::ExportFilesToFormat(Q2ExportFormat format, bool tivo, const std::vector<TFSSpec>& files,
                                     CProgressIndicator* progress, const TFSSpec* folder)
{
    Q2Exporter exporter(format, tivo);
    std::vector<std::unique_ptr<CFileInfo>> infos;
    std::vector<std::unique_ptr<VeskoMediaAssetVideo>> assets;
    VeskoMediaAssetList list;
    for (const TFSSpec& file : files) {
        // Held by pointer, so that a description keeps its address while the vector grows.
        infos.push_back(std::make_unique<CFileInfo>(file));
        auto asset = std::make_unique<VeskoMediaAssetVideo>();
        asset->InitializeWithFileInfo(*infos.back());
        list.InsertAsset(asset.get(), list.GetNumItems() + 1);
        assets.push_back(std::move(asset));
    }
    // The vector owns the assets and the list merely refers to them, so they are taken out rather
    // than disposed of. Declared last, this runs first on leaving, also after an exception, while
    // the assets still exist.
    ScopeExit emptied([&list] {
        while (list.GetNumItems() > 0)
            list.RemoveAsset(list.GetNumItems());
    });
    exporter.ExportMediaAssetList(list, progress, folder);
}
