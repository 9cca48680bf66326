#pragma once

#include "videodisc/VeskoMediaAssetMovie.h"

#include <QImage>

#include <cstdint>
#include <memory>

class TFSSpec;
namespace platform::media {
class PlayableMovie;
}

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
    void SetAssetDescriptionsToDefaults(bool broadcast) override;
    bool IsMovieAsset() const override { return false; }
    bool HasNonGenericPreview() const override;
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    // The song's picture source: a picture file becomes the picture, any other (or null) the default.
    void SetPictureFileInfo(const CFileInfo* info);
    void UpdatePreview() override;

    // While a disc is encoded the song is a movie: its title picture, rendered from its picture and
    // descriptions into a still movie as long as the sound (plus the folder's pause on discs without
    // still cells), with the sound beside it. Done puts the song's own descriptions back.
    int32_t GetPrepareProgress() override { return 1; }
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
    QImage ChoosePicture(const QImage& background) const;
    // Descriptions of the song itself while the prepared ones stand in the base's slots.
    CFileInfo* fSavedFileInfo = nullptr;
    CFileInfo* fSavedAudioFileInfo = nullptr;
    std::unique_ptr<CFileInfo> fPreparedPicture;
    std::unique_ptr<CFileInfo> fPictureInfo;
    TFSSpec fTagsReadFrom;  // the file whose tags are held
};
