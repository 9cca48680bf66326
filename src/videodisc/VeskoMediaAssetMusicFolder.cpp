/*
 * Builds a music folder out of sound files on disk or a saved project, keeps its texts, picture
 * and size in step with its songs, and readies it for the encoder. The songs live in an owned
 * list, and title, count text, playing time and key song are worked out from that list when
 * needed. PrepareEncoding chooses between preparing the songs one by one and writing a single
 * movie that temporarily takes the folder's own file slot. DoneEncoding undoes either choice, so
 * it runs before a new preparation and again in the destructor. The key song is not stored as a
 * pointer: it is found again by comparing pictures.
 */
#include "videodisc/VeskoMediaAssetMusicFolder.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UFSSpec.h"
#include "core/types/USafeFileName.h"
#include "core/types/UTimeConversion.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/media/SongsMovie.h"
#include "videodisc/MediaAssetTexts.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include <algorithm>

namespace {

using namespace MediaAssetKeys;

// A title page wider than this (width to height) is shown at 16:9, else at 4:3.
constexpr double kWidePageAbove = 1.5;

bool IsSong(const CFileInfo& info)
{
    return info.HasAudio() && !info.HasVideo() && !info.HasPicture();
}

}  // namespace

VeskoMediaAssetMusicFolder::VeskoMediaAssetMusicFolder()
{
    SetAssetType(kMediaAssetMusicFolder);
    // A negative preference counts as no pause, and without preferences the pause is 2 seconds.
    fSecondsBetweenSongs = std::max(0, gPrefs ? gPrefs->GetSecondsBetweenSongs() : 2);
    fChapterMinutes = 0;
    fPreviewTime = 1;  // the key song
    SetAssetDescriptionsToDefaults(false);
}

VeskoMediaAssetMusicFolder::~VeskoMediaAssetMusicFolder()
{
    // The base deletes what its slots hold: they must hold the folder's own descriptions again.
    try {
        // The members are still alive in the destructor's body, so the songs and the prepared
        // movie can be reached here.
        DoneEncoding();
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        // Nothing may leave a destructor.
    }
}

void VeskoMediaAssetMusicFolder::DisposeAssetList()
{
    fSongs.Dispose();
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetMusicFolder::Duplicate() const
{
    auto copy = std::make_unique<VeskoMediaAssetMusicFolder>();
    copy->CopyMovieFrom(*this);
    // The constructor filled the copy's pause from the preferences, so this folder's own value has
    // to replace it.
    copy->fSecondsBetweenSongs = fSecondsBetweenSongs;
    copy->fSongs.CopyFrom(fSongs);
    return copy;
}

void VeskoMediaAssetMusicFolder::InitializeWithFileInfo(CFileInfo& info)
{
    SetFileInfo(&info);
    const auto makeSong = [](CFileInfo& file) -> std::unique_ptr<VeskoMediaAsset> {
        auto song = std::make_unique<VeskoMediaAssetSoundFile>();
        song->InitializeWithFileInfo(file);
        return song;
    };
    // Files that fail IsSong are passed over; kMaxSongs bounds what enters the list, and
    // TakeSongsLeftOut hands out the rest.
    fSongs.FillFromFolder(info.GetFSSpec(), kMaxSongs, IsSong, makeSong);
    // The texts and the picture derive from the songs, so both steps wait until the list is
    // filled. The preview time is still 1 from the constructor, which makes the first song the key
    // song.
    SetAssetDescriptionsToDefaults(true);
    UpdatePreview();
}

void VeskoMediaAssetMusicFolder::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    VeskoMediaAssetMovie::InitializeWithDictionary(dictionary);
    const CCFDictionary in(dictionary);
    int32_t seconds = 0;
    // The current key wins and the old one is read only when it is absent. With neither present
    // the pause set by the constructor stays.
    if (in.GetSInt32(kTrackPause, seconds) || in.GetSInt32(kOldSecondsBetweenSongs, seconds))
        fSecondsBetweenSongs = std::max(0, seconds);
    CFDictionaryRef songs = nullptr;
    // The presence of a list under the current key decides which key is read, so older projects
    // load their songs from the old one.
    fSongs.Read(dictionary, in.GetDictionary(kAssetList, songs) ? kAssetList : kOldSongs);
    if (fSongs.Get()) {
        UpdateAssetDescriptionsToDefaults(false);
        UpdatePreview();
    }
}

void VeskoMediaAssetMusicFolder::Save(CFMutableDictionaryRef dictionary) const
{
    // The base writes first, so the preview time set below is the one that stays in the
    // dictionary. That index is worked out afresh from the pictures, and fPreviewTime itself is
    // not changed.
    VeskoMediaAssetMovie::Save(dictionary);
    CCFDictionary out(dictionary);
    // The preview time of a folder is its key song.
    out.SetInt64(kPreviewTime, FindKeySongIndex());
    out.SetSInt32(kTrackPause, fSecondsBetweenSongs);
    fSongs.Write(dictionary, kAssetList);
}

int64_t VeskoMediaAssetMusicFolder::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    // The pauses: silence on every disc, and on discs without still cells a picture too.
    const int64_t pauses = int64_t(std::max(0, fSecondsBetweenSongs)) * GetNumberOfItems();
    // Bits a second times seconds, divided by 8 for bytes: 10 songs with a pause of 2 seconds make
    // 20 seconds of silence, which at 224000 bits a second adds 560000 bytes. The 64-bit casts
    // keep the product from overflowing.
    int64_t bytes = fSongs.EstimatedSize(settings) + int64_t(settings.mAudio.mBitRate) * pauses / 8;
    if (settings.mSystemType != kMediaSettingsSystemDVD)
        bytes += int64_t(settings.mVideo.mBitRateMax) * pauses / 8;
    return bytes;
}

int32_t VeskoMediaAssetMusicFolder::GetDurationSeconds()
{
    return GetDurationSecondsConst();
}

int32_t VeskoMediaAssetMusicFolder::GetDurationSecondsConst() const
{
    // Every song is followed by the pause, the last one too: the disc holds its picture that long.
    const int32_t count = GetNumberOfItems();
    // An empty folder returns before the list pointer is used, as there may be no list at all.
    if (count == 0)
        return 0;
    return fSongs.Get()->GetDurationSeconds() + count * std::max(0, fSecondsBetweenSongs);
}

int32_t VeskoMediaAssetMusicFolder::GetNumberOfItems() const
{
    return fSongs.Count();
}

VeskoMediaAsset* VeskoMediaAssetMusicFolder::GetNthSubAsset(int32_t position) const
{
    return GetNthSong(position);
}

VeskoMediaAssetSoundFile* VeskoMediaAssetMusicFolder::GetNthSong(int32_t position) const
{
    // An item of another kind gives null as well, which is why the loops over the songs test the
    // pointer.
    return dynamic_cast<VeskoMediaAssetSoundFile*>(fSongs.Nth(position));
}

void VeskoMediaAssetMusicFolder::AddSong(std::unique_ptr<VeskoMediaAssetSoundFile> song)
{
    if (!song)
        LException::Throw(kErrNilPointer);
    // Whether a text still equals its default must be noted before the song goes in. With three
    // songs the default count text says 3; after the append it says 4, and an untouched text would
    // look like one the user typed. In an empty folder all three texts count as following.
    std::array<bool, 3> follows{};
    for (int32_t i = 1; i <= 3; ++i)
        follows[size_t(i - 1)] =
            GetNumberOfItems() == 0 || GetAssetDescription(i) == DeriveDefaultDescription(i);
    fSongs.Append(std::move(song));
    SetAssetDescriptionsToDefaults(false);
    for (int32_t i = 1; i <= 3; ++i)
        if (follows[size_t(i - 1)])
            SetAssetDescription(i, DeriveDefaultDescription(i));
    // Only a folder with no picture at all takes the new song, now the last one, as its key song;
    // a generic picture is left alone here.
    if (fPreview.isNull())
        SetKeySong(GetNthSong(GetNumberOfItems()));
    AssetChanged();
}

void VeskoMediaAssetMusicFolder::SetSecondsBetweenSongs(int32_t seconds)
{
    // Clamping comes before the comparison, so -5 on a folder without pauses changes nothing and
    // broadcasts nothing. A value that does change also goes to the preferences, where the next
    // new folder picks it up.
    seconds = std::max(0, seconds);
    if (seconds == fSecondsBetweenSongs)
        return;
    fSecondsBetweenSongs = seconds;
    AssetChanged();
    if (gPrefs)
        gPrefs->SetSecondsBetweenSongs(seconds);
}

void VeskoMediaAssetMusicFolder::ProviderChanged(CCollaborator* provider, int32_t message, void* info)
{
    // A change in the song list is a change of the folder, since its length, size and texts depend
    // on the songs. The base gets the message in either case.
    if (fSongs.Is(provider))
        AssetChanged();
    VeskoMediaAssetMovie::ProviderChanged(provider, message, info);
}

void VeskoMediaAssetMusicFolder::GetMissingItemNames(std::vector<TCFString>& names) const
{
    fSongs.AppendMissingNames(names);
}

TCFString VeskoMediaAssetMusicFolder::CountText(int32_t count) const
{
    // "0 song" as "1 song": the text for fewer than two.
    return MediaAssetTexts::Text(count < 2 ? kMusicFolderOneSong : kMusicFolderSongs)
        .PlugParams(TCFString::CFPrintf("%d", count));
}

TCFString VeskoMediaAssetMusicFolder::DeriveDefaultDescription(int32_t index) const
{
    const int32_t count = GetNumberOfItems();
    switch (index) {
    case 1: {
        const VeskoMediaAssetSoundFile* first = GetNthSong(1);
        if (first == nullptr)
            return MediaAssetTexts::Text(kMusicFolderUntitled);
        // Both flags start true, so a lone song gives its own album. Every song is compared with
        // the first: albums A, A and B by one artist fail the album test and the title becomes the
        // artist. An empty album or artist on the first song is never used, even when all songs
        // share it.
        bool sameAlbum = true;
        bool sameArtist = true;
        for (int32_t i = 2; i <= count; ++i)
            if (const VeskoMediaAssetSoundFile* song = GetNthSong(i)) {
                sameAlbum = sameAlbum && song->GetAlbum() == first->GetAlbum();
                sameArtist = sameArtist && song->GetArtist() == first->GetArtist();
            }
        if (!first->GetAlbum().IsEmpty() && sameAlbum)
            return first->GetAlbum();
        if (!first->GetArtist().IsEmpty() && sameArtist)
            return first->GetArtist();
        return MediaAssetTexts::Text(kMusicFolderUntitled);
    }
    case 2: return CountText(count);
    case 3: return MediaAssetTexts::TimeText(GetDurationSecondsConst());
    default: return {};
    }
}

void VeskoMediaAssetMusicFolder::SetAssetDescriptionsToDefaults(bool broadcast)
{
    for (int32_t i = 1; i <= 3; ++i)
        SetDefaultAssetDescription(i, DeriveDefaultDescription(i), false);
    if (broadcast)
        AssetChanged();
}

TCFString VeskoMediaAssetMusicFolder::GetAssetDescription(int32_t index) const
{
    return DescriptionOrLiveDefault(index, CountText(GetNumberOfItems()),
                                    MediaAssetTexts::TimeText(GetDurationSecondsConst()));
}

void VeskoMediaAssetMusicFolder::UpdateMusicFolderDescriptionsIfApplicable()
{
    // Text 2 is replaced only while it reads as a song count, so wording of the user's own
    // survives. The shown text and the stored default are set together to keep them equal.
    if (MediaAssetTexts::IsCountText(GetAssetDescription(2), kMusicFolderOneSong, kMusicFolderSongs)) {
        const TCFString text = CountText(GetNumberOfItems());
        SetAssetDescription(2, text);
        SetDefaultAssetDescription(2, text, true);
    }
    HMSF time;
    const TCFString shown = GetAssetDescription(3);
    // The same rule for the playing time: an empty text or one that parses as a time is refreshed,
    // and anything else is kept.
    if (shown.IsEmpty() || UTimeConversion::StringToHMSF(shown, time)) {
        const TCFString text = MediaAssetTexts::TimeText(GetDurationSecondsConst());
        SetAssetDescription(3, text);
        SetDefaultAssetDescription(3, text, true);
    }
}

QImage VeskoMediaAssetMusicFolder::GetGenericPreview()
{
    const CFileInfo* standard = GetDefaultAudioImageInfo();
    if (standard == nullptr)
        return QImage();
    // The preview is taken from a local copy, because the standard info is handed out as const.
    CFileInfo copy(*standard);
    return copy.GetPreview(copy.GetPreviewTime());
}

int32_t VeskoMediaAssetMusicFolder::FindKeySongIndex() const
{
    if (fPreview.isNull() || fPreview == GetGenericPreview())
        return 0;
    // QImage compares contents, so the first song with an equal picture wins: if songs 2 and 5
    // share a cover and 5 was chosen, the answer is 2. A song whose picture equals the generic one
    // cannot be told from no key song and gives 0.
    for (int32_t i = 1; i <= GetNumberOfItems(); ++i)
        if (const VeskoMediaAssetSoundFile* song = GetNthSong(i); song && song->GetPreview() == fPreview)
            return i;
    return 0;
}

int32_t VeskoMediaAssetMusicFolder::GetKeySongIndex()
{
    // Asking for the index also stores it, so the preview time follows the song when its position
    // in the list changes.
    fPreviewTime = FindKeySongIndex();
    return int32_t(fPreviewTime);
}

VeskoMediaAssetSoundFile* VeskoMediaAssetMusicFolder::GetKeySong()
{
    return GetNthSong(GetKeySongIndex());
}

void VeskoMediaAssetMusicFolder::SetKeySongIndex(int32_t index)
{
    SetKeySong(GetNthSong(index));
}

void VeskoMediaAssetMusicFolder::SetKeySong(VeskoMediaAssetSoundFile* song)
{
    // The generic picture is set first and stays when the song is null, as with index 0.
    fPreview = GetGenericPreview();
    if (song != nullptr) {
        if (song->GetPreview().isNull())
            song->UpdatePreview();
        fPreview = song->GetPreview();
    }
    // The index is read back from the picture, not taken from the caller, so it can name an
    // earlier song with the same picture.
    fPreviewTime = FindKeySongIndex();
    AssetChanged();
}

void VeskoMediaAssetMusicFolder::UpdatePreview()
{
    // A folder that shows a song's picture keeps it; otherwise the key song the preview time names.
    if (fPreview.isNull() || fPreview == GetGenericPreview())
        SetKeySongIndex(int32_t(fPreviewTime));
}

void VeskoMediaAssetMusicFolder::ForgetPreview()
{
    // The preview time is left as it is, so a following UpdatePreview can bring the key song's
    // picture back. A call of GetKeySongIndex in between would set it to 0.
    fPreview = GetGenericPreview();
}

int32_t VeskoMediaAssetMusicFolder::GetPrepareProgress()
{
    int32_t units = 0;
    for (int32_t i = 1; i <= GetNumberOfItems(); ++i)
        if (VeskoMediaAssetSoundFile* song = GetNthSong(i))
            units += song->GetPrepareProgress();
    return units;
}

void VeskoMediaAssetMusicFolder::PrepareEncoding(CProgressIndicator* progress, int32_t progressStart,
                                                 const TCFString&, VeskoMediaAsset*)
{
    // An earlier preparation must be undone first; otherwise the slots saved in PrepareOneMovie
    // would be those of the previous prepared movie and the folder's own would be lost.
    DoneEncoding();
    fScenes.clear();
    if (gPrefs && gPrefs->GetVideoFormat() != kVideoFormatDVD) {
        PrepareOneMovie(progress, progressStart);
        return;
    }
    const TCFString title = GetAssetDescription(1);
    int32_t base = progressStart;
    for (int32_t i = 1; i <= GetNumberOfItems(); ++i) {
        VeskoMediaAssetSoundFile* song = GetNthSong(i);
        if (song == nullptr)
            continue;
        // The units are the ones GetPrepareProgress added up, so each song starts on the progress
        // bar where the one before it ended.
        const int32_t units = song->GetPrepareProgress();
        song->PrepareEncoding(progress, base, title, this);
        base += units;
    }
}

void VeskoMediaAssetMusicFolder::PrepareOneMovie(CProgressIndicator* progress, int32_t progressStart)
{
    int32_t base = progressStart;
    const TCFString title = GetAssetDescription(1);
    const int32_t count = GetNumberOfItems();
    const int64_t pause = int64_t(std::max(0, fSecondsBetweenSongs)) * kTicksPerSecond;
    std::vector<platform::media::SongsMoviePart> parts;
    for (int32_t i = 1; i <= count; ++i) {
        VeskoMediaAssetSoundFile* song = GetNthSong(i);
        const CFileInfo* sound = song != nullptr ? song->GetAudioFileInfo() : nullptr;
        // A song without sound info gets neither a page nor a place in the movie.
        if (sound == nullptr)
            continue;
        platform::media::SongsMoviePart part;
        part.page = song->BuildTrackGraphics(title, fPreview, i - 1, count);
        if (part.page.isNull())
            LException::Throw(kErrNilPointer);
        const int32_t units = song->GetPrepareProgress();
        part.sound = song->PlayableSound(progress, base).GetPOSIXPath();
        // Three songs of 2 units each move the base by 3 here, and writing the movie adds the
        // other 3, which gives the 6 that GetPrepareProgress announced.
        base += units - 1;  // playing a MIDI song into sound; the movie takes one step a song
        part.pauseTicks = pause;
        parts.push_back(std::move(part));
    }
    // Besides giving a clear message, this guards the use of the first part below.
    if (parts.empty())
        LException::Throw(kErrParam,
                          TCFString("The music folder \"") + title + TCFString("\" has no songs."));

    // The first page sets the pixel shape for the whole movie. The shape is the display ratio
    // divided by the page's ratio: a 720 by 480 page is exactly 1.5, so not wide, and gives 4 x
    // 480 to 3 x 720, or 1920 to 2160, which reduces to 8 to 9. A 1280 by 720 page is wide and
    // gives 1 to 1.
    const QImage& first = parts.front().page;
    const bool wide = double(first.width()) / first.height() > kWidePageAbove;
    const int32_t pixelWidth = (wide ? 16 : 4) * first.height();
    const int32_t pixelHeight = (wide ? 9 : 3) * first.width();
    const int32_t common = std::gcd(pixelWidth, pixelHeight);
    platform::media::SongsMovieFormat format;
    format.sampleRate = int32_t(VeskoMediaAssetSoundFile::GetCurrentSoundMode().mSampleRate);
    format.pixelAspectWidth = pixelWidth / common;
    format.pixelAspectHeight = pixelHeight / common;
    const TFSSpec movie = UFSSpec::MakeUniqueName(
        UMediaConvertedItems::GetItemSpec(USafeFileName::Make(title + TCFString(".mov")), 0));
    int32_t done = 0;
    // The writer reports a running total while the indicator wants steps, so the difference from
    // the last call is passed on. A cancel arrives as an exception and is turned into a false
    // return, so it does not pass through the writer.
    const auto tell = [&](int32_t songs) {
        if (progress == nullptr)
            return true;
        progress->UpdateProgress(songs - done);
        done = songs;
        try {
            progress->CheckCancelCondition();
        } catch (const LException&) {
            return false;
        }
        return true;
    };
    if (progress != nullptr)
        progress->SetProgress(base);
    const int32_t result = platform::media::WriteSongsMovie(movie.GetPOSIXPath(), parts, format, tell);
    if (result != kNoErr)
        LException::Throw(result, TCFString("The songs of \"") + title +
                                      TCFString("\" could not be made into one movie."));
    auto made = std::make_unique<CFileInfo>(movie);
    // The written file is probed again and must hold both picture and sound before it may replace
    // the folder's slots. Up to here no slot has changed, so a throw leaves them as they were.
    if (!made->HasVideo() || !made->HasAudio())
        LException::Throw(kErrNilPointer);
    // The old pointers are saved before the main slot is redirected. The folder owns the new info
    // through fPreparedMovie, and the audio slot is emptied because the movie carries its own
    // sound.
    fSavedFileInfo = fFileInfo;
    fSavedAudioFileInfo = fAudioFileInfo;
    fPreparedMovie = std::move(made);
    fFileInfo = fPreparedMovie.get();
    fAudioFileInfo = nullptr;
}

void VeskoMediaAssetMusicFolder::DoneEncoding()
{
    fScenes.clear();
    if (fPreparedMovie) {
        // The slots get their old pointers back before the prepared info is deleted, so the main
        // slot never points at a deleted object.
        fFileInfo = fSavedFileInfo;
        fAudioFileInfo = fSavedAudioFileInfo;
        fSavedFileInfo = nullptr;
        fSavedAudioFileInfo = nullptr;
        fPreparedMovie.reset();
        return;
    }
    // Without a prepared movie the songs may have been prepared one by one, even only some of them
    // if a preparation threw, so every song is told.
    for (int32_t i = 1; i <= GetNumberOfItems(); ++i)
        if (VeskoMediaAssetSoundFile* song = GetNthSong(i))
            song->DoneEncoding();
}
