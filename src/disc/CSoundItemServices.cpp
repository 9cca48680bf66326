/*
 * Answers the sound items' questions by passing them on to the CD utilities, the title lookup, the
 * volume list and the image reader. The one piece of changeable state is a process-wide function
 * that names the folder for converted copies; it must be set before that folder is first asked
 * for. A single static instance serves the factory once it has been installed.
 */
#include "disc/CSoundItemServices.h"

#include "audio/files/CSoundFile.h"
#include "audio/sources/UAudioCDTitles.h"
#include "core/LException.h"
#include "core/types/UHFS.h"
#include "disc/UDisc.h"
#include "images/cd/CBinFile.h"
#include "images/cd/UCDUtils.h"
#include "platform/Errors.h"

#include <mutex>

namespace {

std::mutex sFolderLock;
CSoundItemServices::ConvertedItemsFolder sFolder;

}  // namespace

int32_t CSoundItemServices::GetFSIDForVolume(int16_t volume, int16_t* fileSystem)
{
    int16_t id = 0;
    const int32_t status = UCDUtils::GetFSIDForVolume(volume, &id);
    // Written whatever the status is, so a caller has to look at the status before using the id.
    if (fileSystem != nullptr)
        *fileSystem = id;
    return status;
}

uint32_t CSoundItemServices::GetDiscIDForVolume(int16_t volume)
{
    return UCDUtils::GetDiscIDForVolume(volume);
}

void CSoundItemServices::CheckDiscTitles(uint32_t discID, const std::string& /*deviceName*/)
{
    UAudioCDTitles::CheckDiscTitle(discID);
}

int32_t CSoundItemServices::GetVolumeDeviceName(int16_t volume, std::string& deviceName)
{
    return UCDUtils::GetBSDDeviceForVolume(volume, deviceName);
}

std::vector<int16_t> CSoundItemServices::GetMountedVolumes()
{
    std::vector<tVolume> volumes;
    UHFSExtras::GetVolumes(volumes, false);
    std::vector<int16_t> numbers;
    for (const tVolume& volume : volumes)
        numbers.push_back(volume.vRefNum);
    return numbers;
}

bool CSoundItemServices::IsValidMultitrackSoundFile(const TFSSpec& file)
{
    CImageFileInfo info;
    return CBinSoundFile::IsValidMultitrackSoundFile(file, info);
}

std::unique_ptr<CSoundFile> CSoundItemServices::OpenMultitrackTrack(const TFSSpec& file, int32_t track)
{
    auto reader = std::make_unique<CBinSoundFile>(track, kSoundModeCD);
    reader->Initialize(file);
    return reader;
}

TFSSpec CSoundItemServices::GetConvertedItemsFolder(int16_t volume)
{
    ConvertedItemsFolder folder;
    {
        // The function is copied under the lock and called after its release, so a slow callback,
        // or one that sets a new function, cannot block on sFolderLock.
        const std::lock_guard lock(sFolderLock);
        folder = sFolder;
    }
    if (!folder)
        LException::Throw(kErrParam);
    return folder(volume);
}

void CSoundItemServices::PostMessage(const TCFString& message)
{
    // The sound items post only their failures.
    UDisc::PostErrorText(message);
}

void CSoundItemServices::SetConvertedItemsFolder(ConvertedItemsFolder folder)
{
    const std::lock_guard lock(sFolderLock);
    sFolder = std::move(folder);
}

void CSoundItemServices::Install()
{
    // Static, so the pointer given to USoundItem outlives this call; installing again passes the
    // same object.
    static CSoundItemServices services;
    USoundItem::SetServices(&services);
}
