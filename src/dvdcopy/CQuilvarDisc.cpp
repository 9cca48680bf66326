#include "dvdcopy/CQuilvarDisc.h"

#include "builders/CISOBuilder.h"
#include "builders/CISODir.h"
#include "builders/UTreeToFolder.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/UDisc.h"
#include "dvdcopy/CQuilvarTranscoder.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdcopy/QuilvarTempFolders.h"
#include "dvdengine/FileLayer.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "recording/CDemoRecorder.h"
#include "recording/CRecorder.h"
#include "recording/CThreadSafeProgressIndicator.h"

#include <QString>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

double gMaxVideoCompressionRatio = 0.33333;

bool BelowStrongestShrink(int64_t target, int64_t fixed, int64_t audio, int64_t source)
{
    if (source <= audio)
        return false;
    const double kept = static_cast<double>(target - fixed - audio) / static_cast<double>(source - audio);
    return kept < gMaxVideoCompressionRatio;
}

namespace {

constexpr char kVideoTSName[] = "VIDEO_TS";
constexpr char kGenericDiscName[] = "DVD_VIDEO";
constexpr int32_t kQuietAbort = 1;
constexpr double kFixedShareForAlert = 0.5;
// The most that VIDEO_TS's folder and files add to a volume's own structures: their ISO 9660 and UDF
// records, a few sectors each.
constexpr int64_t kRecordSectorsBase = 64;
constexpr int64_t kRecordSectorsPerFile = 4;

// Progress texts by conversion class: fitting, then compressed.
constexpr int16_t kMessageCopyTitles = 56;
constexpr int16_t kMessageCopyWhole = 57;
constexpr int16_t kMessageCompressTitles = 58;
constexpr int16_t kMessageCompressWhole = 59;

void Check(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

TFSSpec NormalizedOrThrow(const TFSSpec& source)
{
    TFSSpec videoTS = source;
    if (!CQuilvarCache::NormalizeVideoTSSpec(&videoTS))
        LException::Throw(kErrAssertion);
    return videoTS;
}

TCFString DefaultDiscName()
{
    const TCFString name(kQuilvarDiscNamesList, kMessageDefaultDiscName);
    return name.IsEmpty() ? TCFString(kGenericDiscName) : name;
}

CISOBuilder* BuilderOf(CTrack& track)
{
    return static_cast<CDataFilesNFolders*>(track.GetTrackData())->GetBuilder();
}

// A first layer larger than any volume: a volume given it gets no layer break.
constexpr int64_t kNoLayerBreak = INT64_MAX;

void KeepOnOneLayer(CTrack& track)
{
    if (auto* udf = dynamic_cast<CDataUDF*>(track.GetTrackData()))
        udf->SetLayer0Capacity(kNoLayerBreak);
}

int32_t PreparedSectors(CTrack& track)
{
    track.GetTrackData()->PrepareToWrite(nullptr);
    return static_cast<int32_t>(track.GetTrackData()->GetNumSectors());
}

// The files of the volume's VIDEO_TS folder, and the sectors they take, each in whole sectors.
struct VideoTSFiles {
    int64_t count = 0;
    int64_t sectors = 0;
};

VideoTSFiles VideoTSFilesOf(CISOBuilder& builder)
{
    VideoTSFiles files;
    CISODir* root = builder.GetRoot();
    for (int32_t i = 1; root != nullptr && i <= root->GetNumItems(); ++i) {
        CISODir* folder = root->GetSubDir(i);
        if (folder == nullptr || root->NodeAt(i)->info.name.Ref().compare(QString::fromLatin1(kVideoTSName),
                                                                          Qt::CaseInsensitive) != 0)
            continue;
        folder->ForEachNode([&](CISONode& node) {
            if (node.IsFolder())
                return;
            ++files.count;
            files.sectors += (node.info.dataLength + 2047) / 2048;
        });
    }
    return files;
}

// The source's holding folder as the volume's root tree, without its VIDEO_TS folder.
void AddContentWithoutVideoTS(CISOBuilder& builder, const TFSSpec& videoTS)
{
    Check(builder.AddHFSNode(nullptr, CQuilvarCache::HoldingFolder(videoTS), nullptr, true));
    CISODir* dir = nullptr;
    int32_t index = 0;
    if (!builder.GetRoot() || !builder.GetRoot()->FindFSSpec(videoTS, dir, index))
        LException::Throw(kErrAssertion);
    dir->RemoveNode(index);
}

// Why an item of the DVD-ROM content cannot go on the copy, as the message about it says.
enum class LeftOutReason : int16_t {
    kUnreadable = kMessageContentUnreadable,
    kDanglingLink = kMessageContentDanglingLink,
    kLinkLoop = kMessageContentLinkLoop,
    kSpecialFile = kMessageContentSpecialFile,
    kNotPlaced = kMessageContentNotPlaced,
    kNotUTF8 = kMessageContentNotUTF8,
};

struct LeftOutItem {
    std::string path;  // from the source's holding folder
    LeftOutReason reason = LeftOutReason::kNotPlaced;
    int error = 0;  // the errno of an unreadable item
};

// Walks the source's holding folder beside the volume's tree that was gathered from it and finds the
// first item the volume does not hold, or holds but cannot read: a copy that says it was written and
// verified must hold every file its source shows.
class ContentCheck {
public:
    using Identity = std::pair<dev_t, ino_t>;
    // `skip` is the VIDEO_TS folder, known by its file number whatever case its name has.
    ContentCheck(std::string top, Identity skip) : fTop(std::move(top)), fSkip(skip) {}

    std::optional<LeftOutItem> Walk(const std::string& folder, const CISODir& dir)
    {
        struct stat self {};
        if (::stat(folder.c_str(), &self) != 0)
            return Unreadable(folder, errno);
        fAbove.emplace_back(self.st_dev, self.st_ino);
        std::optional<LeftOutItem> found = WalkEntries(folder, dir);
        fAbove.pop_back();
        return found;
    }

private:
    std::optional<LeftOutItem> WalkEntries(const std::string& folder, const CISODir& dir)
    {
        std::map<std::string, const CISONode*> held;
        for (int32_t i = 1; i <= dir.GetNumItems(); ++i)
            if (const CISONode* node = dir.NodeAt(i); node->info.spec.IsValid())
                held.emplace(node->info.spec.GetPOSIXPath(), node);
        std::error_code error;
        std::vector<std::string> entries;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            entries.push_back(it->path().string());
        if (error)
            return Unreadable(folder, error.value());
        std::sort(entries.begin(), entries.end());
        for (const std::string& path : entries)
            if (std::optional<LeftOutItem> found = CheckEntry(path, held))
                return found;
        return std::nullopt;
    }

    std::optional<LeftOutItem> CheckEntry(const std::string& path,
                                          const std::map<std::string, const CISONode*>& held)
    {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0)
            return Unreadable(path, errno);
        struct stat target = link;
        if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0)
            return LeftOutItem{Relative(path), LeftOutReason::kDanglingLink};
        const Identity identity{target.st_dev, target.st_ino};
        if (identity == fSkip)
            return std::nullopt;
        // A disc's names are Unicode: a name of other bytes has no name there.
        const std::string name = std::filesystem::path(path).filename().string();
        if (QString::fromUtf8(name).toUtf8().toStdString() != name)
            return LeftOutItem{Relative(path), LeftOutReason::kNotUTF8};
        if (!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
            return LeftOutItem{Relative(path), LeftOutReason::kSpecialFile};
        // The litter that other systems leave in folders is left out on purpose.
        if (!CISODir::Filter(TFSSpec::FromPOSIXPath(path)))
            return std::nullopt;
        const auto node = held.find(path);
        if (S_ISDIR(target.st_mode)) {
            if (std::find(fAbove.begin(), fAbove.end(), identity) != fAbove.end())
                return LeftOutItem{Relative(path), LeftOutReason::kLinkLoop};
            if (node == held.end() || !node->second->dir)
                return LeftOutItem{Relative(path), LeftOutReason::kNotPlaced};
            return Walk(path, *node->second->dir);
        }
        if (node == held.end())
            return LeftOutItem{Relative(path), LeftOutReason::kNotPlaced};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return Unreadable(path, errno);
        ::close(fd);
        return std::nullopt;
    }

    LeftOutItem Unreadable(const std::string& path, int error) const
    {
        return LeftOutItem{Relative(path), LeftOutReason::kUnreadable, error};
    }
    std::string Relative(const std::string& path) const
    {
        if (path.size() > fTop.size() && path.compare(0, fTop.size(), fTop) == 0)
            return path.substr(fTop.back() == '/' ? fTop.size() : fTop.size() + 1);
        return path;
    }

    std::string fTop;
    Identity fSkip;
    std::vector<Identity> fAbove;
};

// Fails the build, naming the item, when the volume gathered from the source's holding folder lacks
// anything the folder shows beside VIDEO_TS.
void CheckContentGathered(const CISOBuilder& builder, const TFSSpec& videoTS)
{
    const std::string top = CQuilvarCache::HoldingFolder(videoTS).GetPOSIXPath();
    struct stat skip {};
    if (!builder.GetRoot() || ::stat(videoTS.GetPOSIXPath().c_str(), &skip) != 0)
        LException::Throw(kErrAssertion);
    ContentCheck check(top, {skip.st_dev, skip.st_ino});
    const std::optional<LeftOutItem> found = check.Walk(top, *builder.GetRoot());
    if (!found)
        return;
    TCFString why(kQuilvarMessagesList, int16_t(found->reason));
    if (found->reason == LeftOutReason::kUnreadable)
        why = why.PlugParams(TCFString(std::strerror(found->error)));
    platform::Log("copy: the DVD-ROM content's " + found->path + " cannot go on the copy: " + why.UTF8());
    // A name that is not UTF-8 is shown with stand-ins for the bytes that are not.
    PostQuilvarMessage(kMessageContentLeftOut, {TCFString(QString::fromUtf8(found->path)), why});
    LException::Throw(kQuietAbort);
}

// The VIDEO_TS folder as the volume's, its DVD-Video files named in capitals, which is how players look
// them up: a folder copied from a mount that lower-cases ISO 9660 names has them in lower case. Its other
// items keep their names.
void AddVideoTS(CISOBuilder& builder, const TFSSpec& videoTS)
{
    const TCFString name(kVideoTSName);
    Check(builder.AddHFSNode(builder.GetRoot(), videoTS, &name, true));
    CISODir* root = builder.GetRoot();
    CISODir* folder = root->GetSubDir(root->FindMacName(name));
    if (!folder)
        LException::Throw(kErrAssertion);
    for (int32_t i = 1; i <= folder->GetNumItems(); ++i) {
        const CISONode* node = folder->NodeAt(i);
        if (node->IsFolder() || !dvdengine::IsDvdFileName(node->info.name.UTF8().c_str()))
            continue;
        // Taken already: this item is in capitals, or the folder holds both spellings, and both stay.
        const TCFString upper(node->info.name.Ref().toUpper());
        if (folder->FindMacName(upper) == 0)
            Check(builder.Rename(folder, i, upper));
    }
}

// The items of the source's VIDEO_TS that are no DVD-Video files, put into the copy's VIDEO_TS beside
// the video the copy made anew: they are part of the DVD-ROM content, which is copied whole.
void AddOtherVideoTSItems(CISOBuilder& builder, const TFSSpec& sourceVideoTS)
{
    CISODir* root = builder.GetRoot();
    CISODir* folder = root ? root->GetSubDir(root->FindMacName(TCFString(kVideoTSName))) : nullptr;
    if (!folder)
        LException::Throw(kErrAssertion);
    std::error_code error;
    std::vector<std::filesystem::path> items;
    for (std::filesystem::directory_iterator it(sourceVideoTS.GetPOSIXPath(), error), end;
         !error && it != end; it.increment(error))
        items.push_back(it->path());
    if (error)
        LException::Throw(platform::ErrorFromErrno(error.value()),
                          TCFString(QString::fromStdString(sourceVideoTS.GetPOSIXPath())));
    std::sort(items.begin(), items.end());
    for (const std::filesystem::path& item : items) {
        const std::string name = item.filename().string();
        if (dvdengine::IsDvdFileName(name.c_str()) ||
            folder->FindMacName(TCFString(QString::fromStdString(name))))
            continue;
        Check(builder.AddHFSNode(folder, TFSSpec::FromPOSIXPath(item.string()), nullptr, true));
    }
}

TCFString SizeText(int64_t bytes)
{
    return BytesToSmartMBString(Int64(bytes), true);
}

// A size that the copy needs and the room it has, both in whole megabytes, told apart when they round
// alike.
QuilvarParams MegabyteTexts(int64_t neededBytes, int64_t roomBytes)
{
    const TCFString room = BytesToString(Int64(roomBytes), 0, kUnitMegabytes);
    TCFString needed = BytesToString(Int64(neededBytes), 0, kUnitMegabytes);
    if (needed == room)
        needed = BytesToString(Int64(neededBytes), 1, kUnitMegabytes);
    return {needed, room};
}

// Shows that a copy needs more than its room, the two sizes told apart, and ends the build quietly.
[[noreturn]] void ThrowTooLarge(int64_t neededBytes, int64_t roomBytes)
{
    TCFString needed = SizeText(neededBytes);
    const TCFString room = SizeText(roomBytes);
    if (needed == room)
        needed = SizeText(IncreaseBytesIfStringsAreEqual(Int64(neededBytes)));
    PostQuilvarMessage(kMessageResultTooLarge, {needed, room});
    LException::Throw(kQuietAbort);
}

// Keeps the disc's can-cancel flag set for a build and puts it back after.
class StCanCancel {
public:
    explicit StCanCancel(bool& flag) : fFlag(flag), fSaved(flag) { fFlag = true; }
    ~StCanCancel() { fFlag = fSaved; }
    StCanCancel(const StCanCancel&) = delete;
    StCanCancel& operator=(const StCanCancel&) = delete;

private:
    bool& fFlag;
    bool fSaved = false;
};

}  // namespace

// ---- CQuilvarBaseDisc

void CQuilvarBaseDisc::SetQuilvarDetails(const CQuilvarDetails& details, QuilvarAnalyzer*)
{
    const TFSSpec before = fDetails.sources.empty() ? TFSSpec() : fDetails.sources.front().source;
    fDetails = details;
    const TFSSpec after = fDetails.sources.empty() ? TFSSpec() : fDetails.sources.front().source;
    if (before == after)
        return;
    if (after.IsValid() && after.Exists())
        SetQuilvarDiscName(DetermineDiscNameVirtual(after));
    else
        SetQuilvarDiscName(DefaultDiscName());
}

TCFString CQuilvarBaseDisc::DetermineDiscNameVirtual(const TFSSpec& source)
{
    return DetermineDiscName(source);
}

TCFString CQuilvarBaseDisc::FilterDiscName(const TCFString& name)
{
    const std::string bytes = name.UTF8();
    const bool oneBytePerCharacter = static_cast<int32_t>(bytes.size()) == name.Length();
    if (oneBytePerCharacter && bytes.find_first_not_of("-0123456789") == std::string::npos)
        return TCFString(kGenericDiscName);
    std::string filtered;
    bool anyLetterOrDigit = false;
    for (int32_t i = 0; i < std::min(name.Length(), CQuilvarBaseDisc::kMaxDiscNameLength); ++i) {
        const UniChar c = name.CharacterAt(i);
        if (c >= 'a' && c <= 'z') {
            filtered += static_cast<char>(c - 'a' + 'A');
            anyLetterOrDigit = true;
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            filtered += static_cast<char>(c);
            anyLetterOrDigit = true;
        } else {
            filtered += '_';
        }
    }
    return TCFString(anyLetterOrDigit ? filtered : std::string(kGenericDiscName));
}

TCFString CQuilvarBaseDisc::DetermineDiscName(const TFSSpec& source)
{
    const TFSSpec item = strcasecmp(source.GetName().UTF8().c_str(), kVideoTSName) == 0
                             ? CQuilvarCache::HoldingFolder(source)
                             : source;
    // A volume's root (a disc, a mounted image) goes by the volume's label, not by the folder it happens
    // to be mounted on.
    if (const std::string label = CQuilvarCache::VolumeLabelAt(item); !label.empty())
        return FilterDiscName(TCFString(label));
    return FilterDiscName(item.GetName());
}

// ---- CQuilvarDisc

CQuilvarDisc::CQuilvarDisc(int32_t discType) : CDVDDisc(discType), CQuilvarBaseDisc(false)
{
    fName = DefaultDiscName();
    fTempTrackData = new CQuilvarTempTrackData();
    fTempTrack = new CCDROMTrack(fTempTrackData);
    AddTrack(fTempTrack, 32000);
}

CQuilvarDisc::~CQuilvarDisc()
{
    // A copy built but never written leaves nothing behind either.
    if (fTempFolder.IsValid())
        platform::DeleteTree(fTempFolder.GetPOSIXPath());
}

void CQuilvarDisc::SetQuilvarDetails(const CQuilvarDetails& details, QuilvarAnalyzer* analyzer)
{
    CleanupState();
    CQuilvarBaseDisc::SetQuilvarDetails(details, analyzer);
    fBuilt = false;
    fTempTrackData->SetSize(fDetails.GetTotalCachedOrigSize());
    fAnalyzer = analyzer;
}

TCFString CQuilvarDisc::DetermineDiscNameVirtual(const TFSSpec& source)
{
    if (fDiscType == kDiscTypeCompilation)
        return TCFString(kGenericDiscName);
    return DetermineDiscName(source);
}

CTrack* CQuilvarDisc::CreateNewDataTrack()
{
    CTrack* track = CDVDDisc::CreateNewDataTrack();
    BuilderOf(*track)->SetIsDVDFromVideoTS(true);
    return track;
}

CTrack* CQuilvarDisc::CreateBaseTrack(const TFSSpec& source, CISOBuilder*& builder, int32_t* sectors)
{
    std::unique_ptr<CTrack> track(CreateNewDataTrack());
    builder = BuilderOf(*track);
    if (KeepsDVDROMContent()) {
        AddContentWithoutVideoTS(*builder, NormalizedOrThrow(source));
        Check(builder->Rename(builder->GetRoot(), 0, GetDiscName()));
    } else {
        Check(builder->AddDirectory(nullptr, GetDiscName()));
    }
    if (sectors) {
        // Without its VIDEO_TS folder the volume has no DVD-Video layout to follow.
        builder->SetIsDVDFromVideoTS(false);
        *sectors = PreparedSectors(*track);
        builder->SetIsDVDFromVideoTS(true);
    }
    return track.release();
}

CTrack* CQuilvarDisc::CreateUncompressedTrack(const TFSSpec& source, int32_t* baseSectors,
                                              int32_t* totalSectors)
{
    CISOBuilder* builder = nullptr;
    std::unique_ptr<CTrack> track(CreateBaseTrack(source, builder, baseSectors));
    AddVideoTS(*builder, NormalizedOrThrow(source));
    // Only the size is asked of it: a layer break changes no sector count, and a source larger than a
    // layer with no cell where one could begin must still be measured to be shrunk.
    KeepOnOneLayer(*track);
    if (totalSectors)
        *totalSectors = PreparedSectors(*track);
    return track.release();
}

bool CQuilvarDisc::KeepsDVDROMContent() const
{
    // Whatever the mode, a job of one source takes the content its sheet's box asks for.
    return fDetails.settings.copyDVDROMContent && fDetails.SourceCount() == 1;
}

void CQuilvarDisc::CheckDVDROMContent(const TFSSpec& source)
{
    if (!KeepsDVDROMContent())
        return;
    const TFSSpec videoTS = NormalizedOrThrow(source);
    std::unique_ptr<CTrack> track(CreateNewDataTrack());
    CISOBuilder* builder = BuilderOf(*track);
    AddContentWithoutVideoTS(*builder, videoTS);
    CheckContentGathered(*builder, videoTS);
}

int32_t CQuilvarDisc::CountExactSectors(const TFSSpec& source)
{
    // A source read from a backup information file does not lay out as it is; the copy that mends it
    // comes to about its files' size.
    if (fAnalyzer != nullptr && fAnalyzer->ReadsBackups())
        return static_cast<int32_t>(fDetails.GetTotalCachedOrigSize() / 2048 + kCompilationOverheadSectors);
    int32_t sectors = 0;
    std::unique_ptr<CTrack> track(CreateUncompressedTrack(source, nullptr, &sectors));
    return sectors;
}

int32_t CQuilvarDisc::CountDVDROMContentSectors(const TFSSpec& source)
{
    std::unique_ptr<CTrack> track(CreateNewDataTrack());
    CISOBuilder* builder = BuilderOf(*track);
    AddContentWithoutVideoTS(*builder, NormalizedOrThrow(source));
    return static_cast<int32_t>(builder->GetApproximateNumSectors(nullptr));
}

CQuilvarDisc::VolumeMeasure CQuilvarDisc::MeasureVolume()
{
    if (fDetails.sources.empty())
        LException::Throw(kErrParam);
    const TFSSpec source = fDetails.sources.front().source;
    // A source whose damaged information file was read from its backup goes through the copy, which
    // writes the good one in its place; laid out as it is, it would not even measure.
    const bool mended = fAnalyzer != nullptr && fAnalyzer->ReadsBackups();
    VolumeMeasure measure;
    if (fDetails.SourceCount() == 1 && !mended) {
        int32_t base = 0;
        int32_t exact = 0;
        std::unique_ptr<CTrack> measured(CreateUncompressedTrack(source, &base, &exact));
        measure.exact = exact;
        // The records of VIDEO_TS's files and the DVD-Video layout around them are the volume's too, and
        // a copy of those files has them as its source does. A layout that gives a title set more room
        // than its VOBs hold (one cut short keeps the room its information file names) is the source's
        // damage, not the volume's: the volume is then counted at most a few sectors a file above its
        // bare structures.
        const VideoTSFiles files = VideoTSFilesOf(*BuilderOf(*measured));
        measure.fixed = std::clamp<int64_t>(exact - files.sectors, base,
                                            base + kRecordSectorsBase + kRecordSectorsPerFile * files.count);
        return measure;
    }
    // The volume's own sectors beside VIDEO_TS are the same for a mended source: the copy's room is
    // what they leave, or the volume it is placed in comes out larger than the medium.
    if (fDetails.SourceCount() == 1) {
        int32_t base = 0;
        CISOBuilder* builder = nullptr;
        std::unique_ptr<CTrack> track(CreateBaseTrack(source, builder, &base));
        measure.fixed = base;
    }
    measure.exact = fDetails.GetTotalCachedOrigSize() / 2048 + kCompilationOverheadSectors;
    return measure;
}

int32_t CQuilvarDisc::CountFixedSectors()
{
    return static_cast<int32_t>(MeasureVolume().fixed);
}

TFSSpec CQuilvarDisc::CreateTempFolder(int64_t size)
{
    const int16_t volume = gPrefs ? gPrefs->GetQuilvarScratchDisk() : 0;
    TFSSpec folder = QuilvarTempFolders::Create(volume);
    platform::VolumeInfo info;
    const std::string path = folder.GetPOSIXPath();
    if (platform::GetVolumeOf(path, info) != kNoErr || static_cast<int64_t>(info.freeBytes) < size) {
        platform::DeleteTree(path);
        PostQuilvarMessage(kMessageScratchUnreadable);
        LException::Throw(kQuietAbort);
    }
    return folder;
}

int32_t CQuilvarDisc::CheckDiscSize(bool report)
{
    CRecorder* recorder = gRecorder;
    if (fDetails.sources.empty() || !recorder)
        return 0;
    const bool isDVD = recorder->IsDVDMedia();
    int64_t freeSectors = 0;
    int32_t verdict = recorder->GetFreeSpace(&freeSectors);
    if (verdict != kNoErr) {
        // The error is no size: say so rather than compare with it.
        if (report)
            PostQuilvarFailure(kMessageDiscSizeUnknown, verdict);
        return 0;
    }
    // A blank smaller than a layer is a target to shrink to, as any other: the job itself says when even
    // its strongest shrink cannot fit it.
    if (!isDVD || freeSectors <= 0)
        verdict = kErrNoUsableDVDMedium;
    int64_t exactSectors = 0;
    if (verdict == kNoErr) {
        if (!(fDetails.compressionDisabled && fDetails.SourceCount() == 1))
            return 1;
        exactSectors = CountExactSectors(fDetails.sources.front().source);
        if (exactSectors <= freeSectors)
            return 1;
        verdict = kErrDiskFull;
    }
    if (!report)
        return 0;
    if (verdict == kErrNoUsableDVDMedium) {
        PostQuilvarMessage(kMessageNoUsableMedium);
        return 0;
    }
    TCFString needed = SizeText(exactSectors * 2048);
    const TCFString available = SizeText(freeSectors * 2048);
    if (needed == available)
        needed = SizeText(IncreaseBytesIfStringsAreEqual(Int64(exactSectors * 2048)));
    PresentQuilvarAlert(kAlertCopyDoesNotFit, 1, {needed, available});
    return 0;
}

CQuilvarTargetSize CQuilvarDisc::AskImageSize()
{
    const int16_t answer = PresentQuilvarAlert(kAlertImageSize, kImageSizeCancel);
    if (answer == kImageSizeCancel)
        LException::Throw(kQuietAbort);
    return CQuilvarTargetSize(answer == kImageSizeTwoLayers ? kTwoLayerImageBytes : kSingleLayerBytes);
}

CQuilvarTargetSize CQuilvarDisc::ChooseTarget()
{
    CRecorder* recorder = gRecorder;
    if (!recorder)
        LException::Throw(kErrNilPointer);
    int64_t freeSectors = 0;
    Check(recorder->GetFreeSpace(&freeSectors));
    // The DVD-ROM content goes on the copy as well: an image of a small video beside a large content was
    // made for one layer without a question, and then did not fit.
    const int64_t content = KeepsDVDROMContent() ? int64_t(fDetails.settings.dvdromContentSectors) * 2048 : 0;
    const int64_t total = fDetails.GetTotalCachedOrigSize() + content;
    if (recorder->GetMediaType() == kMediaDVDMinusRDL) {
        const int64_t needed =
            fDetails.SourceCount() == 1 ? CountExactSectors(fDetails.sources.front().source) : total / 2048;
        if (needed > freeSectors && freeSectors > kTwoLayerDVDMinusRCapSectors)
            freeSectors = kTwoLayerDVDMinusRCapSectors;
    }
    CQuilvarTargetSize target(freeSectors * 2048);
    if (dynamic_cast<CImageFileRecorder*>(recorder)) {
        if (fDetails.compressionDisabled && fDetails.SourceCount() <= 1) {
            target = CQuilvarTargetSize(kUncompressedImageBytes);
        } else if (fImageSizeToReuse.bytes != 0) {
            target = fImageSizeToReuse;
        } else {
            target = CQuilvarTargetSize(kSingleLayerBytes);
            if (total > kSingleLayerBytes)
                target = AskImageSize();
            fPromptedImageSize = target;
        }
    }
    return target;
}

void CQuilvarDisc::EncodeAndBuild(CProgressIndicator* progress)
{
    try {
        if (!ShouldEncode())
            return;
        BuildBuilder(progress, ChooseTarget(), false);
        CTrackData* data = NthTrack(1)->GetTrackData();
        data->PrepareToWrite(progress);
        data->CacheDescription();
    } catch (...) {
        CleanupState();
        throw;
    }
}

bool CQuilvarDisc::ReadsFromDrive(const DeviceRef& device)
{
    const TDriver drive = TDriver::GetDeviceDriver(device);
    return drive != TDriver::Null && drive == fSourceDrive;
}

bool CQuilvarDisc::PrecacheTime(CProgressIndicator* progress)
{
    if (fDiscType != kDiscTypeCopyDisc || !ShouldEncode() || !gRecorder)
        return false;
    if (!ReadsFromDrive(gRecorder->GetDeviceRef()))
        return false;
    CQuilvarTargetSize target(kSingleLayerBytes);
    if (gRecorder->CanWriteDoubleLayer() && fDetails.GetTotalCachedOrigSize() > kTwoLayerPrecacheThreshold)
        target = AskImageSize();
    BuildBuilder(progress, target, true);
    return true;
}

void CQuilvarDisc::BuildBuilder(CProgressIndicator* progress, const CQuilvarTargetSize& target, bool precache)
{
    StCanCancel canCancel(fCanCancelZiva);
    // What the system fails from here on is this build's to tell.
    dvdengine::TakeTransferFailures();
    std::optional<FloorRefusal> refusal;
    try {
        if (fDetails.sources.empty())
            LException::Throw(kErrParam);
        const TFSSpec source = fDetails.sources.front().source;
        const TFSSpec ownVideoTS = NormalizedOrThrow(source);
        // Before anything is measured or converted: a copy that would lack a file is no copy.
        CheckDVDROMContent(source);
        // A source whose damaged information file was read from its backup is copied, never placed.
        const bool mended = fAnalyzer != nullptr && fAnalyzer->ReadsBackups();
        const VolumeMeasure volume = MeasureVolume();
        const int64_t fixed = volume.fixed;
        const int64_t needed = volume.exact;
        const int64_t targetSectors = target.bytes / 2048;
        const bool fits = targetSectors >= needed;

        QuilvarSettings settings = fDetails.settings;
        bool convert = false;
        if (fDetails.compressionDisabled && fDetails.SourceCount() <= 1) {
            if (!fits)
                ThrowTooLarge(needed * 2048, target.bytes);
            // A source in the recorder itself is copied whole, as it is, before the medium changes.
            convert = precache || mended;
            settings.copyMode = QuilvarSettings::kCopyWholeDisc;
        } else if (settings.copyMode != QuilvarSettings::kCopyWholeDisc || settings.discs.Count() > 1) {
            convert = true;
        } else {
            convert = !fits || precache || mended;
        }
        // Whether the copy fits a target too small for it is the engine's to tell, by its own measure of
        // how far the video shrinks: a rule of thumb refused copies that it makes.
        if (convert && !fits && !fAnalyzer)
            LException::Throw(kErrAssertion);
        TFSSpec videoTS = ownVideoTS;
        if (convert) {
            int32_t audio = 0;
            if (fAnalyzer->GetTotalSourceSize(settings, &audio, nullptr) < 0)
                audio = 0;
            refusal = FloorRefusal{targetSectors, fixed, audio};
            // Told once a damaged source has had its say: a VOB cut short still takes the room its
            // information file gives it.
            if (targetSectors <= fixed)
                LException::Throw(kErrDiskFull);
            ConvertIntoTempFolder(progress, CQuilvarTargetSize(target.bytes - fixed * 2048), settings);
            videoTS = TFSSpec::FromPOSIXPath(fTempFolder.GetPOSIXPath() + "/" + kVideoTSName);
        }
        PlaceVolume(source, videoTS, targetSectors);
    } catch (const LException& failure) {
        CleanupState();
        // What the user is told keeps the place that raised the failure, for a report of it.
        const std::string place = failure.GetPlace();
        // A read or write the system failed is the cause of whatever the step answered after it.
        if (failure.GetErrorCode() != kQuietAbort &&
            CQuilvarTranscoder::ReportSystemFailure(failure.GetErrorCode(), place))
            LException::Throw(kQuietAbort);
        // A source that went bad since it was opened says which file did, whatever step it failed in.
        if (failure.GetErrorCode() != kQuietAbort)
            for (const CQuilvarDetails::Source& source : fDetails.sources)
                if (CQuilvarCache::ReportDamagedSource(source.source, place))
                    LException::Throw(kQuietAbort);
        // Else a target below the engine's least is told with the engine's figure.
        if (refusal && refusal->target <= refusal->fixed)
            RefuseBelowFloor(0, *refusal);
        if (const int64_t least = CQuilvarTranscoder::TakeRoomBelowFloor(failure.GetErrorCode());
            least && refusal)
            RefuseBelowFloor(least / 2048, *refusal);
        const int32_t code = CQuilvarTranscoder::ReportQuilvarLibError(failure.GetErrorCode(), false, place);
        if (code == 0)
            LException::Throw(kQuietAbort);
        LException::Throw(code, failure.GetErrorString(), failure.GetWhere());
    } catch (...) {
        CleanupState();
        throw;
    }
}

void CQuilvarDisc::RefuseBelowFloor(int64_t converterRoom, const FloorRefusal& refusal)
{
    // The engine's least room for the video, with the volume's own sectors on top; a volume that takes
    // the whole target leaves the video none, and then needs at least the sound beside it.
    const int64_t unshrunk = refusal.fixed + refusal.audio;
    const int64_t least = refusal.fixed + (converterRoom > 0 ? converterRoom : refusal.audio + 1);
    QuilvarParams figures = MegabyteTexts(least * 2048, refusal.target * 2048);
    // Where the sound and the volume's other files take most of the room, the alert says how much of
    // the need they are, as the third figure.
    figures[2] = BytesToString(Int64(unshrunk * 2048), 0, kUnitMegabytes);
    const bool mostlyFixed =
        static_cast<double>(unshrunk) > kFixedShareForAlert * static_cast<double>(refusal.target);
    PresentQuilvarAlert(mostlyFixed ? kAlertTooMuchFixedContent : kAlertTooMuchCompression, 1, figures);
    LException::Throw(kQuietAbort);
}

void CQuilvarDisc::ConvertIntoTempFolder(CProgressIndicator* progress, const CQuilvarTargetSize& room,
                                         const QuilvarSettings& settings)
{
    if (!fAnalyzer)
        LException::Throw(kErrAssertion);
    // The copy takes at most its room, and never more than its sources.
    fTempFolder =
        CreateTempFolder(std::min(room.bytes, fDetails.GetTotalCachedOrigSize()) + kTempFolderMarginBytes);

    std::unique_ptr<CProgressIndicator> sheet;
    std::unique_ptr<CThreadSafeProgressIndicator> proxy;
    CProgressIndicator plain;
    CProgressIndicator* indicator = &plain;
    if (progress) {
        proxy = std::make_unique<CThreadSafeProgressIndicator>(progress);
        indicator = proxy.get();
    } else if (IQuilvarAlerts* alerts = GetQuilvarAlerts()) {
        sheet = alerts->MakeProgressSheet();
        if (sheet)
            indicator = sheet.get();
    }
    // The words follow the room this copy has, which may be a blank smaller than the layer that the
    // conversion class was judged against.
    const bool fits = fDetails.GetTotalCachedOrigSize() <= room.bytes;
    const bool whole = fDetails.conversion == QuilvarCompressionInfo::kConversionWholeFits ||
                       fDetails.conversion == QuilvarCompressionInfo::kConversionWholeCompressed;
    const int16_t message = whole ? (fits ? kMessageCopyWhole : kMessageCompressWhole)
                                  : (fits ? kMessageCopyTitles : kMessageCompressTitles);
    indicator->SetString(TCFString(kQuilvarMessagesList, message).PlugParams(GetDiscName()), false);

    auto* transcoder = new CQuilvarTranscoder(*fAnalyzer, settings, fTempFolder, indicator, room);
    std::optional<GivenUpFailure> failure;
    const int32_t result = CQuilvarTranscoder::RunToEnd(transcoder, &failure);
    // The copy's thread hands on a code; the failure is raised again here with its own place and words.
    if (result != kNoErr && failure)
        LException::Throw(result, failure->message, failure->where);
    Check(result);
}

void CQuilvarDisc::PlaceVolume(const TFSSpec& source, const TFSSpec& videoTS, int64_t targetSectors)
{
    fLastBuild = fDetails;
    fBuilt = true;
    CISOBuilder* builder = nullptr;
    std::unique_ptr<CTrack> track(CreateBaseTrack(source, builder, nullptr));
    AddVideoTS(*builder, videoTS);
    if (KeepsDVDROMContent()) {
        const TFSSpec sourceVideoTS = NormalizedOrThrow(source);
        if (sourceVideoTS.GetPOSIXPath() != videoTS.GetPOSIXPath())
            AddOtherVideoTSItems(*builder, sourceVideoTS);
    }
    // A volume made for one layer gets no layer break, whatever medium the recorder stands for: the
    // image recorder stands for a dual-layer one, and a break in a single-layer copy is of no use and
    // fails the write where no cell can begin one.
    if (targetSectors * 2048 <= kSingleLayerBytes)
        KeepOnOneLayer(*track);
    // What the engine made must fit the room it was given.
    const int64_t sectors = PreparedSectors(*track);
    if (sectors > targetSectors)
        ThrowTooLarge(sectors * 2048, targetSectors * 2048);
    CTrack* removed = RemoveTrack(1);
    if (removed == fTempTrack)
        fTempTrackOwned.reset(fTempTrack);
    else
        delete removed;
    AddTrack(track.release(), 32000);
}

void CQuilvarDisc::WriteAsFolder(const std::string& destination, CProgressIndicator& progress)
{
    if (!fBuilt || IsTempTrackInPlace() || NthTrack(1) == nullptr)
        LException::Throw(kErrAssertion);
    if (const TCFString why = RefuseFolderDestination(destination); !why.IsEmpty())
        LException::Throw(kErrParam, why);
    CISOBuilder* builder = BuilderOf(*NthTrack(1));
    if (builder == nullptr || builder->GetRoot() == nullptr)
        LException::Throw(kErrAssertion);
    UTreeToFolder::Write(*builder->GetRoot(), destination, progress);
}

TCFString CQuilvarDisc::RefuseFolderDestination(const std::string& destination) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The place as the volume names it: a link or a "..", followed, must not lead into a source.
    const fs::path chosen = fs::weakly_canonical(fs::path(destination), error);
    if (error)
        return TCFString();
    for (const CQuilvarDetails::Source& source : fDetails.sources) {
        TFSSpec videoTS = source.source;
        if (!CQuilvarCache::NormalizeVideoTSSpec(&videoTS))
            continue;
        const fs::path own = fs::weakly_canonical(fs::path(videoTS.GetPOSIXPath()), error);
        if (error)
            continue;
        const fs::path holder = own.parent_path();
        const auto within = [](const fs::path& inner, const fs::path& outer) {
            auto mismatch = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
            return mismatch.first == outer.end();
        };
        // Replacing the folder that holds a source, or one above it, would take the source away; a copy
        // inside a source's VIDEO_TS folder writes into it.
        if (within(holder, chosen))
            return TCFString(
                QString::fromStdString("It holds the copy's source, \u201c" + own.string() +
                                       "\u201d, which the copy cannot replace. Choose another place."));
        if (within(chosen, own))
            return TCFString(
                QString::fromStdString("It lies in the copy's source, \u201c" + own.string() +
                                       "\u201d, which the copy never writes into. Choose another place."));
    }
    return TCFString();
}

bool CQuilvarDisc::IsTempTrackInPlace() const
{
    return NthTrack(1) == fTempTrack;
}

void CQuilvarDisc::CleanupState()
{
    try {
        if (!IsTempTrackInPlace()) {
            if (NthTrack(1))
                DisposeTrack(1);
            if (fTempTrackOwned)
                AddTrack(fTempTrackOwned.release(), 32000);
        }
    } catch (...) {
        LogCaught();
    }
    if (fTempFolder.IsValid()) {
        platform::DeleteTree(fTempFolder.GetPOSIXPath());
        fTempFolder = TFSSpec();
    }
}

bool CQuilvarDisc::ShouldEncode()
{
    if (!IsTempTrackInPlace() && !fBuilt)
        CleanupState();
    return IsTempTrackInPlace();
}

void CQuilvarDisc::PrepareToWrite(CProgressIndicator* progress)
{
    CDVDDisc::PrepareToWrite(progress);
}

void CQuilvarDisc::DoneWriting()
{
    CDVDDisc::DoneWriting();
    CleanupState();
}

void CQuilvarDisc::GetDataDescription(TCFString& name, TCFString& text, TCFString* extra)
{
    name = GetDiscName();
    text = TCFString();
    if (extra)
        *extra = TCFString();
}

void CQuilvarDisc::CleanTempItems()
{
    QuilvarTempFolders::Sweep();
}

// ---- CQuilvarDeviceDisc

CQuilvarDeviceDisc::CQuilvarDeviceDisc(int32_t discType)
    : CDisc(kTOCTypeData, static_cast<int16_t>(discType), true), CQuilvarBaseDisc(true)
{
    fName = DefaultDiscName();
}

void CQuilvarDeviceDisc::SetQuilvarDetails(const CQuilvarDetails& details, QuilvarAnalyzer* analyzer)
{
    CQuilvarBaseDisc::SetQuilvarDetails(details, analyzer);
    fSelectedTitles = *fDetails.settings.GetNormalizedTitleList(nullptr);
}

void CQuilvarDeviceDisc::GetTitleInfo(int n, int& disc, int& titleNumber, int& audio) const
{
    if (n < 0 || n >= fSelectedTitles.Count())
        LException::Throw(kErrAssertion);
    const QuilvarSelectedTitle& entry = fSelectedTitles[n];
    disc = entry.disc;
    titleNumber = fDetails.settings.discs.GetTitle(entry.disc, entry.title).titleNumber;
    audio = 0;
    if (entry.audio.Count() > 0) {
        audio = static_cast<int>(entry.audio[0].streamNumber) - 1;
        if (audio < 0)
            LException::Throw(kErrAssertion);
    }
}

CDisc* NewQuilvarDisc(int16_t discType)
{
    switch (discType) {
    case kDiscTypeCopyDisc:
    case kDiscTypeCopyImage:
    case kDiscTypeCopyFolder:
    case kDiscTypeCopyTitles:
    case kDiscTypeCompilation: return new CQuilvarDisc(discType);
    case kDiscTypeCopyDiscToDevice:
    case kDiscTypeCopyImageToDevice:
    case kDiscTypeCopyFolderToDevice:
    case kDiscTypeBatchToDevice:
    case kDiscTypeExportToDevice: return new CQuilvarDeviceDisc(discType);
    default: return nullptr;
    }
}

void InstallQuilvarDiscs()
{
    UDisc::SetFeatureDiscMaker(NewQuilvarDisc);
}
