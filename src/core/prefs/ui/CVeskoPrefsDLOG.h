#pragma once

#include "core/prefs/CVeskoPrefs.h"
#include "framework/dialogs/CDLOGDialog.h"

#include <array>
#include <cstdint>
#include <vector>

// The modal dialog of the older settings record: where the disk cache lives, the RAM cache, disc-at-once,
// CD-Text and the drive that reads audio. Only OK changes the record, which is then written.
class CVeskoPrefsDLOG : public CDLOGDirector {
public:
    static constexpr int16_t kDialogID = 1038;
    enum : int16_t {
        kDiskCacheItem = 3,
        kRamCacheItem = 4,
        kRamCacheCaption = 5,
        kPreferDAOItem = 6,
        kDriveItem = 8,
        kTestButton = 9,
        kCDTextItem = 14
    };
    static constexpr int32_t kTestCommand = 25080;
    // The RAM-cache values, item n at index n - 1.
    static constexpr std::array<int32_t, 12> cRamCacheMap = {-1, -2, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256};

    // A volume the disk cache can live on, and a drive that reads audio.
    struct Volume {
        int16_t refNum = 0;
        TCFString name;
        int64_t freeBytes = 0;
    };
    // What the dialog needs of the layers above and beside it: the mounted volumes, the drives of the
    // CD driver pool and their audio-extraction test. The application installs its own; until then the
    // volumes are the mounted file systems, there is no drive and the test is not available.
    class Services {
    public:
        virtual ~Services() = default;
        virtual std::vector<Volume> MountedVolumes();
        virtual int16_t StartupVolume();
        virtual int16_t ApplicationVolume();
        virtual std::vector<tCDDriverIdentification> Drives();
        virtual std::vector<TCFString> DriveNames();
        // 0, or kErrUnimplemented without the audio layer.
        virtual int32_t TestAudioExtraction(const tCDDriverIdentification& drive);
    };
    static Services* SetServices(Services* services);
    static Services& GetServices();

    // Runs the dialog on the settings; answers the command that ended it. The record changes, and is
    // written, only on OK.
    static int32_t Run(CVeskoPrefs& prefs);

    // The pop-up item of a stored RAM-cache value, and the value of an item.
    static int16_t RamCacheItem(int32_t value);
    static int32_t RamCacheValue(int16_t item);

    CVeskoPrefsDLOG();
    ~CVeskoPrefsDLOG() override;

    void IVeskoPrefsDLOG(CVeskoPrefs& prefs);
    void DoCommand(int32_t command) override;
    // The record as OK would leave it.
    tVeskoPrefsRecord CollectRecord(const tVeskoPrefsRecord& from) const;

private:
    CVeskoPrefs* fPrefs = nullptr;
    std::vector<Volume> fVolumes;
    std::vector<tCDDriverIdentification> fDrives;
};

// The settings' way to the dialogs of this folder: DoPrefDialog runs CVeskoPrefsDLOG, and the changes
// of interface settings reach the windows through UVeskoGUI. The application installs it (or one
// derived from it) with CVeskoPrefs::SetServices.
class CPrefsUIServices : public CVeskoPrefs::Services {
public:
    void UpdateGUI(int32_t flags) override;
    int32_t DoPrefDialog() override;
};
