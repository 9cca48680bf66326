#include "videodisc/VeskoMediaAssetSoundFile.h"

#include "audio/files/CSoundFile.h"
#include "audio/files/SoundMode.h"
#include "media/convert/probe/CFileInfo.h"

#include <exception>

VeskoMediaAssetSoundFile::~VeskoMediaAssetSoundFile() = default;

VeskoMediaAssetSoundFile::VeskoMediaAssetSoundFile()
{
    SetAssetType(kMediaAssetSoundFile);
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetSoundFile::Duplicate() const
{
    auto copy = std::make_unique<VeskoMediaAssetSoundFile>();
    copy->CopyMovieFrom(*this);
    copy->fTagsReadFrom = fTagsReadFrom;
    if (fPictureInfo)
        copy->fPictureInfo = std::make_unique<CFileInfo>(*fPictureInfo);
    return copy;
}

void VeskoMediaAssetSoundFile::ReadTags()
{
    if (!fFileInfo) {
        SetTags({}, {}, {}, {});
        fTagsReadFrom = TFSSpec();
        return;
    }
    const TFSSpec file = fFileInfo->GetFSSpec();
    if (fTagsReadFrom.IsValid() && fTagsReadFrom == file)
        return;
    fTagsReadFrom = file;
    TCFString title, artist, album;
    try {
        const std::unique_ptr<CSoundFile> sound = CSoundFile::OpenSoundFile(file, kSoundModeCD);
        // The reader falls back to the file's name for a title; a song without a title tag has none.
        title = sound->GetTrackTitle();
        if (title == sound->GetName().RemoveSuffix())
            title = TCFString();
        artist = sound->GetTrackArtist();
        album = sound->GetAlbum();
    } catch (const std::exception&) {
        // A file whose sound cannot be read has no tags; the encoder reports the file itself.
    }
    SetTags(title, artist, album, {});
}

void VeskoMediaAssetSoundFile::InitializeWithFileInfo(CFileInfo& info)
{
    SetFileInfo(&info);
    UpdatePreview();
}

void VeskoMediaAssetSoundFile::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    VeskoMediaAssetMovie::InitializeWithDictionary(dictionary);
    UpdatePreview();
}

void VeskoMediaAssetSoundFile::SetAssetDescriptionsToDefaults(bool broadcast)
{
    ReadTags();
    VeskoMediaAsset::SetAssetDescriptionsToDefaults(false);
    if (!fTitle.IsEmpty())
        fDefaultDescriptions[0] = fTitle;
    if (!fArtist.IsEmpty() || !fAlbum.IsEmpty())
        fDescriptions[1] = fArtist.IsEmpty() || fAlbum.IsEmpty() ? fArtist + fAlbum
                                                                 : fArtist + TCFString(" \u2013 ") + fAlbum;
    if (broadcast)
        AssetChanged();
}

bool VeskoMediaAssetSoundFile::HasNonGenericPreview() const
{
    return fPictureInfo != nullptr;
}

int64_t VeskoMediaAssetSoundFile::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    // The video of a song is one still picture: its sound is what takes the room.
    const int64_t bytes = int64_t(GetDurationSeconds()) * settings.mAudio.mBitRate / 8;
    return bytes + bytes / 50;
}

void VeskoMediaAssetSoundFile::SetPictureFileInfo(const CFileInfo* info)
{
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
        CFileInfo copy(*standard);
        fPreview = copy.GetPreview(copy.GetPreviewTime());
    } else {
        fPreview = QImage();
    }
}
