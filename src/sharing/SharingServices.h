#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <optional>

class CTindrelwaveAddress;

// What recorder sharing needs of the window layer: its questions, its alerts and the wait-for-recorder
// dialog. The application installs its own; until then every question is refused (no password, no new
// address, the dialog cancelled) and alerts go to the log. All calls come on the main thread.
class SharingServices {
public:
    virtual ~SharingServices() = default;

    // A password for the peer's account, typed by the user; nullopt when the user gave none. `remember`
    // starts false; set it when the user asked to keep the password.
    virtual std::optional<TCFString> PromptForPassword(const CTindrelwaveAddress& /*address*/,
                                                       const TCFString& /*prompt*/, bool& /*remember*/)
    {
        return std::nullopt;
    }
    // The password remembered for `account` was first used with the peer at `firstAddress`; this burn
    // would send its digest to `newAddress`. True lets it go (the new address is then remembered).
    virtual bool ApproveNewPeerAddress(const TCFString& /*account*/, const TCFString& /*firstAddress*/,
                                       const TCFString& /*newAddress*/)
    {
        return false;
    }
    // A failure of a sharing session, with its text (never a secret).
    virtual void ShowError(int32_t code, const TCFString& message);
    // The wait-for-recorder dialog for a remote recorder, showing the medium of the current recorder: 0
    // when the user confirmed it. It closes by itself (not confirmed) once
    // CTindrelwaveHub::Get().WaitInsideMediaDialog() turns true, which it asks on every idle step. The
    // default answers "not confirmed" at once.
    virtual int32_t RunRemoteMediaDialog() { return -1; }
    // The recorder choices changed (the current remote recorder's service went away).
    virtual void RecordersChanged() {}

    // Installed once at start-up; not owned. Null puts the refusing stand-in back.
    static SharingServices* Install(SharingServices* services);
    static SharingServices& Get();
};
