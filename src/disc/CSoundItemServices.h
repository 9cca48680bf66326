#pragma once

#include "audio/items/USoundItem.h"

#include <functional>

// The disc model's answers to the sound items' factory: audio CDs and their volumes, the audio tracks of
// multitrack images, the folder of converted copies and the user's messages.
class CSoundItemServices : public ISoundItemFactoryServices {
public:
    int32_t GetFSIDForVolume(int16_t volume, int16_t* fileSystem) override;
    uint32_t GetDiscIDForVolume(int16_t volume) override;
    void CheckDiscTitles(uint32_t discID, const std::string& deviceName) override;
    int32_t GetVolumeDeviceName(int16_t volume, std::string& deviceName) override;
    std::vector<int16_t> GetMountedVolumes() override;
    bool IsValidMultitrackSoundFile(const TFSSpec& file) override;
    std::unique_ptr<CSoundFile> OpenMultitrackTrack(const TFSSpec& file, int32_t track) override;
    // kErrParam until the program says where converted copies go.
    TFSSpec GetConvertedItemsFolder(int16_t volume) override;
    void PostMessage(const TCFString& message) override;

    // Where converted copies of files on a volume go; the program installs it at start-up, as the
    // feature that keeps that folder lies above the disc model.
    using ConvertedItemsFolder = std::function<TFSSpec(int16_t volume)>;
    static void SetConvertedItemsFolder(ConvertedItemsFolder folder);

    // Makes these the factory's services; the program calls it at start-up.
    static void Install();
};
