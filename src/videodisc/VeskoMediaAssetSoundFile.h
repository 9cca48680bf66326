#pragma once

#include "videodisc/VeskoMediaAssetMovie.h"

#include "audio/files/SoundMode.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>

class TFSSpec;
namespace platform::media {
class PlayableMovie;
}

// The modes in which sounds become the sound of a disc's movie: CD audio, and DVD-Video's linear PCM.
constexpr AudioStreamBasicDescription kSoundModeDVD48_16_2{48000.0, kAudioFormatLinearPCM, 14, 4, 1, 4, 2, 16,
                                                           0};
constexpr AudioStreamBasicDescription kSoundModeDVD48_24_2{48000.0, kAudioFormatLinearPCM, 14, 6, 1, 6, 2, 24,
                                                           0};
constexpr AudioStreamBasicDescription kSoundModeDVD96_24_2{96000.0, kAudioFormatLinearPCM, 14, 6, 1, 6, 2, 24,
                                                           0};
// The "DVD PCM mode" preference's values.
constexpr int32_t kDVDPCMMode48_16 = 0x01301002;
constexpr int32_t kDVDPCMMode48_24 = 0x01301802;
constexpr int32_t kDVDPCMMode96_24 = 0x01601802;
// Artwork in a sound file's tags this small is a placeholder, not a picture.
constexpr int64_t kSmallestArtworkBytes = 128;

// The application's picture for sounds without one of their own.
inline constexpr char kDefaultAudioImageName[] = "SoundFile.png";

// One song (kind 7): its title, artist and album come from the file's tags, empty when it has none.
class VeskoMediaAssetSoundFile : public VeskoMediaAssetMovie {
public:
    VeskoMediaAssetSoundFile();
    ~VeskoMediaAssetSoundFile() override;

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;
    void SetAssetDescriptionsToDefaults(bool broadcast) override;
    bool IsMovieAsset() const override { return true; }
    // The sound file's whole length; a song is never trimmed.
    int32_t GetDurationSeconds() override;
    // The mode sounds are turned into for the disc being made, from the disc and sound preferences.
    static AudioStreamBasicDescription GetCurrentSoundMode();
    bool HasNonGenericPreview() const override;
    // The track number and year the file's tags tell, 0 for none: shown where songs are listed.
    uint32_t GetTaggedTrackNumber();
    uint32_t GetTaggedYear();
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    // The song's picture source: a picture file becomes the picture, any other (or null) the default.
    void SetPictureFileInfo(const CFileInfo* info);
    void UpdatePreview() override;

    // While a disc is encoded the song is a movie: its title picture, rendered from its picture and
    // descriptions into a still movie as long as the sound (plus the folder's pause on discs without
    // still cells), with the sound beside it. Done puts the song's own descriptions back.
    // A MIDI song is played into a sound file first, which takes longer.
    int32_t GetPrepareProgress() override;
    // The sound the disc gets: the song's file, or for a MIDI song a sound file played from it into the
    // converted-items folder (progress from `progressStart`).
    TFSSpec PlayableSound(CProgressIndicator* progress, int32_t progressStart);
    void PrepareEncoding(CProgressIndicator* progress, int32_t progressStart, const TCFString& text,
                         VeskoMediaAsset* parent) override;
    void DoneEncoding() override;
    bool IsPrepared() const { return fPreparedPicture != nullptr; }

    // The song's title page: its picture (the user's, the file's artwork, `background`, the default),
    // the project's name and the song's three descriptions; the `index`-th (0-based) of `count`.
    QImage BuildTrackGraphics(const TCFString& text, const QImage& background, int32_t index,
                              int32_t count) const;
    // Whether the file is the application's default audio picture.
    static bool IsDefaultAudioImageSpec(const TFSSpec& spec);
    // Whether `picture` is one the user chose for the sound: not the sound itself, not the default
    // picture, not something made in the converted-items folder.
    static bool HasCustomPicture(const CFileInfo* picture, const CFileInfo* audio);

    // The song as the editors play it: its sound under the default audio picture, which stays `extra`
    // (1/600 s) longer; *duration gets the movie's length in 90 kHz ticks, 0 when none is made.
    std::unique_ptr<platform::media::PlayableMovie> BuildPreviewMovie(int32_t extra, int64_t* duration) const;

private:
    void ReadTags();
    std::array<TCFString, 3> DefaultTexts();
    // The artwork of the sound file's tags, written to the converted-items folder as the song's
    // picture; nothing when the user chose one or the tags hold none that can be shown.
    void TakeArtworkFromTags();
    QImage ChoosePicture(const QImage& background) const;
    std::unique_ptr<CFileInfo> MakePageMovie(const QImage& page, int64_t duration, int32_t aspectWidth,
                                             int32_t aspectHeight);
    std::unique_ptr<CFileInfo> MakeSongMovie(const QImage& page, const TFSSpec& sound,
                                             VeskoMediaAsset* parent, int32_t aspectWidth,
                                             int32_t aspectHeight);
    // Descriptions of the song itself while the prepared ones stand in the base's slots.
    CFileInfo* fSavedFileInfo = nullptr;
    CFileInfo* fSavedAudioFileInfo = nullptr;
    std::unique_ptr<CFileInfo> fPreparedPicture;
    std::unique_ptr<CFileInfo> fPreparedSound;  // a MIDI song's sound while prepared
    std::unique_ptr<CFileInfo> fPictureInfo;
    TFSSpec fTagsReadFrom;  // the file whose tags are held
    uint32_t fTaggedTrackNumber = 0;
    uint32_t fTaggedYear = 0;
};
