#include "videodisc/disc/CDataMediaAssetList.h"

#include "authoring/menus/CVTSBuilder.h"
#include "authoring/themes/UVeskoThemes.h"
#include "authoring/vcd/UVCDControlFiles.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CFTypes.h"
#include "disc/CDataMPEG.h"
#include "disc/CVeskoSaver.h"
#include "media/convert/codecs/UMovieAudioExtraction.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/disc/CVideoDisc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>

namespace Keys = DiscContentKeys;

namespace {

std::atomic<IMediaAssetListLoadViewer*> sLoadViewer{nullptr};

// The bit rates tried, highest first, until the assets fit the medium.
constexpr std::array<int32_t, 12> sAllowedVideoBitRatesForDVD = {
    8000000, 7000000, 6000000, 5500000, 5000000, 4500000, 4000000, 3500000, 3000000, 2500000, 2000000, 0};

constexpr int32_t kDVDSectorPayload = 2048;
constexpr int32_t kDivXSectorSize = 2048;
// The file system of a DivX disc as the image builder lays it out: its descriptors, folders and
// padding, and an entry for each file.
constexpr int64_t kDivXVolumeSectors = 268;
constexpr int64_t kDivXEntrySectors = 1;
constexpr int32_t kAppendPosition = 0x7FFF;

// Modes of the "DVD PCM mode" preference: sample rate and size of linear PCM sound.
constexpr int32_t kPCM48kHz24Bit = 0x1301802;
constexpr int32_t kPCM96kHz24Bit = 0x1601802;
constexpr int32_t kPCM48kHz16Bit = 0x1301002;

// Audio format preference values.
constexpr int32_t kAudioPCM = 1;
constexpr int32_t kAudioAC3 = 2;
constexpr int32_t kAudioPCMHigh = 4;

int32_t VideoFormat()
{
    return gPrefs ? gPrefs->GetVideoFormat() : kVideoFormatDVD;
}

int32_t SectorPayload(const TMediaSettingsSystem& settings)
{
    return settings.mMux.mSectorSize > 0 ? settings.mMux.mSectorSize : kDVDSectorPayload;
}

// What a Video CD holds besides the streams: its data track, the volume with every picture as a still
// segment (each padded to the two seconds that keep the next one on its boundary) and, when asked for, the
// photographs themselves; and each movie's track, its margins and at least four seconds long.
constexpr int64_t kVCDShortestTrack = 300;
constexpr int64_t kVCDTrackMargins = 75;
constexpr int64_t kVCDSegmentSectors = 150;
constexpr int64_t kVCDDataSectorSize = 2048;
// The black movie of a disc without movies: five seconds at the disc's rate.
constexpr int64_t kVCDBlackMovieSeconds = 5;
// A Super Video CD's data track also holds its track list, in a sector, and its table of scan points.
constexpr int64_t kSVCDTracksFileSectors = 1;
constexpr int64_t kSVCDSearchFileSectors =
    (UVCDControlFiles::kSearchSize + kVCDDataSectorSize - 1) / kVCDDataSectorSize;

// What a DVD-Video disc holds besides its titles' streams, as the authoring and the image builder lay it
// out: the volume's descriptors, its folders and padding, and an entry for each file; the video
// manager's and each title set's information file with its backup; the menu's cells, laid out as the
// menu builder lays them for the current theme (a title page's cell, or one for each of its buttons
// when the highlights are rendered, and a cell for each page of a slideshow's slides or a movie's
// chapters when their menus are asked for; a music folder's song lists take more), or the black menu of
// a disc without them; and the photographs' folders, entries and the batch file that shows them.
constexpr int64_t kDVDVolumeSectors = 279;
constexpr int64_t kDVDEntrySectors = 1;
constexpr int64_t kDVDInfoFileSectors = 14;
constexpr int64_t kDVDFilesPerTitleSet = 3;  // the IFO, the BUP and the first VOB
constexpr int64_t kDVDMenuCellSectors = 35;
constexpr int64_t kDVDMusicFolderListSectors = 95;
constexpr int64_t kDVDBlankMenuSectors = 6;
constexpr int64_t kDVDSlideshowBatchSectors = 1;

struct DVDMenuChoices {
    bool menus = false;
    bool rendered = false;
    bool smart = false;
    bool slideMenus = false;
    bool chapterMenus = false;
    bool photos = false;
    const CVeskoTheme* theme = nullptr;
};

DVDMenuChoices MenuChoices(const VeskoMediaAssetList& list, bool addPhotos)
{
    DVDMenuChoices choices;
    choices.menus = gPrefs && gPrefs->GetMakeOnDiscMenu();
    choices.rendered = choices.menus && gPrefs->GetDVDMenuRendering();
    choices.slideMenus = choices.menus && gPrefs->GetCreateSlideMenus();
    choices.chapterMenus = choices.menus && gPrefs->GetCreateChapterMenus();
    choices.photos = addPhotos;
    // The song menus come with a music folder that has songs, when they are asked for.
    if (choices.menus && gPrefs->GetVideoSmartMenus())
        for (int32_t i = 1; i <= list.GetNumItems() && !choices.smart; ++i)
            choices.smart =
                list.GetNthAsset(i)->IsMusicFolderAsset() && list.GetNthAsset(i)->GetNumberOfItems() > 0;
    if (choices.menus)
        choices.theme = UVeskoThemes::GetCurrentTheme();
    return choices;
}

// The cells of the title pages.
int64_t TitleMenuCells(int32_t titles, const DVDMenuChoices& choices)
{
    titles = std::min(titles, CVTSBuilder::kMaxTitleSets);
    if (!choices.theme || titles < 1)
        return titles;
    const int32_t perPage = CVTSBuilder::TitleButtonsPerPage(*choices.theme, titles, choices.smart);
    return UDVDMenu::TitlePagePlan{titles, perPage, choices.smart, choices.rendered}.Cells();
}

// The pages of slides or chapters an asset's own menu has after its title page.
int64_t ItemMenuPages(const VeskoMediaAsset& asset, const DVDMenuChoices& choices)
{
    int32_t items = 0;
    if (asset.IsSlideShowAsset() && choices.slideMenus) {
        items = asset.GetNumberOfItems();
    } else if (asset.IsMovieAsset() && !asset.IsMusicFolderAsset() && choices.chapterMenus) {
        std::vector<ChapterMarkersSample> chapters;
        asset.GetChapterSamples(chapters);
        items = int32_t(chapters.size());
    }
    if (items < 2 || !choices.theme)
        return 0;
    const int32_t perPage = CVTSBuilder::ItemsPerPage(*choices.theme, items, false);
    return (items + perPage - 1) / perPage;
}

int64_t DVDStructureSectors(const VeskoMediaAssetList& list, const DVDMenuChoices& choices)
{
    const int64_t infoFiles = kDVDInfoFileSectors + kDVDFilesPerTitleSet * kDVDEntrySectors;
    int64_t sectors = kDVDVolumeSectors + infoFiles + (choices.menus ? 0 : kDVDBlankMenuSectors);
    if (choices.menus)
        sectors += kDVDMenuCellSectors * TitleMenuCells(list.GetNumItems(), choices);
    bool photographs = false;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        const VeskoMediaAsset& asset = *list.GetNthAsset(i);
        sectors += infoFiles;
        if (choices.menus)
            sectors += asset.IsMusicFolderAsset() ? kDVDMusicFolderListSectors
                                                  : kDVDMenuCellSectors * ItemMenuPages(asset, choices);
        if (choices.photos && asset.IsSlideShowAsset() && asset.GetNumberOfItems() > 0) {
            // The folder and the entry of each photograph; their bytes are the slides' own estimate.
            sectors += kDVDEntrySectors * (1 + asset.GetNumberOfItems());
            photographs = true;
        }
    }
    if (photographs)
        sectors += kDVDSlideshowBatchSectors + kDVDEntrySectors;
    return sectors;
}

int64_t PhotoSectors(const VeskoMediaAsset& picture)
{
    const CFileInfo* info = picture.GetFileInfo();
    std::error_code failure;
    const auto bytes = info ? std::filesystem::file_size(info->GetFSSpec().GetPOSIXPath(), failure) : 0;
    return failure ? 0 : int64_t((bytes + kVCDDataSectorSize - 1) / kVCDDataSectorSize);
}

int64_t VideoCDSectors(const VeskoMediaAssetList& list, TMediaSettingsSystem& settings, bool addPhotos,
                       bool menus)
{
    int64_t tracks = 0, segments = 0, photos = 0;
    int32_t movies = 0;
    const auto movieTrack = [](int64_t streamSectors) {
        return std::max(kVCDShortestTrack, streamSectors + kVCDTrackMargins);
    };
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset& asset = *list.GetNthAsset(i);
        if (asset.IsMovieAsset()) {
            ++movies;
            tracks += movieTrack((asset.GetEstimatedSize(settings) + CDataMPEG::kFormTwoSectorSize - 1) /
                                 CDataMPEG::kFormTwoSectorSize);
        } else if (const auto* show = dynamic_cast<const VeskoMediaAssetSlideshow*>(&asset)) {
            segments += show->GetNumberOfItems();
            for (int32_t n = 1; addPhotos && n <= show->GetNumberOfItems(); ++n)
                if (const VeskoMediaAssetSinglePicture* slide = show->GetNthSlide(n))
                    photos += PhotoSectors(*slide);
        } else if (asset.IsPictureAsset()) {
            ++segments;
        } else {
            tracks += (asset.GetEstimatedSize(settings) + CDataMPEG::kFormTwoSectorSize - 1) /
                      CDataMPEG::kFormTwoSectorSize;
        }
    }
    if (movies == 0)
        tracks += movieTrack(kVCDBlackMovieSeconds * settings.mMux.mSectorsPerSecond);
    // A menu page and its dimmed twin for each asset whenever the disc has a menu, of movies alone too;
    // without one, movies alone are played in a row and other items still have their stills.
    if (menus)
        segments += 2 * int64_t(list.GetNumItems());
    int64_t data = segments > 0 ? UVCDControlFiles::FirstSegmentSector(1) + segments * kVCDSegmentSectors
                                : int64_t(UVCDControlFiles::kInfoSector) + 2;
    if (settings.mSystemType == kMediaSettingsSystemSVCD)
        data += kSVCDTracksFileSectors + kSVCDSearchFileSectors;
    return std::max(kVCDShortestTrack, data + photos) + tracks;
}

// The DivX files' size when the exporter cannot tell: the length at the DivX export's rates.
// The file the disc's exporter makes of the asset, as its row tells it.
int64_t DivXSizeOf(VeskoMediaAsset& asset)
{
    constexpr int64_t kDivXBitsPerSecond = 1500000 + 128000;
    return VeskoMediaAsset::DivXFileSize(asset, int64_t(asset.GetDurationSeconds()) * kDivXBitsPerSecond / 8);
}

// The DivX disc's sectors: its volume, and each file whole in its own sectors with its entry.
int64_t DivXDiscSectors(const VeskoMediaAssetList& list)
{
    if (const int64_t bytes = list.GetEstimatedSizeDivX(); bytes > 0)
        return (bytes + kDivXSectorSize - 1) / kDivXSectorSize + kDivXVolumeSectors;
    int64_t sectors = kDivXVolumeSectors;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i)
        if (VeskoMediaAsset& asset = *list.GetNthAsset(i); asset.CanExportAsset())
            sectors += (DivXSizeOf(asset) + kDivXSectorSize - 1) / kDivXSectorSize + kDivXEntrySectors;
    return sectors;
}

struct DVDAudio {
    int32_t codec = kMediaSettingsAudioFormatLPCM;
    int32_t rate = 48000;
    int32_t bits = 16;
};

DVDAudio AudioForDVD(int32_t audioFormat)
{
    DVDAudio audio;
    if (audioFormat == kAudioAC3) {
        audio.codec = kMediaSettingsAudioFormatAC3;
        return audio;
    }
    if ((audioFormat != kAudioPCM && audioFormat != kAudioPCMHigh) || !UMovieAudioExtraction::IsAvailable())
        return audio;
    switch (gPrefs ? gPrefs->GetDVDPCMMode() : 0) {
    case kPCM48kHz24Bit: audio.bits = 24; break;
    case kPCM96kHz24Bit:
        audio.rate = 96000;
        audio.bits = 24;
        break;
    case kPCM48kHz16Bit: break;
    default: audio.bits = audioFormat == kAudioPCMHigh ? 24 : 16; break;
    }
    return audio;
}

// Whatever way the read ends, the window stops showing the list fill up.
class StLoadViewing {
public:
    explicit StLoadViewing(VeskoMediaAssetList& list) : fList(list), fViewer(sLoadViewer.load())
    {
        if (fViewer)
            fViewer->BeginLoading(fList);
    }
    ~StLoadViewing()
    {
        if (fViewer)
            fViewer->EndLoading(fList);
    }
    StLoadViewing(const StLoadViewing&) = delete;
    StLoadViewing& operator=(const StLoadViewing&) = delete;
    void Loaded(int32_t row)
    {
        if (fViewer)
            fViewer->AssetLoaded(fList, row);
    }

private:
    VeskoMediaAssetList& fList;
    IMediaAssetListLoadViewer* fViewer = nullptr;
};

class StMediaAssetListState {
public:
    StMediaAssetListState() : fOld(gMediaAssetListState) { gMediaAssetListState = true; }
    ~StMediaAssetListState() { gMediaAssetListState = fOld; }
    StMediaAssetListState(const StMediaAssetListState&) = delete;
    StMediaAssetListState& operator=(const StMediaAssetListState&) = delete;

private:
    bool fOld = false;
};

}  // namespace

std::unique_ptr<TMediaSettingsSystem> GetCurrentSettings()
{
    const int32_t tv = gPrefs ? gPrefs->GetTVFormat() : kTVStandardNTSC;
    const int32_t standard =
        tv == kTVStandardPAL ? kMediaSettingsVideoStandardPAL : kMediaSettingsVideoStandardNTSC;
    switch (VideoFormat()) {
    case kVideoFormatDVD: {
        const DVDAudio audio = AudioForDVD(gPrefs ? gPrefs->GetAudioFormat() : kAudioAC3);
        auto settings =
            std::make_unique<TMediaSettingsSystemDVD>(standard, audio.codec, audio.rate, 2, audio.bits);
        TMediaSettingsPrefs prefs;
        prefs.LoadFromPrefs();
        settings->mVideo.UpdateFromSettingsPrefs(prefs);
        settings->mAudio.UpdateFromSettingsPrefs(prefs);
        return settings;
    }
    case kVideoFormatDivX: {
        auto settings = std::make_unique<TMediaSettingsSystem>();
        settings->mSystemType = kMediaSettingsSystemOther;
        return settings;
    }
    case kVideoFormatSVCD: return std::make_unique<TMediaSettingsSystemSVCD>(standard);
    default:
        return std::make_unique<TMediaSettingsSystemVCD>(standard, static_cast<const CFileInfo*>(nullptr));
    }
}

CDataMediaAssetList::CDataMediaAssetList() : fSettings(CVideoDiscSettings::FromPrefs()), fPrefsSeen(fSettings)
{
    fSavedChangeCount = fAssetList.GetSavedStateChangeCount();
}

CDataMediaAssetList::~CDataMediaAssetList()
{
    fAssetList.DisposeAllAssets();
}

bool CDataMediaAssetList::IsDVD()
{
    switch (VideoFormat()) {
    case kVideoFormatDVD: return true;
    case kVideoFormatVCD:
    case kVideoFormatSVCD:
    case kVideoFormatDivX: return false;
    default: LException::Throw(kErrParam);
    }
}

bool CDataMediaAssetList::IsDivX()
{
    return VideoFormat() == kVideoFormatDivX;
}

int32_t CDataMediaAssetList::GetSectorSize()
{
    return IsDVD() || IsDivX() ? 2048 : 2352;
}

void CDataMediaAssetList::UseFSSpec(const TFSSpec* given, void* which)
{
    const auto* file = given ? given : static_cast<const TFSSpec*>(which);
    if (!file || !file->Exists() || file->IsFolder())
        LException::Throw(kErrParam);
    CFileInfo info(*file);
    std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, true);
    if (!asset)
        LException::Throw(kErrParam);
    fAssetList.InsertAsset(asset.get(), kAppendPosition);
    asset.release();
}

bool CDataMediaAssetList::RequiresFSSpec(const TFSSpec& file)
{
    for (int32_t i = 1; i <= fAssetList.GetNumItems(); ++i)
        if (const CFileInfo* info = fAssetList.GetNthAsset(i)->GetFileInfo())
            if (info->GetFSSpec() == file)
                return true;
    return false;
}

void CDataMediaAssetList::GetDescription(TCFString& name, TCFString& detail, TCFString* extra)
{
    name = fAssetList.GetAssetListName();
    detail = TCFString();
    if (extra)
        *extra = TCFString();
}

void CDataMediaAssetList::ReadSectors(uint8_t* /*buffer*/, int64_t /*first*/, int32_t /*count*/)
{
    LException::Throw(kErrParam);
}

bool CDataMediaAssetList::WasChanged() const
{
    return fSettingsChanged || fAssetList.GetSavedStateChangeCount() != fSavedChangeCount;
}

void CDataMediaAssetList::RestoreChangedFlag(bool changed)
{
    fSavedChangeCount = changed ? -1 : fAssetList.GetSavedStateChangeCount();
    fSettingsChanged = changed;
}

void CDataMediaAssetList::FollowPreferences()
{
    // During a write or an estimate the preferences hold this project's own values: taking them as
    // the user's changes would mark the project changed, and the user's values would follow after.
    if (StVideoDiscSettings::Active())
        return;
    const CVideoDiscSettings now = CVideoDiscSettings::FromPrefs();
    if (fSettings.TakeChanges(fPrefsSeen, now)) {
        fSettingsChanged = true;
        fListChangeCountSeen = -1;
    }
    fPrefsSeen = now;
}

const CVideoDiscSettings& CDataMediaAssetList::GetProjectSettings()
{
    FollowPreferences();
    return fSettings;
}

void CDataMediaAssetList::SetProjectSettings(const CVideoDiscSettings& settings)
{
    FollowPreferences();
    if (settings == fSettings)
        return;
    fSettings = settings;
    fSettingsChanged = true;
    // The estimate depends on the settings it was made under.
    fListChangeCountSeen = -1;
}

bool CDataMediaAssetList::EstimateIsStale()
{
    bool stale = false;
    const auto update = [&stale](auto& seen, auto now) {
        if (seen != now)
            stale = true;
        seen = now;
    };
    update(fListChangeCountSeen, fAssetList.GetChangeCount());
    update(fVideoFormatSeen, VideoFormat());
    update(fAudioFormatSeen, gPrefs ? gPrefs->GetAudioFormat() : kAudioAC3);
    update(fAddPhotosSeen, fSettings.addPhotos);
    int32_t capacity = 0;
    if (gPrefs)
        switch (gPrefs->GetFillIndicatorType()) {
        case 1: capacity = gPrefs->GetFillIndicatorDVDSectors(); break;
        case 2: capacity = gPrefs->GetFillIndicatorDLSectors(); break;
        case 3: capacity = gPrefs->GetFillIndicatorBDSectors(); break;
        case 4: capacity = gPrefs->GetFillIndicatorBDDLSectors(); break;
        default: capacity = 0; break;
        }
    update(fCapacity, capacity);
    update(fMediaSettingsSeedSeen, CVeskoPrefs::GetMediaSettingsSeed());
    // A trial that ended brings a figure the estimate lacked.
    update(fTrialsEndedSeen, CTrialEncodes::Get().EndedCount());
    return stale;
}

int64_t CDataMediaAssetList::GetNumSectors()
{
    FollowPreferences();
    if (EstimateIsStale()) {
        CalculateNumSectors();
        // Estimating puts the project's media settings in and the user's back, which moves their seed.
        fMediaSettingsSeedSeen = CVeskoPrefs::GetMediaSettingsSeed();
    }
    return fEstimatedSectors;
}

bool CDataMediaAssetList::IsEstimateProvisional()
{
    GetNumSectors();
    return fProvisional;
}

int64_t CDataMediaAssetList::GetFinalNumSectors()
{
    // Each round the trials the estimate lacked end; a fit that then settles at another rate may ask for
    // more. Another project's trials are not this one's to wait for.
    for (;;) {
        const int64_t sectors = GetNumSectors();
        if (!fProvisional)
            return sectors;
        CTrialEncodes::Get().WaitFor(fLackedTrials);
    }
}

void CDataMediaAssetList::CalculateNumSectors()
{
    // The estimate is the project's: it is made under the project's settings.
    StVideoDiscSettings projectSettings(fSettings);
    fLackedTrials.clear();
    const CTrialEncodes::StLackedFigures lacked(fLackedTrials);
    ScopeExit provisional([&] { fProvisional = !fLackedTrials.empty(); });
    if (IsDivX()) {
        fEstimatedSectors = int32_t(DivXDiscSectors(fAssetList));
        return;
    }
    int32_t sectors = 0;
    std::unique_ptr<TMediaSettingsSystem> settings = GetCurrentSettings();
    const bool dvd = IsDVD();
    TMediaSettingsPrefs prefs;
    prefs.LoadFromPrefs();

    const bool fitting = dvd && prefs.mFitToDisc;
    size_t next = 0;
    int32_t candidate = settings->mVideo.mBitRateMax;
    if (dvd)
        candidate = fitting ? sAllowedVideoBitRatesForDVD[next++] : prefs.mBitRateAverage;
    for (;;) {
        settings->mVideo.SetAllBitRates(candidate);
        settings->ClampVideoBitRate(true, true);
        candidate = settings->mVideo.mBitRateMax;
        sectors = int32_t(fAssetList.GetEstimatedSize(*settings) / SectorPayload(*settings));
        if (dvd)
            sectors += int32_t(DVDStructureSectors(fAssetList, MenuChoices(fAssetList, fSettings.addPhotos)));
        if (!fitting || sectors <= fCapacity || sAllowedVideoBitRatesForDVD[next] == 0)
            break;
        candidate = sAllowedVideoBitRatesForDVD[next++];
    }
    if (!dvd)
        sectors = int32_t(VideoCDSectors(fAssetList, *settings, fSettings.addPhotos,
                                         gPrefs && gPrefs->GetMakeOnDiscMenu()));
    if (dvd && gPrefs) {
        const int32_t cap = gPrefs->GetDVDVideoBitrate();
        if (cap != 0 && cap < candidate)
            candidate = cap;
    }
    fAssetList.SetMaxVideoBitRate(candidate);
    fEstimatedSectors = sectors;
}

int64_t CDataMediaAssetList::GetEstimatedSectorsForAsset(VeskoMediaAsset& asset)
{
    if (IsDivX())
        return DivXSizeOf(asset) / kDivXSectorSize;
    std::unique_ptr<TMediaSettingsSystem> settings = GetCurrentSettings();
    return asset.GetEstimatedSize(*settings) / SectorPayload(*settings);
}

CCFDictionary CDataMediaAssetList::CreateDictionary()
{
    FollowPreferences();
    CCFDictionary out;
    const bool dvd = IsDVD();
    out.SetSInt32(Keys::kVersion, kDictionaryVersion);
    out.SetSInt32(Keys::kNumSectors, fEstimatedSectors);
    out.SetSInt32(Keys::kMaxSectors, fCapacity);
    out.SetSInt32(Keys::kVideoFormat, fVideoFormatSeen);
    out.SetSInt32(Keys::kAudioFormat, fAudioFormatSeen);
    fSettings.Save(out, dvd);
    // The list writes its bit rate, its name and its assets, with those whose files are away.
    fAssetList.Save(out.GetMutableDictionaryRef(true));
    return out;
}

void CDataMediaAssetList::Save(CVeskoSaver& saver, int16_t /*id*/)
{
    saver.WriteDictionary(CreateDictionary().GetDictionaryRef());
    RestoreChangedFlag(false);
}

void CDataMediaAssetList::OpenFromDictionary(const CCFDictionary& dictionary)
{
    StMediaAssetListState quiet;
    int32_t version = 0;
    if (!dictionary.GetSInt32(Keys::kVersion, version) || version != kDictionaryVersion)
        LException::Throw(kErrBadFileFormat);
    dictionary.GetSInt32(Keys::kNumSectors, fEstimatedSectors);
    dictionary.GetSInt32(Keys::kMaxSectors, fCapacity);
    dictionary.GetSInt32(Keys::kVideoFormat, fVideoFormatSeen);
    dictionary.GetSInt32(Keys::kAudioFormat, fAudioFormatSeen);
    // The project's own settings: opening a project leaves the user's preferences as they are.
    fPrefsSeen = CVideoDiscSettings::FromPrefs();
    CVideoDiscSettings settings = fPrefsSeen;
    settings.Read(dictionary, IsDVD());
    fSettings = settings;

    StLoadViewing viewing(fAssetList);
    const int32_t before = fAssetList.GetNumItems();
    fAssetList.InitializeWithDictionary(dictionary.GetDictionaryRef());
    for (int32_t row = before + 1; row <= fAssetList.GetNumItems(); ++row) {
        fAssetList.GetNthAsset(row)->UpdatePreview();
        viewing.Loaded(row);
    }
}

bool CDataMediaAssetList::Open(CVeskoSaver& saver, int16_t /*id*/)
{
    CFDictionaryRef stored = saver.ReadDictionary();
    if (!stored)
        return false;
    const CCFDictionary dictionary = CCFDictionary::AdoptReadOnly(stored);
    OpenFromDictionary(dictionary);
    fListChangeCountSeen = -1;
    // A movie found in another place is a change: the project names the new place once saved.
    fSavedChangeCount = fAssetList.TakeFilesLocated() ? -1 : fAssetList.GetSavedStateChangeCount();
    fSettingsChanged = false;
    return true;
}

void CDataMediaAssetList::SetLoadViewer(IMediaAssetListLoadViewer* viewer)
{
    sLoadViewer.store(viewer);
}
