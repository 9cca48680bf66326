/*
 * Turns a prepared list of assets into a temporary folder of DVD-Video title files. EncodeDVD runs
 * pass 0 over the list, DoPass1DVD then makes one CDVDTitleInfo per asset in list order, and
 * CVTSBuilder builds menus and title sets from those. Movies and music folders go piece by piece
 * through pass 1, and their bytes are only assigned to virtual files on the asset, while a
 * slideshow is written to a real VOB here. The units of a title gather in one CMediaInformation,
 * which has to be complete before chapters, navigation packs and title info are derived from it. A
 * failure that re-encoding might cure leaves as kRestartEncodingError, on which the caller
 * prepares and encodes the list once more.
 */
#include "authoring/menus/CVTSBuilder.h"
#include "authoring/menus/UDVDMenuHighlights.h"
#include "authoring/nav/CDVDTitleInfo.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "core/types/UFSSpec.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CMediaConverterDataConsumer.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMenuAssets.h"
#include "videodisc/encoder/MediaAssetEncoderServices.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoderHelpers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using namespace MediaAssetEncoderDetail;

namespace {

constexpr uint32_t kUnknownType = platform::FourCharCode("????");
constexpr uint32_t kMPEGType = platform::FourCharCode("MPEG");
constexpr uint32_t kVOBCreator = platform::FourCharCode("RORO");
// A DVD sector holds one pack, so sector counts times this give bytes, and pack n of a navigation
// file starts at n * 2048.
constexpr int64_t kSectorSize = 2048;
// Pictures shorter than half a second are stills, whatever their job does to them.
constexpr int64_t kStillVideoTicks = 44999;
// DVD-Video numbers its titles from 1 to 99, so 100 cannot be taken for a real one.
constexpr int32_t kNoNextTitle = 100;

// Stamps every unit with its VOB number in the high 16 bits and its cell number in the low 16: vob
// 3, cell 1 gives 0x00030001. A cell number above 65535 would spill into the VOB bits. Entries are
// handed out as copies, so each one has to be set back to take effect.
void SetIdentifiers(CMediaInformation& info, int32_t vob, int32_t cell)
{
    for (int32_t n = 1; n <= info.GetMediaInformationCount(); ++n) {
        MediaInformationEntry entry;
        info.GetIndMediaInformation(n, entry);
        entry.mNavWork = (vob << 16) | cell;
        info.SetIndMediaInformation(n, entry);
    }
}

// What counts as re-encoded when a failure decides whether one more run may help.
struct Recoding {
    bool video = false;
    bool audio = false;
    // With both streams already re-encoded, a forced run would do the same work again, so
    // RetryOrRethrow lets the failure stand.
    bool Both() const { return video && audio; }
};

// Audio follows the job's own flag, but video counts only when the source is no picture and lasts
// at least 45000 ticks, half a second at 90 kHz. For a still, Both() therefore stays false even
// when the job encodes it, and a forced retry remains open.
Recoding ClassifyRecoding(const VeskoMediaAsset& piece, const CMediaConverter& job)
{
    FileMediaInfo media;
    if (piece.GetFileInfo() != nullptr)
        piece.GetFileInfo()->GetMediaInfo(media);
    Recoding recoding;
    recoding.video =
        job.GetVideoNeedsReEncoding() && media.mHasPicture == 0 && media.mVideo.mDuration > kStillVideoTicks;
    recoding.audio = job.GetAudioNeedsReEncoding();
    return recoding;
}

// Asks for one more run that re-encodes the asset, unless that was tried already or cannot change
// anything; then the failure itself stands.
[[noreturn]] void RetryOrRethrow(const LException& failure, VeskoMediaAsset& asset, VeskoMediaAsset& piece,
                                 const Recoding& recoding)
{
    // The flag on the asset is the memory of the retry: it outlives this attempt, so a second
    // failure of the same asset falls through to the rethrow. The piece gets the flag too because
    // GiveJobItsSources reads it from the piece when the list is prepared again.
    if (!recoding.Both() && !asset.GetForceReEncoding()) {
        asset.SetForceReEncoding(true);
        piece.SetForceReEncoding(true);
        LException::Throw(UVeskoMediaAssetEncoder::kRestartEncodingError);
    }
    // A failure with code kNoErr would read as success further up, so it is replaced by one that
    // has a code.
    if (failure.GetErrorCode() == kNoErr)
        ThrowCodelessFailure(asset.GetAssetDescription(1));
    throw failure;
}

// Runs pass 1 of one piece and sorts its failures: stream errors may lead to a restart with
// re-encoding, all others go up with the asset's name. Both handlers leave by throwing, so a
// normal return means pass 1 succeeded.
void RunPass1(CMediaConverter& job, VeskoMediaAsset& asset, VeskoMediaAsset& piece, const Recoding& recoding)
{
    try {
        job.DoPass1(0, nullptr, false);
    } catch (const LException& failure) {
        if (IsStreamError(failure.GetErrorCode()))
            RetryOrRethrow(failure, asset, piece, recoding);
        RethrowForAsset(failure, asset.GetAssetDescription(1));
    }
}

// The pieces' bytes go into VOB files of at most about 1 GB; the unit that crosses the limit stays in
// the file it starts in.
class VobDistributor {
public:
    // The first file is opened at once, so fFile is set before any piece arrives.
    explicit VobDistributor(VeskoMediaAsset& asset) : fAsset(asset) { StartFile(); }

    // Spreads one piece over the current file and as many new ones as it needs. Pieces have to
    // come in playing order, because each continues in the file where the last one stopped.
    void AddPiece(CMediaConverter& job, const CMediaInformation& info)
    {
        // The plan also moves fFileSectors on, resetting it wherever a part closes a file, so the
        // count has to be shared between the calls and matches the files that StartFile opens
        // here.
        for (const UVeskoMediaAssetEncoder::VobPart& part :
             UVeskoMediaAssetEncoder::PlanVobParts(info, fFileSectors)) {
            fFile->AddMediaConverter(&job, part.bytes, part.startsHere, part.endsHere);
            if (part.closesFile)
                StartFile();
        }
    }

private:
    void StartFile()
    {
        // The asset takes ownership, so the plain pointer is fetched before the move empties
        // `file`.
        auto file = std::make_unique<VirtualAssetFileContents>(&fAsset);
        fFile = file.get();
        fAsset.AddVirtualFile(std::move(file));
    }

    VeskoMediaAsset& fAsset;
    VirtualAssetFileContents* fFile = nullptr;
    // Sectors given to the current file so far, by all pieces together.
    int64_t fFileSectors = 0;
};

// Runs pass 1 for the asset and its sub-assets, spreads their output over VOB files and appends
// their units to `title` in that order. `counter` grows by each job's pass 1 time, the same figure
// that PrepareAndGetMaxProgress added to the total. If no piece has pictures and a job, `title`
// stays empty and the caller has to deal with that.
void EncodePieces(VeskoMediaAsset& asset, int32_t i, CProgressIndicator* progress, int32_t& counter,
                  const TFSSpec& spu, CMediaInformation& title)
{
    VobDistributor vobs(asset);
    for (int32_t j = 0; j <= asset.GetNumberOfSubAssets(); ++j) {
        VeskoMediaAsset* piece = Piece(asset, j);
        if (piece == nullptr)
            continue;
        const TFSSpec nvd = ItemSpec(TCFString::CFPrintf("NVD%02d_%03d.tmp", i, j));
        // For j = 0 the piece is the asset itself, so this replaces the name DoPass1DVD gave it:
        // title 2 changes from NVD02.tmp to NVD02_000.tmp. WriteTitleNVD later reads the name back
        // from the asset and so writes the very file the job is pointed to below.
        piece->SetEncodedNVDSpec(nvd);
        CMediaConverter* job = piece->GetMediaConverter();
        if (!HasVideoOrPicture(piece) || job == nullptr)
            continue;
        // Only the sub-assets are reached through numbered highlights, so only they carry the
        // subpicture those highlights work on.
        if (j >= 1)
            job->SetSubpictureTFSSpec(&spu);
        // This has to be settled before CheckEncodedFiles, which clears the re-encoding flags of
        // streams whose encoded files it finds.
        const Recoding recoding = ClassifyRecoding(*piece, *job);
        SetStatus(progress, kEncoderStatusList,
                  recoding.video || recoding.audio ? kEncoderStatusReEncoding : kEncoderStatusCopying,
                  piece->GetAssetDescription(1));
        job->SetProgressIndicator(progress, counter);
        UVeskoMediaAssetEncoder::CheckEncodedFiles(piece);
        RunPass1(*job, asset, *piece, recoding);

        piece->SetEncodedVideoSpec(job->GetPass2VideoSpec());
        piece->SetEncodedAudioSpec(job->GetPass2AudioSpec());
        piece->SetFinalByteSize(job->GetMediaSize());
        job->SetForceReEncoding(false);
        counter += job->GetTimeForPass1();

        // A copy, so that the identifiers stamped below do not alter the job's own information.
        CMediaInformation info = *job->GetMediaInformation();
        // A piece without units would vanish from the disc without a word.
        if (info.GetMediaInformationCount() == 0)
            LException::Throw(kErrParam, TCFString("\"") + piece->GetAssetDescription(1) +
                                             TCFString("\" gave no video to put on the disc."));
        // The asset itself and its first sub-asset both get VOB number 1, and later ones their own
        // number: j = 0, 1, 2 give 1, 1, 2.
        SetIdentifiers(info, std::max(j, 1), 1);
        vobs.AddPiece(*job, info);
        job->SetNV_PCKDataTFSSpec(&nvd);
        // A sub-asset has no chapters to wait for, so its navigation packs are written at once,
        // with one highlight set for its number. The asset itself gets its packs from
        // WriteTitleNVD, after MakeChapters has set the cells.
        if (j >= 1) {
            HLInfo highlight;
            UDVDMenu::CreateChapterSelectHLInfo(highlight, j);
            TFSSpec file = nvd;
            // The offset is the number of sectors of the pieces before this one, which is why the
            // piece is appended to the title only afterwards.
            UVeskoMediaAssetEncoder::CreateNVDFile(&info, &file, &highlight, 1, title.GetSectorCount());
        }
        // The title offers the sound tracks that every one of its pieces carries.
        const bool firstPiece = title.GetMediaInformationCount() == 0;
        title.Append(info);
        // The shortest track list wins: pieces with 2, 1 and 3 tracks leave the title with 1. The
        // first piece has to set the list whatever its length, since an empty title would never be
        // undercut.
        if (firstPiece || info.GetSoundTracks().size() < title.GetSoundTracks().size())
            title.SetSoundTracks(info.GetSoundTracks());
        title.SetVideoSettings(info.GetVideoSettings());
        title.SetAudioSettings(info.GetAudioSettings());
        title.SetMuxSettings(info.GetMuxSettings());
    }
}

// A title needs at least one piece with pictures; a song has its title page once prepared.
[[noreturn]] void ThrowNothingToShow(const VeskoMediaAsset& asset)
{
    LException::Throw(kErrParam, TCFString("\"") + asset.GetAssetDescription(1) +
                                     TCFString("\" has no video or picture to put on the disc."));
}

// Divides a plain movie into chapter cells, from its scene markers and the chosen interval. Other
// kinds of assets, a negative interval and an empty title are left with the cells they have.
void MakeChapters(VeskoMediaAsset& asset, CMediaInformation& title)
{
    auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(&asset);
    if (movie == nullptr || asset.IsMusicFolderAsset() || asset.IsSlideShowAsset() || !asset.IsMovieAsset())
        return;
    if (movie->GetChapterMinutes() < 0 || title.GetMediaInformationCount() == 0)
        return;
    // An end of 0 is the file's end, which every start is before.
    const int64_t end = asset.GetEndTime90000();
    // A start at or behind a real end is ignored: start 900000 with end 450000 counts from 0,
    // while with end 0 it stays 900000.
    const int64_t start = end <= 0 || asset.GetStartTime90000() < end ? asset.GetStartTime90000() : 0;
    MediaInformationEntry first;
    MediaInformationEntry last;
    title.GetIndMediaInformation(1, first);
    title.GetIndMediaInformation(title.GetMediaInformationCount(), last);
    std::vector<int64_t> markers;
    // Scene times count from the start of the file, chapters from the start of the cut: with a
    // start of 900000, a scene at 1800000 becomes 900000. Scenes ahead of the cut turn negative
    // here.
    for (int64_t time : movie->GetSceneIndexTimes())
        markers.push_back(time - start);
    // The length runs from the start of the first unit to the start of the last, so the last
    // unit's own duration is not in it.
    const std::vector<int64_t> times = UVeskoMediaAssetEncoder::ComputeChapterTimes(
        movie->GetChapterMinutes(), last.mVideoStart - first.mVideoStart, markers);
    UVeskoMediaAssetEncoder::AssignChapterCells(title, times);
}

// Writes the navigation packs of a title without sub-assets, with no highlights and from sector 0.
// It has to follow MakeChapters, because the packs are generated from the entries that carry the
// chapter cells.
void WriteTitleNVD(VeskoMediaAsset& asset, CMediaInformation& title)
{
    TFSSpec nvd = asset.GetEncodedNVDSpec();
    try {
        UVeskoMediaAssetEncoder::CreateNVDFile(&title, &nvd, nullptr, 0, 0);
    } catch (const LException& failure) {
        CMediaConverter* job = asset.GetMediaConverter();
        // A parameter error here means the packs could not be made from these units, so it is
        // treated like a stream error of pass 1. Asset and piece are the same object, as there are
        // no sub-assets.
        if (failure.GetErrorCode() == kErrParam && job != nullptr)
            RetryOrRethrow(failure, asset, asset, ClassifyRecoding(asset, *job));
        if (failure.GetErrorCode() == kNoErr)
            ThrowCodelessFailure(asset.GetAssetDescription(1));
        throw;
    }
}

// Settings shared by all slides of a run: 48 kHz stereo LPCM with 16 bits, and a still of 720 by
// 576 for PAL or 720 by 480 otherwise.
TMediaSettingsSystemDVD SlideSettings(int32_t standard)
{
    TMediaSettingsSystemDVD settings(standard, kMediaSettingsAudioFormatLPCM, 48000, 2, 16);
    const int32_t height = standard == kTVStandardPAL ? 576 : 480;
    settings.mVideo.AssignFields(TMediaSettingsVideoStillPicture(3, standard, 720, height, 9800000, true));
    return settings;
}

}  // namespace

std::vector<UVeskoMediaAssetEncoder::VobPart>
UVeskoMediaAssetEncoder::PlanVobParts(const CMediaInformation& info, int64_t& fileSectors)
{
    // Each part is a run of units that lands in one file. With a limit of 100 sectors, an empty
    // file and units of 60, 60 and 30, the second unit brings the file to 120, so the first part
    // has 120 sectors and closes the file. The last part has 30, with startsHere false and
    // endsHere true, and fileSectors ends at 30 for the next piece. Without units there are no
    // parts.
    std::vector<VobPart> parts;
    const int32_t count = info.GetMediaInformationCount();
    int64_t share = 0;
    bool startsHere = true;
    for (int32_t n = 1; n <= count; ++n) {
        MediaInformationEntry entry;
        info.GetIndMediaInformation(n, entry);
        fileSectors += entry.mSectorCount;
        share += entry.mSectorCount;
        // The last unit ends the piece but leaves the file open even above the limit, since
        // another piece may follow. The count is kept, and the check is made again with that
        // piece's units.
        if (n == count) {
            parts.push_back({share * kSectorSize, startsHere, true, false});
        } else if (fileSectors > kMaxVOBSectors) {
            parts.push_back({share * kSectorSize, startsHere, false, true});
            fileSectors = 0;
            share = 0;
            startsHere = false;
        }
    }
    return parts;
}

namespace {

void BuildTitlesAndMenus(VeskoMediaAssetList& list, CProgressIndicator* progress, int32_t& counter,
                         const TFSSpec& folder)
{
    // DoPass1DVD adds one title per asset in list order, so title i - 1 belongs to asset i, and
    // the names below rely on that.
    std::vector<CDVDTitleInfo> titles;
    UVeskoMediaAssetEncoder::DoPass1DVD(list, progress, counter, folder, titles);

    std::vector<VeskoMediaAsset*> assets;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        assets.push_back(list.GetNthAsset(i));
        titles[size_t(i - 1)].name = list.GetNthAsset(i)->GetAssetDescription(1);
    }
    const int32_t menuKind = !gPrefs->GetMakeOnDiscMenu()    ? CVTSBuilder::kBlankMenu
                             : gPrefs->GetDVDMenuRendering() ? CVTSBuilder::kRenderedHighlights
                                                             : CVTSBuilder::kSubpictureHighlights;
    int32_t options = 0;
    if (gPrefs->GetCreateChapterMenus())
        options |= CVTSBuilder::kChapterMenus;
    if (gPrefs->GetCreateSlideMenus())
        options |= CVTSBuilder::kSlideMenus;
    if (gPrefs->GetVideoSmartMenus())
        options |= CVTSBuilder::kSmartMusicMenus;
    if (gPrefs->GetVideoShufflePlay())
        options |= CVTSBuilder::kShufflePlay;
    if (gPrefs->GetVideoAutoPlay())
        options |= CVTSBuilder::kAutoPlay;
    if (gPrefs->GetVideoPlayContinuously())
        options |= CVTSBuilder::kPlayContinuously;

    // Declared before the builder and so destroyed after it, which keeps the pointers handed to
    // the builder valid as long as it exists.
    VeskoMenuAssets menuAssets(assets);
    CVTSBuilder builder(list.GetAssetListName(), menuAssets.Pointers(), titles, folder, menuKind, options);
    builder.BuildVTS(gPrefs->GetTVFormat() == kTVStandardPAL);
}

}  // namespace

// Expects the list to have been through PrepareAndGetMaxProgress, which creates the jobs the
// passes work with. On success the folder is left to the caller.
TFSSpec UVeskoMediaAssetEncoder::EncodeDVD(VeskoMediaAssetList& list, CProgressIndicator* progress, bool)
{
    int32_t counter = 0;
    DoPass0(list, progress, counter);

    TFSSpec folder = UMediaConvertedItems::MakeFileTemporary(ItemSpec(TCFString("DVD")));
    UFSSpec::CreateFolder(folder);
    try {
        BuildTitlesAndMenus(list, progress, counter, folder);
    } catch (...) {
        // A folder of a failed or cancelled encode is no disc; the next run makes a new one.
        UFSSpec::Delete(folder, false, true);
        throw;
    }
    return folder;
}

// Encodes each asset and appends its title info to `titles`. The units are gathered first, then
// chapters and navigation packs are made, and the title info is derived last, because it reads
// what the earlier steps left in `title`.
void UVeskoMediaAssetEncoder::DoPass1DVD(VeskoMediaAssetList& list, CProgressIndicator* progress,
                                         int32_t& counter, const TFSSpec& folder,
                                         std::vector<CDVDTitleInfo>& titles)
{
    const int32_t standard = gPrefs->GetTVFormat() == kTVStandardPAL ? kTVStandardPAL : kTVStandardNTSC;
    TMediaSettingsSystemDVD slideSettings = SlideSettings(standard);
    TFSSpec spu = ItemSpec(TCFString("SPU.tmp"));
    // One subpicture file serves all slides and songs of the run, so it is made before the loop.
    UDVDMenu::CreateChapterSelectSPU(spu, standard == kTVStandardPAL ? 1 : 0);

    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset& asset = *list.GetNthAsset(i);
        CMediaConverter* assetJob = asset.GetMediaConverter();
        const bool reEncodes =
            assetJob == nullptr || assetJob->GetVideoNeedsReEncoding() || assetJob->GetAudioNeedsReEncoding();
        SetStatus(progress, kEncoderStatusList, reEncodes ? kEncoderStatusReEncoding : kEncoderStatusCopying,
                  asset.GetAssetDescription(1));

        CMediaInformation title;
        TFSSpec vob = GetVobSpec(folder, i);
        TFSSpec nvd = ItemSpec(TCFString::CFPrintf("NVD%02d.tmp", i));
        asset.SetEncodedNVDSpec(nvd);
        // A navigation file left by an earlier run would not match the units of this one.
        if (nvd.Exists())
            UFSSpec::Delete(nvd, true, false);

        const int32_t itemCount =
            asset.IsSlideShowAsset() || asset.IsMusicFolderAsset() ? asset.GetNumberOfItems() : 0;
        uint32_t stillTime = 0;
        if (auto* slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(&asset)) {
            EncodeSlideshowForDVD(slideshow, &slideSettings, &vob, &title, &nvd, progress, counter, &spu);
            stillTime = ClampStillTime(slideshow->GetSecondsBetweenSlides());
        } else {
            if (auto* folderAsset = dynamic_cast<VeskoMediaAssetMusicFolder*>(&asset))
                stillTime = ClampStillTime(folderAsset->GetSecondsBetweenSongs());
            EncodePieces(asset, i, progress, counter, spu, title);
            if (title.GetMediaInformationCount() == 0)
                ThrowNothingToShow(asset);
            MakeChapters(asset, title);
            // With sub-assets, EncodePieces has already written a navigation file for each of
            // them.
            if (asset.GetNumberOfSubAssets() == 0)
                WriteTitleNVD(asset, title);
        }
        // Has to be set before the title info is read from `title` below.
        if (itemCount > 0)
            title.SetHasSubPic(true);

        CDVDTitleInfo info;
        UDVDTitleInfo::SetInfoFromMediaInformation(title, info);
        info.vobFile = vob;
        info.titleNumber = i;
        info.nextTitle = kNoNextTitle;
        info.linkTarget2 = kNoNextTitle;
        info.linkTarget3 = kNoNextTitle;
        info.menuReturnTitle = kNoNextTitle;
        info.menuItemCount = itemCount;
        // All chapters of a slideshow or music folder get the same still time, and those of other
        // assets get 0.
        for (CDVDChapterInfo& chapter : info.chapters)
            chapter.stillTime = stillTime;
        titles.push_back(info);
    }
}

// Encodes the slides as one title in a single VOB file. A first loop runs prepare, pass 0 and pass
// 1 for each slide and gathers the units, then the navigation packs are made for all of them, and
// a second loop runs pass 2 slide by slide. `info` receives the units of the whole show.
void UVeskoMediaAssetEncoder::EncodeSlideshowForDVD(VeskoMediaAssetSlideshow* slideshow,
                                                    TMediaSettingsSystem* settings, TFSSpec* vob,
                                                    CMediaInformation* info, TFSSpec* nvd,
                                                    CProgressIndicator* progress, int32_t& counter,
                                                    TFSSpec* spu)
{
    const int32_t slides = slideshow->GetNumberOfItems();
    // One frame in 90 kHz ticks: 90000 / 29.97 is 3003 and 90000 / 25 is 3600.
    const int64_t frame = settings->mVideo.mStandard < kMediaSettingsVideoStandardPAL ? 3003 : 3600;
    // The multiplexer writes a title set stream only with its navigation packs in place, and those
    // need the units of every slide: all slides are measured first, then written.
    std::vector<std::unique_ptr<CMediaConverter>> jobs;
    std::vector<int32_t> unitCounts;
    for (int32_t i = 1; i <= slides; ++i) {
        VeskoMediaAssetSinglePicture* slide = slideshow->GetNthSlide(i);
        if (slide == nullptr || slide->GetFileInfo() == nullptr)
            LException::Throw(kErrFileNotFound, TCFString("A picture of the slideshow \"") +
                                                    slideshow->GetAssetDescription(1) +
                                                    TCFString("\" cannot be found."));
        const TFSSpec picture = slide->GetFileInfo()->GetFSSpec();
        auto job = std::make_unique<CMediaConverter>();
        job->SetVideoTFSSpec(&picture, slide->GetFileInfo(), true);
        job->SetSettings(*settings);
        job->SetSubpictureTFSSpec(spu);
        job->SetProgressIndicator(progress, counter);
        job->DoPrepare();
        job->DoPass0();
        job->DoPass1(0, nullptr, false);

        CMediaInformation slideInfo = *job->GetMediaInformation();
        if (slideInfo.GetMediaInformationCount() == 0)
            LException::Throw(kErrParam, TCFString("A picture of the slideshow \"") +
                                             slideshow->GetAssetDescription(1) +
                                             TCFString("\" gave no video."));
        // The slide number serves as VOB number, so slide 4 is stamped 0x00040001.
        SetIdentifiers(slideInfo, i, 1);
        MediaInformationEntry first;
        slideInfo.GetIndMediaInformation(1, first);
        // The picture's sequence ends one frame after it starts: an NTSC slide whose video starts
        // at 0 ends at 3003.
        first.mSequenceEndTime = first.mVideoStart + frame;
        slideInfo.SetIndMediaInformation(1, first);
        // The first slide is assigned whole, which replaces whatever the caller's object held, and
        // the others are added behind it.
        if (i == 1)
            *info = slideInfo;
        else
            info->Append(slideInfo);
        // Pass 2 needs these counts to cut the common navigation file into the slides' shares.
        unitCounts.push_back(slideInfo.GetMediaInformationCount());
        jobs.push_back(std::move(job));
        counter += kSlideProgress;
        GetMediaAssetEncoderServices().ProcessOneEvent();
        if (progress != nullptr)
            progress->CheckCancelCondition();
    }

    // The clamp keeps a negative count from turning into a huge size.
    std::vector<HLInfo> highlights(size_t(std::max(slides, 0)));
    for (int32_t i = 1; i <= slides; ++i)
        UDVDMenu::CreateChapterSelectHLInfo(highlights[size_t(i - 1)], i);
    CreateNVDFile(info, nvd, highlights.data(), slides, 0);

    const TFSSpec slidePacks = ItemSpec(TCFString("NVDSLIDE.tmp"));
    try {
        // All slides write through this one consumer, so their streams follow each other in the
        // VOB in slide order.
        CMediaConverterDataConsumerFile consumer(*vob, kMPEGType, kVOBCreator, false);
        CBigFile packs(*nvd, false);
        packs.Open(kFileReadPermission);
        std::array<uint8_t, kSectorSize> pack{};
        // Counts packs across all slides and is not reset between them: with 2 and 3 units, slide
        // 1 takes packs 0 and 1, and slide 2 takes packs 2 to 4, from byte 4096 on.
        int64_t next = 0;
        for (size_t k = 0; k < jobs.size(); ++k) {
            // The slide's own packs, in the order its units come.
            if (slidePacks.Exists())
                UFSSpec::Delete(slidePacks, true, false);
            UFSSpec::CreateFile(slidePacks, kUnknownType, kUnknownType);
            CBigFile out(slidePacks, false);
            out.Open(kFileReadWritePermission);
            for (int32_t n = 0; n < unitCounts[k]; ++n, ++next) {
                packs.Read(pack.data(), int32_t(pack.size()), next * kSectorSize);
                out.WriteSome(pack.data(), int32_t(pack.size()));
            }
            // The file has to be closed before pass 2 reads its packs from it.
            out.Close();
            jobs[k]->SetNV_PCKDataTFSSpec(&slidePacks);
            jobs[k]->SetDataConsumer(&consumer);
            jobs[k]->DoPass2(0, nullptr);
            if (progress != nullptr)
                progress->CheckCancelCondition();
        }
        packs.Close();
        consumer.Close();
        UFSSpec::Delete(slidePacks, false, false);
    } catch (...) {
        // A VOB without its navigation packs must not be taken for a finished one.
        UFSSpec::Delete(slidePacks, false, false);
        UFSSpec::Delete(*vob, false, false);
        throw;
    }
}

// Generates one navigation file for the units in `info`, replacing an existing one. `sectorOffset`
// is the number of sectors that come before these units in the title. Without `info` or `file`
// nothing happens, and a failure leaves no partial file behind.
void UVeskoMediaAssetEncoder::CreateNVDFile(CMediaInformation* info, TFSSpec* file, const HLInfo* highlights,
                                            int32_t highlightCount, int32_t sectorOffset)
{
    if (info == nullptr || file == nullptr)
        return;
    if (file->Exists())
        UFSSpec::Delete(*file, true, false);
    std::unique_ptr<MediaInformationEntry[]> table = info->CreateTableInMemory();
    if (!table)
        LException::Throw(kErrNilPointer);
    UFSSpec::CreateFile(*file, kUnknownType, kUnknownType);
    try {
        CBigFile out(*file, false);
        out.Open(kFileReadWritePermission);
        const bool pal = info->GetVideoSettings().mFrameRate <= 25000;
        // The table has one entry more than there are units, and the span includes it.
        const std::span<MediaInformationEntry> entries(table.get(),
                                                       size_t(info->GetMediaInformationCount()) + 1);
        // No highlights, or a negative count, gives an empty span.
        const std::span<const HLInfo> sets(highlights,
                                           highlights != nullptr ? size_t(std::max(highlightCount, 0)) : 0);
        // Each pack is written to `out` as it is generated, so the file holds them in the order of
        // the units.
        UNavPack::GenerateNavPacks(
            entries, pal, [&out](UNavPack::Pack pack) { MAECallback(pack, &out); }, sets, sectorOffset);
        out.Close();
    } catch (...) {
        // `out` went out of scope with the try block, so it is already destroyed when the file is
        // deleted.
        UFSSpec::Delete(*file, false, false);
        throw;
    }
}
