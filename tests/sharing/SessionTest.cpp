#include "support/recording/RecordingFixtures.h"
#include "support/sharing/SharingPeer.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "sharing/CTindrelwaveExchanger.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "sharing/SharingServices.h"
#include "sharing/UTindrelwavePasswords.h"
#include "support/PrivateBus.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr uint32_t kLoopback = 0x7F000001;

// The user, as the tests play them: a password when asked, the medium always confirmed.
class TestServices : public SharingServices {
public:
    std::optional<TCFString> PromptForPassword(const CTindrelwaveAddress&, const TCFString&,
                                               bool& remember) override
    {
        ++fPrompts;
        // The user takes a while to type it.
        std::this_thread::sleep_for(fTypingTime);
        remember = fRemember;
        if (fPassword.empty())
            return std::nullopt;
        return TCFString(fPassword);
    }
    bool ApproveNewPeerAddress(const TCFString&, const TCFString&, const TCFString&) override
    {
        ++fApprovals;
        return fApprove;
    }
    void ShowError(int32_t code, const TCFString& message) override
    {
        fErrors.emplace_back(code, message.UTF8());
    }
    int32_t RunRemoteMediaDialog() override
    {
        ++fDialogs;
        return fConfirm ? 0 : -1;
    }

    std::string fPassword;
    std::chrono::milliseconds fTypingTime{0};
    bool fRemember = false;
    bool fApprove = false;
    bool fConfirm = true;
    int fDialogs = 0;
    int fPrompts = 0;
    int fApprovals = 0;
    std::vector<std::pair<int32_t, std::string>> fErrors;
};

CTindrelwaveAddress PeerAddress(const SharingPeer& peer, uint32_t index = 3)
{
    return CTindrelwaveAddress(LXSocketAddress::IPv4(kLoopback, peer.Port()), index,
                               TCFString("Drive @ peer"), TCFString("peer"));
}

std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return {};
}

std::string PythonDigest(const std::string& key, const std::string& challenge)
{
    const std::string script =
        "import hmac,hashlib,sys\n"
        "d=hmac.new(sys.argv[1].encode(),sys.argv[2].encode(),hashlib.md5).digest()\n"
        "print(''.join(chr(0x30+h if h<=10 else 0x57+h) for b in d for h in (b>>4,b&15)),end='')";
    return ShellOutput("python3 -c " + Quoted(script) + " " + Quoted(key) + " " + Quoted(challenge));
}

class SharingSession : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        fBefore = SharingServices::Install(&fServices);
    }
    void TearDown() override { SharingServices::Install(fBefore); }

    // One burn of a disc of `sectors` through the remote recorder, with the media check.
    bool Burn(SharingPeer& peer, int64_t sectors, double waitSeconds = 10)
    {
        CTindrelwaveRecorder recorder;
        recorder.SetLinkWaitSeconds(waitSeconds);
        PatternDisc disc(sectors, false);
        return Burn(peer, disc, recorder);
    }
    bool Burn(SharingPeer& peer, CRecordableDisc& disc, CTindrelwaveRecorder& recorder)
    {
        CTindrelwaveExchanger exchanger(CTindrelwaveHints(1, TCFString("DiscName=Test")));
        const CTindrelwaveAddress address = PeerAddress(peer);
        try {
            recorder.Connect(&disc, nullptr, &address, &exchanger, TCFString("UserName=tester"),
                             LXSocketAddress::sInvalid, TCFString());
        } catch (const LException& failure) {
            EXPECT_TRUE(recorder.LastBurnFailed());
            fBurnError = failure.GetErrorCode();
        }
        return !recorder.LastBurnFailed();
    }

    TestServices fServices;
    SharingServices* fBefore = nullptr;
    int32_t fBurnError = 0;
};

TEST_F(SharingSession, AGuestEjectsAndClosesTheTrayWithTheDigestPythonComputes)
{
    SharingPeer peer({"--sessions", "2"});
    const CTindrelwaveAddress address = PeerAddress(peer);
    CTindrelwaveRecorder remote(&address);
    EXPECT_EQ(remote.Eject(), kNoErr);
    EXPECT_EQ(remote.CloseTray(), kNoErr);
    const auto lines = peer.LogLines();
    EXPECT_THAT(lines, Contains("TINDRELWAVE 1.0"));
    EXPECT_THAT(lines, Contains("SELECTRECORDER 3"));
    EXPECT_THAT(lines, Contains("EJECT"));
    EXPECT_THAT(lines, Contains("CLOSETRAY"));
    EXPECT_THAT(lines, Contains("CLOSE"));
    const std::string challenge = LineStarting(lines, "# CHALLENGE ");
    ASSERT_FALSE(challenge.empty());
    EXPECT_EQ(LineStarting(lines, "AUTH GUEST "),
              PythonDigest(UTindrelwavePasswords::GuestKey().UTF8(), challenge));
    EXPECT_TRUE(fServices.fErrors.empty());
    EXPECT_EQ(fServices.fPrompts, 0);
}

TEST_F(SharingSession, AGuestThePeerRefusesWithoutAPasswordSaysSoAndEndsQuietly)
{
    SharingPeer peer({"--refuse-guests", "--password", "right"});
    const CTindrelwaveAddress address = PeerAddress(peer);
    CTindrelwaveRecorder remote(&address);
    EXPECT_NE(remote.Eject(), kNoErr);
    const auto lines = peer.LogLinesOnceHolding("ERROR 804 ");
    EXPECT_THAT(lines, Contains(StartsWith("AUTH GUEST ")));
    EXPECT_THAT(lines, Contains(StartsWith("ERROR 804 ")));
    EXPECT_THAT(lines, Not(Contains("EJECT")));
    EXPECT_THAT(lines, Not(Contains("CLOSE")));
    EXPECT_EQ(fServices.fPrompts, 1);
    EXPECT_TRUE(fServices.fErrors.empty());
}

TEST_F(SharingSession, ATypedPasswordThePeerRefusesIsReported)
{
    SharingPeer peer({"--refuse-guests", "--password", "right"});
    fServices.fPassword = "wrong";
    const CTindrelwaveAddress address = PeerAddress(peer);
    CTindrelwaveRecorder remote(&address);
    EXPECT_NE(remote.Eject(), kNoErr);
    EXPECT_THAT(fServices.fErrors,
                Contains(testing::Pair(kErrSharingPasswordRefused, HasSubstr("password"))));
    EXPECT_THAT(peer.LogLines(), Not(Contains("EJECT")));
}

// The wait for a session that makes no progress does not count the time the user takes over the
// password: a password typed in more than the wait still ejects, with no message.
TEST_F(SharingSession, APasswordTypedInLongerThanTheWaitStillGoesThrough)
{
    SharingPeer peer({"--refuse-guests", "--password", "right"});
    fServices.fPassword = "right";
    fServices.fTypingTime = std::chrono::seconds(5);
    const CTindrelwaveAddress address = PeerAddress(peer);
    CTindrelwaveRecorder remote(&address);
    remote.SetLinkWaitSeconds(3);
    EXPECT_EQ(remote.Eject(), kNoErr);
    EXPECT_EQ(fServices.fPrompts, 1);
    EXPECT_THAT(peer.LogLines(), Contains("EJECT"));
    EXPECT_TRUE(fServices.fErrors.empty());
}

// The link's own wait is what ends a request to a peer that never answers: the request is a timeout,
// and the link lets go of the peer's connection, so that the peer, which serves one session, ends.
TEST_F(SharingSession, AMutePeerReleasesEjectWithinTheWait)
{
    SharingPeer peer({"--mute"});
    const CTindrelwaveAddress address = PeerAddress(peer);
    CTindrelwaveRecorder remote(&address);
    constexpr double kWait = 2;
    remote.SetLinkWaitSeconds(kWait);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(remote.Eject(), kErrSharingTimeout);
    // Only a hang's bound, far beyond the link's wait: the reply deadline of the connection itself
    // (thirty seconds) would end the request with the same error, and it must not be what did.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(kWait * 6));
    EXPECT_TRUE(peer.WaitForExit(30)) << "the mute peer's connection was kept open";
}

TEST_F(SharingSession, ABurnArrivesWholeInPacksOfAtMost64KiB)
{
    SharingPeer peer;
    constexpr int64_t kSectors = 301;  // not a whole number of packs
    ASSERT_TRUE(Burn(peer, kSectors));
    // The burn is done once everything has left; the peer puts the image in place after its last pack.
    ASSERT_TRUE(peer.WaitForExit(30));
    EXPECT_EQ(ReadBytes(peer.Image()), ExpectedImage(kSectors));
    const auto lines = peer.LogLines();
    EXPECT_THAT(lines, Contains("SELECTRECORDER 3"));
    EXPECT_THAT(lines, Contains(StartsWith("SETHINTS 1 ")));
    EXPECT_THAT(lines, Contains("EASYBURN " + std::to_string(kSectors * 2048)));
    EXPECT_THAT(lines, Not(Contains(StartsWith("# OVERSIZED"))));
    EXPECT_THAT(lines, Not(Contains(StartsWith("SETRESFORK"))));
    const std::string packs = LineStarting(lines, "# PACKS ");
    ASSERT_FALSE(packs.empty());
    int count = 0, largest = 0;
    long long total = 0;
    ASSERT_EQ(std::sscanf(packs.c_str(), "%d LARGEST %d TOTAL %lld", &count, &largest, &total), 3);
    EXPECT_LE(largest, 65536);
    EXPECT_EQ(total, kSectors * 2048);
    EXPECT_TRUE(fServices.fErrors.empty());
}

TEST_F(SharingSession, AMediumTheUserDoesNotConfirmEndsBothSidesSilently)
{
    SharingPeer peer;
    fServices.fConfirm = false;
    EXPECT_FALSE(Burn(peer, 100));
    EXPECT_EQ(fBurnError, tindrelwave::kErrSilent);
    EXPECT_EQ(fServices.fDialogs, 1);
    ASSERT_TRUE(peer.WaitForExit(10));
    const auto lines = peer.LogLines();
    EXPECT_THAT(lines, Contains("REQUESTMEDIA 1"));
    EXPECT_THAT(lines, Not(Contains(StartsWith("EASYBURN"))));
    EXPECT_FALSE(std::filesystem::exists(peer.Image()));
    EXPECT_TRUE(fServices.fErrors.empty());
}

TEST_F(SharingSession, APeerSwitchedOffMidBurnFailsTheBurnAndTheProgramGoesOn)
{
    SharingPeer peer({"--slow-ms", "20"});
    std::thread switchOff([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        peer.Kill();
    });
    EXPECT_FALSE(Burn(peer, 5000, 2.0));
    switchOff.join();
    EXPECT_FALSE(std::filesystem::exists(peer.Image()));
    EXPECT_FALSE(fServices.fErrors.empty());
    // The next burn, on another peer, goes through.
    SharingPeer next;
    fServices.fErrors.clear();
    EXPECT_TRUE(Burn(next, 64));
    EXPECT_TRUE(fServices.fErrors.empty());
}

TEST_F(SharingSession, ASessionThatKeepsSendingIsNeverCutOff)
{
    // The disc is queued long before the slow peer has taken it; the wait is far shorter than the sending.
    SharingPeer peer({"--slow-ms", "20"});
    constexpr int64_t kSectors = 5000;  // more than the connection holds on its way
    ASSERT_TRUE(Burn(peer, kSectors, 0.5));
    // The burn is done once everything has left; the peer takes its time to read it all.
    ASSERT_TRUE(peer.WaitForExit(30));
    EXPECT_EQ(ReadBytes(peer.Image()), ExpectedImage(kSectors));
    EXPECT_THAT(peer.LogLines(), Contains("CLOSE"));
}

TEST_F(SharingSession, APeerThatDiesOrStallsMidBurnFailsTheBurnAndLeavesNoImage)
{
    for (const char* fault : {"--die-after", "--stall-after"}) {
        fServices.fErrors.clear();
        SharingPeer peer({fault, "300000"});
        EXPECT_FALSE(Burn(peer, 4000, 1.0)) << fault;
        EXPECT_FALSE(std::filesystem::exists(peer.Image())) << fault;
        EXPECT_FALSE(fServices.fErrors.empty()) << fault;
    }
}

TEST_F(SharingSession, ARememberedPasswordIsKeptInTheKeyringAndGoesToNoOtherAddressUnasked)
{
    if (!InPrivateBus()) {
        const ShellResult run = RunWithPrivateKeyring(
            "SharingSession.ARememberedPasswordIsKeptInTheKeyringAndGoesToNoOtherAddressUnasked");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    const std::string lookup = "secret-tool lookup service VeskoAnywhere account USER@peer";
    {
        // Typed but not to be remembered: used once, stored nowhere.
        SharingPeer peer({"--refuse-guests", "--password", "right"});
        fServices.fPassword = "right";
        const CTindrelwaveAddress address = PeerAddress(peer);
        EXPECT_EQ(CTindrelwaveRecorder(&address).Eject(), kNoErr);
        EXPECT_NE(Shell(lookup).status, 0);
    }
    {
        SharingPeer peer({"--refuse-guests", "--password", "right"});
        fServices.fRemember = true;
        const CTindrelwaveAddress address = PeerAddress(peer);
        EXPECT_EQ(CTindrelwaveRecorder(&address).Eject(), kNoErr);
        EXPECT_EQ(Shell(lookup).output, "right");
    }
    // The same account at another address: the stored password's digest waits for the user's leave.
    fServices.fPassword.clear();
    fServices.fPrompts = 0;
    SharingPeer other({"--refuse-guests", "--password", "right"});
    const CTindrelwaveAddress moved = PeerAddress(other);
    EXPECT_NE(CTindrelwaveRecorder(&moved).Eject(), kNoErr);
    EXPECT_EQ(fServices.fApprovals, 1);
    EXPECT_THAT(other.LogLines(), Not(Contains(StartsWith("AUTH USER "))));
    fServices.fApprove = true;
    SharingPeer approved({"--refuse-guests", "--password", "right"});
    const CTindrelwaveAddress third = PeerAddress(approved);
    EXPECT_EQ(CTindrelwaveRecorder(&third).Eject(), kNoErr);
    EXPECT_THAT(approved.LogLines(), Contains(StartsWith("AUTH USER ")));
}

// The password manager shows the program's name and the recorder's account; an item that an earlier
// version stored under another label is still found, and takes the new label when it is stored again.
TEST_F(SharingSession, AStoredPasswordIsLabelledForTheUserAndOneOfAnEarlierLabelIsStillFound)
{
    if (!InPrivateBus()) {
        const ShellResult run = RunWithPrivateKeyring(
            "SharingSession.AStoredPasswordIsLabelledForTheUserAndOneOfAnEarlierLabelIsStillFound");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    const std::string account = CTindrelwavePasswordStore::AccountFor(TCFString("studio:6010"));
    ASSERT_EQ(Shell("printf old | secret-tool store --label='VeskoAnywhere (" + account +
                    ")' xdg:schema org.quilvar.GenericPassword service VeskoAnywhere account " + account)
                  .status,
              0);
    EXPECT_EQ(CTindrelwavePasswordStore::FindPassword(account).UTF8(), "old");

    ASSERT_EQ(CTindrelwavePasswordStore::Remember(account, TCFString("new"), TCFString("127.0.0.1:6010")),
              kNoErr);
    const ShellResult items =
        Shell("secret-tool search --all service VeskoAnywhere account " + account + " 2>&1");
    EXPECT_THAT(items.output, HasSubstr("label = Quilvar network recorder (USER@studio:6010)"));
    EXPECT_THAT(items.output, Not(HasSubstr("label = VeskoAnywhere")));
    EXPECT_EQ(CTindrelwavePasswordStore::FindPassword(account).UTF8(), "new");
    const ShellResult address =
        Shell("secret-tool search --all service 'VeskoAnywhere peer address' account " + account + " 2>&1");
    EXPECT_THAT(address.output,
                HasSubstr("label = Quilvar network recorder's first address (USER@studio:6010)"));
}

}  // namespace
