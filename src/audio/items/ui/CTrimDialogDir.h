#pragma once

#include "audio/items/KDuration.h"
#include "core/types/TCFString.h"
#include "views/dialogs/CNibDialog.h"
#include "views/events/ViewEventTarget.h"

#include <cstdint>

class CTimeDialogTextAttachment;
class CWindow;

// The modal dialog in which the user types a track's new start and stop times.
class CTrimDialogDir : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "VeskoMain";
    static constexpr const char* kWindow = "SoundDataTrim";
    static constexpr uint32_t kTitleID = 0x5469746C;       // 'Titl'
    static constexpr uint32_t kBeginningID = 0x44426567;   // 'DBeg'
    static constexpr uint32_t kEndID = 0x44456E64;         // 'DEnd'
    static constexpr uint32_t kStartID = 0x53746172;       // 'Star'
    static constexpr uint32_t kStopID = 0x53746F70;        // 'Stop'
    static constexpr uint32_t kResetStartID = 0x52737461;  // 'Rsta'
    static constexpr uint32_t kResetStopID = 0x5273746F;   // 'Rsto'
    static constexpr uint32_t kLengthID = 0x4C656E67;      // 'Leng'
    static constexpr uint32_t kRevertID = 0x52657665;      // 'Reve'
    static constexpr int16_t kMessagesList = 602;
    static constexpr int16_t kMessageStopBeyondEnd = 20;
    static constexpr int16_t kMessageBadTimes = 19;

    CTrimDialogDir();
    ~CTrimDialogDir() override;

    // Loads the dialog under the application: with a parent window as that window's sheet (window-modal,
    // attached to it); without one as a dialog modal to the whole application.
    void ITrimDialogDir(CWindow* parent);
    int32_t ProcessHICommand(uint32_t command) override;
    // OK takes the times only when they are in order and within the sound; else the user is told.
    bool Validate() override;
    // Runs the dialog until the user gives valid times or cancels: true with the accepted times, false
    // with the outputs as they were.
    virtual bool DoTrimDialogDir(const TCFString& title, int16_t scale, const KDuration& minimum,
                                 const KDuration& maximum, KDuration& start, KDuration& stop);
    virtual void SetTimeString(const CHIView& view, const KDuration& time);
    // The length readout: stop - start, negative while the start lies after the stop.
    virtual void UpdateLength();

    // The dialog now up, if any (for tests).
    static CTrimDialogDir* GetCurrent() { return sCurrent; }

private:
    CHIView View(uint32_t signature) const;
    // The commands the time fields send as their texts change.
    OSStatus HandleFieldCommand(views::HICallRef call, TCarbonEvent& event);

    KDuration fMinimum;
    KDuration fMaximum;
    KDuration fInitialStart;
    KDuration fInitialEnd;
    KDuration fAcceptedStart;
    KDuration fAcceptedStop;
    int16_t fTimeScale = 75;
    CTimeDialogTextAttachment* fStartField = nullptr;  // owned by their views
    CTimeDialogTextAttachment* fStopField = nullptr;
    views::TViewEventHandler<CTrimDialogDir> fFieldCommands{this, &CTrimDialogDir::HandleFieldCommand};
    static inline CTrimDialogDir* sCurrent = nullptr;
};
