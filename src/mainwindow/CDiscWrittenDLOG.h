#pragma once

#include "core/threads/LPeriodical.h"
#include "recording/WriteOptions.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

// Asked after a disc was written: verify it, keep it in the drive (mount) or eject it. Left alone for
// ten seconds with Verify offered, it verifies by itself.
class CDiscWrittenDLOG : public CNibDialogDirector, public LPeriodical {
public:
    static constexpr uint32_t kCmdVerify = 0x64566572;     // 'dVer'
    static constexpr uint32_t kCmdMount = 0x644D6E74;      // 'dMnt'
    static constexpr THIViewID kIconID{0x6449636F, 0};     // 'dIco'
    static constexpr THIViewID kMessageID{0x64537461, 0};  // 'dSta'
    static constexpr THIViewID kVerifyID{0x64566572, 0};   // 'dVer'
    static constexpr THIViewID kMountID{0x644D6E74, 0};    // 'dMnt'
    static constexpr uint32_t kAutoVerifyTicks = 600;

    // `afterWriteAction` is an EAfterWriting. Without verification, only "ask" shows the dialog; the
    // others answer at once. With verification and nobody to ask, the disc is verified.
    static EDiscWrittenResult RunDialog(int32_t afterWriteAction, const TCFString& message, bool canVerify,
                                        const TCFString& label1, const TCFString& label2);

    // The completion sound; the document installs its own. Null goes back to the plain beep.
    using CompletionSound = void (*)();
    static CompletionSound SetCompletionSound(CompletionSound sound);
    // Plays it, as the settings do when the sound is switched on.
    static void PlayCompletionSound();

    explicit CDiscWrittenDLOG(bool bingAtFirstIdle);
    ~CDiscWrittenDLOG() override;

    int32_t ProcessHICommand(uint32_t command) override;
    void SpendTime(const EventRecord& event) override;

    // The dialog on screen now, else null.
    static CDiscWrittenDLOG* GetCurrent() { return sCurrent; }

private:
    static inline CDiscWrittenDLOG* sCurrent = nullptr;
    bool fBingAtFirstIdle = false;
    bool fFirstIdle = true;
    uint32_t fDeadline = 0;
};
