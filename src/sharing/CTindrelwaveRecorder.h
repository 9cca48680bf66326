#pragma once

#include "core/threads/LXThreadController.h"
#include "recording/CDemoRecorder.h"
#include "recording/USector.h"
#include "sharing/CTindrelwaveAddress.h"
#include "sharing/CTindrelwaveClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CDisc;
class CTindrelwaveExchanger;

// Where remembered sharing passwords live: the keyring, under the service "VeskoAnywhere" and the account
// "USER@" and the peer's name, which find the items whatever their labels say. Beside each password the store
// keeps the address it was first used with, so that a digest of it never goes to another computer without the
// user's leave.
class CTindrelwavePasswordStore {
public:
    static constexpr char kService[] = "VeskoAnywhere";
    static constexpr char kAddressService[] = "VeskoAnywhere peer address";
    static constexpr int32_t kMaxAccountBytes = 254;

    // "USER@peer", cut to kMaxAccountBytes of UTF-8 at a character boundary.
    static std::string AccountFor(const TCFString& peerName);
    // Empty when none is stored or there is no keyring.
    static TCFString FindPassword(const std::string& account);
    // The address ("a.b.c.d:port") the stored password was first used with; empty when none is known.
    static TCFString FindFirstAddress(const std::string& account);
    // Stores the password and, when none is known yet, the address; 0 or the keyring's error.
    static int32_t Remember(const std::string& account, const TCFString& password, const TCFString& address);
    static int32_t RememberAddress(const std::string& account, const TCFString& address);
    static void Forget(const std::string& account);
};

// The session of one request to a remote recorder: starts it, answers its password questions, and at
// its end waits for it, judges it and remembers the password.
class CTindrelwaveRecorderLink : public CTindrelwaveClient::PasswordPrompter {
public:
    // How long the end of a link waits for a session that has stopped making progress.
    static constexpr double kDefaultWaitSeconds = 10.0;

    CTindrelwaveRecorderLink(const CTindrelwaveAddress& address, CTindrelwaveCommand::Command request,
                             CTindrelwaveBufferQueue* queue, int64_t total, const TCFString& password,
                             const LXSocketAddress& local, CTindrelwaveClient::HintsExchanger* exchanger,
                             const TCFString& userInfo, std::span<const uint8_t> resourceFork,
                             double waitSeconds);
    // Waits for the session (see Finish) if nobody did.
    ~CTindrelwaveRecorderLink() override;

    // Waits for the session: one that still sends data is waited for as long as it keeps sending; one
    // that makes no progress for the wait duration is ended. Answers whether the request succeeded: all
    // its data left, and the session did not fail. A success remembers a password the user asked to keep.
    bool Finish();

    TCFString PromptForPassword(const CTindrelwaveAddress& address) override;
    bool MaySendDigest(const CTindrelwaveAddress& address, bool storedPassword) override;

    bool ThreadDisappeared() const;
    void KillThread();
    bool GetSuccess() const { return fSuccess; }
    // The session was ended for making no progress within the wait.
    bool TimedOut() const { return fTimedOut; }
    const std::shared_ptr<CTindrelwaveClient::Status>& GetSessionStatus() const { return fStatus; }

private:
    bool fSuccess = true;
    bool fFinished = false;
    bool fStoredPassword = false;
    bool fTimedOut = false;
    bool fRemember = false;
    std::string fAccount;
    TCFString fPassword;
    TCFString fPeerAddress;
    double fWaitSeconds = kDefaultWaitSeconds;
    // Questions of the session the user has answered, counted where they were asked: the main thread.
    std::atomic<int32_t> fQuestionsAnswered{0};
    TXControllerAutoPtr<LXThreadController> fController;
    int32_t fThreadID = 0;
    std::shared_ptr<CTindrelwaveClient::Status> fStatus;
};

// A recorder of a peer, burnt to through the ordinary write path: the sectors the write hands over
// are queued and a session sends them; the medium state comes from the hints the peer reports.
class CTindrelwaveRecorder : public CDemoRecorder {
public:
    // At most this many buffers wait for the session; the write waits while more are queued.
    static constexpr int32_t kMaxQueuedBuffers = 32;

    explicit CTindrelwaveRecorder(const CTindrelwaveAddress* address = nullptr);
    ~CTindrelwaveRecorder() override;

    const CTindrelwaveAddress& GetAddress() const { return fAddress; }
    // The empty sectors in front of every track after the first of a track-at-once burn.
    static constexpr int32_t kTrackGap = 150;

    // The disc's bytes as they go over the wire: what the write sends, gaps and pauses included.
    int64_t GetDataSize(CRecordableDisc* disc);
    // The extra data that goes with an audio disc: the resource map of its sound description and CD-Text.
    // Empty for any other disc.
    std::vector<uint8_t> MakeResourceFork(CRecordableDisc* disc);

    // One burn of `disc` on the remote recorder, from the main thread: the media check, then the write.
    // The result is in LastBurnFailed; a failure also passes on as an exception (the silent code 1
    // after a reported problem).
    void Connect(CRecordableDisc* disc, CProgressIndicator* pane, const CTindrelwaveAddress* address,
                 CTindrelwaveExchanger* exchanger, const TCFString& userInfo, const LXSocketAddress& local,
                 const TCFString& password);
    bool LastBurnFailed() const { return fLastBurnFailed; }

    // The wait of short requests and of the end of a burn (10 seconds normally; tests shorten it).
    void SetLinkWaitSeconds(double seconds) { fWaitSeconds = seconds; }

    void CheckRecorderCapabilities() override;
    void GetDescription(TCFString& name, TCFString& detail) override;
    bool HasSimulationModeWithCurrentMedia() override { return false; }
    uint64_t GetSpeedMap() override { return 0x7FFFFFFFFFFFFFFFull; }
    bool HasTray() override { return true; }
    int32_t CloseTray() override;
    int32_t Eject() override;
    int32_t EjectSynchronous() override { return Eject(); }
    int16_t TestUnitReady() override;
    int32_t GetDiscStatus(bool& appendable, bool& blank, bool& erasable) override;
    int32_t GetFreeSpace(int64_t* sectors) override;
    uint8_t GetMediaType() override;
    CRecorderMediaInfo GetMediaInfo() const;
    // The other computer tells of its medium only in a session, while a write waits for it or runs.
    bool KnowsMedium() const { return fExchanger != nullptr; }
    int32_t WriteDisc(CRecordableDisc* disc, bool closeDisc, bool simulate,
                      CProgressIndicator* progress) override;
    void RecordTrack(CRecordableTrack* track, int64_t length) override;
    // An audio track of a disc that is not an audio disc is left out: the peer burns one kind of sector.
    void WriteTrack(CRecordableTrack* track) override;
    void DAORecordTrack(CRecordableTrack* track, int64_t length) override;
    int32_t DAOPrepare() override;
    int16_t GetTrackCounter() const { return fTrackCounter; }

protected:
    void BeginDiscWrite(CRecordableDisc* disc, bool simulate) override;
    void EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc) override;
    void WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize) override;
    int64_t GetCapacity() override { return -1; }

private:
    // The sectors one track adds to the burn in front of its own, and its own (none when it is left out).
    struct SentTrack {
        int64_t lead = 0;
        int64_t sectors = 0;
        int32_t sectorSize = 0;
    };
    std::vector<SentTrack> SentTracks(CRecordableDisc* disc);
    bool LeavesOut(CRecordableTrack* track, int16_t tocType) const;
    // Writes the sound description of the disc's burn into the current resource file.
    void WriteImageFileResources(CDisc& disc);
    int32_t ShortRequest(CTindrelwaveCommand::Command request);

    CTindrelwaveBufferQueue fQueue;
    std::unique_ptr<CTindrelwaveRecorderLink> fLink;
    int32_t fBlockSize = 0;
    int16_t fTrackCounter = 1;
    tHeader fRawHeader;
    bool fLastBurnFailed = false;
    CTindrelwaveAddress fAddress;
    CTindrelwaveExchanger* fExchanger = nullptr;
    CRecordableDisc* fDisc = nullptr;
    std::vector<uint8_t> fResourceFork;
    double fWaitSeconds = CTindrelwaveRecorderLink::kDefaultWaitSeconds;
};
