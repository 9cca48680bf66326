#include "videodisc/disc/CVideoDisc.h"

#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "authoring/vcd/CCachingConsumer.h"
#include "authoring/vcd/CVideoMenuGenerator.h"
#include "authoring/vcd/CVideoMenuPicture.h"
#include "authoring/vcd/UVCDStills.h"
#include "builders/CISOBuilder.h"
#include "builders/ISONames.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataMPEG.h"
#include "disc/CTrack.h"
#include "disc/CVeskoSaver.h"
#include "disc/DiscTypes.h"
#include "disc/UDisc.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "videodisc/CVCDMediaAssetList.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VCDPictureAssets.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMissingMovie.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/encoder/StPrepareMediaAssets.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr int32_t kAlreadyReported = 1;
constexpr int16_t kAppend = 32000;
constexpr uint32_t kImageTypeDVD = platform::FourCharCode("DvIm");
constexpr uint32_t kImageTypeSVCD = platform::FourCharCode("SvIm");
constexpr uint32_t kImageTypeVCD = platform::FourCharCode("CDIR");
constexpr float kBlackMovieSeconds = 5.0f;

const char* VideoFormatName(int32_t format)
{
    switch (format) {
    case kVideoFormatVCD: return "Video CD";
    case kVideoFormatSVCD: return "Super Video CD";
    case kVideoFormatDVD: return "DVD-Video";
    case kVideoFormatDivX: return "DivX";
    default: return "unknown";
    }
}

// The build's format, items and settings for the log: what a report of a failed build needs.
std::string BuildSettingsText(int32_t format, VeskoMediaAssetList& list, const CVideoDiscSettings& settings)
{
    std::string text =
        std::string("video disc settings: format ") + VideoFormatName(format) + " (" +
        std::to_string(format) + "), encoder quality " + std::to_string(settings.encoderQuality) + ", menu " +
        (settings.createMenu ? "yes" : "no") + ", chapter menus " + (settings.chapterMenus ? "yes" : "no") +
        ", auto play " + (settings.autoPlay ? "yes" : "no") + ", play continuously " +
        (settings.playContinuously ? "yes" : "no") + ", add data " + (settings.addData ? "yes" : "no") +
        ", add photos " + (settings.addPhotos ? "yes" : "no") + ", theme " +
        (settings.theme ? settings.theme->GetPOSIXPath() : std::string("none"));
    text += "\n  " + std::to_string(list.GetNumItems()) + " items";
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        text += "\n  item " + std::to_string(i) + ": " + asset->GetTitle().UTF8();
        if (const CFileInfo* info = asset->GetFileInfo())
            text += ", file " + info->GetFSSpec().GetPOSIXPath();
        text += ", " + std::to_string(asset->GetDurationSeconds()) + " s";
    }
    return text;
}
// The items of an opened project whose files are missing, ^0 their names.
constexpr int16_t kMissingAssetsList = 8133;
constexpr int16_t kMissingAssetsIndex = 5;
// Those that could not be read at all.
constexpr int16_t kDamagedAssetsIndex = 7;
constexpr int32_t kDivXEncodingKeepName = 3;

std::atomic<UDisc::FeatureDiscMaker> sMakerBefore{nullptr};

CDisc* MakeVideoDisc(int16_t type)
{
    if (type == kDiscTypeVideo || type == kDiscTypeVideoDVD)
        return new CVideoDisc(type);
    const UDisc::FeatureDiscMaker next = sMakerBefore.load();
    return next ? next(type) : nullptr;
}

CTrackData* MakeVideoDiscTrackData(int16_t code)
{
    return code == kTrackDataMediaAssetList ? new CDataMediaAssetList() : nullptr;
}

TFSSpec ChildOf(const TFSSpec& folder, const TCFString& name)
{
    return TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + name.UTF8());
}

// The first occurrence only; a text that is not there leaves the name as it is.
TCFString ReplaceFirst(const TCFString& text, const TCFString& part, const TCFString& replacement)
{
    const CFRange found = text.Find(part);
    return found.length > 0 ? text.Replace(found, replacement) : text;
}

int32_t VideoFormat()
{
    return gPrefs ? gPrefs->GetVideoFormat() : kVideoFormatDVD;
}

bool IsVideoCDFormat(int32_t format)
{
    return format == kVideoFormatVCD || format == kVideoFormatSVCD;
}

void Check(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

[[noreturn]] void Refuse(int16_t list, int16_t index)
{
    UDisc::PostError(list, index, {});
    LException::Throw(kAlreadyReported);
}

// The media engine's streamed file as the volume builder reads it: in order, once. The builder reads
// each file of the volume once, front to back, while the disc is written.
class StreamedNodeContents : public VirtualNodeContents {
public:
    StreamedNodeContents(std::unique_ptr<VirtualFileContents> stream, int64_t length)
        : fStream(std::move(stream)), fLength(length)
    {
    }
    ~StreamedNodeContents() override { Close(); }
    StreamedNodeContents(const StreamedNodeContents&) = delete;
    StreamedNodeContents& operator=(const StreamedNodeContents&) = delete;

    void Read(int64_t offset, std::span<uint8_t> out) override
    {
        if (offset != fRead || offset + int64_t(out.size()) > fLength)
            LException::Throw(kErrParam,
                              TCFString("A title of the disc can only be read once, from its start. "
                                        "Encode the disc again to write it once more."));
        if (!fOpen) {
            fStream->Open();
            fOpen = true;
        }
        fStream->Read(out.data(), int64_t(out.size()));
        fRead += int64_t(out.size());
        if (fRead == fLength)
            Close();
    }

private:
    void Close() noexcept
    {
        if (!fOpen)
            return;
        fOpen = false;
        try {
            fStream->Close();
        } catch (...) {
            LogCaught();
            // Closing ends the job's pass; the read that failed reported it.
        }
    }

    std::unique_ptr<VirtualFileContents> fStream;
    int64_t fLength = 0;
    int64_t fRead = 0;
    bool fOpen = false;
};

// The pictures the menu generator makes, in the order it makes them.
class CollectedPictures : public IVCDPictureAssets {
public:
    int32_t GetNumItems() const override { return int32_t(fFiles.size()); }
    TCFString GetAssetListName() const override { return {}; }
    QImage GetPreview(int32_t) const override { return {}; }
    TCFString GetAssetDescription(int32_t, int32_t) const override { return {}; }
    TFSSpec GetSourceFile(int32_t item) const override
    {
        if (item < 1 || item > GetNumItems())
            LException::Throw(kErrParam);
        return fFiles[size_t(item - 1)];
    }
    void SetEncodedVideoSpec(int32_t, const TFSSpec&) override {}
    bool AppendMovieFile(const TFSSpec& file) override
    {
        if (!file.Exists())
            return false;
        fFiles.push_back(file);
        return true;
    }
    const std::vector<TFSSpec>& Files() const { return fFiles; }

private:
    std::vector<TFSSpec> fFiles;
};

// Where the encode's temporary material goes while the disc is built.
TFSSpec ConvertedItem(const TCFString& name)
{
    return UMediaConvertedItems::GetItemSpec(name, 0);
}

CISODir* AddFolder(CISOBuilder& builder, CISODir* parent, const TCFString& name)
{
    CISODir* dir = nullptr;
    Check(builder.AddDirectory(parent, name, nullptr, &dir));
    if (!dir)
        LException::Throw(kErrNilPointer);
    return dir;
}

void AddFile(CISOBuilder& builder, CISODir* dir, const TFSSpec& folder, const TCFString& name,
             const TCFString* as = nullptr)
{
    const TFSSpec file = ChildOf(folder, name);
    if (!file.Exists())
        LException::Throw(kErrFileNotFound, TCFString("The encoded file “^0” is missing.").PlugParams(name));
    Check(builder.AddHFSNode(dir, file, as ? as : &name, false));
}

bool EndsWithNoCase(const TCFString& text, const char* suffix)
{
    const TCFString tail(suffix, kCFStringEncodingUTF8);
    return text.Length() >= tail.Length() &&
           text.Substring(text.Length() - tail.Length(), tail.Length()).Lowercase() == tail;
}

// Windows Latin-1 (code page 1252) for the characters it has beyond ISO Latin-1.
uint8_t CP1252Of(char16_t c)
{
    static constexpr std::pair<char16_t, uint8_t> kExtra[] = {
        {u'\u20AC', 0x80}, {u'\u201A', 0x82}, {u'\u0192', 0x83}, {u'\u201E', 0x84}, {u'\u2026', 0x85},
        {u'\u2020', 0x86}, {u'\u2021', 0x87}, {u'\u02C6', 0x88}, {u'\u2030', 0x89}, {u'\u0160', 0x8A},
        {u'\u2039', 0x8B}, {u'\u0152', 0x8C}, {u'\u017D', 0x8E}, {u'\u2018', 0x91}, {u'\u2019', 0x92},
        {u'\u201C', 0x93}, {u'\u201D', 0x94}, {u'\u2022', 0x95}, {u'\u2013', 0x96}, {u'\u2014', 0x97},
        {u'\u02DC', 0x98}, {u'\u2122', 0x99}, {u'\u0161', 0x9A}, {u'\u203A', 0x9B}, {u'\u0153', 0x9C},
        {u'\u017E', 0x9E}, {u'\u0178', 0x9F}};
    if (c >= 0xA0 && c <= 0xFF)
        return uint8_t(c);
    if (c >= 0x20 && c < 0x7F)
        return uint8_t(c);
    for (const auto& [unit, byte] : kExtra)
        if (unit == c)
            return byte;
    return '_';
}

}  // namespace

// ---- free functions -----------------------------------------------------------------------------------

TCFString CreateUniqueISOBuilderName(CISOBuilder& builder, CISODir* dir, const TCFString& name)
{
    tISO9660Node node;
    if (builder.GetNodeInfo(dir, name, node) != kNoErr)
        return name;
    for (int32_t counter = 1;; ++counter) {
        const TCFString candidate = name + TCFString::CFPrintf(" %d", counter);
        if (builder.GetNodeInfo(dir, candidate, node) != kNoErr)
            return candidate;
    }
}

bool ContainsDoubleByteCharacters(const TCFString& text)
{
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text.CharacterAt(i) >= 256)
            return true;
    return false;
}

TFSSpec GetSlideShowAppSpec()
{
    for (const std::string& folder : platform::InstalledResourceFolders()) {
        std::error_code failure;
        const std::filesystem::path viewer = std::filesystem::path(folder) / kSlideShowApp;
        if (std::filesystem::exists(viewer, failure))
            return TFSSpec::FromPOSIXPath(viewer.string());
    }
    return TFSSpec();
}

std::vector<uint8_t> MakeSlideshowBatchFile(const std::vector<TCFString>& folders)
{
    std::string text = "@echo off\r\n@cls\r\nset currentdir=%CD%\r\nstart";
    for (const TCFString& folder : folders) {
        text += " rundll32.exe %windir%\\System32\\shimgvw.dll,ImageView_Fullscreen \"%currentdir%\\";
        for (int32_t i = 0; i < folder.Length(); ++i) {
            const char16_t c = folder.CharacterAt(i);
            // Inside quotes only "%" and the quote itself still mean something to the interpreter; a
            // quote cannot be in a Windows name at all, and a line break would end the command.
            if (c == u'%')
                text += "%%";
            else if (c == u'"' || c == u'\r' || c == u'\n')
                text += c == u'"' ? '\'' : ' ';
            else
                text += char(CP1252Of(c));
        }
        text += "\"\r\n";
    }
    text += "@exit\r\n";
    return {text.begin(), text.end()};
}

void InstallVideoDiscs()
{
    const UDisc::FeatureDiscMaker before = UDisc::SetFeatureDiscMaker(MakeVideoDisc);
    // Installed twice, the maker must not end up handing types to itself.
    if (before != MakeVideoDisc)
        sMakerBefore.store(before);
    UTrackData::SetFeatureTrackDataMaker(MakeVideoDiscTrackData);
}

// ---- the disc -----------------------------------------------------------------------------------------

CVideoDisc::CVideoDisc(int16_t discType) : CDisc(kTOCTypeVideo, discType, false)
{
    fRequiresBlankMedia = true;
    // A new project takes the format the user chose last; only the drawer changes it.
    fSubtype = discType == kDiscTypeVideoDVD ? kVideoSubtypeDevice : kVideoSubtypeDVD;
    fImageFileType = GetVideoImageFileType();
    auto content = std::make_unique<CDataMediaAssetList>();
    content->AssetList().SetAssetListName(GetDiscName());
    AddTrack(new CXATrack(content.release()), kAppend);
    SetChanged(false);
}

CVideoDisc::~CVideoDisc()
{
    // Built tracks hold streams of the assets' jobs: they go before the assets do.
    if (fSetAsideTrack)
        DisposeTracks();
}

int16_t CVideoDisc::GetTOCType()
{
    const int32_t format = VideoFormat();
    return format == kVideoFormatDVD || format == kVideoFormatDivX ? kTOCTypeData : kTOCTypeVideo;
}

bool CVideoDisc::IsDVDDisc()
{
    return VideoFormat() == kVideoFormatDVD;
}

void CVideoDisc::SetDiscSubtype(int32_t subtype)
{
    const int32_t fixed = fDiscType == kDiscTypeVideoDVD ? kVideoSubtypeDevice : kVideoSubtypeDVD;
    if (subtype != fSubtype && fSubtype != 0)
        SetChanged(true);
    const TCFString divx = TCFString(" ") + TCFString::Res(kVideoDiscStrings, kVideoDiscStrDivXLabel);
    const TCFString cd(" CD"), dvd(" DVD");
    struct Replacement {
        TCFString from, to;
    };
    std::vector<Replacement> replacements;
    int32_t format = 0;
    switch (subtype) {
    case kVideoSubtypeVCD:
    case kVideoSubtypeSVCD:
        format = subtype == kVideoSubtypeVCD ? kVideoFormatVCD : kVideoFormatSVCD;
        replacements = {{dvd, cd}, {divx, cd}};
        break;
    case kVideoSubtypeDVD:
    case kVideoSubtypeDVDFromFiles: format = kVideoFormatDVD; [[fallthrough]];
    case 18:
    case 23:
    case kVideoSubtypeDevice:
    case 31:
    case 32:
    case 33: replacements = {{cd, dvd}, {divx, dvd}}; break;
    case kVideoSubtypeDivX:
        format = kVideoFormatDivX;
        replacements = {{cd, divx}, {dvd, divx}};
        break;
    default: LException::Throw(kErrParam);
    }
    if (format != 0 && gPrefs)
        gPrefs->SetVideoFormat(format);
    const auto replaceFirst = [&](TCFString text) {
        for (const Replacement& r : replacements)
            text = ReplaceFirst(text, r.from, r.to);
        return text;
    };
    fName = replaceFirst(fName);
    if (VeskoMediaAssetList* list = GetAssets(false))
        list->SetAssetListName(replaceFirst(list->GetAssetListName()));
    fSubtype = fixed;
    fImageFileType = GetVideoImageFileType();
}

uint32_t CVideoDisc::GetVideoImageFileType() const
{
    switch (VideoFormat()) {
    case kVideoFormatSVCD: return kImageTypeSVCD;
    case kVideoFormatVCD: return kImageTypeVCD;
    default: return kImageTypeDVD;
    }
}

bool CVideoDisc::IsEmpty() const
{
    const VeskoMediaAssetList* list = GetAssets(false);
    return !list || list->GetNumItems() == 0;
}

CDataMediaAssetList* CVideoDisc::PeekMediaAssetList() const
{
    CTrack* track = fSetAsideTrack ? fSetAsideTrack.get() : NthTrack(1);
    return track ? dynamic_cast<CDataMediaAssetList*>(track->GetTrackData()) : nullptr;
}

CDataMediaAssetList* CVideoDisc::GetMediaAssetList(bool mustExist) const
{
    CDataMediaAssetList* content = PeekMediaAssetList();
    if (!content && mustExist)
        LException::Throw(kErrParam);
    return content;
}

VeskoMediaAssetList* CVideoDisc::GetAssets(bool mustExist) const
{
    CDataMediaAssetList* content = PeekMediaAssetList();
    if (!content && mustExist)
        LException::Throw(kErrNilPointer);
    return content ? &content->AssetList() : nullptr;
}

bool CVideoDisc::IsDVD() const
{
    return HasAssets() && CDataMediaAssetList::IsDVD();
}

bool CVideoDisc::IsVideoCD() const
{
    return HasAssets() && IsVideoCDFormat(VideoFormat());
}

bool CVideoDisc::IsDivX() const
{
    return HasAssets() && CDataMediaAssetList::IsDivX();
}

void CVideoDisc::InsertAsset(VeskoMediaAsset* asset, int32_t position)
{
    GetAssets(true)->InsertAsset(asset, position);
}

int32_t CVideoDisc::TestEncoding()
{
    VeskoMediaAssetList& list = *GetAssets(true);
    StVideoDiscSettings settings(GetMediaAssetList(true)->GetProjectSettings());
    UVeskoMediaAssetEncoder::EncodeAssets(list, true);
    return 0;
}

void CVideoDisc::GetDescription(TCFString& kind, TCFString& detail)
{
    kind = TCFString::Res(kVideoDiscKindStrings,
                          fSubtype == kVideoSubtypeDevice ? kVideoDiscKindDevice : kVideoDiscKindVideo);
    if (kind.Length() > 0 && kind.CharacterAt(kind.Length() - 1) == u':')
        kind = kind.Substring(0, kind.Length() - 1);
    detail = TCFString();
    if (const VeskoMediaAssetList* list = GetAssets(false)) {
        const int32_t count = list->GetNumItems();
        detail = TCFString::CFPrintf("%d ", count) +
                 TCFString::Res(kAssetCountStrings, count == 1 ? kAssetCountOne : kAssetCountMany);
    }
}

void CVideoDisc::GetDataDescription(TCFString& title, TCFString& line1, TCFString* line2)
{
    title = GetDiscName();
    const VeskoMediaAssetList* list = GetAssets(false);
    line1 = list ? list->GetAssetListName() : TCFString();
    if (line2)
        *line2 = TCFString();
}

int64_t CVideoDisc::GetLayer0Sectors()
{
    CTrack* track = NthTrack(1);
    auto* udf = track ? dynamic_cast<CDataUDF*>(track->GetTrackData()) : nullptr;
    return udf ? udf->GetLayerBreak() : 0;
}

void CVideoDisc::Save(CVeskoSaver& saver)
{
    // "Trip.qvd" names the project "Trip"; a name of dots alone names nothing.
    const QString file = QString::fromStdString(saver.GetTarget().GetPOSIXPath());
    TakeProjectName(TCFString(QFileInfo(file).completeBaseName()));
    CDisc::Save(saver);
}

void CVideoDisc::TakeProjectName(const TCFString& project)
{
    if (project.Ref().trimmed().isEmpty())
        return;
    const TCFString name = GetDiscName();
    const std::optional<QString> fresh = platform::GetIndexedString(kDiscNamesList, GetDiscType());
    if (!name.Ref().trimmed().isEmpty() && !(fresh && name.Ref() == *fresh))
        return;
    if (VeskoMediaAssetList* list = GetAssets(false))
        if (list->GetAssetListName() == name || list->GetAssetListName().Ref().trimmed().isEmpty())
            list->SetAssetListName(project);
    SetDiscName(project);
}

void CVideoDisc::Open(CVeskoSaver& saver)
{
    CDisc::Open(saver);
    // A project saved without a content track still opens as a video disc.
    if (!PeekMediaAssetList()) {
        DisposeTracks();
        auto content = std::make_unique<CDataMediaAssetList>();
        content->AssetList().SetAssetListName(GetDiscName());
        AddTrack(new CXATrack(content.release()), kAppend);
    }
    fSubtype = fDiscType == kDiscTypeVideoDVD ? kVideoSubtypeDevice : kVideoSubtypeDVD;
    const VeskoMediaAssetList& list = *GetAssets(true);
    for (const auto& [names, text] : {std::pair{list.GetDamagedAssetNames(), kDamagedAssetsIndex},
                                      std::pair{list.GetMissingAssetNames(), kMissingAssetsIndex}}) {
        if (names.empty())
            continue;
        QStringList quoted;
        for (const TCFString& name : names)
            quoted << QStringLiteral("\u201C%1\u201D").arg(name.Ref());
        UDisc::PostText(
            TCFString(kMissingAssetsList, text).PlugParams(TCFString(quoted.join(QStringLiteral(", ")))));
    }
}

// ---- writing ------------------------------------------------------------------------------------------

void CVideoDisc::CheckLimits()
{
    VeskoMediaAssetList& list = *GetAssets(true);
    if (const VeskoMediaAssetMissingMovie* missing = list.FindMissingMovie()) {
        UDisc::PostError(missingmovietexts::kList, missingmovietexts::kRefusal,
                         {missing->GetAssetDescription(1), missing->GetFileName(), TCFString(), TCFString()});
        LException::Throw(kAlreadyReported);
    }
    if (list.GetNumItems() > kMaxVideoDiscAssets)
        Refuse(kVideoDiscStrings, kVideoDiscStrTooManyAssets);
    int32_t slides = 0;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        if (!asset->IsSlideShowAsset())
            continue;
        if (asset->GetNumberOfItems() > kMaxSlidesPerSlideshow)
            Refuse(kVideoDiscStrings, kVideoDiscStrTooManySlides);
        slides += asset->GetNumberOfItems();
    }
    const int32_t format = VideoFormat();
    if (IsVideoCDFormat(format) && slides > kMaxVCDSlidesInAll)
        Refuse(kVideoDiscStrings, kVideoDiscStrTooManyVCDSlides);
    if (format == kVideoFormatDivX) {
        bool any = false;
        for (int32_t i = 1; i <= list.GetNumItems() && !any; ++i)
            any = list.GetNthAsset(i)->CanExportAsset();
        if (!any)
            Refuse(kVideoDiscWriteStrings, kVideoDiscStrNothingToExport);
    }
}

void CVideoDisc::PrepareToWrite(CProgressIndicator* progress)
{
    CheckLimits();
    fImageFileType = GetVideoImageFileType();
    CDisc::PrepareToWrite(progress);
}

void CVideoDisc::ImportMedia(CProgressIndicator* /*progress*/)
{
    // Camcorder assets are imported from their tape into movies before anything is encoded. No camera
    // reaches this system, so a project never holds one that is still on tape.
    VeskoMediaAssetList& list = *GetAssets(true);
    for (int32_t i = 1; i <= list.GetNumItems(); ++i)
        if (list.GetNthAsset(i)->IsCamcorderAsset())
            LException::Throw(kErrUnimplemented,
                              TCFString("The camcorder footage “^0” cannot be imported: no camcorder can be "
                                        "connected to this computer. Remove it from the project.")
                                  .PlugParams(list.GetNthAsset(i)->GetAssetDescription(1)));
}

void CVideoDisc::RunEncodeAttempts(const std::function<void()>& attempt)
{
    for (int32_t tries = 1;; ++tries) {
        try {
            attempt();
            return;
        } catch (const LException& failure) {
            // Once, the encoder may ask for another run (it then re-encodes what could not pass).
            if (failure.GetErrorCode() == UVeskoMediaAssetEncoder::kRestartEncodingError && tries == 1)
                continue;
            // A failure that names no code is still a failure: the disc would lack what it was making.
            if (failure.GetErrorCode() == kNoErr)
                LException::Throw(kErrParam, failure.GetErrorString().IsEmpty()
                                                 ? TCFString("The video could not be encoded.")
                                                 : failure.GetErrorString());
            throw;
        }
    }
}

void CVideoDisc::EncodeAndBuild(CProgressIndicator* progress)
{
    struct StCancelFlag {
        explicit StCancelFlag(bool& flag) : fFlag(flag), fOld(flag) { fFlag = true; }
        ~StCancelFlag() { fFlag = fOld; }
        StCancelFlag(const StCancelFlag&) = delete;
        StCancelFlag& operator=(const StCancelFlag&) = delete;
        bool& fFlag;
        bool fOld;
    } cancel(fCanCancelZiva);
    if (fSetAsideTrack)
        return;
    CheckLimits();
    NoteTemporaryItems();
    // A build that fails or is cancelled takes its temporary items with it; a finished one keeps them
    // until the disc is written.
    struct StSweep {
        explicit StSweep(CVideoDisc& disc) : fDisc(disc) {}
        ~StSweep()
        {
            if (!fKeep)
                fDisc.RemoveTemporaryFiles();
        }
        StSweep(const StSweep&) = delete;
        StSweep& operator=(const StSweep&) = delete;
        CVideoDisc& fDisc;
        bool fKeep = false;
    } sweep(*this);
    fChangedBeforeBuild = WasChanged(true);
    CDataMediaAssetList& content = *GetMediaAssetList(true);
    VeskoMediaAssetList& list = content.AssetList();
    StVideoDiscSettings projectSettings(content.GetProjectSettings());
    const int32_t format = VideoFormat();
    platform::Log(BuildSettingsText(format, list, content.GetProjectSettings()));
    // A fake movie must not outlive a failed build.
    struct StFake {
        explicit StFake(CVideoDisc& disc) : fDisc(disc) {}
        ~StFake()
        {
            if (!fKeep)
                fDisc.RemoveFakeVideoTrack();
        }
        StFake(const StFake&) = delete;
        StFake& operator=(const StFake&) = delete;
        CVideoDisc& fDisc;
        bool fKeep = false;
    } fake(*this);
    if (IsVideoCDFormat(format))
        AddFakeVideoTrack();
    // Until the built tracks hold them, a failure takes the assets' streams and jobs away again; the
    // preparation below ends first.
    struct StForget {
        explicit StForget(VeskoMediaAssetList& list) : fList(list) {}
        ~StForget()
        {
            if (fArmed)
                for (int32_t i = 1; i <= fList.GetNumItems(); ++i) {
                    fList.GetNthAsset(i)->ClearVirtualFiles();
                    fList.GetNthAsset(i)->SetMediaConverter(nullptr);
                }
        }
        StForget(const StForget&) = delete;
        StForget& operator=(const StForget&) = delete;
        VeskoMediaAssetList& fList;
        bool fArmed = true;
    } forget(list);

    platform::Log("video disc: preparing and encoding the items");
    StPrepareMediaAssets prepared(list, progress);
    TFSSpec folder;
    RunEncodeAttempts([&] {
        const int32_t total = UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(list, false);
        if (progress) {
            progress->SetProgress(0);
            progress->SetTotalToDo(total);
        }
        UVeskoMediaAssetEncoder::EncodeAssets(list, progress, &folder, false);
    });

    platform::Log("video disc: items encoded, building the disc");
    std::vector<std::unique_ptr<CTrack>> built;
    if (format == kVideoFormatDivX)
        BuildDivX(progress, built);
    else if (format == kVideoFormatDVD)
        BuildDVD(folder, progress, built);
    else
        BuildVCD(progress, built);
    ReplaceAssetTrack(built);
    fake.fKeep = true;
    forget.fArmed = false;
    sweep.fKeep = true;

    try {
        if (IsVideoCDFormat(format)) {
            auto* vcd = dynamic_cast<CDataVCD*>(NthTrack(1)->GetTrackData());
            if (!vcd)
                LException::Throw(kErrNilPointer);
            vcd->FinalizeVCD(this);
        }
        for (int16_t n = 1; n <= GetNumTracks(); ++n)
            if (CTrackData* data = NthTrack(n)->GetTrackData()) {
                data->PrepareToWrite(progress);
                data->CacheDescription();
            }
        platform::Log("video disc: built, " + std::to_string(GetNumTracks()) + " tracks");
    } catch (...) {
        // The project goes back to what the user edited; the failure is what the user hears of.
        try {
            DoneWriting();
        } catch (...) {
            LogCaught();
        }
        throw;
    }
}

void CVideoDisc::ReplaceAssetTrack(std::vector<std::unique_ptr<CTrack>>& built)
{
    fSetAsideTrack.reset(RemoveTrack(1));
    for (auto& track : built) {
        AddTrack(track.get(), kAppend);
        track.release();
    }
    // The project is as the user left it; building it changes nothing worth saving.
    SetChanged(false);
}

void CVideoDisc::DoneWriting()
{
    int32_t first = kNoErr;
    const auto attempt = [&first](auto&& step) {
        try {
            step();
        } catch (...) {
            LogCaught();
            if (first == kNoErr)
                first = CurrentExceptionCode();
        }
    };
    attempt([&] { CDisc::DoneWriting(); });
    attempt([&] { RemoveFakeVideoTrack(); });
    const bool restored = fSetAsideTrack != nullptr;
    if (fSetAsideTrack) {
        for (int16_t n = GetNumTracks(); n >= 1; --n)
            DisposeTrack(n);
        AddTrack(fSetAsideTrack.release(), kAppend);
    }
    if (fSetAsideReference) {
        SetDiscReference(fSetAsideReference.release(), fSetAsideReferenceFlag);
    }
    if (VeskoMediaAssetList* list = GetAssets(false))
        for (int32_t i = 1; i <= list->GetNumItems(); ++i) {
            VeskoMediaAsset* asset = list->GetNthAsset(i);
            asset->ClearVirtualFiles();
            asset->SetMediaConverter(nullptr);
        }
    attempt([&] { RemoveTemporaryFiles(); });
    if (restored) {
        // Writing is no edit: what the encoder noted of the assets (their encoded files) is kept, but
        // the project is as changed as it was before.
        if (!fChangedBeforeBuild)
            if (CDataMediaAssetList* content = PeekMediaAssetList())
                content->RestoreChangedFlag(false);
        SetChanged(fChangedBeforeBuild);
    }
    if (first != kNoErr)
        LException::Throw(first);
}

// ---- DVD-Video ----------------------------------------------------------------------------------------

void CVideoDisc::BuildDVD(const TFSSpec& folder, CProgressIndicator* /*progress*/,
                          std::vector<std::unique_ptr<CTrack>>& tracks)
{
    auto track = std::make_unique<CXATrack>(new CDataUDF());
    CISOBuilder& builder = *static_cast<CDataUDF*>(track->GetTrackData())->GetBuilder();
    const TCFString name = GetDiscName();
    const TCFString volume =
        name.IsEmpty() || ContainsDoubleByteCharacters(name) ? TCFString("DVD Video") : name;
    AddFolder(builder, nullptr, volume);
    builder.SetIsDVDFromVideoTS(true);
    CISODir* videoTS = AddFolder(builder, builder.GetRoot(), TCFString("VIDEO_TS"));
    const TCFString ifo("VIDEO_TS.IFO"), bup("VIDEO_TS.BUP"), vob("VIDEO_TS.VOB");
    AddFile(builder, videoTS, folder, ifo);
    AddFile(builder, videoTS, folder, ifo, &bup);
    AddFile(builder, videoTS, folder, vob);

    VeskoMediaAssetList& list = *GetAssets(true);
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        const TCFString titleIFO = TCFString::CFPrintf("VTS_%02d_0.IFO", i);
        const TCFString titleBUP = TCFString::CFPrintf("VTS_%02d_0.BUP", i);
        AddFile(builder, videoTS, folder, titleIFO);
        AddFile(builder, videoTS, folder, titleIFO, &titleBUP);
        if (asset->GetNumberOfVirtualFiles() == 0) {
            AddFile(builder, videoTS, folder, TCFString::CFPrintf("VTS_%02d_%d.VOB", i, 1));
            continue;
        }
        for (int32_t k = 1; k <= asset->GetNumberOfVirtualFiles(); ++k) {
            auto* contents = dynamic_cast<VirtualAssetFileContents*>(asset->GetIndVirtualFile(k));
            if (!contents)
                LException::Throw(kErrParam);
            const int64_t length = contents->GetLength();
            std::unique_ptr<VirtualFileContents> stream = asset->SetIndVirtualFile(k, nullptr);
            Check(builder.AddVirtualFile(videoTS, TCFString::CFPrintf("VTS_%02d_%d.VOB", i, k), length,
                                         std::make_unique<StreamedNodeContents>(std::move(stream), length)));
        }
    }
    AddFolder(builder, builder.GetRoot(), TCFString("AUDIO_TS"));
    const CVideoDiscSettings& settings = GetMediaAssetList(true)->GetProjectSettings();
    if (settings.addPhotos)
        AddSlideshowFiles(builder);
    if (settings.addData) {
        AddDataContent(&builder);
        bool flag = false;
        if (GetDiscReference(flag)) {
            fSetAsideReference = std::move(fReference);
            fSetAsideReferenceFlag = flag;
        }
    }
    tracks.push_back(std::move(track));
}

void CVideoDisc::AddDataContent(CISOBuilder* builder)
{
    bool flag = false;
    CDiscReference* reference = GetDiscReference(flag);
    if (!builder || !reference || flag || !reference->GetDisc())
        return;
    auto* files = dynamic_cast<CDataFilesNFolders*>(reference->GetDisc()->GetDataTrackData());
    if (!files || !files->GetBuilder() || !files->GetBuilder()->GetRoot())
        return;
    Check(builder->AdoptContents(files->GetBuilder(), true));
}

// ---- slideshow files ----------------------------------------------------------------------------------

std::vector<TCFString> CVideoDisc::AddSlideshowPhotos(CISOBuilder& builder)
{
    std::vector<TCFString> folders;
    VeskoMediaAssetList& list = *GetAssets(true);
    CISODir* root = builder.GetRoot();
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        auto* slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(list.GetNthAsset(i));
        if (!slideshow)
            continue;
        // The description is the user's text: it becomes one safe name in the root.
        const TCFString safe = slideshow->GetAssetDescription(1).HFSName(255);
        const TCFString name =
            CreateUniqueISOBuilderName(builder, root, safe.IsEmpty() ? TCFString("Slideshow") : safe);
        CISODir* dir = AddFolder(builder, root, name);
        folders.push_back(name);
        for (int32_t s = 1; s <= slideshow->GetNumberOfItems(); ++s) {
            VeskoMediaAssetSinglePicture* slide = slideshow->GetNthSlide(s);
            const CFileInfo* info = slide ? slide->GetFileInfo() : nullptr;
            if (!info)
                continue;
            const TFSSpec file = info->GetFSSpec();
            const TCFString fileName = CreateUniqueISOBuilderName(builder, dir, file.GetName());
            Check(builder.AddHFSNode(dir, file, &fileName, false));
        }
    }
    return folders;
}

void CVideoDisc::AddSlideshowFiles(CISOBuilder& builder)
{
    const std::vector<TCFString> folders = AddSlideshowPhotos(builder);
    if (folders.empty())
        return;
    const TFSSpec viewer = GetSlideShowAppSpec();
    if (viewer.IsValid() && viewer.Exists())
        Check(builder.AddHFSNode(builder.GetRoot(), viewer, nullptr, true));
    const TCFString batName(kSlideshowBatApp);
    builder.Remove(builder.GetRoot(), batName);
    Check(builder.AddMemoryFile(builder.GetRoot(), batName, MakeSlideshowBatchFile(folders)));
}

// ---- Video CD -----------------------------------------------------------------------------------------

void CVideoDisc::BuildVCD(CProgressIndicator* /*progress*/, std::vector<std::unique_ptr<CTrack>>& tracks)
{
    const bool svcd = VideoFormat() == kVideoFormatSVCD;
    auto* vcd = new CDataVCDWithMenu(svcd, fFakeVideoTrackAdded);
    tracks.push_back(std::make_unique<CXATrack>(vcd));
    vcd->SetDiscName(GetDiscName());
    VeskoMediaAssetList& list = *GetAssets(true);
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        if (!asset->IsMovieAsset())
            continue;
        if (asset->GetNumberOfVirtualFiles() < 1)
            LException::Throw(
                kErrParam,
                TCFString("The movie “^0” was not encoded.").PlugParams(asset->GetAssetDescription(1)));
        auto* mpeg = new CDataMPEG();
        tracks.push_back(std::make_unique<CXATrack>(mpeg));
        std::unique_ptr<VirtualFileContents> stream = asset->SetIndVirtualFile(1, nullptr);
        const auto* contents = dynamic_cast<const VirtualAssetFileContents*>(stream.get());
        const int64_t size = contents ? contents->GetLength() : asset->GetFinalByteSize();
        mpeg->UseVirtualFile(std::move(stream), asset->GetAssetDescription(1), size, IsPAL());
    }
    const CVideoDiscSettings& settings = GetMediaAssetList(true)->GetProjectSettings();
    if (settings.addPhotos)
        AddSlideshowFiles(*vcd->GetBuilder());
    if (settings.addData)
        AddDataContent(vcd->GetBuilder());
}

void CVideoDisc::AddFakeVideoTrack()
{
    VeskoMediaAssetList& list = *GetAssets(true);
    if (list.GetNumberOfMovieItems() != 0 || fFakeVideoTrackAdded)
        return;
    MakeFakeVideoAsset(list);
    fFakeVideoTrackAdded = true;
}

void CVideoDisc::RemoveFakeVideoTrack()
{
    if (!fFakeVideoTrackAdded)
        return;
    fFakeVideoTrackAdded = false;
    VeskoMediaAssetList& list = *GetAssets(true);
    if (list.GetNumItems() > 0)
        list.DisposeAsset(list.GetNumItems());
}

void CVideoDisc::MakeFakeVideoAsset(VeskoMediaAssetList& list)
{
    const bool pal = gPrefs && gPrefs->GetTVFormat() != kTVStandardNTSC;
    const bool svcd = VideoFormat() == kVideoFormatSVCD;
    char name[64] = {};
    std::snprintf(name, sizeof name, "BlackMovie.%s.%s.mov", pal ? "PAL" : "NTSC", svcd ? "SVCD" : "VCD");
    const TFSSpec file = ConvertedItem(TCFString(name, kCFStringEncodingUTF8));
    if (!file.Exists()) {
        const UVideoStills::EStillSettings setting =
            svcd ? (pal ? UVideoStills::kSVCDNormalResPAL : UVideoStills::kSVCDNormalResNTSC)
                 : (pal ? UVideoStills::kVCDNormalResPAL : UVideoStills::kVCDNormalResNTSC);
        // The black page needs only its size; the theme file is the current theme's, as every picture's.
        tVideoMenuMeasurements layout;
        layout.imageRect = Rect{0, 0, int16_t(pal ? 576 : 480), 720};
        const CVeskoTheme* theme = UVeskoThemes::GetCurrentTheme();
        if (!theme || !theme->GetFile())
            LException::Throw(kErrNilPointer, TCFString("A Video CD of pictures needs a menu theme."));
        CVideoBlackTrackPicture picture(setting, kBlackMovieSeconds, &layout, theme->GetFile());
        picture.StartPicture();
        picture.StopPicture();
        picture.DumpToFileAsQTMovie(file, kBlackMovieSeconds);
    }
    CFileInfo info(file);
    std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
    if (!asset)
        LException::Throw(kErrParam);
    asset->SetAssetDescription(1, TCFString::Res(kVideoDiscStrings, kVideoDiscStrBlackMovie));
    asset->SetAssetDescription(2, TCFString());
    asset->SetAssetDescription(3, TCFString());
    list.InsertAsset(asset.get(), list.GetNumItems() + 1);
    asset.release();
}

// ---- DivX ---------------------------------------------------------------------------------------------

void CVideoDisc::BuildDivX(CProgressIndicator* /*progress*/, std::vector<std::unique_ptr<CTrack>>& tracks)
{
    auto track = std::make_unique<CXATrack>(new CDataUDF());
    CISOBuilder& builder = *static_cast<CDataUDF*>(track->GetTrackData())->GetBuilder();
    builder.SetSectorSize(2048);
    const TCFString name = GetDiscName();
    AddFolder(builder, nullptr,
              name.IsEmpty() || ContainsDoubleByteCharacters(name) ? TCFString("DivX Disc") : name);
    VeskoMediaAssetList& list = *GetAssets(true);
    const bool keepNames = gPrefs && gPrefs->GetDivXEncoding() == kDivXEncodingKeepName;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        if (!asset->CanExportAsset())
            continue;
        const TFSSpec file = asset->GetEncodedVideoSpec();
        TCFString fileName;
        if (keepNames && asset->GetFileInfo())
            fileName = asset->GetFileInfo()->GetFSSpec().GetName().HFSName(255);
        else {
            fileName = asset->GetAssetDescription(1).HFSName(255);
            if (!EndsWithNoCase(fileName, ".divx") && !EndsWithNoCase(fileName, ".avi"))
                fileName = (fileName + TCFString(".divx")).HFSName(255);
        }
        fileName = MacToJolietName(fileName, true);
        const TCFString stem = fileName.RemoveSuffix(), suffix = fileName.Suffix();
        int32_t result = builder.AddHFSNode(builder.GetRoot(), file, &fileName, false);
        for (int32_t counter = 1; result == kErrDuplicateName; ++counter) {
            const TCFString numbered = stem + TCFString::CFPrintf("_%d", counter) + suffix;
            result = builder.AddHFSNode(builder.GetRoot(), file, &numbered, false);
        }
        // A file the exporter did not make leaves the disc without that movie: the write fails.
        Check(result);
    }
    tracks.push_back(std::move(track));
}

// ---- what the Video CD track asks ---------------------------------------------------------------------

const IVCDAssetList& CVideoDisc::GetVCDAssets() const
{
    fVCDAssets = std::make_unique<CVCDMediaAssetList>(*GetAssets(true));
    return *fVCDAssets;
}

std::vector<TFSSpec> CVideoDisc::MakeMenuSegments(const TFSSpec& folder, int32_t stillSetting)
{
    VeskoMediaAssetList& list = *GetAssets(true);
    VCDPictureAssets assets(list);
    CollectedPictures pictures;
    const auto setting = UVideoStills::EStillSettings(stillSetting);
    CVideoMenuGenerator generator(setting);
    generator.GenerateMenus(&assets, folder, pictures, fFakeVideoTrackAdded);
    std::vector<TFSSpec> segments;
    for (size_t i = 0; i < pictures.Files().size(); ++i) {
        CCachingConsumer consumer;
        int32_t first = 0, second = 0;
        UVCDStills::EncodePicture(pictures.Files()[i], setting, consumer, first, second);
        const TFSSpec item = ChildOf(folder, TCFString::CFPrintf("menu%d", int32_t(i + 1)));
        segments.push_back(WriteSegmentPlayItem(item, consumer, setting, first, second));
        // The picture movie was only a step on the way to its segment.
        std::error_code ignored;
        std::filesystem::remove(pictures.Files()[i].GetPOSIXPath(), ignored);
    }
    return segments;
}

std::vector<TFSSpec> CVideoDisc::GetSlideSegments(int32_t asset) const
{
    std::vector<TFSSpec> segments;
    const VeskoMediaAssetList& list = *GetAssets(true);
    auto* slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(list.GetNthAsset(asset));
    if (!slideshow)
        return segments;
    for (int32_t s = 1; s <= slideshow->GetNumberOfItems(); ++s)
        if (VeskoMediaAssetSinglePicture* slide = slideshow->GetNthSlide(s)) {
            const TFSSpec encoded = slide->GetEncodedVideoSpec();
            if (encoded.IsValid() && encoded.Exists())
                segments.push_back(encoded);
        }
    return segments;
}

bool CVideoDisc::GetMovieTiming(int32_t asset, tMovieTiming& timing) const
{
    const VeskoMediaAssetList& list = *GetAssets(true);
    const VeskoMediaAsset* item = list.GetNthAsset(asset);
    CMediaConverter* converter = item ? item->GetMediaConverter() : nullptr;
    if (!converter)
        return false;
    const CMediaInformation* info = converter->GetMediaInformation();
    if (!info)
        return false;
    timing.videoDuration = info->GetVideoDuration();
    timing.audioDuration = info->GetAudioDuration();
    timing.entries.clear();
    for (int32_t n = 1; n <= info->GetMediaInformationCount(); ++n) {
        MediaInformationEntry entry;
        if (info->GetIndMediaInformation(n, entry))
            timing.entries.push_back({entry.mVideoStart, entry.mFirstSector});
    }
    return true;
}

int32_t CVideoDisc::GetVideoCDFormat() const
{
    const int32_t format = VideoFormat();
    return fSubtype == kVideoSubtypeDVD && IsVideoCDFormat(format) ? format : 0;
}

bool CVideoDisc::IsPAL() const
{
    return gPrefs && gPrefs->GetTVFormat() == kTVStandardPAL;
}

TFSSpec CVideoDisc::MakeTemporaryFolder(const TCFString& name)
{
    TFSSpec folder = UMediaConvertedItems::MakeFileTemporary(ConvertedItem(name.HFSName(200)));
    std::error_code failure;
    std::filesystem::create_directories(folder.GetPOSIXPath(), failure);
    if (failure)
        LException::Throw(kErrIO, TCFString("The folder for the disc's files could not be made."));
    fTemporaryItems.push_back(folder);
    return folder;
}

namespace {

// The names in the converted-items folder that are temporary: "x.tmp", and its side file "._x.tmp".
std::vector<std::string> TemporaryConvertedItems()
{
    std::vector<std::string> names;
    std::error_code failure;
    for (const auto& entry :
         std::filesystem::directory_iterator(UMediaConvertedItems::GetFolder(), failure)) {
        std::string name = entry.path().filename().string();
        if (name.ends_with(UMediaConvertedItems::kTemporarySuffix))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void CVideoDisc::NoteTemporaryItems()
{
    fTemporaryItemsBefore = TemporaryConvertedItems();
    fSweepTemporaryItems = true;
}

void CVideoDisc::RemoveTemporaryFiles()
{
    // remove_all takes a link away without following it: nothing outside the folder is touched.
    for (const TFSSpec& item : fTemporaryItems) {
        std::error_code ignored;
        std::filesystem::remove_all(item.GetPOSIXPath(), ignored);
    }
    fTemporaryItems.clear();
    if (!fSweepTemporaryItems)
        return;
    // What the encoder and the authoring left under temporary names during this write: half-made
    // streams, navigation data, a VIDEO_TS folder being built.
    fSweepTemporaryItems = false;
    const std::filesystem::path folder = UMediaConvertedItems::GetFolder();
    for (const std::string& name : TemporaryConvertedItems()) {
        if (std::binary_search(fTemporaryItemsBefore.begin(), fTemporaryItemsBefore.end(), name))
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(folder / name, ignored);
    }
    fTemporaryItemsBefore.clear();
}
