/*
 * Prepares the conversion jobs for all disc kinds, encodes Video CD, Super Video CD and DivX, and
 * holds the entry points that drive a whole encode. PrepareAndGetMaxProgress checks the list,
 * gives every piece with pictures a job with settings and sources, and adds up the expected
 * progress. The passes then use those jobs, so preparation has to come first, and each pass moves
 * `counter` on by the amounts that were added up. The outer EncodeAssets repeats preparation and
 * encode once when a pass asks for a restart, and the flags left on the assets make that second
 * run re-encode.
 */
#include "authoring/vcd/UVCDStills.h"
#include "authoring/vcd/UVideoStills.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "media/convert/codecs/UMovieAudioExtraction.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/UQTUtilsNames.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/VCDPictureAssets.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/encoder/MediaAssetEncoderServices.h"
#include "videodisc/encoder/StPrepareMediaAssets.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoderHelpers.h"
#include "videodisc/encoder/VirtualBigFile.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <algorithm>
#include <climits>
#include <memory>

using namespace MediaAssetEncoderDetail;

namespace {

// Encoder quality preference (1 ... 3) to the settings' value.
int32_t EncoderQuality(int32_t preference)
{
    // Every value other than 1 and 2 gets 100, including values outside the range.
    return preference == 1 ? 0 : preference == 2 ? 50 : 100;
}

// The defaults, 48 kHz LPCM with 16 bits, are also the fallback: ChooseDVDAudio returns them
// untouched wherever the preferred sound cannot be made.
struct DVDAudio {
    int32_t format = kMediaSettingsAudioFormatLPCM;
    int32_t sampleRate = 48000;
    int32_t bits = 16;
};

constexpr int32_t kAudioFormatAC3Pref = 2;
constexpr int32_t kAudioFormatLPCMPref = 1;
constexpr int32_t kAudioFormatLPCM24Pref = 4;

// Turns the audio preferences into a format, falling back to plain LPCM when an encoder or
// extraction is unavailable. It can post a message and change the preferences, so it is more than
// a lookup.
DVDAudio ChooseDVDAudio()
{
    DVDAudio audio;
    const int32_t preference = gPrefs->GetAudioFormat();
    if (preference == kAudioFormatAC3Pref) {
        if (CVeskoPrefs::GetServices().IsAC3EncoderAvailable()) {
            audio.format = kMediaSettingsAudioFormatAC3;
            return audio;
        }
        GetMediaAssetEncoderServices().PostMessage(kEncoderNoAC3List, kEncoderMessageNoAC3, {});
        // Storing LPCM as the new preference keeps the message from coming up again on the next
        // run, the second attempt of this encode included.
        gPrefs->SetAudioFormat(kAudioFormatLPCMPref);
        GetMediaAssetEncoderServices().UpdateGUI(1);
        return audio;
    }
    if (preference != kAudioFormatLPCMPref && preference != kAudioFormatLPCM24Pref)
        return audio;
    // Without audio extraction the higher rates and depths are out of reach, so even the 24-bit
    // preference ends up with 16 bits.
    if (!UMovieAudioExtraction::IsAvailable())
        return audio;
    // A listed mode decides the rate and depth and overrides the preference: 0x1301002 keeps 16
    // bits even when 24 are preferred. With any other mode the preference sets the depth.
    switch (gPrefs->GetDVDPCMMode()) {
    case 0x1301802: audio.bits = 24; break;
    case 0x1601802:
        audio.sampleRate = 96000;
        audio.bits = 24;
        break;
    case 0x1301002: break;
    default: audio.bits = preference == kAudioFormatLPCM24Pref ? 24 : 16; break;
    }
    return audio;
}

// Makes the settings all pieces start from. Only the DVD case calls ChooseDVDAudio, so its message
// cannot appear for other disc kinds. Formats outside the three cases throw.
std::unique_ptr<TMediaSettingsSystem> MakeSystemSettings(int32_t format, int32_t standard)
{
    switch (format) {
    case kVideoFormatDVD: {
        const DVDAudio audio = ChooseDVDAudio();
        return std::make_unique<TMediaSettingsSystemDVD>(standard, audio.format, audio.sampleRate, 2,
                                                         audio.bits);
    }
    case kVideoFormatSVCD: return std::make_unique<TMediaSettingsSystemSVCD>(standard);
    case kVideoFormatVCD:
        return std::make_unique<TMediaSettingsSystemVCD>(standard, static_cast<const CFileInfo*>(nullptr));
    default: LException::Throw(kErrParam);
    }
}

// Checks for empty slideshows and music folders and asks about sources of the other standard; answers
// the standard to encode for and whether it was switched.
int32_t CheckAssetsAndStandard(VeskoMediaAssetList& list, int32_t standard, bool& switched)
{
    int32_t emptySlideshows = 0;
    int32_t emptyFolders = 0;
    int32_t ntsc = 0;
    int32_t pal = 0;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        // The list may be prepared a second time after a restart, and files assigned by the first
        // attempt must not stay beside the new ones.
        asset->ClearVirtualFiles();
        if (asset->GetNumberOfItems() < 1) {
            if (asset->IsSlideShowAsset())
                ++emptySlideshows;
            else if (asset->IsMusicFolderAsset())
                ++emptyFolders;
        }
        CFileInfo* info = asset->GetFileInfo();
        if (info == nullptr || !info->HasVideo())
            continue;
        FileMediaInfo media;
        info->GetMediaInfo(media);
        // Points the file info at the sound track chosen for the asset, so that later questions
        // about its audio concern that track.
        if (auto* audio = const_cast<CFileInfo*>(asset->GetAudioFileInfo()))
            audio->SetCurrentAudioInfo(asset->GetAudioStreamIndex());
        // Sources that fit neither standard are not counted and so raise no question.
        switch (UVeskoMediaAssetEncoder::ClassifyStandard(media)) {
        case kTVStandardNTSC: ++ntsc; break;
        case kTVStandardPAL: ++pal; break;
        default: break;
        }
    }
    MediaAssetEncoderServices& services = GetMediaAssetEncoderServices();
    // The whole list is looked through first, so one message covers slideshows and music folders
    // together.
    if (emptySlideshows > 0 || emptyFolders > 0) {
        const int16_t message = emptyFolders == 0      ? kEncoderMessageEmptySlideshows
                                : emptySlideshows == 0 ? kEncoderMessageEmptyMusicFolders
                                                       : kEncoderMessageEmptyBoth;
        services.PostError(kEncoderMessagesList, message, {});
        LException::Throw(1);
    }
    switched = false;
    // With sources of both standards no choice suits them all, so the user can only stop or go on
    // with the standard that is set.
    if (ntsc > 0 && pal > 0) {
        if (services.PresentStopAlert(kAlertMixedStandards, 2) == 2)
            LException::Throw(1);
        return standard;
    }
    int16_t alert = 0;
    if (ntsc > 0 && standard == kTVStandardPAL)
        alert = kAlertNTSCSourcesOnPAL;
    else if (pal > 0 && standard == kTVStandardNTSC)
        alert = kAlertPALSourcesOnNTSC;
    if (alert == 0)
        return standard;
    switch (services.PresentStopAlert(alert, 3)) {
    case 1:
        // Only one of the two counts is above 0 at this point. With PAL set and three NTSC
        // sources, answer 1 gives NTSC. The preference has to change as well, because the DVD and
        // still picture passes read the standard from there again.
        standard = ntsc > 0 ? kTVStandardNTSC : kTVStandardPAL;
        gPrefs->SetTVFormat(standard);
        services.UpdateGUI(1);
        switched = true;
        return standard;
    case 2: return standard;
    // Every answer but 1 and 2 ends the preparation.
    default: LException::Throw(1);
    }
}

// What all pieces of one run share: the preferences, the outcome of the standard check and the
// untouched starting settings. Each piece adapts the common settings object, and these copies
// bring it back for the next one.
struct PieceSetup {
    int32_t format = 0;
    bool automatic = false;
    bool switched = false;
    // The video rate fitted to the disc, or 0 or less when the list has none.
    int32_t maxBitRate = 0;
    TMediaSettingsPrefs prefs;
    TMediaSettingsVideo video;
    TMediaSettingsAudio audio;
    TMediaSettingsMux mux;
    // Cleared for good once the user asks to re-encode everything.
    bool adaptVideo = true;
    bool adaptAudio = true;
};

// The settings of one piece: the disc kind's, the preferences', then what its source allows.
void ChoosePieceSettings(const VeskoMediaAsset& asset, VeskoMediaAsset& piece, TMediaSettingsSystem& settings,
                         PieceSetup& setup)
{
    const bool dvd = setup.format == kVideoFormatDVD;
    // The previous piece has changed the settings to suit its source, so they go back to the
    // starting values before this piece adds its own changes.
    settings.mVideo = setup.video;
    settings.mAudio = setup.audio;
    settings.mMux = setup.mux;
    // A list that was never fitted to a disc has no rate of its own: the kind's default stands.
    if (setup.maxBitRate > 0)
        settings.mVideo.SetAllBitRates(setup.maxBitRate);

    // Works on a copy, so the automatic overrides do not change the preferences kept in `setup`.
    TMediaSettingsPrefs prefs = setup.prefs;
    // When the encode is fitted to the disc, the user's wishes for re-encoding, aspect ratio and
    // field order step back and the source decides.
    if (setup.automatic) {
        prefs.mReEncoding = 0;
        prefs.mAspectRatio = kMediaSettingsTriStateAuto;
        prefs.mTopFieldFirst = kMediaSettingsTriStateAuto;
    }
    if (dvd) {
        settings.mVideo.UpdateFromSettingsPrefs(prefs);
        settings.mAudio.UpdateFromSettingsPrefs(prefs);
        // Cannot apply in automatic mode, where the value was just set to 0. As `setup` is shared,
        // the pieces that follow are not adapted to their sources either.
        if (prefs.mReEncoding == 1) {
            setup.adaptVideo = false;
            setup.adaptAudio = false;
        }
    }
    const CFileInfo* file = piece.GetFileInfo();
    const CFileInfo* audioFile = piece.GetAudioFileInfo();
    // Songs of a music folder skip this and keep the common settings, so they all come out alike.
    if (!asset.IsMusicFolderAsset())
        settings.UpdateAllFromFileInfo(&piece, file, audioFile, settings.mSystemType, setup.switched,
                                       setup.adaptVideo, setup.adaptAudio);
    // Applied a second time because the file's values have just overwritten them: an explicit
    // choice of aspect ratio or field order wins over the source.
    if (dvd && !setup.automatic)
        settings.mVideo.UpdateFromSettingsPrefsTriStateValues(prefs);
    FileMediaInfo media;
    file->GetMediaInfo(media);
    // A movie that already complies with DVD may adjust the settings to its file further.
    if (dvd && piece.IsMovieAsset() && media.mIsDVDCompliant != 0)
        if (auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(&piece))
            movie->AdaptSettingsToFileInfo(settings, media);
    if (dvd && file->IsWideScreen())
        settings.mVideo.mAspect16x9 = true;
    // Done after the steps that may change the rate, and told whether there is sound, which shares
    // the disc's total rate with the video.
    if (!piece.IsSoundFileAsset())
        settings.ClampVideoBitRate(file->HasVideo(), audioFile != nullptr && audioFile->HasAudio());
    // A file with a picture and no video gets the settings for a lone picture, last of all, so
    // that nothing above changes them again.
    if (file->HasPicture() && !file->HasVideo())
        VeskoMediaAssetSinglePicture::UseLonePictureVideo(settings.mVideo);
    piece.SetVideoSettings(settings.mVideo);
    piece.SetAudioSettings(settings.mAudio);
}

// The job's sources: the piece's files, or what an earlier run encoded of them when that still holds.
void GiveJobItsSources(VeskoMediaAsset& piece, CMediaConverter& job, TMediaSettingsSystem& settings)
{
    const CFileInfo* file = piece.GetFileInfo();
    const CFileInfo* audioFile = piece.GetAudioFileInfo();
    const bool hasAudio = audioFile != nullptr && audioFile->HasAudio();
    TFSSpec videoSource = file->GetFSSpec();
    TFSSpec audioSource;
    if (hasAudio)
        audioSource = audioFile->GetFSSpec();
    const int64_t start = piece.GetStartTime90000();
    const int64_t end = piece.GetEndTime90000();
    // The names of the encoded files are asked for by source, settings and cut, so the settings
    // have to be final by now. Without sound of its own, the piece uses its video file as the
    // source for the audio name.
    piece.SetEncodedVideoSpec(CMediaConverter::GetTempVideoTFSSpec(videoSource, settings.mVideo, start, end));
    piece.SetEncodedAudioSpec(CMediaConverter::GetTempAudioTFSSpec(
        hasAudio ? audioSource : videoSource, settings.mAudio, piece.GetAudioStreamIndex(), start, end));
    // Compares the files just named with what exists, and the two validity flags read below depend
    // on it.
    piece.VerifyEncodedVideoAndAudio();
    // An encoded file that still holds takes the source's place and is only copied, since encoding
    // it again would cost time and quality.
    if (piece.GetEncodedVideoValid()) {
        videoSource = piece.GetEncodedVideoSpec();
        settings.mVideo.mReEncoding = kMediaSettingsReEncodeNever;
    }
    // The encoded file holds the chosen track alone: a movie whose other tracks go on the disc too is
    // read again for all of them.
    const bool otherTracksToo =
        hasAudio && audioFile->GetAudioCount() > 1 && MostSoundTracksOf(settings.mSystemType) > 1;
    if (piece.GetEncodedAudioValid() && !otherTracksToo) {
        if (hasAudio)
            audioSource = piece.GetEncodedAudioSpec();
        settings.mAudio.mReEncoding = kMediaSettingsReEncodeNever;
    }
    // The wish to re-encode is passed on only while a stream still lacks a valid encoded file.
    // With both at hand, forcing would redo finished work.
    if (((file->HasVideo() && !piece.GetEncodedVideoValid()) ||
         (hasAudio && !piece.GetEncodedAudioValid())) &&
        piece.GetForceReEncoding())
        job.SetForceReEncoding(true);
    job.SetVideoTFSSpec(&videoSource, nullptr, false);
    // Without sound the job gets a null audio source instead of an empty file name.
    job.SetAudioTFSSpec(hasAudio ? &audioSource : nullptr, nullptr);
    job.SetSettings(settings);
    job.SetAudioStreamIndex(piece.GetAudioStreamIndex());
    job.SetStartTime90000(start);
    job.SetEndTime90000(end);
}

// A new job for the piece, with its settings; a piece that can pass through needs no sources.
// A track the disc has no room for is not dropped unseen: the user is told which sound tracks stay
// off it, and that the movie's subtitle tracks do.
void NameLeftOutSoundTracks(VeskoMediaAsset& asset, const CMediaConverter& job)
{
    // Both lists come from the job, which is why the caller runs DoPrepare first.
    const std::vector<MediaSoundTrack> left = job.GetLeftOutSoundTracks();
    const std::vector<uint32_t> subtitles = job.GetLeftOutSubtitleLanguages();
    if (left.empty() && subtitles.empty())
        return;
    TCFString names;
    // Adds one item to the message's list. A track with source index 2 in German followed by a
    // first subtitle without a known language gives "track 3 (German), subtitles 1".
    const auto name = [&names](const char* kind, size_t number, uint32_t packedLanguage) {
        if (!names.IsEmpty())
            names += TCFString(", ");
        names += TCFString::CFPrintf("%s %zu", kind, number);
        const TCFString language = UQTUtilsNames::GetEnglishLanguageName(packedLanguage);
        if (!language.IsEmpty())
            names += TCFString(" (") + language + TCFString(")");
    };
    for (const MediaSoundTrack& track : left)
        name("track", size_t(track.sourceIndex + 1), track.language);
    // Subtitles have only their languages here, so they are numbered by their place in this list.
    for (size_t n = 0; n < subtitles.size(); ++n)
        name("subtitles", n + 1, subtitles[n]);
    // How many sound tracks do go on the disc, told beside the names of those that do not.
    const TCFString kept = TCFString::CFPrintf("%zu", job.GetSoundTracks().size());
    GetMediaAssetEncoderServices().PostMessage(kEncoderNoAC3List, kEncoderMessageTracksLeftOut,
                                               {asset.GetAssetDescription(1), kept, names, {}});
}

// Gives the piece a fresh job, which takes the place of one from an earlier attempt. The settings
// are chosen before the sources, because the names of the encoded files depend on them.
void PreparePiece(VeskoMediaAsset& asset, VeskoMediaAsset& piece, TMediaSettingsSystem& settings,
                  PieceSetup& setup)
{
    auto owned = std::make_unique<CMediaConverter>();
    // The piece takes ownership in the next statement, so the pointer for use here is fetched
    // before the move.
    CMediaConverter* job = owned.get();
    piece.SetMediaConverter(std::move(owned));
    if (piece.IsMovieAsset())
        job->SetMovieAsset(&piece);
    GiveFileRanges(piece, *job);
    ChoosePieceSettings(asset, piece, settings, setup);
    // Even a piece that passes through needs the settings in its job: DoPass0 and DoPass1VCD ask
    // the same question again with the settings they read from there.
    if (piece.CanBePassedThru(settings, nullptr))
        job->SetSettings(settings);
    else
        GiveJobItsSources(piece, *job, settings);
}

}  // namespace

// Answers the progress total for the whole encode and leaves a job on every piece that has video
// or a picture. It may ask the user questions, change preferences and throw. DivX is measured in
// its own way and gets no jobs.
int32_t UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(VeskoMediaAssetList& list, bool test)
{
    // The room the encode needs is what the encoder makes of its assets, never a first figure.
    const CTrialEncodes::StFinalFigures final;
    const int32_t format = gPrefs->GetVideoFormat();
    if (format == kVideoFormatDivX)
        return PrepareAndGetMaxProgressDivX(list, test);
    // The check relies on the three MPEG disc kinds lying next to each other, with Video CD lowest
    // and DVD highest.
    if (format < kVideoFormatVCD || format > kVideoFormatDVD)
        LException::Throw(kErrParam);

    PieceSetup setup;
    setup.format = format;
    setup.prefs.LoadFromPrefs();
    setup.automatic = setup.prefs.mFitToDisc;
    // Comes before the settings are made, because the user's answer may change the standard they
    // are made for.
    const int32_t standard = CheckAssetsAndStandard(list, gPrefs->GetTVFormat(), setup.switched);

    std::unique_ptr<TMediaSettingsSystem> settings = MakeSystemSettings(format, standard);
    settings->mVideo.mEncoderQuality = EncoderQuality(gPrefs->GetEncoderQuality());
    setup.maxBitRate = list.GetMaxVideoBitRate();
    // These copies are the starting point of each piece, so whatever all pieces are to share, such
    // as the encoder quality, has to be set above this line.
    setup.video = settings->mVideo;
    setup.audio = settings->mAudio;
    setup.mux = settings->mMux;

    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset& asset = *list.GetNthAsset(i);
        for (int32_t j = 0; j <= PieceCount(asset); ++j) {
            VeskoMediaAsset* piece = Piece(asset, j);
            if (HasVideoOrPicture(piece))
                PreparePiece(asset, *piece, *settings, setup);
        }
    }

    // Asked only now, when every piece has its settings and sources and the estimate can take them
    // into account.
    GetMediaAssetEncoderServices().SpaceNeeded(list.GetEstimatedSize(*settings), true);

    int32_t total = 0;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset& asset = *list.GetNthAsset(i);
        int64_t bytes = 0;
        // What passes through costs no encoding time. Super Video CD still scans the file, as
        // DoPass1VCD does, and that is counted.
        if (asset.CanBePassedThru(*settings, &bytes)) {
            if (format == kVideoFormatSVCD && asset.GetMediaConverter() != nullptr)
                total += asset.GetMediaConverter()->GetTimeForScanning(bytes);
            continue;
        }
        // Slides count a fixed amount each, the same amount that the slideshow encoders add to
        // `counter`: ten slides give ten times kSlideProgress.
        if (asset.IsSlideShowAsset()) {
            total += kSlideProgress * asset.GetNumberOfItems();
            continue;
        }
        if (asset.IsPictureAsset() && format != kVideoFormatDVD) {
            total += kSlideProgress;
            continue;
        }
        for (int32_t j = 0; j <= PieceCount(asset); ++j) {
            VeskoMediaAsset* piece = Piece(asset, j);
            CMediaConverter* job = piece != nullptr ? piece->GetMediaConverter() : nullptr;
            if (!HasVideoOrPicture(piece) || job == nullptr)
                continue;
            // The job has to be prepared before it can name the tracks it leaves out or tell how
            // long its passes take.
            job->DoPrepare();
            NameLeftOutSoundTracks(asset, *job);
            total += job->GetTimeForPass0() + job->GetTimeForPass1();
        }
    }
    return total;
}

// Runs pass 0 for every piece that has a job and cannot pass through. `counter` is where each
// job's progress begins, and it grows by the same figure the total was built from.
void UVeskoMediaAssetEncoder::DoPass0(VeskoMediaAssetList& list, CProgressIndicator* progress,
                                      int32_t& counter)
{
    if (progress != nullptr)
        progress->SetIndString(kEncoderGeneralList, kEncoderStatusPreparing);
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset& asset = *list.GetNthAsset(i);
        for (int32_t j = 0; j <= PieceCount(asset); ++j) {
            VeskoMediaAsset* piece = Piece(asset, j);
            CMediaConverter* job = piece != nullptr ? piece->GetMediaConverter() : nullptr;
            if (!HasVideoOrPicture(piece) || job == nullptr ||
                piece->CanBePassedThru(job->GetSettings(), nullptr))
                continue;
            job->SetProgressIndicator(progress, counter);
            job->DoPass0();
            counter += job->GetTimeForPass0();
        }
    }
}

// Lets pass 1 use encoded files that are already there. A stream marked for re-encoding whose
// output file exists takes that file as its source and loses the mark. Without an asset or a job
// nothing happens.
void UVeskoMediaAssetEncoder::CheckEncodedFiles(VeskoMediaAsset* asset)
{
    CMediaConverter* job = asset != nullptr ? asset->GetMediaConverter() : nullptr;
    if (job == nullptr)
        return;
    bool video = false;
    bool audio = false;
    if (job->GetVideoNeedsReEncoding()) {
        const TFSSpec file = job->GetPass2VideoSpec();
        // An unset name is ruled out before the disk is asked about it.
        if (file.IsValid() && file.Exists()) {
            asset->SetEncodedVideoSpec(file);
            job->SetVideoTFSSpec(&file, nullptr, false);
            job->ClearVideoNeedsReEncoding();
            video = true;
        }
    }
    if (job->GetAudioNeedsReEncoding()) {
        const TFSSpec file = job->GetPass2AudioSpec();
        if (file.IsValid() && file.Exists()) {
            asset->SetEncodedAudioSpec(file);
            job->SetAudioTFSSpec(&file, nullptr);
            job->ClearAudioNeedsReEncoding();
            audio = true;
        }
    }
    // Forcing ends only when both streams were found here. If one is still to be encoded, the job
    // keeps its setting.
    if (video && audio)
        job->SetForceReEncoding(false);
}

// ---- Video CD and Super Video CD -------------------------------------------------------------------

namespace {

// The pictures as the disc's still segments, in the converted items' folder.
void EncodeStillsForVCD(IVCDPictureAssets& pictures, CProgressIndicator* progress)
{
    // Every standard other than NTSC counts as PAL.
    const bool pal = gPrefs->GetTVFormat() != kTVStandardNTSC;
    const bool superVCD = gPrefs->GetVideoFormat() == kVideoFormatSVCD;
    // Super Video CD gets high resolution stills, and Video CD gets stills of mixed resolution.
    const UVideoStills::EStillSettings still =
        superVCD ? (pal ? UVideoStills::kSVCDHighResPAL : UVideoStills::kSVCDHighResNTSC)
                 : (pal ? UVideoStills::kVCDMixedResPAL : UVideoStills::kVCDMixedResNTSC);
    UVCDStills::EncodeAssetList(&pictures, still, TFSSpec::FromPOSIXPath(UMediaConvertedItems::GetFolder()),
                                progress, false);
}

}  // namespace

// Relies on the jobs made by PrepareAndGetMaxProgress. The results stay on the assets as virtual
// files or as stills in the converted items' folder, so there is no folder to hand back.
void UVeskoMediaAssetEncoder::EncodeVCD(VeskoMediaAssetList& list, CProgressIndicator* progress, bool test,
                                        bool)
{
    int32_t counter = 0;
    DoPass0(list, progress, counter);
    DoPass1VCD(list, progress, counter, test);
}

// Handles each asset by kind: slideshows and lone pictures become stills, a movie that fits the
// disc is used as it is, and other movies go through pass 1.
void UVeskoMediaAssetEncoder::DoPass1VCD(VeskoMediaAssetList& list, CProgressIndicator* progress,
                                         int32_t& counter, bool test)
{
    const bool superVCD = gPrefs->GetVideoFormat() == kVideoFormatSVCD;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset& asset = *list.GetNthAsset(i);
        CMediaConverter* job = asset.GetMediaConverter();
        const TCFString name = asset.GetAssetDescription(1);
        const bool reEncodes =
            job == nullptr || job->GetVideoNeedsReEncoding() || job->GetAudioNeedsReEncoding();
        SetStatus(progress, kEncoderStatusList, reEncodes ? kEncoderStatusReEncoding : kEncoderStatusCopying,
                  name);
        if (auto* slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(&asset)) {
            EncodeSlideshowForVCD(slideshow, progress, counter);
            continue;
        }
        if (asset.IsPictureAsset()) {
            // Presents the single asset as a list of pictures, so lone pictures and slideshows
            // share the same still encoder.
            LonePictureAsset picture(asset);
            EncodeStillsForVCD(picture, progress);
            counter += kSlideProgress;
            continue;
        }
        // A movie without a job was not prepared, and there is nothing to run for it.
        if (!asset.IsMovieAsset() || job == nullptr)
            continue;
        job->SetProgressIndicator(progress, counter);
        int64_t bytes = 0;
        // The call also fills in `bytes`, which the scan, the progress and the final size below
        // all use.
        if (asset.CanBePassedThru(job->GetSettings(), &bytes)) {
            SetStatus(progress, kEncoderStatusList, kEncoderStatusScanning, name);
            const TFSSpec file = asset.GetFileInfo()->GetFSSpec();
            if (superVCD) {
                job->DoScanning(file, bytes);
                counter += job->GetTimeForScanning(bytes);
            }
            // The disc will read the source file itself, with no encoded copy in between.
            asset.AddVirtualFile(std::make_unique<VirtualBigFile>(file));
            asset.SetFinalByteSize(bytes);
            continue;
        }
        // Has to come before pass 1, so that streams already encoded are not encoded a second
        // time.
        CheckEncodedFiles(&asset);
        try {
            job->DoPass1(0, nullptr, test);
        } catch (const LException& failure) {
            // Unlike on DVD, a stream error does not lead to another run here and goes straight up
            // with the asset's name.
            RethrowForAsset(failure, name);
        }
        asset.SetEncodedVideoSpec(job->GetPass2VideoSpec());
        asset.SetEncodedAudioSpec(job->GetPass2AudioSpec());
        asset.SetFinalByteSize(job->GetMediaSize());
        counter += job->GetTimeForPass1();
        auto file = std::make_unique<VirtualAssetFileContents>(&asset);
        // The movie is not split, so this one file holds the job's full size, both its start and
        // its end.
        file->AddMediaConverter(job, job->GetMediaSize(), true, true);
        asset.AddVirtualFile(std::move(file));
    }
}

void UVeskoMediaAssetEncoder::EncodeSlideshowForVCD(VeskoMediaAssetSlideshow* slideshow,
                                                    CProgressIndicator* progress, int32_t& counter)
{
    VeskoMediaAssetList* slides = slideshow->GetSlideList();
    if (slides == nullptr)
        LException::Throw(kErrNilPointer);
    VCDPictureAssets pictures(*slides);
    EncodeStillsForVCD(pictures, progress);
    // The stills are encoded in one call, so the progress for all slides is added at once: 12
    // slides add 12 times kSlideProgress.
    counter += kSlideProgress * slideshow->GetNumberOfItems();
}

// ---- DivX ------------------------------------------------------------------------------------------

int32_t UVeskoMediaAssetEncoder::GetDivXAssetsToExtract(VeskoMediaAssetList& list,
                                                        std::vector<int32_t>& positions)
{
    // Appends the 1-based positions of the assets that can be exported, in list order, and answers
    // how many it added. If only the second of three items cannot be exported, the positions grow
    // by 1 and 3 and the answer is 2.
    int32_t count = 0;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i)
        if (list.GetNthAsset(i)->CanExportAsset()) {
            positions.push_back(i);
            ++count;
        }
    return count;
}

int32_t UVeskoMediaAssetEncoder::PrepareAndGetMaxProgressDivX(VeskoMediaAssetList& list, bool)
{
    std::vector<int32_t> positions;
    const int32_t count = GetDivXAssetsToExtract(list, positions);
    // The beep tells that some items will be left off the disc.
    if (count < list.GetNumItems())
        GetMediaAssetEncoderServices().Beep();
    // Summed in 64 bits and capped, since long lists could pass the range of the int32_t answer.
    int64_t total = 0;
    for (const int32_t position : positions)
        total += UVeskoAssetExtract::GetProgressMeasure(*list.GetNthAsset(position));
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

TFSSpec UVeskoMediaAssetEncoder::EncodeDivX(VeskoMediaAssetList& list, CProgressIndicator* progress, bool)
{
    std::vector<int32_t> positions;
    // With nothing to export the answer is an empty file spec and no folder is made.
    if (GetDivXAssetsToExtract(list, positions) == 0)
        return TFSSpec();
    const std::vector<TFSSpec> files = UVeskoAssetExtract::ExtractDivX(list, progress);
    // The disc lays out each asset's file under the asset's name: the files come in the assets' order.
    if (files.size() != positions.size())
        LException::Throw(kErrParam);
    // files[k] belongs to positions[k], not to item k + 1, because items that cannot be exported
    // have no file.
    for (size_t k = 0; k < files.size(); ++k)
        list.GetNthAsset(positions[k])->SetEncodedVideoSpec(files[k]);
    // There is at least one file here, since the counts match and are not 0. Taking the name away
    // from its spec leaves the folder it lies in.
    TFSSpec folder = files.front();
    folder.SetName(TCFString());
    return folder;
}

// ---- The entry points ------------------------------------------------------------------------------

void UVeskoMediaAssetEncoder::EncodeAssets(VeskoMediaAssetList& list, CProgressIndicator* progress,
                                           TFSSpec* folder, bool test)
{
    // The encode starts from what the encoder makes of its assets, never from a first figure.
    const CTrialEncodes::StFinalFigures final;
    // Runs the encoder for the chosen disc kind on a list that is already prepared. `folder` is
    // optional and is written only for DVD and DivX, while for the Video CD kinds it keeps its old
    // value.
    switch (gPrefs->GetVideoFormat()) {
    case kVideoFormatVCD:
    case kVideoFormatSVCD: EncodeVCD(list, progress, test, false); break;
    case kVideoFormatDVD: {
        const TFSSpec made = EncodeDVD(list, progress, false);
        if (folder != nullptr)
            *folder = made;
        break;
    }
    case kVideoFormatDivX: {
        const TFSSpec made = EncodeDivX(list, progress, false);
        if (folder != nullptr)
            *folder = made;
        break;
    }
    default: LException::Throw(kErrParam);
    }
}

namespace {

// Gives the dialog back the way an indicator is given back, also when the encode fails.
struct StProgressDialog {
    // Ownership moves to the plain pointer, since the dialog must end through DestroyIfAny and not
    // through a unique_ptr's delete.
    explicit StProgressDialog(std::unique_ptr<CProgressIndicator> made) : dialog(made.release()) {}
    ~StProgressDialog() { CProgressIndicator::DestroyIfAny(dialog); }
    // A copy would give the same dialog back twice.
    StProgressDialog(const StProgressDialog&) = delete;
    StProgressDialog& operator=(const StProgressDialog&) = delete;
    CProgressIndicator* dialog = nullptr;
};

}  // namespace

// Runs a whole encode with a progress dialog, which may be missing. A restart goes through
// preparation again, because that is where new jobs are made and the assets' re-encoding flags are
// read.
void UVeskoMediaAssetEncoder::EncodeAssets(VeskoMediaAssetList& list, bool test)
{
    StProgressDialog progress(GetMediaAssetEncoderServices().MakeProgressDialog());
    CProgressIndicator* dialog = progress.dialog;
    // Declared after the dialog, so it is destroyed first, while the dialog it was given still
    // exists.
    StPrepareMediaAssets prepared(list, dialog);
    constexpr int kAttempts = 2;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        try {
            // The second attempt starts its progress afresh, with -1 as the total until
            // preparation has worked out the real one.
            if (dialog != nullptr) {
                dialog->SetProgress(0);
                dialog->SetTotalToDo(-1);
            }
            const int32_t total = PrepareAndGetMaxProgress(list, test);
            if (dialog != nullptr)
                dialog->SetTotalToDo(total);
            TFSSpec folder;
            EncodeAssets(list, dialog, &folder, test);
            return;
        } catch (const LException& failure) {
            // A restart request on attempt 1 goes round the loop, since 1 < 2. On attempt 2 the
            // test fails and the error is thrown on, so there are never more than two runs.
            if (failure.GetErrorCode() == kRestartEncodingError && attempt < kAttempts)
                continue;
            // A failure without a code is a failure all the same: the disc would lack what it was for.
            if (failure.GetErrorCode() == kNoErr)
                ThrowCodelessFailure(list.GetAssetListName());
            throw;
        }
    }
}
