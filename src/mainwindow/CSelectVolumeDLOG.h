#pragma once

#include "core/types/TFSSpec.h"
#include "mainwindow/CVolList.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class CDataHFSVolume;
class CWindow;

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
    static constexpr int16_t kAutoStartStrings = 234;
    static constexpr uint8_t kForcedOptimize = 0xF0;  // -16: the track must be optimised
    static constexpr int32_t cmdListDoubleClick = 29000;
    // 0 when the file can start by itself: a file at the root of its volume with a name below 12
    // characters; else 2 (name too long), 3 (not at the root) or 4 (a folder).
    static int16_t AutoStartRefusal(const TFSSpec& file);

    // On OK the track takes the options and `vRefNum` the chosen volume.
    static bool RunSelectVolumeDialog(CDataHFSVolume& track, int16_t& vRefNum, CWindow* parent);
    static CSelectVolumeDLOG* GetCurrent() { return sCurrent; }

    CSelectVolumeDLOG();
    ~CSelectVolumeDLOG() override;
    void ISelectVolumeDLOG();
    int32_t ProcessHICommand(uint32_t command) override;
    void DoCommand(int32_t command) override;
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    // Volumes mounted or unmounted while the program was in the background show on return.
    void Resume() override;

    virtual void AdjustButtons();
    virtual void SetAutoStartSpec(const TFSSpec& file);
    virtual void SelectAutoStartFile();

    CVolList* GetList() const { return fList; }

private:
    static inline CSelectVolumeDLOG* sCurrent = nullptr;
    CVolList* fList = nullptr;
};
