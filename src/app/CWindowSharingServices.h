#pragma once

#include "sharing/SharingServices.h"

#include <cstdint>

// Recorder sharing's questions and alerts in the program's windows: the password of a peer, leave to
// send a remembered password to a new address, the failures of a session and the wait for the other
// computer's medium. Installed at start-up.
class CWindowSharingServices : public SharingServices {
public:
    std::optional<TCFString> PromptForPassword(const CTindrelwaveAddress& address, const TCFString& prompt,
                                               bool& remember) override;
    bool ApproveNewPeerAddress(const TCFString& account, const TCFString& firstAddress,
                               const TCFString& newAddress) override;
    void ShowError(int32_t code, const TCFString& message) override;
    int32_t RunRemoteMediaDialog() override;
    void RecordersChanged() override;

    // How many session failures the user has been shown in this run: a burn that failed without one
    // still has to say so.
    static int32_t ErrorsShown();
    // How many times the user closed the wait for the other computer's medium without confirming it.
    static int32_t MediaChecksDeclined();
    // While one lives, a burn is told at most one failure: the first says what went wrong, and what
    // followed from it only goes to the log.
    class StOneFailurePerBurn {
    public:
        StOneFailurePerBurn();
        ~StOneFailurePerBurn();
        StOneFailurePerBurn(const StOneFailurePerBurn&) = delete;
        StOneFailurePerBurn& operator=(const StOneFailurePerBurn&) = delete;
    };
    static void NoteMediaCheckDeclined();

    static void Install();
};

// The strings of the sharing texts the window shows.
constexpr int16_t kSharingWindowList = 8179;
enum : int16_t {
    kSharingSendPasswordQuestion = 1,
    kSharingSendPasswordExplanation,
    kSharingSendPasswordButton,
    kSharingKeepPasswordButton,
    kSharingNotWritten,
    kSharingConnectionEnded,
    kSharingSending,
    kSharingWriteStopped,  // ^0 the disc's name
    kSharingCheckTheDisc,
};
