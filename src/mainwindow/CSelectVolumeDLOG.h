#pragma once

#include "core/types/TFSSpec.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <vector>

class CDataHFSVolume;
class CWindow;

// What the volume list knows of a mounted volume, and why it cannot be copied as a track.
struct tVolumeEntry {
    int16_t vRefNum = 0;
    int64_t size = 0;
    uint32_t flags = 0;
};

// The reasons a volume cannot be used; bit i shows message i + 1 of the status texts.
constexpr uint32_t kVolStartup = 0x001;      // while not optimising
constexpr uint32_t kVolApplication = 0x002;  // while not optimising
constexpr uint32_t kVolRemote = 0x004;
constexpr uint32_t kVolShared = 0x008;
constexpr uint32_t kVolISO = 0x010;
constexpr uint32_t kVolHighSierra = 0x020;
constexpr uint32_t kVolAudioCD = 0x040;
constexpr uint32_t kVolMFS = 0x080;
constexpr uint32_t kVolForeign = 0x100;
constexpr uint32_t kVolFS55DF = 0x200;
constexpr uint32_t kVolFS6375 = 0x400;
constexpr uint32_t kVolTooLargeForHFS = 0x800;  // while optimising

// The facts the flags are made from.
struct tVolumeFacts {
    bool startup = false;
    bool application = false;
    bool remote = false;
    bool shared = false;
    uint16_t fsID = 0;
    uint16_t signature = 0;
    bool tooLargeForHFS = false;
};

// Chooses the mounted volume a volume-copy track copies, with its optimise, bootable and auto-start
// options.
class CSelectVolumeDLOG : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "Dialogs";
    static constexpr const char* kWindow = "SelectVolume";
    static constexpr THIViewID kListID{uint32_t(platform::FourCharCode("VoLs")), 0};
    static constexpr THIViewID kOptimizeID{uint32_t(platform::FourCharCode("Opti")), 0};
    static constexpr THIViewID kBootableID{uint32_t(platform::FourCharCode("Boot")), 0};
    static constexpr THIViewID kAutoStartID{uint32_t(platform::FourCharCode("AStr")), 0};
    static constexpr THIViewID kAutoStartNameID{uint32_t(platform::FourCharCode("ASnm")), 0};
    static constexpr THIViewID kChooseID{uint32_t(platform::FourCharCode("ASch")), 0};
    static constexpr THIViewID kOKID{uint32_t(platform::FourCharCode("okBt")), 0};
    static constexpr int16_t kStatusStrings = 207;
    static constexpr int16_t kRefusalStrings = 208;
    static constexpr int16_t kAutoStartStrings = 234;
    static constexpr int16_t kUsableStatus = 13;
    static constexpr uint8_t kForcedOptimize = 0xF0;  // -16: the track must be optimised

    static uint32_t StateFlags(const tVolumeFacts& facts, bool hfsCheck);
    // The message of the refusal of a volume with these flags (0 for none).
    static int16_t RefusalIndex(uint32_t flags);
    static int16_t StatusIndex(uint32_t flags);
    // 0 when the file can start by itself: a file at the root of its volume with a name below 12
    // characters; else 2 (name too long), 3 (not at the root) or 4 (a folder).
    static int16_t AutoStartRefusal(const TFSSpec& file);
    // HFS Plus volumes whose used bytes or file count a plain HFS volume cannot hold.
    static bool TooLargeForHFS(int16_t vRefNum);
    // The mounted volumes of non-zero size, each with its flags.
    static std::vector<tVolumeEntry> ListVolumes(bool hfsCheck);

    // On OK the track takes the options and `vRefNum` the chosen volume.
    static bool RunSelectVolumeDialog(CDataHFSVolume& track, int16_t& vRefNum, CWindow* parent);
    static CSelectVolumeDLOG* GetCurrent() { return sCurrent; }

    CSelectVolumeDLOG();
    ~CSelectVolumeDLOG() override;
    void ISelectVolumeDLOG();
    int32_t ProcessHICommand(uint32_t command) override;

    // The selected volume when it can be used; else 0, and with `alert` the user is told why.
    int16_t GetSelectedVolume(bool alert);
    void UpdateList();
    void SetInitialSelection(int16_t vRefNum);
    void AdjustButtons();
    void SetAutoStartSpec(const TFSSpec& file);
    void SelectAutoStartFile();

private:
    static inline CSelectVolumeDLOG* sCurrent = nullptr;
    std::vector<tVolumeEntry> fEntries;
    bool fHFSCheck = false;
};
