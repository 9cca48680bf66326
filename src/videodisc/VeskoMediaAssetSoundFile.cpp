/*
 * Turns one sound file into an item a disc can play with a title page: tags and cover give its
 * texts and preview, and PrepareEncoding makes a movie of the page. Preparing picks a picture,
 * draws the page, finds a sound the media libraries can decode, and then puts the movie in
 * fFileInfo. Until DoneEncoding the song's own descriptions wait in fSavedFileInfo and
 * fSavedAudioFileInfo, with fPreparedPicture as the sign of that state. Code that needs the sound
 * itself meanwhile has to look in the saved slot, as ReadTags, DefaultTexts and PlayableSound do.
 */
#include "videodisc/VeskoMediaAssetSoundFile.h"

#include "audio/files/CSoundFile.h"
#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/SoundMode.h"
#include "audio/files/TMP3_TagInformation.h"
#include "audio/files/UQTAudioConverter.h"
#include "authoring/menus/UDVDMenuPage.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CBigFile.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UFSSpec.h"
#include "core/types/USafeFileName.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"
#include "platform/media/MovieSound.h"
#include "platform/media/SongsMovie.h"
#include "platform/media/StillMovie.h"
#include "videodisc/MediaAssetTexts.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <system_error>

namespace {

constexpr uint32_t kArtworkCreator = uint32_t(platform::FourCharCode("RORO"));
// The order PNG, JPEG, BMP matters: TakeArtworkFromTags picks the entry by the first letter of the
// extension.
constexpr uint32_t kArtworkTypes[] = {uint32_t(platform::FourCharCode("PNGf")),
                                      uint32_t(platform::FourCharCode("JPEG")),
                                      uint32_t(platform::FourCharCode("BMPf"))};
// A song's page is shown as video for as long as the song lasts: one GOP of the page coded and then
// repeated, with the packs that carry it, measured on the program's own pages in either standard.
constexpr int64_t kSongPageBytesPerSecondNTSC = 67200;
constexpr int64_t kSongPageBytesPerSecondPAL = 77400;
// A MIDI song is played at this rate, and counts for this many steps of the preparation.
constexpr int32_t kMIDISampleRate = 48000;
// PlayableSound gives the export all but one of these steps; the last is the one PrepareEncoding
// reports at its end.
constexpr int32_t kMIDIPrepareUnits = 17;
constexpr int64_t kNavigationBytesPerSecond = 4096;
// "audio format" preference values for linear PCM.
constexpr int32_t kAudioFormatPrefLPCM = 1;
constexpr int32_t kAudioFormatPrefHighLPCM = 4;

// A title page wider than this (width to height) is shown at 16:9, else at 4:3.
constexpr double kWidePageAbove = 1.5;

// Asks the file system and does not compare the paths as text, so a link and its target count as
// one file. A file that does not exist makes the call fail, which gives false.
bool IsSameFile(const TFSSpec& a, const TFSSpec& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a.GetPOSIXPath(), b.GetPOSIXPath(), error);
}

bool IsInConvertedItemsFolder(const TFSSpec& file)
{
    std::error_code error;
    // Links and dot segments are resolved on both sides, also for a file that is not there yet, so
    // that the two paths can be compared part by part.
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(UMediaConvertedItems::GetFolder(), error);
    const std::filesystem::path item = std::filesystem::weakly_canonical(file.GetPOSIXPath(), error);
    // An empty folder path would match the beginning of every path and make each file count as a
    // converted item.
    if (folder.empty())
        return false;
    // Whole path parts are compared, not characters: a folder "items" does not hold a file in
    // "items2". The folder itself counts as inside.
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), item.begin(), item.end());
    return end == folder.end();
}

bool HoldsBytes(const TFSSpec& file, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    // The size is compared first, so the contents are read only when they could match.
    if (!std::filesystem::is_regular_file(file.GetPOSIXPath(), error) ||
        std::filesystem::file_size(file.GetPOSIXPath(), error) != bytes.size() || error)
        return false;
    std::ifstream in(file.GetPOSIXPath(), std::ios::binary);
    std::vector<char> held(bytes.size());
    in.read(held.data(), std::streamsize(held.size()));
    // The bytes were read as char, which may be signed, and are cast back before comparing: 0xFF
    // may be held as -1 and must still equal 255.
    return in && std::equal(held.begin(), held.end(), bytes.begin(),
                            [](char a, uint8_t b) { return uint8_t(a) == b; });
}

// A file that is missing or cannot be decoded gives a null image, which ChoosePicture takes as the
// sign to try its next source.
QImage ReadPicture(const TFSSpec& file)
{
    QImage picture(QString::fromStdString(file.GetPOSIXPath()));
    return picture;
}

// The picture stored in the sound file's tags, or none.
QImage ReadArtwork(const TFSSpec& sound)
{
    std::unique_ptr<platform::media::MovieFrames> frames;
    QImage artwork;
    if (platform::media::MovieFrames::Open(sound.GetPOSIXPath(), frames) != kNoErr || !frames ||
        frames->PictureAt(0, artwork) != kNoErr)
        return QImage();
    return artwork;
}

}  // namespace

VeskoMediaAssetSoundFile::~VeskoMediaAssetSoundFile()
{
    // The base deletes what its slots hold: they must hold the song's own descriptions again.
    DoneEncoding();
}

VeskoMediaAssetSoundFile::VeskoMediaAssetSoundFile()
{
    SetAssetType(kMediaAssetSoundFile);
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetSoundFile::Duplicate() const
{
    auto copy = std::make_unique<VeskoMediaAssetSoundFile>();
    copy->CopyMovieFrom(*this);
    copy->fTagsReadFrom = fTagsReadFrom;
    // Each song owns its picture's description, so the copy gets one of its own and not a shared
    // pointer.
    if (fPictureInfo)
        copy->fPictureInfo = std::make_unique<CFileInfo>(*fPictureInfo);
    return copy;
}

void VeskoMediaAssetSoundFile::ReadTags()
{
    // While prepared the main slot holds the title movie; the tags are the sound's.
    const CFileInfo* sound = fPreparedPicture ? fSavedFileInfo : fFileInfo;
    // Forgetting the file along with its tags makes the next sound be read, even if it is the same
    // one again.
    if (!sound) {
        SetTags({}, {}, {}, {});
        fTagsReadFrom = TFSSpec();
        fTaggedTrackNumber = fTaggedYear = 0;
        return;
    }
    const TFSSpec file = sound->GetFSSpec();
    // One read serves all callers as long as the song keeps its file; another file in the slot is
    // read anew.
    if (fTagsReadFrom.IsValid() && fTagsReadFrom == file)
        return;
    // Noted before the reading starts, so a file that cannot be read is not opened again on each
    // call.
    fTagsReadFrom = file;
    TCFString title, artist, album;
    try {
        const std::unique_ptr<CSoundFile> sound = CSoundFile::OpenSoundFile(file, kSoundModeCD);
        // The reader falls back to the file's name for a title; a song without a title tag has none.
        title = sound->GetTrackTitle();
        // For "Anna.mp3" the title "Anna" is therefore dropped here. If the record below has no
        // title either, DefaultTexts arrives at "Anna" again from the file's name.
        if (title == sound->GetName().RemoveSuffix())
            title = TCFString();
        artist = sound->GetTrackArtist();
        album = sound->GetAlbum();
    } catch (const std::exception&) {
        // A file whose sound cannot be read has no tags; the encoder reports the file itself.
    }
    // What the sound's own reader does not tell, the tags of the file may (an AIFF file's text chunks).
    const CSoundFileMetaData record(file, 0);
    // Only the gaps are filled; what the sound's own reader found has precedence.
    if (title.IsEmpty())
        title = record.title;
    if (artist.IsEmpty())
        artist = record.artist;
    if (album.IsEmpty())
        album = record.album;
    SetTags(title, artist, album, {});
    // Zero stands for no track number.
    fTaggedTrackNumber = record.hasTrackNumber ? record.trackNumber : 0;
    fTaggedYear = record.year;
}

uint32_t VeskoMediaAssetSoundFile::GetTaggedTrackNumber()
{
    ReadTags();
    return fTaggedTrackNumber;
}

uint32_t VeskoMediaAssetSoundFile::GetTaggedYear()
{
    ReadTags();
    return fTaggedYear;
}

void VeskoMediaAssetSoundFile::InitializeWithFileInfo(CFileInfo& info)
{
    // The order counts: the cover is looked up in the file just set, and the preview then shows
    // the cover that was found.
    SetFileInfo(&info);
    TakeArtworkFromTags();
    UpdatePreview();
}

void VeskoMediaAssetSoundFile::TakeArtworkFromTags()
{
    // A picture of the user's own is never replaced by the cover in the tags.
    if (!fFileInfo || HasCustomPicture(fPictureInfo.get(), fFileInfo))
        return;
    const TFSSpec sound = fFileInfo->GetFSSpec();
    const CSoundFileMetaData tags(sound, 0);
    // Artwork of exactly the smallest size is still passed over; it has to be larger.
    if (int64_t(tags.pictureData.size()) <= kSmallestArtworkBytes)
        return;
    const char* extension = nullptr;
    switch (tags.pictureKind) {
    case kTagPicturePNG: extension = ".png"; break;
    case kTagPictureJPG: extension = ".jpg"; break;
    case kTagPictureBMP: extension = ".bmp"; break;
    default: return;  // a kind no picture reader takes
    }
    const TCFString name = USafeFileName::Make(sound.GetName().RemoveSuffix() + TCFString(extension));
    const TFSSpec named = UMediaConvertedItems::GetItemSpec(name, 0);
    // Only a file with the very same bytes is used again. Another cover under the same name makes
    // MakeUniqueName below find a free one, so neither overwrites the other.
    if (HoldsBytes(named, tags.pictureData)) {
        // Taken out before, by this song or another with the same cover.
        fPictureInfo = std::make_unique<CFileInfo>(named);
        return;
    }
    const TFSSpec picture = UFSSpec::MakeUniqueName(named);
    // Written under a temporary name and renamed once whole, so a full disk leaves no half picture.
    const TFSSpec partial = UMediaConvertedItems::MakeFileTemporary(picture);
    {
        CBigFile out(partial, true);
        // Character 1 follows the dot: 'p' of ".png" gives type 0, 'j' of ".jpg" gives 1, and
        // ".bmp" is left with 2.
        out.CreateNew(kArtworkCreator, kArtworkTypes[extension[1] == 'p' ? 0 : extension[1] == 'j' ? 1 : 2]);
        out.Open(kFileReadWritePermission);
        out.Write(tags.pictureData.data(), int32_t(tags.pictureData.size()), 0);
        out.Close();
    }
    TFSSpec written;
    // When the rename fails the partial file is removed and the song goes on without this cover;
    // no error is raised.
    if (!UMediaConvertedItems::MakeFilePermanent(partial, written)) {
        UFSSpec::Delete(partial, false, false);
        return;
    }
    auto info = std::make_unique<CFileInfo>(written);
    // The tag's word for the kind of picture is not enough: the written file must itself probe as
    // a still picture, or fPictureInfo stays as it was.
    if (info->HasPicture() && !info->HasVideo())
        fPictureInfo = std::move(info);
}

int32_t VeskoMediaAssetSoundFile::GetDurationSeconds()
{
    const CFileInfo* sound = GetAudioFileInfo();
    // The fraction of a second is cut off, not rounded: 200.9 seconds count as 200.
    return sound ? int32_t(sound->GetDuration() / kTicksPerSecond) : 0;
}

AudioStreamBasicDescription VeskoMediaAssetSoundFile::GetCurrentSoundMode()
{
    if (!gPrefs || gPrefs->GetVideoFormat() != kVideoFormatDVD)
        return kSoundModeCD;
    TMediaSettingsPrefs prefs;
    prefs.LoadFromPrefs();
    // Fitting to the disc and the formats other than linear PCM both take 48 kHz at 16 bits,
    // whatever the PCM mode preference says.
    if (prefs.mFitToDisc)
        return kSoundModeDVD48_16_2;
    const int32_t audioFormat = gPrefs->GetAudioFormat();
    if (audioFormat != kAudioFormatPrefLPCM && audioFormat != kAudioFormatPrefHighLPCM)
        return kSoundModeDVD48_16_2;
    // The format gives the starting mode and the PCM mode preference overrides it when it names
    // one. The high format with kDVDPCMMode48_24 thus gives 48 kHz at 24 bits; with a value not
    // listed below it stays at 96 kHz.
    AudioStreamBasicDescription mode =
        audioFormat == kAudioFormatPrefHighLPCM ? kSoundModeDVD96_24_2 : kSoundModeDVD48_16_2;
    switch (gPrefs->GetDVDPCMMode()) {
    case kDVDPCMMode48_24: mode = kSoundModeDVD48_24_2; break;
    case kDVDPCMMode96_24: mode = kSoundModeDVD96_24_2; break;
    case kDVDPCMMode48_16: mode = kSoundModeDVD48_16_2; break;
    default: break;
    }
    return mode;
}

void VeskoMediaAssetSoundFile::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    VeskoMediaAssetMovie::InitializeWithDictionary(dictionary);
    if (fAudioFileInfo && fAudioFileInfo != fFileInfo) {
        // Saved with a picture of its own: "file" names the picture, "audio file" the sound.
        std::unique_ptr<CFileInfo> picture(fFileInfo);
        // The picture is already held by the local pointer, so its slot can take the sound. The
        // audio slot is then emptied, because both slots naming one description would give it two
        // owners.
        fFileInfo = fAudioFileInfo;
        fAudioFileInfo = nullptr;
        // Asked only now that fFileInfo is the sound to compare with. A picture that does not pass
        // is deleted when the block ends.
        if (HasCustomPicture(picture.get(), fFileInfo) && picture->HasPicture() && !picture->HasVideo())
            fPictureInfo = std::move(picture);
        // The defaults have to be worked out again, since fFileInfo named the picture until now.
        // The shown texts in fDescriptions are not touched.
        const std::array<TCFString, 3> texts = DefaultTexts();
        for (size_t i = 0; i < 3; ++i)
            fDefaultDescriptions[i] = texts[i];
    }
    // A cover from the tags is not kept in the project, so it is taken out of the sound file again
    // on loading.
    if (!HasCustomPicture(fPictureInfo.get(), fFileInfo))
        TakeArtworkFromTags();
    UpdatePreview();
}

std::array<TCFString, 3> VeskoMediaAssetSoundFile::DefaultTexts()
{
    // The song's title (else its file's name), its artist, and its album (else its playing time).
    ReadTags();
    const CFileInfo* sound = fPreparedPicture ? fSavedFileInfo : fFileInfo;
    TCFString title = fTitle;
    // A file "Track 07.mp3" without tags gets the texts "Track 07", an empty artist and the
    // playing time.
    if (title.IsEmpty() && sound)
        title = sound->GetFSSpec().GetName().RemoveSuffix();
    const TCFString album = fAlbum.IsEmpty() ? MediaAssetTexts::TimeText(GetDurationSeconds()) : fAlbum;
    return {title, fArtist, album};
}

void VeskoMediaAssetSoundFile::SetAssetDescriptionsToDefaults(bool broadcast)
{
    // The defaults are also the texts shown.
    const std::array<TCFString, 3> texts = DefaultTexts();
    for (size_t i = 0; i < 3; ++i) {
        fDefaultDescriptions[i] = texts[i];
        fDescriptions[i] = texts[i];
        fDescriptionsEdited[i] = true;
    }
    if (broadcast)
        AssetChanged();
}

void VeskoMediaAssetSoundFile::Save(CFMutableDictionaryRef dictionary) const
{
    VeskoMediaAssetMovie::Save(dictionary);
    // A picture of the user's own is the song's "file", beside its sound; else the sound is the file.
    if (fFileInfo && HasCustomPicture(fPictureInfo.get(), fFileInfo)) {
        // InitializeWithDictionary tells this case by the two entries naming different files, and
        // puts them back in their slots. A cover from the tags does not get here, because
        // HasCustomPicture refuses files in the converted items folder.
        SaveFileReference(dictionary, MediaAssetKeys::kFile, fPictureInfo->GetFSSpec());
        SaveFileReference(dictionary, MediaAssetKeys::kAudioFile, fFileInfo->GetFSSpec());
    }
}

// A cover taken from the tags counts here just as a picture chosen by the user does.
bool VeskoMediaAssetSoundFile::HasNonGenericPreview() const
{
    return fPictureInfo != nullptr;
}

int64_t VeskoMediaAssetSoundFile::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    if (settings.mSystemType != kMediaSettingsSystemDVD)
        return VeskoMediaAssetMovie::GetEstimatedSize(settings);
    // On DVD-Video the sound takes the room, with its packs' headers, beside its page's video and a
    // navigation pack a second.
    const int64_t seconds = GetDurationSeconds();
    // Widened before multiplying: 1,536,000 bits a second over 1,500 seconds make 2,304,000,000
    // bits, more than a signed 32-bit number holds.
    const int64_t sound = int64_t(settings.mAudio.mBitRate) * seconds / 8;
    // Linear PCM is reckoned at 4 percent for its packs' headers, the other formats at 8.
    const int64_t packing =
        settings.mAudio.mFormat == kMediaSettingsAudioFormatLPCM ? sound * 4 / 100 : sound * 8 / 100;
    const int64_t page = settings.mVideo.mStandard == kMediaSettingsVideoStandardNTSC
                             ? kSongPageBytesPerSecondNTSC
                             : kSongPageBytesPerSecondPAL;
    // For 200 seconds at 192,000 bits a second, not PCM, on an NTSC disc: 4,800,000 bytes of
    // sound, 384,000 of packing and 71,296 times 200, or 14,259,200, for page and navigation,
    // together 19,443,200.
    return sound + packing + (page + kNavigationBytesPerSecond) * seconds;
}

void VeskoMediaAssetSoundFile::SetPictureFileInfo(const CFileInfo* info)
{
    // Null, a movie or a file without a picture takes away the present picture, and the preview
    // falls back to the standard one. A picture that fits is copied, so the caller keeps its own
    // description.
    if (info && info->HasPicture() && !info->HasVideo())
        fPictureInfo = std::make_unique<CFileInfo>(*info);
    else
        fPictureInfo.reset();
    UpdatePreview();
}

void VeskoMediaAssetSoundFile::UpdatePreview()
{
    if (fPictureInfo) {
        fPreview = fPictureInfo->GetPreview(fPictureInfo->GetPreviewTime());
        return;
    }
    if (const CFileInfo* standard = GetDefaultAudioImageInfo()) {
        // The standard picture is only lent as const, so the preview is asked of a copy.
        CFileInfo copy(*standard);
        fPreview = copy.GetPreview(copy.GetPreviewTime());
    } else {
        fPreview = QImage();
    }
}

bool VeskoMediaAssetSoundFile::IsDefaultAudioImageSpec(const TFSSpec& spec)
{
    const CFileInfo* standard = GetDefaultAudioImageInfo();
    if (standard == nullptr || !spec.IsValid() || !spec.Exists())
        return false;
    // The name is compared first, so the disk is asked about identity only for a file that has the
    // standard picture's name.
    return spec.GetName() == TCFString(kDefaultAudioImageName) && IsSameFile(spec, standard->GetFSSpec());
}

// Decides what counts as the user's own picture: not the sound itself, not the standard picture,
// and nothing from the converted items folder, where covers from tags are written. Saving, loading
// and taking covers all go by this answer, so a change here changes what projects hold.
bool VeskoMediaAssetSoundFile::HasCustomPicture(const CFileInfo* picture, const CFileInfo* audio)
{
    if (picture == nullptr || audio == nullptr || picture == audio)
        return false;
    const TFSSpec file = picture->GetFSSpec();
    return !IsSameFile(file, audio->GetFSSpec()) && !IsDefaultAudioImageSpec(file) &&
           !IsInConvertedItemsFolder(file);
}

// Tries the sources from the most particular to the most general: the song's picture or extracted
// cover, artwork the media libraries find in the sound, the background handed in, the standard
// picture. It reads the sound through fFileInfo and so belongs before PrepareEncoding puts the
// movie there.
QImage VeskoMediaAssetSoundFile::ChoosePicture(const QImage& background) const
{
    if (fPictureInfo && !IsDefaultAudioImageSpec(fPictureInfo->GetFSSpec())) {
        QImage own = ReadPicture(fPictureInfo->GetFSSpec());
        // A picture file that has been moved or damaged since does not stop the song; the next
        // source is tried.
        if (!own.isNull())
            return own;
    }
    if (fFileInfo) {
        QImage artwork = ReadArtwork(fFileInfo->GetFSSpec());
        if (!artwork.isNull())
            return artwork;
    }
    if (!background.isNull())
        return background;
    if (const CFileInfo* standard = GetDefaultAudioImageInfo())
        return ReadPicture(standard->GetFSSpec());
    return QImage();
}

QImage VeskoMediaAssetSoundFile::BuildTrackGraphics(const TCFString& text, const QImage& background,
                                                    int32_t index, int32_t count) const
{
    if (!fFileInfo)
        LException::Throw(kErrParam);
    const QImage picture = ChoosePicture(background);
    // This is reached only when even the standard picture cannot be read.
    if (picture.isNull())
        LException::Throw(kErrNilPointer, TCFString("No picture can be found for the song \"") +
                                              GetAssetDescription(1) + TCFString("\"."));
    return UDVDMenu::CreateAudioTitleGWorld(picture, text, GetAssetDescription(1), GetAssetDescription(2),
                                            GetAssetDescription(3), index, count);
}

int32_t VeskoMediaAssetSoundFile::GetPrepareProgress()
{
    const CFileInfo* sound = GetAudioFileInfo();
    return sound != nullptr && sound->GetAudioFormat() == kAudioMusic ? kMIDIPrepareUnits : 1;
}

namespace {

// Whether the media libraries give sound of the file: the songs' movie reads through them.
bool MediaLibrariesDecode(const TFSSpec& file)
{
    std::unique_ptr<platform::media::MovieSound> sound;
    if (platform::media::MovieSound::Open(file.GetPOSIXPath(), sound) != kNoErr)
        return false;
    int16_t frame[2] = {};
    // Opening alone does not prove that the sound can be decoded, so one frame is really read; the
    // buffer has room for two channels.
    return sound->Read(0, frame, 1) == 1;
}

}  // namespace

// Returns the song's own file when it can be used as it is, else a new AIFF file in the converted
// items folder. PrepareEncoding tells the two apart by comparing the result with the song's file.
TFSSpec VeskoMediaAssetSoundFile::PlayableSound(CProgressIndicator* progress, int32_t progressStart)
{
    const CFileInfo* sound = fPreparedPicture ? fSavedFileInfo : fFileInfo;
    if (sound == nullptr)
        LException::Throw(kErrFileNotFound);
    const TFSSpec file = sound->GetFSSpec();
    if (sound->GetAudioFormat() != kAudioMusic) {
        // The songs' movie reads its sound through the media libraries; a song they cannot decode (a
        // 32-bit FLAC) is played into a sound file by the program's own reader, as every player hears it.
        if (MediaLibrariesDecode(file))
            return file;
        const TFSSpec played = UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(
            USafeFileName::Make(file.GetName().RemoveSuffix() + TCFString(".aif")), 0));
        // Played at the rate the disc's sound will have, the same one MakeSongMovie sets for its
        // movie.
        UQTAudioConverter::ExportSoundFileToAIFF(file, played, int32_t(GetCurrentSoundMode().mSampleRate));
        return played;
    }
    const TFSSpec played = UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(
        USafeFileName::Make(file.GetName().RemoveSuffix() + TCFString(".aif")), 0));
    const int32_t result = UQTAudioConverter::ExportMIDIToAIFF(file, played, kMIDISampleRate, progress,
                                                               progressStart, kMIDIPrepareUnits - 1);
    // What was written before the failure is deleted, so no broken sound file stays behind.
    if (result != kNoErr) {
        UFSSpec::Delete(played, false, false);
        LException::Throw(result, TCFString("The music of \"") + GetAssetDescription(1) +
                                      TCFString("\" could not be played into a sound file."));
    }
    UFSSpec::SetCreatorAndType(played, kArtworkCreator, uint32_t(platform::FourCharCode("AIFF")));
    return played;
}

void VeskoMediaAssetSoundFile::PrepareEncoding(CProgressIndicator* progress, int32_t progressStart,
                                               const TCFString& text, VeskoMediaAsset* parent)
{
    // An earlier preparation is undone first; otherwise fFileInfo would still be the last movie
    // and would be taken for the song.
    DoneEncoding();
    if (!fFileInfo || !fFileInfo->HasAudio())
        LException::Throw(kErrFileNotFound, TCFString("The sound of \"") + GetAssetDescription(1) +
                                                TCFString("\" cannot be found."));
    // One chapter, at the song's start.
    ClearSceneIndexTimes();
    AddSceneIndexTime(0);

    QImage background;
    int32_t index = 0;
    int32_t count = 1;
    if (auto* folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(parent)) {
        background = folder->GetPreview();
        count = folder->GetNumberOfItems();
        const VeskoMediaAssetList* songs = folder->GetSongList();
        // The list counts from 1 and the page's index from 0. A song that is not found would give
        // -1 and is shown as the first.
        index = songs != nullptr ? std::max(songs->FindIndexOf(this) - 1, 0) : 0;
    }
    const QImage page = BuildTrackGraphics(text, background, index, count);
    if (page.isNull())
        LException::Throw(kErrNilPointer);

    const int64_t duration = fFileInfo->GetDuration();
    if (duration <= 0)
        LException::Throw(kErrParam,
                          TCFString("\"") + GetAssetDescription(1) + TCFString("\" has no sound to play."));
    // Exactly 1.5 is not wide: a page of 720 by 480 is shown at 4:3, giving 1920 to 2160 and,
    // divided by 240, pixels of 8 to 9. A page of 1024 by 576 is wide and gives 9216 to 9216,
    // square pixels.
    const bool wide = double(page.width()) / page.height() > kWidePageAbove;
    const int32_t pixelWidth = (wide ? 16 : 4) * page.height();
    const int32_t pixelHeight = (wide ? 9 : 3) * page.width();
    const int32_t common = std::gcd(pixelWidth, pixelHeight);
    const bool dvd = gPrefs && gPrefs->GetVideoFormat() == kVideoFormatDVD;
    const TFSSpec sound = PlayableSound(progress, progressStart);
    std::unique_ptr<CFileInfo> played;
    // A different path means the sound was played into a new file, which needs a description of
    // its own; otherwise this stays null.
    if (!(sound == fFileInfo->GetFSSpec()))
        played = std::make_unique<CFileInfo>(sound);
    // DVD-Video holds the page as a still cell beside the sound, and the pause as the cell's still
    // time; the other discs play one movie of the page over the sound and the pause.
    std::unique_ptr<CFileInfo> picture =
        dvd ? MakePageMovie(page, duration, pixelWidth / common, pixelHeight / common)
            : MakeSongMovie(page, sound, parent, pixelWidth / common, pixelHeight / common);

    // The slots are changed only after the page, the sound and the movie are made, so an exception
    // from any of those leaves the song's own descriptions in place.
    fSavedFileInfo = fFileInfo;
    fSavedAudioFileInfo = fAudioFileInfo;
    fPreparedPicture = std::move(picture);
    fFileInfo = fPreparedPicture.get();
    // The song movie carries its sound; the page movie plays beside the song's sound.
    fPreparedSound = std::move(played);
    // The audio slot only borrows its pointer here: the description belongs to fPreparedSound or
    // to a saved slot. Off DVD it is null, because the sound is in the movie that fFileInfo names.
    if (!dvd)
        fAudioFileInfo = nullptr;
    else if (fPreparedSound)
        fAudioFileInfo = fPreparedSound.get();
    else
        fAudioFileInfo = fSavedAudioFileInfo != nullptr ? fSavedAudioFileInfo : fSavedFileInfo;

    if (progress != nullptr) {
        // The swap is complete by now, so if the user cancels here DoneEncoding can undo it as
        // after any preparation.
        progress->UpdateProgress(1);
        progress->CheckCancelCondition();
    }
}

std::unique_ptr<CFileInfo> VeskoMediaAssetSoundFile::MakePageMovie(const QImage& page, int64_t duration,
                                                                   int32_t aspectWidth, int32_t aspectHeight)
{
    platform::media::StillMovieFormat format;
    format.timeScale = kTicksPerSecond;
    // The format's duration has 32 bits, so a longer one is cut to the largest value instead of
    // wrapping round.
    format.duration = int32_t(std::min<int64_t>(duration, INT32_MAX));
    format.pixelAspectWidth = aspectWidth;
    format.pixelAspectHeight = aspectHeight;
    // The page movie is named after what it shows and how long, so that encoding the disc again takes
    // the one made before instead of leaving a new file each time.
    QCryptographicHash digest(QCryptographicHash::Sha1);
    // One fixed pixel format gives equal pages equal bytes. At four bytes a pixel the rows need no
    // padding, so no undefined bytes enter the digest.
    const QImage pixels = page.convertToFormat(QImage::Format_RGB32);
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes()));
    // Pixels alone do not tell 200 by 100 from 100 by 200 when all have one colour, nor a long
    // song from a short one, so size, duration and pixel shape are added to the digest.
    const int64_t shape[] = {pixels.width(), pixels.height(), format.duration, format.pixelAspectWidth,
                             format.pixelAspectHeight};
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(shape), sizeof shape));
    const std::string key = digest.result().toHex().left(12).toStdString();
    const TCFString name =
        USafeFileName::Make(fFileInfo->GetFSSpec().GetName().RemoveSuffix() + TCFString(" " + key + ".mov"));
    const TFSSpec movie = UMediaConvertedItems::GetItemSpec(name, 0);
    auto picture = std::make_unique<CFileInfo>(movie);
    // A file that is missing, or is there but holds no video, is written; one with video under
    // this name is used again.
    if (!picture->HasVideo()) {
        const int32_t result = platform::media::WriteStillMovie(movie.GetPOSIXPath(), page, format);
        if (result != kNoErr)
            LException::Throw(result);
        // Described afresh, because the first description was made before the movie was written.
        picture = std::make_unique<CFileInfo>(movie);
        if (!picture->HasVideo())
            LException::Throw(kErrNilPointer);
    }
    return picture;
}

std::unique_ptr<CFileInfo> VeskoMediaAssetSoundFile::MakeSongMovie(const QImage& page, const TFSSpec& sound,
                                                                   VeskoMediaAsset* parent,
                                                                   int32_t aspectWidth, int32_t aspectHeight)
{
    platform::media::SongsMoviePart part;
    part.page = page;
    part.sound = sound.GetPOSIXPath();
    // Only a song in a music folder gets a pause after it, as long as the folder sets between its
    // songs; a song on its own keeps the part's default.
    if (auto* folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(parent))
        part.pauseTicks = int64_t(folder->GetSecondsBetweenSongs()) * kTicksPerSecond;
    platform::media::SongsMovieFormat format;
    format.sampleRate = int32_t(GetCurrentSoundMode().mSampleRate);
    format.pixelAspectWidth = aspectWidth;
    format.pixelAspectHeight = aspectHeight;
    // Named after the song and not after the sound passed in, which may be a converted copy.
    // Unlike the page movie, each call makes a new file.
    const TFSSpec movie = UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(
        USafeFileName::Make(GetAudioFileInfo()->GetFSSpec().GetName().RemoveSuffix() + TCFString(".mov")),
        0));
    const int32_t result = platform::media::WriteSongsMovie(movie.GetPOSIXPath(), {part}, format, {});
    if (result != kNoErr)
        LException::Throw(result, TCFString("The sound of \"") + GetAssetDescription(1) +
                                      TCFString("\" could not be made into a movie."));
    auto made = std::make_unique<CFileInfo>(movie);
    // Both are needed, since PrepareEncoding leaves the audio slot null and relies on this movie
    // for the sound.
    if (!made->HasVideo() || !made->HasAudio())
        LException::Throw(kErrNilPointer);
    return made;
}

// Gives the song back its own descriptions. Without a prepared movie it does nothing, so it can be
// called at any time and more than once, as PrepareEncoding and the destructor do.
void VeskoMediaAssetSoundFile::DoneEncoding()
{
    if (!fPreparedPicture)
        return;
    // The slots are put back before the prepared descriptions are deleted, so they never point at
    // something already gone.
    fFileInfo = fSavedFileInfo;
    fAudioFileInfo = fSavedAudioFileInfo;
    fSavedFileInfo = nullptr;
    fSavedAudioFileInfo = nullptr;
    fPreparedPicture.reset();
    fPreparedSound.reset();
}
