#pragma once

#include "videodisc/VeskoMediaAssetMovie.h"

#include <cstdint>
#include <memory>

// The camera asset's title as a movie's title: "^0" is the camera asset's description 1.
constexpr int16_t kImportedMovieTitleList = 18101;
constexpr int16_t kImportedMovieTitleIndex = 102;
// A movie whose preview picture cannot be made is no usable asset.
constexpr int32_t kErrNoPreviewPicture = -8961;
// Prepare units of rendering a music track into a sound file.
constexpr int32_t kMusicTrackPrepareProgress = 16;
// The rate a music track is rendered at.
constexpr int32_t kMusicTrackRenderRate = 48000;

// A movie that is not an MPEG stream, read through the movie reader. It takes the movie's tags as its
// default descriptions, keeps DivX export settings, reads the chapter track and a caption file beside
// the movie, and renders a music-only sound track into a temporary AIFF file before it is encoded.
class VeskoMediaAssetVideo : public VeskoMediaAssetMovie {
public:
    VeskoMediaAssetVideo();
    ~VeskoMediaAssetVideo() override;

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    // -8961 when no preview picture can be made from the movie.
    void InitializeWithFileInfo(CFileInfo& info) override;
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;
    // Keeps a copy, reads the file's tags, then the defaults; the audio stream index stays.
    void SetFileInfo(const CFileInfo* info) override;
    void SetAssetDescriptionsToDefaults(bool broadcast) override;

    TCFString GetCellSummaryText() const override;
    void SetDivXSettings(const DivXSettings* settings) override;
    const DivXSettings* GetDivXSettings() const override;

    // 16 when the sound is a music track, else 0.
    int32_t GetPrepareProgress() override;
    void PrepareEncoding(CProgressIndicator* progress, int32_t progressStart, const TCFString& text,
                         VeskoMediaAsset* related) override;
    void DoneEncoding() override;
    bool IsPrepared() const { return fPrepared; }

    // After a tape import: the camera asset's title (in message 102 of list 18101) and its second line.
    virtual void CopyVideoAssetDescriptionsFromCameraAsset(const VeskoMediaAsset* camera);

private:
    // The description whose sound is a music track: the separate audio file's, else the file's.
    const CFileInfo* MusicTrackSource() const;

    CFileInfo* fSavedAudioFileInfo = nullptr;  // put aside while prepared; owned as fAudioFileInfo was
    bool fPrepared = false;
};
