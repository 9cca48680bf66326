#include "videodisc/VeskoMediaAssetMusicFolder.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/MediaAssetTexts.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"

#include <algorithm>

namespace {

using namespace MediaAssetKeys;

bool IsSong(const CFileInfo& info)
{
    return info.HasAudio() && !info.HasVideo() && !info.HasPicture();
}

}  // namespace

VeskoMediaAssetMusicFolder::VeskoMediaAssetMusicFolder()
{
    SetAssetType(kMediaAssetMusicFolder);
    fSecondsBetweenSongs = gPrefs ? gPrefs->GetSecondsBetweenSongs() : 2;
    SetAssetDescriptionsToDefaults(false);
}

void VeskoMediaAssetMusicFolder::DisposeAssetList()
{
    fSongs.Dispose();
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetMusicFolder::Duplicate() const
{
    auto copy = std::make_unique<VeskoMediaAssetMusicFolder>();
    copy->CopyMovieFrom(*this);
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
    fSongs.FillFromFolder(info.GetFSSpec(), kMaxSongs, IsSong, makeSong);
    SetAssetDescriptionsToDefaults(true);
    UpdatePreview();
}

void VeskoMediaAssetMusicFolder::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    VeskoMediaAssetMovie::InitializeWithDictionary(dictionary);
    int32_t seconds = 0;
    if (CCFDictionary(dictionary).GetSInt32(kSecondsBetweenSongs, seconds))
        fSecondsBetweenSongs = seconds;
    fSongs.Read(dictionary, kSongs);
    if (fSongs.Get()) {
        UpdateAssetDescriptionsToDefaults(false);
        UpdatePreview();
    }
}

void VeskoMediaAssetMusicFolder::Save(CFMutableDictionaryRef dictionary) const
{
    VeskoMediaAssetMovie::Save(dictionary);
    CCFDictionary(dictionary).SetSInt32(kSecondsBetweenSongs, fSecondsBetweenSongs);
    fSongs.Write(dictionary, kSongs);
}

int64_t VeskoMediaAssetMusicFolder::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    return fSongs.EstimatedSize(settings);
}

int32_t VeskoMediaAssetMusicFolder::GetDurationSeconds()
{
    return GetDurationSecondsConst();
}

int32_t VeskoMediaAssetMusicFolder::GetDurationSecondsConst() const
{
    const int32_t count = GetNumberOfItems();
    if (count == 0)
        return 0;
    return fSongs.Get()->GetDurationSeconds() + (count - 1) * fSecondsBetweenSongs;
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
    return dynamic_cast<VeskoMediaAssetSoundFile*>(fSongs.Nth(position));
}

void VeskoMediaAssetMusicFolder::AddSong(std::unique_ptr<VeskoMediaAssetSoundFile> song)
{
    if (!song)
        LException::Throw(kErrNilPointer);
    fSongs.Append(std::move(song));
    SetAssetDescriptionsToDefaults(true);
    UpdatePreview();
}

void VeskoMediaAssetMusicFolder::SetSecondsBetweenSongs(int32_t seconds)
{
    if (seconds == fSecondsBetweenSongs)
        return;
    fSecondsBetweenSongs = seconds;
    AssetChanged();
    if (gPrefs)
        gPrefs->SetSecondsBetweenSongs(seconds);
}

void VeskoMediaAssetMusicFolder::ProviderChanged(CCollaborator* provider, int32_t message, void* info)
{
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
    return MediaAssetTexts::CountText(kMusicFolderOneSong, kMusicFolderSongs, count);
}

void VeskoMediaAssetMusicFolder::SetAssetDescriptionsToDefaults(bool broadcast)
{
    const TCFString title =
        fFileInfo ? fFileInfo->GetFSSpec().GetDisplayName() : MediaAssetTexts::Text(kMusicFolderUntitled);
    SetDefaultAssetDescription(1, title, false);
    SetDefaultAssetDescription(2, CountText(GetNumberOfItems()), false);
    SetDefaultAssetDescription(3, MediaAssetTexts::TimeText(GetDurationSecondsConst()), false);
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
    if (MediaAssetTexts::IsCountText(GetAssetDescription(2), kMusicFolderOneSong, kMusicFolderSongs)) {
        const TCFString text = CountText(GetNumberOfItems());
        SetAssetDescription(2, text);
        SetDefaultAssetDescription(2, text, true);
    }
}

int32_t VeskoMediaAssetMusicFolder::GetKeySongIndex() const
{
    const int32_t songs = GetNumberOfItems();
    if (songs == 0)
        return 0;
    return int32_t(std::clamp<int64_t>(fPreviewTime, 1, songs));
}

void VeskoMediaAssetMusicFolder::SetKeySongIndex(int32_t song)
{
    fPreviewTime = song;
    fPreviewTime = GetKeySongIndex();
    UpdatePreview();
    AssetChanged();
}

void VeskoMediaAssetMusicFolder::UpdatePreview()
{
    if (VeskoMediaAssetSoundFile* key = GetNthSong(GetKeySongIndex())) {
        key->UpdatePreview();
        fPreview = key->GetPreview();
    }
}

void VeskoMediaAssetMusicFolder::ForgetPreview()
{
    fPreview = QImage();
    for (int32_t i = 1; i <= GetNumberOfItems(); ++i)
        if (VeskoMediaAssetSoundFile* song = GetNthSong(i))
            song->ForgetPreview();
    AssetChanged();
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
                                                 const TCFString& text, VeskoMediaAsset*)
{
    int32_t base = progressStart;
    for (int32_t i = 1; i <= GetNumberOfItems(); ++i) {
        VeskoMediaAssetSoundFile* song = GetNthSong(i);
        if (song == nullptr)
            continue;
        song->PrepareEncoding(progress, base, text, this);
        base += song->GetPrepareProgress();
    }
}

void VeskoMediaAssetMusicFolder::DoneEncoding()
{
    for (int32_t i = 1; i <= GetNumberOfItems(); ++i)
        if (VeskoMediaAssetSoundFile* song = GetNthSong(i))
            song->DoneEncoding();
}
