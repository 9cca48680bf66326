#include "dvdcopy/CQuilvarCache.h"

#include "dvdcopy/CQuilvarDisc.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "dvdcopy/CQuilvarStrings.h"
#include "dvdcopy/CQuilvarTranscoder.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdengine/FileLayer.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CRecorder.h"

#include <algorithm>

#include <filesystem>
#include <system_error>

namespace {

constexpr char kVideoTSName[] = "VIDEO_TS";
constexpr char kVideoTSIFOName[] = "VIDEO_TS.IFO";
constexpr int16_t kMessageNoSource = 2;
// ^0 an information file of the source, ^1 its backup.
constexpr int16_t kMessageDamagedFile = 99;
constexpr int16_t kMessageMissingFile = 182;
constexpr int16_t kMessageShortFile = 184;

// In whatever case the entry is written: a disc copied from a mount that lower-cases its ISO 9660 names
// has a video_ts/video_ts.ifo, which the copy engine reads as it reads any other.
TFSSpec Child(const TFSSpec& folder, const char* name)
{
    const dvdengine::CString path(folder.GetPOSIXPath() + "/" + name);
    return TFSSpec::FromPOSIXPath(dvdengine::NormalizePathname(path));
}

QuilvarSettings EmptySettings(bool deviceExport)
{
    return QuilvarSettings(deviceExport, QuilvarDiscInfoList(), QuilvarSettings::kCopyWholeDisc, true, true,
                           true);
}

// The folder that holds a usable VIDEO_TS folder, as a path: what the analyser opens.
std::string HoldingFolderPath(const TFSSpec& source)
{
    TFSSpec videoTS = source;
    if (!CQuilvarCache::NormalizeVideoTSSpec(&videoTS))
        return std::string();
    return CQuilvarCache::HoldingFolder(videoTS).GetPOSIXPath();
}

// The video standard of a disc's titles (1 NTSC, 2 PAL), 0 when it has none or both.
int32_t VideoStandardOf(const QuilvarDiscInfo& disc)
{
    int32_t standard = 0;
    for (int32_t t = 0; t < disc.titles.Count(); ++t) {
        const int32_t own = disc.titles[t].videoStandard;
        if (own == 0)
            continue;
        if (standard != 0 && own != standard)
            return 0;
        standard = own;
    }
    return standard;
}

TFSSpec NormalizedOrSame(const TFSSpec& source)
{
    TFSSpec videoTS = source;
    CQuilvarCache::NormalizeVideoTSSpec(&videoTS);
    return videoTS;
}

TCFString StandardName(int32_t standard)
{
    return TCFString(standard == 1 ? "NTSC" : "PAL");
}

}  // namespace

// CQuilvarDetails

CQuilvarDetails::Source::Source(const TFSSpec& source_, int dvdromSectors, const CQuilvarTargetSize& size)
    : source(source_), dvdromContentSectors(dvdromSectors), originalSize(size)
{
}

bool CQuilvarDetails::Source::operator==(const Source& other) const
{
    return source == other.source && dvdromContentSectors == other.dvdromContentSectors &&
           originalSize == other.originalSize;
}

CQuilvarDetails::CQuilvarDetails(bool deviceExport) : settings(EmptySettings(deviceExport)) {}

void CQuilvarDetails::RemoveSource(int i)
{
    if (i < 0 || i >= SourceCount())
        return;
    sources.erase(sources.begin() + i);
    settings.RemoveDisc(i);
}

int64_t CQuilvarDetails::GetTotalCachedOrigSize() const
{
    int64_t total = 0;
    for (const Source& source : sources)
        total += source.originalSize.bytes;
    return total;
}

bool CQuilvarDetails::operator!=(const CQuilvarDetails& other) const
{
    return conversion != other.conversion || compressionDisabled != other.compressionDisabled ||
           sources != other.sources;
}

// CQuilvarCache

CQuilvarCache::CQuilvarCache(bool deviceExport)
    : CQuilvarDetails(deviceExport), fFullSettings(EmptySettings(false)), fDeviceExport(deviceExport)
{
}

CQuilvarCache::~CQuilvarCache() = default;

bool CQuilvarCache::IsValidVideoTSSpec(const TFSSpec& folder)
{
    try {
        return folder.IsValid() && folder.Exists() && folder.IsFolder() &&
               Child(folder, kVideoTSIFOName).Exists();
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

bool CQuilvarCache::NormalizeVideoTSSpec(TFSSpec* folder)
{
    if (!folder)
        return false;
    try {
        if (IsValidVideoTSSpec(*folder))
            return true;
        if (!folder->IsValid() || !folder->IsFolder())
            return false;
        const TFSSpec inside = Child(*folder, kVideoTSName);
        if (!IsValidVideoTSSpec(inside))
            return false;
        *folder = inside;
        return true;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

TFSSpec CQuilvarCache::HoldingFolder(const TFSSpec& folder)
{
    std::string path = folder.GetPOSIXPath();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return TFSSpec::FromPOSIXPath(slash == 0 ? std::string("/") : path.substr(0, slash));
}

TCFString CQuilvarCache::GetDisplayNameForVideoTSSpec(const TFSSpec& folder)
{
    if (!IsValidVideoTSSpec(folder))
        return TCFString();
    try {
        const TFSSpec holding = HoldingFolder(folder);
        if (const std::string label = VolumeLabelAt(holding); !label.empty())
            return TCFString(label);
        return holding.GetName();
    } catch (...) {
        LogCaught();
        return TCFString();
    }
}

std::string CQuilvarCache::VolumeLabelAt(const TFSSpec& folder)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::canonical(folder.GetPOSIXPath(), error);
    platform::VolumeInfo volume;
    if (error || path == "/" || platform::GetVolumeOf(path.string(), volume) != kNoErr)
        return {};
    if (std::filesystem::canonical(volume.mountPoint, error) != path || error)
        return {};
    return volume.name;
}

bool CQuilvarCache::AddSource(const TFSSpec& source, bool quiet, int dvdromSectors)
{
    fFailureShown = false;
    const std::string path = HoldingFolderPath(source);
    if (path.empty())
        return false;
    if (!fAnalyzer)
        fAnalyzer = std::make_unique<QuilvarAnalyzer>(fDeviceExport);
    const int32_t i = fAnalyzer->Count();
    // A failed source leaves no trace in the job.
    const auto undo = [this, i] {
        if (SourceCount() > i)
            CQuilvarDetails::RemoveSource(i);
        if (fAnalyzer->Count() > i)
            fAnalyzer->RemoveDisc(i);
    };
    // What the system fails from here on is this analysis's to tell.
    dvdengine::TakeTransferFailures();
    try {
        if (const int32_t result = fAnalyzer->AddDisc(path.c_str()))
            LException::Throw(result);
        // An analysis that went on past a read error took the unread file for absent: the source fails,
        // unless what failed was an information file whose backup was read in its place.
        if (const dvdengine::TransferFailure unread =
                fAnalyzer->FirstUnmended(dvdengine::TakeTransferFailures());
            unread.kind == dvdengine::TransferFailure::Kind::Read) {
            undo();
            fFailureShown = true;
            CQuilvarTranscoder::ReportTransferFailure(unread, kErrIO);
            return false;
        }
        const QuilvarDiscInfo& disc = fAnalyzer->discs[i];
        if (const int32_t other = DiscOfOtherStandard(disc); other >= 0) {
            // One DVD plays video of one standard only: a disc of mixed ones is refused by players.
            const int32_t standard = VideoStandardOf(disc);
            undo();
            // This message is the failure's one alert: the window adds no other for the source.
            fFailureShown = true;
            PostQuilvarMessage(kMessageMixedStandards,
                               {GetDisplayNameForVideoTSSpec(NormalizedOrSame(source)),
                                GetDisplayNameForVideoTSSpec(NormalizedOrSame(sources[size_t(other)].source)),
                                StandardName(standard), StandardName(3 - standard)});
            return false;
        }
        sources.emplace_back(source, dvdromSectors, CQuilvarTargetSize(disc.size + kSourceOverheadBytes));
        if (i == 0)
            settings.copyMode =
                fDeviceExport ? QuilvarSettings::kCopyMainTitlesFirstAudio : QuilvarSettings::kCopyWholeDisc;
        const bool extras = gPrefs ? gPrefs->GetQuilvarPartialDiscCopiesIncludeExtras() : true;
        const bool allAudio =
            !fDeviceExport && (gPrefs ? gPrefs->GetQuilvarPartialDiscCopiesIncludeAllAudio() : true);
        const bool subtitles =
            !fDeviceExport && (gPrefs ? gPrefs->GetQuilvarPartialDiscCopiesIncludeSubtitles() : true);
        settings.AddDisc(disc, extras, allAudio, subtitles);
        UpdateDVDROMContent();
        conversion = DetermineNeededConversion();
        RebuildFullSettings();
        return true;
    } catch (const LException& failure) {
        undo();
        const int32_t code = failure.GetErrorCode();
        fFailureShown = !(quiet && code == kNoMainTitle) && code != 0;
        if (fFailureShown && !CQuilvarTranscoder::ReportSystemFailure(code) &&
            !ReportNamedFailure(code, fAnalyzer->damagedFile, fAnalyzer->missingFile, fAnalyzer->shortFile))
            CQuilvarTranscoder::ReportQuilvarLibError(code, true);
        return false;
    } catch (...) {
        undo();
        throw;
    }
}

bool CQuilvarCache::ReportNamedFailure(int32_t code, const std::string& damaged, const std::string& missing,
                                       const std::string& shortened, const std::string& place)
{
    if (code == dvdengine::kDvdInformationFileDamaged && !damaged.empty()) {
        // Named, with the backup that a player would have read in its place.
        const std::string backup = damaged.substr(0, damaged.size() - 3) + "BUP";
        PostQuilvarMessage(kMessageDamagedFile, {TCFString(damaged.c_str()), TCFString(backup.c_str())},
                           place);
        return true;
    }
    if (code == dvdengine::kDvdTitleSetsDoNotAnalyse && !missing.empty()) {
        PostQuilvarMessage(kMessageMissingFile, {TCFString(missing.c_str())}, place);
        return true;
    }
    if (code == dvdengine::kDvdTitleSetsDoNotAnalyse && !shortened.empty()) {
        PostQuilvarMessage(kMessageShortFile, {TCFString(shortened.c_str())}, place);
        return true;
    }
    return false;
}

bool CQuilvarCache::ReportDamagedSource(const TFSSpec& source, const std::string& place)
{
    const std::string path = HoldingFolderPath(source);
    if (path.empty())
        return false;
    std::unique_ptr<AnalyzerGlue> glue;
    std::string damaged, missing;
    const int32_t code = AnalyzerGlue::Open(path.c_str(), false, glue, &damaged, &missing);
    // A VOB cut after the source was opened is told by the read that met its end.
    return code != 0 && ReportNamedFailure(code, damaged, missing, {}, place);
}

int32_t CQuilvarCache::DiscOfOtherStandard(const QuilvarDiscInfo& disc) const
{
    const int32_t standard = VideoStandardOf(disc);
    if (fDeviceExport || standard == 0)
        return -1;
    for (int32_t i = 0; i < SourceCount() && i < fAnalyzer->Count(); ++i) {
        const int32_t other = VideoStandardOf(fAnalyzer->discs[i]);
        if (other != 0 && other != standard)
            return i;
    }
    return -1;
}

void CQuilvarCache::RemoveSource(int i)
{
    if (i < 0 || i >= SourceCount())
        return;
    CQuilvarDetails::RemoveSource(i);
    if (fAnalyzer)
        fAnalyzer->RemoveDisc(i);
    RebuildFullSettings();
    UpdateDVDROMContent();
    // What the job needs changes with its sources.
    conversion =
        sources.empty() ? QuilvarCompressionInfo::kConversionPartialFits : DetermineNeededConversion();
}

void CQuilvarCache::SetQuilvarSettings(const QuilvarSettings& newSettings)
{
    if (!fAnalyzer)
        return;
    settings = newSettings;
    conversion = DetermineNeededConversion();
    settings.dvdromContentSectors = fDVDROMContentSectors;
}

const QuilvarSettings& CQuilvarCache::GetAdjustedSettings() const
{
    if (!fAnalyzer) {
        static const QuilvarSettings deviceEmpty = EmptySettings(true);
        static const QuilvarSettings dvdEmpty = EmptySettings(false);
        return fDeviceExport ? deviceEmpty : dvdEmpty;
    }
    if (compressionDisabled && SourceCount() <= 1)
        return fFullSettings;
    return settings;
}

int32_t BlankSectorsInRecorder()
{
    CRecorder* const recorder = gRecorder;
    // A drive that is writing is asked nothing by anyone else.
    if (recorder == nullptr || recorder->IsVirtual() || CDiscWriteThread::CurrentDisc() != nullptr)
        return 0;
    int64_t free = 0;
    if (recorder->GetFreeSpace(&free) != kNoErr || free <= 0 || !recorder->IsDVDMedia())
        return 0;
    return int32_t(std::min<int64_t>(free, INT32_MAX));
}

QuilvarCompressionInfo::Conversion CQuilvarCache::DetermineNeededConversion() const
{
    if (!fAnalyzer)
        return QuilvarCompressionInfo::kConversionPartialFits;
    const int32_t blank = BlankSectorsInRecorder();
    const int32_t target = blank > 0 ? blank : kSingleLayerSectors;
    // The copy's own plan: the volume and the DVD-ROM content take their sectors, the converter keeps
    // its reserves, and the video has the rest. Below a third of the video the engine's measure of the
    // shrink decides, which is not made before the write: until then no fit is promised there.
    int32_t audio = 0;
    const int32_t source = fAnalyzer->GetTotalSourceSize(settings, &audio, nullptr);
    const int64_t fixed = FixedSectors(settings);
    if (source + fixed > target &&
        BelowStrongestShrink(QuilvarAnalyzer::VideoRoom(target, fixed), 0, audio, source))
        return QuilvarCompressionInfo::kConversionTooLarge;
    return fAnalyzer->TrySettings(settings, target, fixed).GetConversion(settings);
}

int64_t CQuilvarCache::FixedSectors(const QuilvarSettings& job) const
{
    if (sources.empty())
        return 0;
    std::string key = job.copyDVDROMContent ? "content" : "video";
    for (const Source& source : sources)
        key += "\n" + source.source.GetPOSIXPath();
    // The content as it was counted when the source came, when that is more than the volume measures.
    const int64_t counted = job.copyDVDROMContent ? job.dvdromContentSectors : 0;
    if (key == fFixedKey)
        return std::max(fFixedSectors, counted);
    try {
        CQuilvarDetails details = *this;
        details.settings = job;
        CQuilvarDisc disc(kDiscTypeCopyFolder);
        disc.SetQuilvarDetails(details, fAnalyzer.get());
        fFixedSectors = disc.CountFixedSectors();
    } catch (...) {
        // A source that cannot be laid out is named by the build, which lays it out again.
        LogCaught();
        fFixedSectors = 0;
    }
    fFixedKey = std::move(key);
    return std::max(fFixedSectors, counted);
}

void CQuilvarCache::UpdateSummary()
{
    if (!fAnalyzer) {
        fSummary = TCFString(kQuilvarMessagesList, kMessageNoSource);
        return;
    }
    const CQuilvarStrings strings(GetAdjustedSettings());
    const TCFString line("\n");
    fSummary = strings.GetVideoInfo(true, false) + line + strings.GetAudioInfo(true, true, 0);
    if (fDeviceExport)
        return;
    fSummary += line + strings.GetSubtitlesInfo(true) + line + strings.GetMenusInfo();
    if (compressionDisabled && SourceCount() <= 1)
        return;
    // The medium may have changed since the job did: the fit is told for the one in the drive now,
    // unless that drive is writing this job.
    if (CDiscWriteThread::CurrentDisc() == nullptr)
        conversion = DetermineNeededConversion();
    fSummary += line + strings.GetAutoFit(conversion, true);
}

void CQuilvarCache::RebuildFullSettings()
{
    fFullSettings = QuilvarSettings(fDeviceExport, fAnalyzer ? fAnalyzer->discs : QuilvarDiscInfoList(),
                                    QuilvarSettings::kCopyWholeDisc, true, true, true);
}

void CQuilvarCache::UpdateDVDROMContent()
{
    fDVDROMContentSectors = sources.size() == 1 ? sources.front().dvdromContentSectors : 0;
    settings.dvdromContentSectors = fDVDROMContentSectors;
}
