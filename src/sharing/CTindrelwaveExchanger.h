#pragma once

#include "core/threads/LPeriodical.h"
#include "sharing/CTindrelwaveClient.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CProgressIndicator;

// One network burn's media check, between the main thread (the wait-for-recorder dialog) and the
// session thread (which asks the peer for its medium about every 500 ms until the user confirms, then
// sends the burn settings once the size of the burn is known).
class CTindrelwaveExchanger : public CTindrelwaveClient::HintsExchanger, public LPeriodical {
public:
    enum State : int32_t {
        kCreated = 0,  // no hints yet
        kFirstReport = 1,
        kDialogShown = 2,
        kConfirmed = 3,
        kCancelled = 4,  // the dialog was not confirmed, or the exchanger is going away
        kFinished = 5,   // hints sent, or the cancel taken by the session
    };

    // `clientHints`: the burn settings and the disc's description, sent once the user confirms.
    explicit CTindrelwaveExchanger(const CTindrelwaveHints& clientHints);
    // Makes a session still in the check stop, waiting at most about 2 seconds for it.
    ~CTindrelwaveExchanger() override;

    bool VetHints(const CTindrelwaveHints& hints) override;
    CTindrelwaveHints ExchangeHints(const CTindrelwaveHints& serverHints,
                                    CTindrelwaveClient& client) override;

    // Main thread, called in a loop while the burn waits: shows the dialog once the first report is in.
    // False while there is nothing to show yet; true once the user confirmed; throws the silent code 1
    // when the user did not.
    bool RunDialog();
    // Main thread, periodically: closes the dialog or stops the burn when the session is gone.
    void SpendTime(const EventRecord& event) override;
    // The session whose end closes the dialog or stops the burn.
    void WatchSession(std::shared_ptr<const CTindrelwaveClient::Status> status);

    // From the remote recorder's write: the burn's size, which releases the waiting session.
    void SetBurnTotal(int64_t total);
    void SetProgressPane(CProgressIndicator* pane);
    int32_t GetState() const;

    // How often the session asks the peer for its medium, and keeps the connection alive meanwhile.
    static constexpr int kReportIntervalMs = 500;
    static constexpr int kKeepAliveSeconds = 2;

private:
    mutable std::mutex fMutex;
    State fState = kCreated;
    std::shared_ptr<const CTindrelwaveClient::Status> fSession;
    CTindrelwaveHints fClientHints;
    int64_t fBurnTotal = 0;
    CProgressIndicator* fPane = nullptr;
};
