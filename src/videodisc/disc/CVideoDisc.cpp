/*
 * Holds a video project as a disc whose track 1 carries the list of assets, and swaps that track
 * for encoded, writable tracks while the disc is written. EncodeAndBuild checks the limits,
 * encodes, builds the new tracks and sets the asset track aside; DoneWriting puts it back and
 * clears up. A non-null fSetAsideTrack is the shared sign that the disc is built, and the lookup
 * of the assets follows it, so the list can be reached in both states. The video format is read
 * from the preferences at each question, so its answers change as soon as the user picks another
 * format.
 */
#include "videodisc/disc/CVideoDisc.h"

#include "authoring/themes/CVeskoTheme.h"
#include "builders/CISOBuilder.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "disc/CTrack.h"
#include "disc/CVeskoSaver.h"
#include "disc/DiscTypes.h"
#include "disc/UDisc.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMissingMovie.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDiscBuilding.h"
#include "videodisc/encoder/StPrepareMediaAssets.h"

#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <utility>

namespace videodisc {

// Joins the two with one slash and checks nothing: "/disc" and "VIDEO" give "/disc/VIDEO", whether
// or not such an item exists.
TFSSpec ChildOf(const TFSSpec& folder, const TCFString& name)
{
    return TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + name.UTF8());
}

// Without preferences the answer is DVD-Video, so callers need no null check of their own.
int32_t VideoFormat()
{
    return gPrefs ? gPrefs->GetVideoFormat() : kVideoFormatDVD;
}

bool IsVideoCDFormat(int32_t format)
{
    return format == kVideoFormatVCD || format == kVideoFormatSVCD;
}

// Turns a result code into an exception; positive codes count as failures too, not just negative
// ones.
void Check(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

TFSSpec ConvertedItem(const TCFString& name)
{
    return UMediaConvertedItems::GetItemSpec(name, 0);
}

// The result is not null: a builder that reports success but hands back no folder is treated as a
// failure as well.
CISODir* AddFolder(CISOBuilder& builder, CISODir* parent, const TCFString& name)
{
    CISODir* dir = nullptr;
    Check(builder.AddDirectory(parent, name, nullptr, &dir));
    if (!dir)
        LException::Throw(kErrNilPointer);
    return dir;
}

// Two names A and B become “A”, “B”; no names give an empty text.
TCFString QuotedNames(const std::vector<TCFString>& names)
{
    QStringList quoted;
    for (const TCFString& name : names)
        quoted << QStringLiteral("\u201C%1\u201D").arg(name.Ref());
    return TCFString(quoted.join(QStringLiteral(", ")));
}

}  // namespace videodisc

using namespace videodisc;

namespace {

// Thrown after the user has been shown the reason. GetFinalEstimateOrSayWhyNot tells it from other
// codes, so that it can swallow the one and pass on the rest.
constexpr int32_t kAlreadyReported = 1;
constexpr int64_t kDVDSectorBytes = 2048;
constexpr int16_t kAppend = 32000;
constexpr uint32_t kImageTypeDVD = platform::FourCharCode("DvIm");
constexpr uint32_t kImageTypeSVCD = platform::FourCharCode("SvIm");
constexpr uint32_t kImageTypeVCD = platform::FourCharCode("CDIR");

// For the log alone, so the names are not localized, and an unexpected format yields a word
// instead of an exception that would stop the build.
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
    // Assets are counted from 1, so the numbers in the log match the argument of GetNthAsset.
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        // The name the item goes by in the window, a movie's title tag or its file's name.
        text += "\n  item " + std::to_string(i) + ": " + asset->GetAssetDescription(1).UTF8();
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

// The maker that was installed before this one. MakeVideoDisc hands it the disc types it does not
// make itself; null ends the chain.
std::atomic<UDisc::FeatureDiscMaker> sMakerBefore{nullptr};

// The caller gets a newly allocated disc, or null when neither this maker nor the earlier one
// knows the type.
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

// The first occurrence only; a text that is not there leaves the name as it is.
TCFString ReplaceFirst(const TCFString& text, const TCFString& part, const TCFString& replacement)
{
    // An empty range stands for "not found", so the length is tested, not the position: an
    // occurrence at position 0 counts.
    const CFRange found = text.Find(part);
    return found.length > 0 ? text.Replace(found, replacement) : text;
}

// The message is posted before the throw, because kAlreadyReported tells whoever catches it that
// nothing more need be shown.
[[noreturn]] void Refuse(int16_t list, int16_t index)
{
    UDisc::PostError(list, index, {});
    LException::Throw(kAlreadyReported);
}

}  // namespace

// ---- free functions -----------------------------------------------------------------------------------

bool ContainsDoubleByteCharacters(const TCFString& text)
{
    // The limit is the single-byte range: "é" (233) passes, "Ω" (937) does not. An empty text
    // contains none.
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text.CharacterAt(i) >= 256)
            return true;
    return false;
}

// Disc types other than the two video ones keep going to the maker found here, by way of
// sMakerBefore.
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
    // The list starts with the disc's own name. TakeProjectName relies on the two being equal to
    // rename them together.
    content->AssetList().SetAssetListName(GetDiscName());
    AddTrack(new CXATrack(content.release()), kAppend);
    // Comes last, so that setting up the first track does not make an untouched project look
    // edited.
    SetChanged(false);
}

CVideoDisc::~CVideoDisc()
{
    // Built tracks hold streams of the assets' jobs: they go before the assets do.
    if (fSetAsideTrack)
        DisposeTracks();
}

// Follows the current format, not the type given to the base class in the constructor: DVD-Video
// and DivX are data discs, both kinds of Video CD are video discs.
int16_t CVideoDisc::GetTOCType()
{
    const int32_t format = VideoFormat();
    return format == kVideoFormatDVD || format == kVideoFormatDivX ? kTOCTypeData : kTOCTypeVideo;
}

// Goes by the preference alone, whereas IsDVD also requires the disc to have assets.
bool CVideoDisc::IsDVDDisc()
{
    return VideoFormat() == kVideoFormatDVD;
}

// Takes the subtype as a choice of format. The format goes into the preferences and the names are
// adapted, but fSubtype itself ends as the one value that belongs to the disc type. An unknown
// subtype throws before the preference or a name is touched.
void CVideoDisc::SetDiscSubtype(int32_t subtype)
{
    const int32_t fixed = fDiscType == kDiscTypeVideoDVD ? kVideoSubtypeDevice : kVideoSubtypeDVD;
    if (subtype != fSubtype && fSubtype != 0)
        SetChanged(true);
    // Each label starts with a space, so that " CD" matches in "Trip CD" but not within a word
    // such as "ABCD".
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
    // From here on format stays 0: the preference is left alone and just the names are turned to
    // DVD.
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
    // Must precede the call of GetVideoImageFileType below, which reads the format back from the
    // preferences.
    if (format != 0 && gPrefs)
        gPrefs->SetVideoFormat(format);
    const auto replaceFirst = [&](TCFString text) {
        // The pairs are applied in turn, each to the first occurrence. With Video CD chosen, "Trip
        // DVD" becomes "Trip CD", and the DivX pair then finds nothing to replace.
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

// DivX shares the DVD image type through the default case, as does a format that is not known.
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

// The one place that knows where the content is: in the track set aside while the disc is built,
// else in track 1. Null when there is no such track or it holds other data.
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

// With mustExist false the caller has to expect null. Absent content is reported as kErrNilPointer
// here, but as kErrParam by GetMediaAssetList.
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

// A DivX project, or one without assets, gets the structure with its defaults. Video CDs have a
// fixed size; for a DVD it is the capacity the content has worked out.
CVideoDisc::IntendedDisc CVideoDisc::GetIntendedDisc() const
{
    IntendedDisc disc;
    if (IsVideoCD()) {
        disc.sectors = kVideoCDSectors;
        disc.name = TCFString(kVideoDiscWriteStrings, kVideoDiscStrVideoCDDisc);
    } else if (HasAssets() && CDataMediaAssetList::IsDVD()) {
        disc.sectors = GetMediaAssetList(true)->GetCapacity();
        // Sectors are turned into bytes for the label: 2298496 sectors of 2048 bytes are
        // 4707319808 bytes.
        disc.name = TCFString(kVideoDiscWriteStrings, kVideoDiscStrDVDDisc)
                        .PlugParams(BytesToSmartMBString(disc.sectors * kDVDSectorBytes, false));
    }
    return disc;
}

bool CVideoDisc::IsDivX() const
{
    return HasAssets() && CDataMediaAssetList::IsDivX();
}

void CVideoDisc::InsertAsset(VeskoMediaAsset* asset, int32_t position)
{
    GetAssets(true)->InsertAsset(asset, position);
}

// The returned 0 says nothing about the outcome; a failed encode leaves as an exception.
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
    // The string may end in a colon for use as a label; "Video:" is returned as "Video". The
    // length test comes first because an empty text has no last character.
    if (kind.Length() > 0 && kind.CharacterAt(kind.Length() - 1) == u':')
        kind = kind.Substring(0, kind.Length() - 1);
    detail = TCFString();
    if (const VeskoMediaAssetList* list = GetAssets(false)) {
        const int32_t count = list->GetNumItems();
        // The singular is for exactly 1; an empty list reads as 0 with the plural word.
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

// The layer break exists once a UDF track has been built. While the project is edited track 1
// holds the assets, and the answer is 0.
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
    // Done before the base class saves, so the new name is written with the project. Only the last
    // extension is dropped: "Trip.2.qvd" gives "Trip.2".
    TakeProjectName(TCFString(QFileInfo(file).completeBaseName()));
    CDisc::Save(saver);
}

// Replaces the disc's name when it is blank or still the default for its type; a name the user
// chose stays.
void CVideoDisc::TakeProjectName(const TCFString& project)
{
    if (project.Ref().trimmed().isEmpty())
        return;
    const TCFString name = GetDiscName();
    const std::optional<QString> fresh = platform::GetIndexedString(kDiscNamesList, GetDiscType());
    if (!name.Ref().trimmed().isEmpty() && !(fresh && name.Ref() == *fresh))
        return;
    // The list's name follows if it was blank or equal to the old disc name, so an asset list
    // named separately keeps its name.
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
        // The new content has to become track 1, where PeekMediaAssetList looks for it, so
        // whatever was loaded goes first.
        DisposeTracks();
        auto content = std::make_unique<CDataMediaAssetList>();
        content->AssetList().SetAssetListName(GetDiscName());
        AddTrack(new CXATrack(content.release()), kAppend);
    }
    // A subtype read from the project is replaced by the one that belongs to the disc type, as in
    // the constructor.
    fSubtype = fDiscType == kDiscTypeVideoDVD ? kVideoSubtypeDevice : kVideoSubtypeDVD;
    const VeskoMediaAssetList& list = *GetAssets(true);
    // Each kind gets one message with its names together. These are notices: the project stays
    // open with the items it could read.
    for (const auto& [names, text] : {std::pair{list.GetDamagedAssetNames(), kDamagedAssetsIndex},
                                      std::pair{list.GetMissingAssetNames(), kMissingAssetsIndex}}) {
        if (!names.empty())
            UDisc::PostText(TCFString(kMissingAssetsList, text).PlugParams(QuotedNames(names)));
    }
}

// ---- writing ------------------------------------------------------------------------------------------

void CVideoDisc::CheckLimits()
{
    // Each refusal shows its message and then throws kAlreadyReported, so the user hears of the
    // first problem found and no other. PrepareToWrite and EncodeAndBuild both call this, since
    // the list may change between them.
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
        // Added up for all formats, but the total matters just for the two kinds of Video CD,
        // whose slides share one limit.
        slides += asset->GetNumberOfItems();
    }
    const int32_t format = VideoFormat();
    if (IsVideoCDFormat(format) && slides > kMaxVCDSlidesInAll)
        Refuse(kVideoDiscStrings, kVideoDiscStrTooManyVCDSlides);
    if (format == kVideoFormatDivX) {
        bool any = false;
        // One exportable asset is enough for DivX; an empty list is refused here too.
        for (int32_t i = 1; i <= list.GetNumItems() && !any; ++i)
            any = list.GetNthAsset(i)->CanExportAsset();
        if (!any)
            Refuse(kVideoDiscWriteStrings, kVideoDiscStrNothingToExport);
    }
}

void CVideoDisc::PrepareToWrite(CProgressIndicator* progress)
{
    CheckLimits();
    // Set again because the user may have chosen another format since the disc was made.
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

// Runs the attempt once, and a second time if the first asks for a restart. A restart asked for by
// the second run is passed on as a failure, which rules out an endless loop. Exceptions that are
// not an LException go straight to the caller.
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
    // Both the early return and a failure put the old value back through the guard below.
    const bool couldCancel = std::exchange(fCanCancelZiva, true);
    ScopeExit cancel([&] { fCanCancelZiva = couldCancel; });
    // A track set aside means the disc is built already; encoding again would mistake the built
    // tracks for the project's.
    if (fSetAsideTrack)
        return;
    CheckLimits();
    NoteTemporaryItems();
    // A build that fails or is cancelled takes its temporary items with it; a finished one keeps them
    // until the disc is written.
    ScopeExit sweep([this] { RemoveTemporaryFiles(); });
    // Taken before the estimate and the encoder touch the assets, because DoneWriting restores the
    // changed state from it.
    fChangedBeforeBuild = WasChanged(true);
    CDataMediaAssetList& content = *GetMediaAssetList(true);
    // The encode takes the rate the estimate fits, which waits for what the encoder made of the assets.
    content.GetFinalNumSectors();
    VeskoMediaAssetList& list = content.AssetList();
    StVideoDiscSettings projectSettings(content.GetProjectSettings());
    // Read once, so the branches below agree on one format throughout the build.
    const int32_t format = VideoFormat();
    platform::Log(BuildSettingsText(format, list, content.GetProjectSettings()));
    // A fake movie must not outlive a failed build.
    ScopeExit fake([this] { RemoveFakeVideoTrack(); });
    if (IsVideoCDFormat(format))
        AddFakeVideoTrack();
    // Until the built tracks hold them, a failure takes the assets' streams and jobs away again; the
    // preparation below ends first.
    ScopeExit forget([&list] {
        for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
            list.GetNthAsset(i)->ClearVirtualFiles();
            list.GetNthAsset(i)->SetMediaConverter(nullptr);
        }
    });

    platform::Log("video disc: preparing and encoding the items");
    // Declared after the guards on purpose. On a failure, scope ends in reverse order: the built
    // tracks go first, then this preparation, the assets' streams, the fake track, the settings
    // and at last the temporary files.
    StPrepareMediaAssets prepared(list, progress);
    TFSSpec folder;
    RunEncodeAttempts([&] {
        // Worked out anew in each attempt: a second run may have other work to do, and its
        // progress starts from 0 again.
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
    // From here the asset track is set aside, and DoneWriting does the work of these three guards.
    // If they still fired, they would take away the streams and files the built tracks read from.
    fake.Release();
    forget.Release();
    sweep.Release();

    try {
        if (IsVideoCDFormat(format)) {
            auto* vcd = dynamic_cast<CDataVCD*>(NthTrack(1)->GetTrackData());
            if (!vcd)
                LException::Throw(kErrNilPointer);
            // Needs the finished disc, so it runs after the tracks have been added and before they
            // are prepared for writing.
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
            // Called here because the guards have been released and would no longer undo anything.
            DoneWriting();
        } catch (...) {
            LogCaught();
        }
        // The inner handler has ended by now, so this throws the build's failure again, not one
        // from DoneWriting.
        throw;
    }
}

void CVideoDisc::ReplaceAssetTrack(std::vector<std::unique_ptr<CTrack>>& built)
{
    // Takes the track out without destroying it. From this point PeekMediaAssetList finds the
    // assets through fSetAsideTrack.
    fSetAsideTrack.reset(RemoveTrack(1));
    for (auto& track : built) {
        AddTrack(track.get(), kAppend);
        // Ownership is given up after AddTrack has returned; if that throws, the vector still
        // frees the track.
        track.release();
    }
    // The project is as the user left it; building it changes nothing worth saving.
    SetChanged(false);
}

void CVideoDisc::DoneWriting()
{
    int32_t first = kNoErr;
    // Runs a step and notes its failure without stopping, so the project is restored whatever goes
    // wrong. The first code wins: if one step fails with -50 and a later one with -208, -50 is
    // thrown at the end.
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
    // Remembered now, since the release below empties the pointer.
    const bool restored = fSetAsideTrack != nullptr;
    if (fSetAsideTrack) {
        // Goes from the last track to the first, so that removing one does not renumber those
        // still to go. The built tracks must be gone before the assets' streams are cleared below.
        for (int16_t n = GetNumTracks(); n >= 1; --n)
            DisposeTrack(n);
        // The asset track is track 1 again, and the emptied pointer marks the disc as not built; a
        // second call finds nothing to swap.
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
    // Follows the clearing of the streams and converters, which may still use these files.
    attempt([&] { RemoveTemporaryFiles(); });
    if (restored) {
        // Writing is no edit: what the encoder noted of the assets (their encoded files) is kept, but
        // the project is as changed as it was before.
        if (!fChangedBeforeBuild)
            if (CDataMediaAssetList* content = PeekMediaAssetList())
                content->RestoreChangedFlag(false);
        // Set after the tracks have been exchanged, so that the exchange itself does not count as
        // an edit.
        SetChanged(fChangedBeforeBuild);
    }
    if (first != kNoErr)
        LException::Throw(first);
}

// May wait for encoding trials to end. Gives 0 for a disc that is built or has no content, where
// there is nothing to estimate.
int64_t CVideoDisc::GetFinalEstimate()
{
    CDataMediaAssetList* content = PeekMediaAssetList();
    return content != nullptr && !fSetAsideTrack ? content->GetFinalNumSectors() : 0;
}

// A result of 0 for an unbuilt disc with assets comes with a message: the limit that was broken
// or, if CheckLimits finds none, that there is nothing to write. Both arrive as kAlreadyReported
// and end here; other errors reach the caller.
int64_t CVideoDisc::GetFinalEstimateOrSayWhyNot()
{
    const int64_t sectors = GetFinalEstimate();
    if (sectors > 0 || !HasAssets() || IsBuilt())
        return sectors;
    try {
        CheckLimits();
        Refuse(kVideoDiscWriteStrings, kVideoDiscStrNothingToWrite);
    } catch (const LException& refused) {
        if (refused.GetErrorCode() != kAlreadyReported)
            throw;
    }
    return 0;
}

// Discs of other kinds, and null, pass as true because the cast yields null. For an unbuilt video
// disc the question may wait for trials and show a message.
bool CVideoDisc::HasSomethingToWrite(CDisc* disc)
{
    auto* video = dynamic_cast<CVideoDisc*>(disc);
    return video == nullptr || video->IsBuilt() || video->GetFinalEstimateOrSayWhyNot() > 0;
}

bool CVideoDisc::IsEstimateProvisional()
{
    CDataMediaAssetList* content = PeekMediaAssetList();
    return content != nullptr && !fSetAsideTrack && content->IsEstimateProvisional();
}

// Gives 0 for device discs and for DVD-Video and DivX. The subtype compared here is the fixed one
// of an ordinary video disc, which it keeps for Video CDs too.
int32_t CVideoDisc::GetVideoCDFormat() const
{
    const int32_t format = VideoFormat();
    return fSubtype == kVideoSubtypeDVD && IsVideoCDFormat(format) ? format : 0;
}

// Without preferences the answer is false, as for a TV standard other than PAL.
bool CVideoDisc::IsPAL() const
{
    return gPrefs && gPrefs->GetTVFormat() == kTVStandardPAL;
}
