/*
 * Fills a movie asset from its file or a saved dictionary, and swaps its sound for a rendered one
 * around an encode. SetFileInfo stores the tags from which SetAssetDescriptionsToDefaults then
 * takes its texts. PrepareEncoding sets the old audio description aside and puts the rendered one
 * in fAudioFileInfo; DoneEncoding undoes that, and fPrepared tells which of the two states holds.
 */
#include "videodisc/VeskoMediaAssetVideo.h"

#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/UQTAudioConverter.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"

namespace {

constexpr uint32_t kAIFFCreator = platform::FourCharCode("RORO");
constexpr uint32_t kAIFFType = platform::FourCharCode("AIFF");

}  // namespace

VeskoMediaAssetVideo::VeskoMediaAssetVideo()
{
    SetAssetType(kMediaAssetVideo);
}

VeskoMediaAssetVideo::~VeskoMediaAssetVideo()
{
    // Frees a rendered description and puts the original back in fAudioFileInfo before the base
    // class is destroyed.
    DoneEncoding();
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetVideo::Duplicate() const
{
    auto copy = std::make_unique<VeskoMediaAssetVideo>();
    copy->CopyMovieFrom(*this);
    return copy;
}

void VeskoMediaAssetVideo::SetFileInfo(const CFileInfo* info)
{
    // The base resets the audio stream index from the file; a movie keeps the one chosen.
    const int32_t streamIndex = fAudioStreamIndex;
    // fAudioFileInfo may point to the same object as fFileInfo, so it is cleared first or it would
    // dangle after the delete. A separate audio description is kept.
    if (fAudioFileInfo == fFileInfo)
        fAudioFileInfo = nullptr;
    delete fFileInfo;
    fFileInfo = info ? new CFileInfo(*info) : nullptr;
    fAudioStreamIndex = streamIndex;
    if (fFileInfo) {
        const CSoundFileMetaData tags(fFileInfo->GetFSSpec(), 0);
        SetTags(tags.title, tags.artist, tags.album, tags.comment);
    } else {
        // With no file the tags are emptied, so the defaults below cannot take the previous file's
        // title or album.
        SetTags({}, {}, {}, {});
    }
    SetAssetDescriptionsToDefaults(true);
    AssetChanged();
}

void VeskoMediaAssetVideo::SetAssetDescriptionsToDefaults(bool broadcast)
{
    // The base is told not to broadcast because the tags below may still replace its texts.
    VeskoMediaAsset::SetAssetDescriptionsToDefaults(false);
    // A movie's own tags name it better than its file name does.
    if (!fTitle.IsEmpty()) {
        SetDefaultAssetDescription(1, fTitle, broadcast);
        SetAssetDescription(1, fTitle);
    }
    // Each tag counts by itself: a file with an album but no title keeps the base's description 1
    // and gets the album as description 2.
    if (!fAlbum.IsEmpty()) {
        SetDefaultAssetDescription(2, fAlbum, broadcast);
        SetAssetDescription(2, fAlbum);
    }
    if (broadcast)
        AssetChanged();
}

void VeskoMediaAssetVideo::InitializeWithFileInfo(CFileInfo& info)
{
    SetFileInfo(&info);
    UpdatePreview();
    // A movie whose reads fail is no movie without a picture: the user is told the file and the place.
    if (fPreview.isNull() && fFileInfo && !fFileInfo->GetPreviewReadFailure().IsEmpty())
        LException::Throw(kErrIO, fFileInfo->GetPreviewReadFailure());
    // Both throws come before scene marks, captions and chapters are looked for.
    if (fPreview.isNull())
        LException::Throw(kErrNoPreviewPicture);
    uint8_t asGraphic = 0;
    uint8_t asMovie = 0;
    if (info.CanOpenWithQuickTime(&asGraphic, &asMovie)) {
        try {
            LoadSceneChangesFromQTMovie(info.GetFSSpec());
        } catch (const std::exception&) {
            // A movie whose chapter list cannot be read simply has no scene marks from it.
        }
    }
    fSavedAudioFileInfo = nullptr;
    fPrepared = false;
    CheckClosedCaptionFile();
    CheckChapterMarkers();
}

void VeskoMediaAssetVideo::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    // Unlike InitializeWithFileInfo, this method does not itself refuse a movie without a preview.
    VeskoMediaAssetMovie::InitializeWithDictionary(dictionary);
    fSavedAudioFileInfo = nullptr;
    fPrepared = false;
    ReadDivXSettings(dictionary);
    CheckClosedCaptionFile();
    CheckChapterMarkers();
}

void VeskoMediaAssetVideo::Save(CFMutableDictionaryRef dictionary) const
{
    VeskoMediaAssetMovie::Save(dictionary);
    SaveDivXSettings(dictionary);
}

TCFString VeskoMediaAssetVideo::GetCellSummaryText() const
{
    return MovieCellSummaryText();
}

void VeskoMediaAssetVideo::SetDivXSettings(const DivXSettings* settings)
{
    StoreDivXSettings(settings);
}

const DivXSettings* VeskoMediaAssetVideo::GetDivXSettings() const
{
    return StoredDivXSettings();
}

const CFileInfo* VeskoMediaAssetVideo::MusicTrackSource() const
{
    // A separate audio file decides alone: if its format is not kAudioMusic the result is null,
    // even when the movie's own track is music.
    if (fAudioFileInfo)
        return fAudioFileInfo->GetAudioFormat() == kAudioMusic ? fAudioFileInfo : nullptr;
    if (fFileInfo && fFileInfo->GetAudioFormat() == kAudioMusic)
        return fFileInfo;
    return nullptr;
}

int32_t VeskoMediaAssetVideo::GetPrepareProgress()
{
    const CFileInfo* sound = GetAudioFileInfo();
    // PrepareEncoding hands the exporter the same constant, so the units announced here match
    // those it reports.
    return sound && sound->GetAudioFormat() == kAudioMusic ? kMusicTrackPrepareProgress : 0;
}

void VeskoMediaAssetVideo::PrepareEncoding(CProgressIndicator* progress, int32_t progressStart,
                                           const TCFString&, VeskoMediaAsset*)
{
    // A second run would set the rendered description aside as if it were the original, and the
    // original would be lost.
    if (fPrepared)
        return;
    const CFileInfo* source = MusicTrackSource();
    if (!source)
        return;
    const TFSSpec sourceFile = source->GetFSSpec();
    const TCFString name = sourceFile.GetName().RemoveSuffix() + TCFString(".aif");
    const TFSSpec rendered =
        UMediaConvertedItems::MakeFileTemporary(UMediaConvertedItems::GetItemSpec(name, 0));
    UFSSpec::CreateFile(rendered, kAIFFCreator, kAIFFType);
    if (const int32_t result =
            UQTAudioConverter::ExportMIDIToAIFF(sourceFile, rendered, kMusicTrackRenderRate, progress,
                                                progressStart, kMusicTrackPrepareProgress)) {
        // Nothing has been swapped yet, so after a failed export the asset stays unprepared with
        // its old sound.
        UFSSpec::Delete(rendered, false, false);
        LException::Throw(result);
    }
    auto renderedInfo = std::make_unique<CFileInfo>(rendered);
    // This is null when the music is in the movie itself and no audio description was set;
    // DoneEncoding then restores null.
    fSavedAudioFileInfo = fAudioFileInfo;
    fAudioFileInfo = renderedInfo.release();
    fPrepared = true;
}

void VeskoMediaAssetVideo::DoneEncoding()
{
    if (!fPrepared)
        return;
    // The test keeps a description shared with fFileInfo from being deleted here.
    if (fAudioFileInfo != fFileInfo)
        delete fAudioFileInfo;
    fAudioFileInfo = fSavedAudioFileInfo;
    fSavedAudioFileInfo = nullptr;
    fPrepared = false;
}

void VeskoMediaAssetVideo::CopyVideoAssetDescriptionsFromCameraAsset(const VeskoMediaAsset* camera)
{
    if (!camera)
        return;
    const TCFString title = TCFString(kImportedMovieTitleList, kImportedMovieTitleIndex)
                                .PlugParams(camera->GetAssetDescription(1));
    SetAssetDescription(1, title);
    SetAssetDescription(2, camera->GetAssetDescription(2));
}
