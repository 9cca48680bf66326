// The DVD titles of the copy modes as device export items, their summary, and the exports that start
// from a document.
#include "builders/dvdvideo/CIfoEdit.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/IQuilvarJob.h"
#include "dvdengine/FileLayer.h"
#include "export/device/IQ2ExportDocument.h"
#include "export/device/Q2Exporter.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

namespace {

constexpr int16_t kUntitledIndex = 26;  // of the names list: a title without a name
// Of the device texts: a job with nothing to export, ^0 its name.
constexpr int16_t kNothingToExportIndex = 11;

constexpr int32_t kDeviceDiscSource = 1;
constexpr int32_t kAssetListSource = 2;

// The descriptions of one folder's VOB files; several titles of one title set share one probe.
struct FileInfoCache {
    std::vector<std::unique_ptr<CFileInfo>> entries;
    int32_t probes = 0;
};

FileInfoCache& TheCache()
{
    static FileInfoCache cache;
    return cache;
}

QString FolderOf(const TFSSpec& file)
{
    return QFileInfo(QString::fromStdString(file.GetPOSIXPath())).absolutePath();
}

bool IsDiscImageName(const TCFString& name)
{
    const QString text = name.Ref().toLower();
    for (const char* suffix : {".iso", ".img", ".dmg", ".cdr", ".toast", ".udf", ".nrg", ".bin"})
        if (text.endsWith(QLatin1String(suffix)) && text.size() > qsizetype(std::strlen(suffix)))
            return true;
    return false;
}

// Empties a list of the items it owns.
struct StOwnedAssets {
    VeskoMediaAssetList& list;
    ~StOwnedAssets() { list.DisposeAllAssets(); }
};

}  // namespace

// What a target last saw of a device disc: its job and the titles chosen in it.
struct Q2Exporter::DiscLook {
    explicit DiscLook(const CQuilvarDetails& details) : details(details) {}
    CQuilvarDetails details;
    std::vector<std::tuple<int, int, int>> titles;
};

std::unique_ptr<CFileInfo> Q2Exporter::NewFileInfoFromCache(const TFSSpec& file)
{
    FileInfoCache& cache = TheCache();
    const QString folder = FolderOf(file);
    for (const std::unique_ptr<CFileInfo>& entry : cache.entries) {
        const TFSSpec cached = entry->GetFSSpec();
        if (!cached.Exists() || FolderOf(cached) != folder) {
            // Another folder's titles are asked for now: the old ones will not be again.
            cache.entries.clear();
            break;
        }
        if (cached == file)
            return std::make_unique<CFileInfo>(*entry);
    }
    cache.entries.push_back(std::make_unique<CFileInfo>(file));
    ++cache.probes;
    return std::make_unique<CFileInfo>(*cache.entries.back());
}

void Q2Exporter::ClearFileInfoCache()
{
    TheCache().entries.clear();
}

int32_t Q2Exporter::GetFileInfoCacheProbes()
{
    return TheCache().probes;
}

void Q2Exporter::BuildAssetListForQuilvarItem(IQuilvarJob& job, VeskoMediaAssetList& list)
{
    job.UpdateDiscsDetails();
    auto* disc = dynamic_cast<CQuilvarDeviceDisc*>(job.GetQuilvarBaseDisc());
    if (disc == nullptr)
        LException::Throw(kErrNilPointer);
    const CQuilvarDetails& details = disc->GetQuilvarDetails();
    const TCFString jobName = job.GetDisplayName();
    const int entries = disc->GetSelectedTitles().Count();
    for (int source = 0; source < int(details.sources.size()); ++source) {
        // A source is a VIDEO_TS folder or the folder or volume that holds one.
        TFSSpec folder = details.sources[size_t(source)].source;
        CQuilvarCache::NormalizeVideoTSSpec(&folder);
        // A job without a name of its own (a compilation's, or one whose page had not named it yet) names
        // its files after each source, as its folder or volume is called.
        TCFString name = jobName.IsEmpty() || details.sources.size() > 1
                             ? CQuilvarCache::GetDisplayNameForVideoTSSpec(folder)
                             : jobName;
        // A job of a disc image is named after the image, whose extension names no title.
        if (IsDiscImageName(name))
            name = name.RemoveSuffix();
        if (name.IsEmpty())
            name = jobName.IsEmpty() ? TCFString(q2::kNamesList, kUntitledIndex) : jobName;
        CIfoEdit ifo;
        ifo.Specify(TFSSpec::FromPOSIXPath(QDir(QString::fromStdString(folder.GetPOSIXPath()))
                                               .filePath(QStringLiteral("VIDEO_TS.IFO"))
                                               .toStdString()));
        for (int entry = 0; entry < entries; ++entry) {
            int titleSource = 0;
            int title = 0;
            int audio = 0;
            disc->GetTitleInfo(entry, titleSource, title, audio);
            VTSTitleInfo info;
            if (titleSource != source || !ifo.GetIndVTSTitleInfo(title - 1, info))
                continue;
            char vobName[16];
            std::snprintf(vobName, sizeof vobName, "VTS_%02d_1.VOB", int(info.titleSet) % 100);
            // In whatever case the folder has it, as the information files are found.
            const TFSSpec vob = TFSSpec::FromPOSIXPath(
                dvdengine::NormalizePathname(dvdengine::CString(folder.GetPOSIXPath() + "/" + vobName)));

            std::vector<OffsetSizePair> ranges;
            int64_t end = 0;
            for (const VTSCellBounds& cell : info.cells) {
                if (cell.lastSector < cell.firstSector)
                    continue;
                ranges.push_back({int64_t(cell.firstSector) * 2048,
                                  (int64_t(cell.lastSector) - int64_t(cell.firstSector) + 1) * 2048});
                end += int64_t(cell.duration);
            }

            std::unique_ptr<CFileInfo> description = NewFileInfoFromCache(vob);
            const int32_t stream =
                audio >= 0 && audio < int(info.audioStreams.size()) ? info.audioStreams[size_t(audio)] : 0;
            FileAudioInfo streams[8];
            const int32_t count = std::min<int32_t>(description->GetAudioInfos(streams), 8);
            for (int32_t i = 0; i < count; ++i)
                if ((streams[i].mStreamID & 7) == stream) {
                    description->SetCurrentAudioInfo(i);
                    break;
                }

            auto asset = std::make_unique<VeskoMediaAssetMPEG>();
            asset->InitializeWithFileInfo(*description);
            asset->SetFileRanges(ranges);
            asset->SetStartTime90000(0);
            asset->SetEndTime90000(end);
            asset->SetAssetDescription(1, name);
            list.InsertAsset(asset.release(), list.GetNumItems() + 1);
        }
    }
}

void Q2Exporter::DoExport(IQ2ExportDocument& document, CProgressIndicator* progress)
{
    VeskoMediaAssetList* list = document.GetAssetList();
    if (list == nullptr)
        LException::Throw(kErrParam);
    ExportMediaAssetList(*list, progress, nullptr);
}

void Q2Exporter::DoExportQuilvarItems(const std::vector<IQuilvarJob*>& jobs, CProgressIndicator* progress)
{
    struct Part {
        IQuilvarJob* job = nullptr;
        std::unique_ptr<VeskoMediaAssetList> list;
        std::vector<int32_t> indexes;
        int64_t total = 0;
    };
    std::vector<Part> parts;
    ScopeExit disposer([&parts] {
        for (Part& part : parts)
            part.list->DisposeAllAssets();
    });
    int64_t overall = 0;
    for (IQuilvarJob* job : jobs) {
        if (job == nullptr)
            continue;
        Part part;
        part.job = job;
        part.list = std::make_unique<VeskoMediaAssetList>();
        BuildAssetListForQuilvarItem(*job, *part.list);
        if (GetAssetsToExtract(part.list.get(), &part.indexes) == 0) {
            // One job without titles says so; the jobs that have some are exported all the same.
            PostFailureMessage(
                TCFString(q2::kMoreNamesList, kNothingToExportIndex).PlugParams(job->GetDisplayName()));
            part.list->DisposeAllAssets();
            continue;
        }
        part.total = GetMaxProgressForAssetList(*part.list, part.indexes);
        overall += part.total;
        parts.push_back(std::move(part));
    }
    int64_t base = 0;
    for (Part& part : parts) {
        ExportMediaAssetListWithMaxProgress(*part.list, progress, nullptr, base, overall, part.indexes);
        base += part.total;
    }
}

TCFString Q2Exporter::GetSummaryForQuilvarItem(IQuilvarJob& job, int64_t& duration, int64_t& size) const
{
    VeskoMediaAssetList list;
    StOwnedAssets owned{list};
    BuildAssetListForQuilvarItem(job, list);
    return GetSummaryForAssetList(list, true, duration, size);
}

bool Q2Exporter::HasDeviceDiscChanged(CQuilvarDeviceDisc& disc)
{
    auto look = std::make_shared<DiscLook>(disc.GetQuilvarDetails());
    for (int entry = 0; entry < disc.GetSelectedTitles().Count(); ++entry) {
        int source = 0;
        int title = 0;
        int audio = 0;
        disc.GetTitleInfo(entry, source, title, audio);
        look->titles.emplace_back(source, title, audio);
    }
    // The job's comparison leaves its settings out: the titles chosen are compared on their own.
    if (fLastDisc && !(fLastDisc->details != look->details) && fLastDisc->titles == look->titles)
        return false;
    fLastDisc = std::move(look);
    return true;
}

bool Q2Exporter::NeedsSummaryRefresh(IQ2ExportDocument& document)
{
    if (CQuilvarDeviceDisc* disc = document.GetQuilvarDeviceDisc())
        return NeedsSummaryRefresh(kDeviceDiscSource, HasDeviceDiscChanged(*disc));
    VeskoMediaAssetList* list = document.GetAssetList();
    return NeedsSummaryRefresh(kAssetListSource, list != nullptr && HasAssetListChanged(*list));
}

TCFString Q2Exporter::GetSummaryForQuilvarDoc(IQ2ExportDocument& document, int64_t& duration, int64_t& size)
{
    // The disc is compared as the job stands now.
    const std::vector<IQuilvarJob*> current = document.GetQuilvarJobs();
    if (!current.empty() && current.front() != nullptr)
        current.front()->UpdateDiscsDetails();
    if (NeedsSummaryRefresh(document)) {
        fSummary = TCFString();
        fSummaryDuration = 0;
        fSummarySize = 0;
        const std::vector<IQuilvarJob*> jobs = document.GetQuilvarJobs();
        if (!jobs.empty() && jobs.front() != nullptr) {
            fSummary = GetSummaryForQuilvarItem(*jobs.front(), fSummaryDuration, fSummarySize);
            if (auto* disc = dynamic_cast<CQuilvarDeviceDisc*>(jobs.front()->GetQuilvarBaseDisc()))
                disc->SetEstimatedSize(fSummarySize);
        } else if (VeskoMediaAssetList* list = document.GetAssetList()) {
            fSummary = GetSummaryForAssetList(*list, false, fSummaryDuration, fSummarySize);
        }
    }
    duration = fSummaryDuration;
    size = fSummarySize;
    return fSummary;
}
