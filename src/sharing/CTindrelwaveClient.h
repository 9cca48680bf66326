#pragma once

#include "sharing/CTindrelwaveAddress.h"
#include "sharing/CTindrelwaveIO.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

// One media-check hint: its kind and its text (a DNS-SD TXT record).
class CTindrelwaveHints {
public:
    CTindrelwaveHints() = default;
    CTindrelwaveHints(int32_t kind, const TCFString& text) : fKind(kind), fText(text) {}
    int32_t GetKind() const { return fKind; }
    const TCFString& GetText() const { return fText; }
    bool operator==(const CTindrelwaveHints&) const = default;

private:
    int32_t fKind = 0;
    TCFString fText;
};

// The requests a session carries.
class CTindrelwaveCommand {
public:
    enum Command : int32_t { kNone = 0, kBurn = 1, kEject = 2, kCloseTray = 3 };
};

// One conversation with a peer that shares its recorders, on a thread of its own: banner, login,
// recorder, sender, media check, one request with its data, close.
class CTindrelwaveClient : public CTindrelwaveIO {
public:
    enum State : int32_t { kStarted = 1, kAllSent = 2 };

    // How the session stands, readable from other threads after the session thread has gone.
    struct Status {
        std::atomic<int32_t> state{kStarted};
        std::atomic<int32_t> failure{0};  // the code that ended the session; 0 while it runs or ended well
        std::atomic<bool> ended{false};
        std::atomic<int64_t> bytesSent{0};
    };

    // Asks for a password once the guest login and the stored password have failed.
    class PasswordPrompter {
    public:
        virtual ~PasswordPrompter() = default;
        // Empty when the user gave none. Runs on the session thread.
        virtual TCFString PromptForPassword(const CTindrelwaveAddress& address) = 0;
        // Before a digest of `password` leaves for `address`: false keeps it here and ends the session.
        virtual bool MaySendDigest(const CTindrelwaveAddress& /*address*/, bool /*storedPassword*/)
        {
            return false;
        }
    };

    // The partner of the media check: holds the latest hints the peer sent.
    class HintsExchanger {
    public:
        virtual ~HintsExchanger() = default;
        virtual CTindrelwaveHints GetLatestServerHints();
        // Stores the hints; true lets the session go on. May throw the silent code 1 (cancelled).
        virtual bool VetHints(const CTindrelwaveHints& hints);
        // The hints to send back; may wait, and may throw the silent code 1.
        virtual CTindrelwaveHints ExchangeHints(const CTindrelwaveHints& serverHints,
                                                CTindrelwaveClient& client) = 0;

    protected:
        void StoreLatestServerHints(const CTindrelwaveHints& hints);

    private:
        std::mutex fHintsMutex;
        CTindrelwaveHints fLatest;
    };

    CTindrelwaveClient(CTindrelwaveCommand::Command request, CTindrelwaveBufferQueue* queue, int64_t total,
                       const CTindrelwaveAddress& address, const TCFString& password,
                       PasswordPrompter* prompter, HintsExchanger* exchanger, const TCFString& userInfo,
                       std::span<const uint8_t> resourceFork, const LXSocketAddress& local,
                       const LXTimeStamp& connectDeadline);

    ~CTindrelwaveClient() override;

    void RunConnected() override;
    void ExceptionCaught(const LException& failure) override;
    // Keeps the connection alive while the media check waits: "NOP", then "ACK NOP".
    void WriteNOP();

    const std::shared_ptr<Status>& GetStatus() const { return fStatus; }
    const CTindrelwaveAddress& GetAddress() const { return fAddress; }
    // The media reply's rest ("kind base64 more"): the hints, or kErrSharingUnexpectedReply.
    static CTindrelwaveHints ParseMediaReply(const TCFString& rest);

protected:
    void ShowPeerError(int32_t code, const TCFString& message) override;

private:
    void CheckBanner();
    // False when no password could be had: the peer has been told, and the session ends quietly.
    bool LogIn(const TCFString& challenge);
    bool TryLogin(const char* command, const TCFString& key, const TCFString& challenge);
    void SelectRecorder();
    void SendUserInfo();
    void ExchangeMediaHints();
    void SendRequest();
    void SendData();
    void Close();

    std::shared_ptr<Status> fStatus = std::make_shared<Status>();
    CTindrelwaveCommand::Command fRequest = CTindrelwaveCommand::kNone;
    CTindrelwaveBufferQueue* fQueue = nullptr;
    TCFString fPassword;
    CTindrelwaveAddress fAddress;
    PasswordPrompter* fPrompter = nullptr;
    HintsExchanger* fExchanger = nullptr;
    TCFString fUserInfo;
    std::span<const uint8_t> fResourceFork;
};
