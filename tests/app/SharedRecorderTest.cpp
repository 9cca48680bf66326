// Recorders that another computer shares: how the recorder menu lists them and maps its rows back, a
// typed address, what a network burn tells the other computer, and burns from the document to the
// test peer, ending well with the completion sound, declined, or cut off by a peer that dies. Whether
// the desktop hears of it is the window test's (tests/e2e/shared-recorder).
#include "AppFixture.h"
#include "BurnDocument.h"
#include "ScriptedDialogs.h"
#include "app/CRecorderMenu.h"
#include "app/CWindowSharingServices.h"
#include "app/CZivaCommonApp.h"
#include "core/prefs/CPreferences.h"
#include "core/threads/CDNSSDParser.h"
#include "core/threads/LXSocketAddress.h"
#include "disc/CDisc.h"
#include "disc/DiscTypes.h"
#include "disc/UDisc.h"
#include "platform/FixedServiceBrowser.h"
#include "platform/MainLoop.h"
#include "recording/CDemoRecorder.h"
#include "recording/URecorder.h"
#include "sharing/CTindrelwaveExchanger.h"
#include "sharing/CTindrelwaveHub.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "sharing/CTindrelwaveRegistrar.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/sharing/SharingPeer.h"

#include <gmock/gmock.h>

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// The hub browses the services of `list` (the form of QUILVAR_SHARED_RECORDERS) until the end of the
// scope, then goes back to the daemon.
class StSharedRecorders {
public:
    explicit StSharedRecorders(const std::string& list)
    {
        StartThreadLayer();
        ::setenv(platform::kSharedRecordersVariable, list.c_str(), 1);
        fPrevious = platform::InstallServiceBrowserFactory({});
        platform::InstallFixedServicesFromEnvironment();
        CTindrelwaveHub::Get().Shutdown();
        CTindrelwaveHub::Get().Init();
        // Found at the next turn of the loop, resolved at the one after.
        for (int i = 0; i < 5; ++i)
            platform::ProcessPendingEvents(20);
    }
    ~StSharedRecorders()
    {
        CTindrelwaveHub::Get().Shutdown();
        platform::InstallServiceBrowserFactory(fPrevious);
        ::unsetenv(platform::kSharedRecordersVariable);
        URecorder::SetCurrentRecorder(nullptr);
    }
    StSharedRecorders(const StSharedRecorders&) = delete;
    StSharedRecorders& operator=(const StSharedRecorders&) = delete;

private:
    platform::ServiceBrowserFactory fPrevious;
};

std::vector<CRecorderMenu::Role> Roles(const CRecorderMenu& menu)
{
    std::vector<CRecorderMenu::Role> roles;
    for (const CRecorderMenu::Item& item : menu.Items())
        roles.push_back(item.role);
    return roles;
}

// Host names as a test network knows them: only "peer.test" is there.
class TestHosts : public LXHostResolver {
public:
    std::optional<LXHostEntry> ByName(const std::string& name) override
    {
        if (name == "peer.test")
            return LXHostEntry{TCFString("peer.test"), {0x7F000001}};
        return std::nullopt;
    }
    std::optional<LXHostEntry> ByAddress(uint32_t) override { return std::nullopt; }
};

using Role = CRecorderMenu::Role;

// No address typed in an earlier case of this run.
void ForgetTypedRecorders()
{
    CPreferences::SaveNamedString(TCFString(""), TCFString("typed network recorders"));
}

}  // namespace

TEST(SharedRecorderMenu, WithoutAnyRecorderItSaysSoAndOffersTheAddress)
{
    StSharedRecorders none("");
    const CRecorderMenu menu(true);
    EXPECT_EQ(Roles(menu),
              (std::vector{Role::kHeader, Role::kSeparator, Role::kNone, Role::kSeparator, Role::kAddress}));
    EXPECT_FALSE(menu.Items()[2].enabled);
    EXPECT_TRUE(menu.Items().back().enabled);
    EXPECT_EQ(menu.AddressItem(), menu.CountItems());
    EXPECT_FALSE(menu.IsThisTheCurrentRecorder(menu.AddressItem()));
}

TEST(SharedRecorderMenu, ListsReachablePeersWithTheNetworkMarkAndMapsTheRowBack)
{
    StSharedRecorders shared(
        "Drive @ peer (3)=127.0.0.1:9385;Burner @ sixonly (1)=[::1]:9385;broken=nowhere");
    int selected = -1;
    const CRecorderMenu menu(false, &selected);
    ASSERT_EQ(Roles(menu), (std::vector{Role::kRemote, Role::kSeparator, Role::kAddress}));
    EXPECT_EQ(selected, 0);
    const CRecorderMenu::Item& row = menu.Items().front();
    EXPECT_THAT(row.text.UTF8(), HasSubstr("Drive"));
    EXPECT_THAT(row.text.UTF8(), HasSubstr("peer"));
    EXPECT_EQ(row.icon.UTF8(), CRecorderMenu::kRemoteIcon);

    std::unique_ptr<CRecorder> recorder = menu.CreateRecorderForItem(1);
    auto* remote = dynamic_cast<CTindrelwaveRecorder*>(recorder.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetAddress().GetRecorderIndex(), 3u);
    EXPECT_EQ(remote->GetAddress().GetSocketAddress(), LXSocketAddress::IPv4(0x7F000001, 9385));
    EXPECT_EQ(remote->GetAddress().GetPeerName().UTF8(), "peer");
    EXPECT_EQ(menu.CreateRecorderForItem(2), nullptr);  // the separator

    URecorder::SetCurrentRecorder(std::move(recorder));
    EXPECT_TRUE(menu.IsThisTheCurrentRecorder(1));
    EXPECT_FALSE(menu.IsThisTheCurrentRecorder(menu.AddressItem()));
    const CRecorderMenu again(false, &selected);
    EXPECT_EQ(selected, 1);
}

TEST(SharedRecorderMenu, AMenuBuiltBeforeAServiceCameGivesNoRecorder)
{
    StSharedRecorders first("Drive @ peer (3)=127.0.0.1:9385");
    const CRecorderMenu menu(false);
    ASSERT_EQ(menu.Items().front().role, Role::kRemote);
    EXPECT_FALSE(menu.IsMenuStale());
    {
        // A second computer appears: the hub's list is another one now.
        StSharedRecorders second("Drive @ peer (3)=127.0.0.1:9385;Other @ box (1)=127.0.0.2:9385");
        EXPECT_EQ(CRecorderMenu(false).CountItems(), 4);
        EXPECT_TRUE(menu.IsMenuStale());
        for (int item = 1; item <= menu.CountItems(); ++item)
            EXPECT_EQ(menu.CreateRecorderForItem(item), nullptr) << item;
    }
}

// A chosen recorder of a typed address is a row of its own, named as it was typed, and the address item
// is still there for typing another; the row makes a recorder of the same address.
TEST(SharedRecorderMenu, ATypedAddressIsShownAsTypedBesideTheAddressItem)
{
    StSharedRecorders none("");
    ForgetTypedRecorders();
    const LXSocketAddress address = LXSocketAddress::IPv4(0x7F000001, 9385);
    const CTindrelwaveAddress typed =
        CTindrelwaveRegistrar::LiteralToAddress(address, TCFString("127.0.0.1:9385"));
    URecorder::SetCurrentRecorder(std::make_unique<CTindrelwaveRecorder>(&typed));
    int selected = 0;
    const CRecorderMenu menu(false, &selected);
    ASSERT_EQ(Roles(menu), (std::vector{Role::kTyped, Role::kSeparator, Role::kAddress}))
        << "nothing else shared: the typed recorder, then the item to type another";
    ASSERT_GT(selected, 0);
    const CRecorderMenu::Item& shown = menu.Items()[size_t(selected - 1)];
    EXPECT_EQ(shown.role, Role::kTyped);
    EXPECT_EQ(shown.text.Ref(), QStringLiteral("127.0.0.1:9385"));
    EXPECT_TRUE(menu.IsThisTheCurrentRecorder(selected));
    EXPECT_FALSE(menu.IsThisTheCurrentRecorder(menu.AddressItem())) << "the address item asks for another";
    EXPECT_EQ(menu.Items().back().text.Ref(), QStringLiteral("Network Recorder\u2026"));
    const std::unique_ptr<CRecorder> again = menu.CreateRecorderForItem(selected);
    auto* const remote = dynamic_cast<CTindrelwaveRecorder*>(again.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->GetAddress().SameRecorder(typed));
}

// Typed addresses that were found are kept, the latest first and each once, up to five: each is a row
// of the list, before the address item, whether or not it is the recorder in use, and its row looks the
// address up again. One that was not found is not kept.
TEST(SharedRecorderMenu, TypedAddressesAreKeptAsRowsTheLatestFirst)
{
    StartedApp<CZivaCommonApp> app;
    StSharedRecorders none("");
    ForgetTypedRecorders();
    const auto previous = LXHostResolver::Install(std::make_shared<TestHosts>());
    for (const char* text : {"127.0.0.1:7001", "peer.test", "127.0.0.1:7001"})
        ASSERT_NE(CRecorderMenu::RemoteRecorderForText(TCFString(text)), nullptr) << text;
    {
        AlertsSeen alerts;
        EXPECT_EQ(CRecorderMenu::RemoteRecorderForText(TCFString("nowhere.test")), nullptr);
    }
    const std::vector<TCFString> typed = CRecorderMenu::TypedRecorders();
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].UTF8(), "127.0.0.1:7001");
    EXPECT_EQ(typed[1].UTF8(), "peer.test");

    int selected = -1;
    const CRecorderMenu menu(false, &selected);
    ASSERT_EQ(Roles(menu), (std::vector{Role::kTyped, Role::kTyped, Role::kSeparator, Role::kAddress}));
    EXPECT_EQ(selected, 0) << "none of them is in use";
    EXPECT_EQ(menu.Items()[1].text.UTF8(), "peer.test");
    EXPECT_EQ(menu.Items()[1].icon.UTF8(), CRecorderMenu::kRemoteIcon);
    std::unique_ptr<CRecorder> chosen = menu.CreateRecorderForItem(2);
    auto* remote = dynamic_cast<CTindrelwaveRecorder*>(chosen.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetAddress().GetSocketAddress(), LXSocketAddress::IPv4(0x7F000001, 9385));
    URecorder::SetCurrentRecorder(std::move(chosen));
    const CRecorderMenu again(false, &selected);
    EXPECT_EQ(selected, 1) << "chosen, it is the latest typed";
    EXPECT_TRUE(again.IsThisTheCurrentRecorder(1));
    EXPECT_FALSE(again.IsThisTheCurrentRecorder(2));

    for (int port = 7002; port < 7008; ++port)
        ASSERT_NE(CRecorderMenu::RemoteRecorderForText(TCFString::CFPrintf("127.0.0.1:%d", port)), nullptr);
    EXPECT_EQ(CRecorderMenu::TypedRecorders().size(), CRecorderMenu::kTypedRecordersKept);
    EXPECT_EQ(CRecorderMenu::TypedRecorders().front().UTF8(), "127.0.0.1:7007");
    LXHostResolver::Install(previous);
}

TEST(SharedRecorderAddress, TypedTextBecomesARemoteRecorderOrAnAlert)
{
    StartedApp<CZivaCommonApp> app;  // the alerts are the application's
    const auto previous = LXHostResolver::Install(std::make_shared<TestHosts>());
    struct Case {
        const char* text;
        uint32_t address;  // 0: refused
        uint16_t port;
        const char* alert;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001, 9385, nullptr},
        {"127.0.0.1:7000", 0x7F000001, 7000, nullptr},
        {"peer.test", 0x7F000001, 9385, nullptr},
        {"peer.test:9400", 0x7F000001, 9400, nullptr},
        {"nowhere.test", 0, 0, "No computer named “nowhere.test”"},
        {"peer.test:abc", 0, 0, "The address “peer.test:abc” cannot be used"},
        {"peer.test:99999", 0, 0, "The address “peer.test:99999” cannot be used"},
    };
    for (const Case& c : cases) {
        AlertsSeen alerts;
        const std::unique_ptr<CTindrelwaveRecorder> recorder =
            CRecorderMenu::RemoteRecorderForText(TCFString(c.text));
        if (c.address == 0) {
            EXPECT_EQ(recorder, nullptr) << c.text;
            ASSERT_EQ(alerts.fTexts.size(), 1u) << c.text;
            EXPECT_THAT(alerts.fTexts.front().toStdString(), HasSubstr(c.alert));
            continue;
        }
        ASSERT_NE(recorder, nullptr) << c.text;
        EXPECT_TRUE(alerts.fTexts.empty()) << c.text;
        EXPECT_EQ(recorder->GetAddress().GetSocketAddress(), LXSocketAddress::IPv4(c.address, c.port))
            << c.text;
        EXPECT_EQ(recorder->GetAddress().GetRecorderIndex(), 0u) << c.text;
        EXPECT_EQ(recorder->GetAddress().GetPeerName().UTF8(), c.text);
    }
    LXHostResolver::Install(previous);
}

// ---- burns from the document

namespace {

// The window's sharing services without windows: the medium is confirmed at once, or declined.
class ConfirmingServices : public CWindowSharingServices {
public:
    ConfirmingServices() { fPrevious = SharingServices::Install(this); }
    ~ConfirmingServices() override { SharingServices::Install(fPrevious); }
    ConfirmingServices(const ConfirmingServices&) = delete;
    ConfirmingServices& operator=(const ConfirmingServices&) = delete;

    int32_t RunRemoteMediaDialog() override
    {
        ++fDialogs;
        if (fConfirm)
            return 0;
        NoteMediaCheckDeclined();
        return kErrQuietCancel;
    }
    bool fConfirm = true;
    int fDialogs = 0;

private:
    SharingServices* fPrevious = nullptr;
};

class SharedRecorderBurn : public BurnDocument {
public:
    SharedRecorderBurn()
    {
        ::setenv("QUILVAR_SOUND_FILE", fSound.c_str(), 1);
        // Both images of the disc carry the same volume dates.
        ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        gPrefs->SetPlayBing(true);
        gPrefs->SetDisplayRecorderSettings(false);
    }
    ~SharedRecorderBurn() override
    {
        ::unsetenv("QUILVAR_SOUND_FILE");
        ::unsetenv("SOURCE_DATE_EPOCH");
        URecorder::SetCurrentRecorder(nullptr);
    }
    void UsePeer(const SharingPeer& peer)
    {
        const CTindrelwaveAddress address(LXSocketAddress::IPv4(0x7F000001, peer.Port()), 3,
                                          TCFString("Drive on peer"), TCFString("peer"));
        auto recorder = std::make_unique<CTindrelwaveRecorder>(&address);
        recorder->SetLinkWaitSeconds(3);
        URecorder::SetCurrentRecorder(std::move(recorder));
    }
    int32_t Write() { return fDocument->DoWrite(nullptr, false, TCFString()); }
    bool HeardTheBing() const { return fs::exists(fSound) && fs::file_size(fSound) > 44; }
    void ExpectAWholeBurnToANewPeer()
    {
        SharingPeer second;
        UsePeer(second);
        AlertsSeen again;
        EXPECT_EQ(Write(), kNoErr);
        EXPECT_TRUE(second.WaitForExit(20));
        EXPECT_TRUE(fs::exists(second.Image()));
    }
    bool Logged(const SharingPeer& peer, const std::string& prefix) const
    {
        for (const std::string& line : peer.LogLines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    ScriptedDialogs fDialogs;
    ConfirmingServices fServices;
    std::string fSound = (fWork / "bing.wav").string();
};

}  // namespace

TEST_F(SharedRecorderBurn, TheCopyReachesThePeerAsItsImageAndTheSoundPlays)
{
    SharingPeer peer;
    UsePeer(peer);
    AlertsSeen alerts;
    EXPECT_EQ(Write(), kNoErr);
    ASSERT_TRUE(peer.WaitForExit(20));
    EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
    EXPECT_EQ(fServices.fDialogs, 1);
    ASSERT_TRUE(fs::exists(peer.Image()));

    // The same disc saved as an image on this computer.
    const fs::path saved = fWork / "saved.iso";
    CImageFileRecorder imageRecorder(true);
    fDocument->GetDisc()->PrepareToWrite(nullptr);
    ASSERT_EQ(imageRecorder.CreateDiscImage(fDocument->GetDisc(), nullptr,
                                            TFSSpec::FromPOSIXPath(saved.string()), DiskImageOptions()),
              kNoErr);
    fDocument->GetDisc()->DoneWriting();
    EXPECT_EQ(Shell("cmp " + Quoted(peer.Image().string()) + " " + Quoted(saved.string())).output, "");
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(peer.Image().string()) + " 2>/dev/null | grep -c '^Title: '"),
              "2\n");

    // Who sent it, and the disc as the other computer's write sees it.
    EXPECT_TRUE(Logged(peer, "SETUSERINFO "));
    EXPECT_TRUE(Logged(peer, "SETHINTS 1 "));
    EXPECT_TRUE(HeardTheBing());
}

TEST_F(SharedRecorderBurn, AMediaCheckTheUserDeclinesEndsSilentlyWithoutABurnRequest)
{
    SharingPeer peer;
    UsePeer(peer);
    fServices.fConfirm = false;
    AlertsSeen alerts;
    EXPECT_EQ(Write(), kErrQuietCancel);
    EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
    EXPECT_EQ(fServices.fDialogs, 1);
    peer.Kill();
    EXPECT_TRUE(Logged(peer, "REQUESTMEDIA 1"));
    EXPECT_FALSE(Logged(peer, "EASYBURN"));
    EXPECT_FALSE(HeardTheBing());
    EXPECT_FALSE(fDocument->IsWriting());
}

TEST_F(SharedRecorderBurn, APeerThatDiesInTheMiddleIsAFailureToldOnceWithoutTheSound)
{
    SharingPeer peer({"--die-after", "1000000"});
    UsePeer(peer);
    AlertsSeen alerts;
    Write();
    std::string said;
    for (const QString& text : alerts.fTexts)
        said += text.toStdString() + "\n";
    ASSERT_EQ(alerts.fTexts.size(), 1u) << said;
    EXPECT_FALSE(HeardTheBing());
    EXPECT_FALSE(fs::exists(peer.Image()));
    EXPECT_FALSE(fDocument->IsWriting());
    // The document writes again afterwards: nothing of the failed burn is left holding it.
    ExpectAWholeBurnToANewPeer();
}

// The user's Stop while a slow peer takes the disc: the burn ends at once, said as stopped, as a local
// write's stop is, and not as a failure (it ended without a word), and the peer is told by the
// session's end, long before the disc could have reached it, so that it keeps no image. A document
// writes again afterwards.
TEST_F(SharedRecorderBurn, AStopMidBurnEndsTheSessionAtOnceAndThePeerKeepsNoImage)
{
    // A disc larger than what the queue and the connection hold, so that the write is still going on
    // when the stop comes.
    TestDiscOptions options;
    options.seconds = 6;
    options.bitrateKbps = 8000;
    options.sizeMB = 40;
    AlertsSeen opened;
    fDocument->OpenFile(TFSSpec::FromPOSIXPath(TestDisc(options).string()));
    ASSERT_TRUE(opened.fTexts.empty()) << opened.fTexts.front().toStdString();
    // The peer takes a pack of at most 64 KiB every tenth of a second.
    constexpr uint64_t kPeerBytesPerSecond = 64 * 1024 * 10;
    SharingPeer peer({"--slow-ms", "100"});
    UsePeer(peer);
    // A link that waited for a session making no progress would keep the stopped burn this long.
    static_cast<CTindrelwaveRecorder*>(gRecorder)->SetLinkWaitSeconds(30);
    AlertsSeen alerts;
    alerts.fAnswer = QStringLiteral("Stop");
    const fs::path part = peer.Image().string() + ".part";
    uint64_t partAtStop = 0;
    std::function<void()> stopOnceSending = [&] {
        std::error_code error;
        const uint64_t arrived = fs::file_size(part, error);
        if (error || arrived < 256 * 1024) {
            QTimer::singleShot(10, stopOnceSending);
            return;
        }
        partAtStop = arrived;
        fDocument->DoCancelZiva();
    };
    QTimer::singleShot(10, stopOnceSending);
    EXPECT_EQ(Write(), kErrQuietCancel);
    std::error_code error;
    const uint64_t partAtEnd = fs::file_size(part, error);
    ASSERT_GT(partAtStop, 0u) << "the burn ended before the stop came";
    // The burn ended within two seconds of the stop as the peer counts them: it had taken no more than
    // that much since. A session left to send what was queued would have fed it megabytes more.
    EXPECT_LT(partAtEnd, partAtStop + 2 * kPeerBytesPerSecond) << "of " << partAtStop << " at the stop";
    // The question, and then that the write was stopped: no failure, no sound.
    ASSERT_EQ(alerts.fTexts.size(), 2u) << alerts.fTexts.back().toStdString();
    EXPECT_TRUE(alerts.fTexts.back().contains(QStringLiteral("was stopped")))
        << alerts.fTexts.back().toStdString();
    EXPECT_TRUE(alerts.fTexts.back().contains(fDocument->GetDisc()->GetDiscName().Ref()))
        << alerts.fTexts.back().toStdString();
    EXPECT_FALSE(alerts.fTexts.back().contains(QStringLiteral("not written")));
    EXPECT_FALSE(HeardTheBing());
    // The peer, told by the session's end, ends its one session by itself and keeps nothing.
    EXPECT_TRUE(peer.WaitForExit(10));
    EXPECT_FALSE(Logged(peer, "# PACKS"));
    EXPECT_FALSE(fs::exists(peer.Image()));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fDocument->IsWriting());
    // The document writes again afterwards: nothing of the stopped burn is left holding it.
    ExpectAWholeBurnToANewPeer();
}

namespace {

// A document whose disc is a data disc of the files in a folder.
class DataDiscDoc : public CZivaCommonDoc {
public:
    explicit DataDiscDoc(const fs::path& folder) : fData(UDisc::NewDisc(kDiscTypeData))
    {
        const TFSSpec spec = TFSSpec::FromPOSIXPath(folder.string());
        fData->ChooseData(&spec, nullptr);
        fData->SetDiscName(TCFString("Holiday Photos"));
        SetDisc(fData.get());
    }
    CV5UIController* GetCurrentUIController() override { return nullptr; }
    std::unique_ptr<CDisc> fData;
};

}  // namespace

TEST(SharedRecorderDataDisc, ReachesThePeerAsTheImageThatSaveMakesAndReadsBackWhole)
{
    TempFolder work;
    const fs::path folder = work / "Holiday Photos";
    fs::create_directories(folder / "Day 2");
    // Files of the sizes people have: empty, one byte, odd sizes across sector and pack boundaries.
    WriteText(folder / "notes.txt", "");
    WriteText(folder / "a.txt", "x");
    ShellOutput("head -c 70001 /dev/urandom > " + Quoted((folder / "beach.jpg").string()));
    ShellOutput("head -c 4096000 /dev/urandom > " + Quoted((folder / "Day 2" / "clip.mov").string()));
    ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    StartedApp<CZivaCommonApp> app;
    ScriptedDialogs dialogs;
    ConfirmingServices services;
    gPrefs->SetDisplayRecorderSettings(false);
    auto* document = new DataDiscDoc(folder);
    document->InitializeDoc(app.Get(), false);
    SharingPeer peer;
    const CTindrelwaveAddress address(LXSocketAddress::IPv4(0x7F000001, peer.Port()), 1,
                                      TCFString("Drive on peer"), TCFString("peer"));
    URecorder::SetCurrentRecorder(std::make_unique<CTindrelwaveRecorder>(&address));
    AlertsSeen alerts;
    EXPECT_EQ(document->DoWrite(nullptr, false, TCFString()), kNoErr);
    ASSERT_TRUE(peer.WaitForExit(20));
    EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
    URecorder::SetCurrentRecorder(nullptr);

    const fs::path saved = work / "saved.iso";
    CImageFileRecorder imageRecorder(false);
    document->GetDisc()->PrepareToWrite(nullptr);
    ASSERT_EQ(imageRecorder.CreateDiscImage(document->GetDisc(), nullptr,
                                            TFSSpec::FromPOSIXPath(saved.string()), DiskImageOptions()),
              kNoErr);
    document->GetDisc()->DoneWriting();
    delete document;
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(Shell("cmp " + Quoted(peer.Image().string()) + " " + Quoted(saved.string())).output, "");

    // xorriso finds every file in the peer's image and gives each back as it was.
    const fs::path out = work / "out";
    const ShellResult extracted = Shell("xorriso -osirrox on -indev " + Quoted(peer.Image().string()) +
                                        " -extract / " + Quoted(out.string()) + " 2>&1");
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    for (const char* name : {"notes.txt", "a.txt", "beach.jpg", "Day 2/clip.mov"}) {
        const ShellResult same =
            Shell("cmp " + Quoted((folder / name).string()) + " " + Quoted((out / name).string()) + " 2>&1");
        EXPECT_EQ(same.status, 0) << name << ": " << same.output;
    }
    bool oversized = false;
    for (const std::string& line : peer.LogLines())
        oversized = oversized || line.rfind("# OVERSIZED", 0) == 0;
    EXPECT_FALSE(oversized);
}

TEST(SharedRecorderPassword, ARememberedPasswordGoesToANewAddressOnlyWhenTheUserSaysSo)
{
    StartedApp<CZivaCommonApp> app;
    CWindowSharingServices services;
    const TCFString account("USER@studio"), first("192.0.2.10:9385"), other("192.0.2.99:9385");
    {
        AlertsSeen alerts;  // Return: the default button
        EXPECT_FALSE(services.ApproveNewPeerAddress(account, first, other));
        ASSERT_EQ(alerts.fTexts.size(), 1u);
        EXPECT_THAT(alerts.fTexts.front().toStdString(), HasSubstr("USER@studio"));
        EXPECT_THAT(alerts.fTexts.front().toStdString(), HasSubstr("192.0.2.99:9385"));
    }
    AlertsSeen alerts;
    alerts.fAnswer = QStringLiteral("Send Password");
    EXPECT_TRUE(services.ApproveNewPeerAddress(account, first, other));
}

// What the other computer answered is told in words: its code ("801") stays out of the alert.
TEST(SharedRecorderPassword, ARefusalIsToldInWordsWithoutTheOtherComputersCode)
{
    StartedApp<CZivaCommonApp> app;
    CWindowSharingServices services;
    AlertsSeen alerts;
    services.ShowError(801, TCFString("The other computer did not accept the password."));
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_THAT(alerts.fTexts.front().toStdString(),
                HasSubstr("The other computer did not accept the password."));
    for (const QString& said : {alerts.fTexts.front(), alerts.fExplanations.front()})
        EXPECT_THAT(said.toStdString(), testing::Not(HasSubstr("801")));
    EXPECT_EQ(alerts.fTypes.front(), kAlertStopAlert);
}

TEST(SharedRecorderRecords, TheHintsAndTheRequestDescribeTheDiscAndItsSender)
{
    std::unique_ptr<CDisc> disc(UDisc::NewDisc(kDiscTypeData));
    ASSERT_NE(disc, nullptr);
    disc->SetDiscName(TCFString("Holiday Photos"));
    const CDNSSDParser hints(CZivaCommonDoc::NetworkBurnHints(*disc));
    EXPECT_EQ(hints.FindValue(TCFString("DiscName"), TCFString()).UTF8(), "Holiday Photos");
    EXPECT_EQ(hints.FindIntValue(TCFString("DiscType"), -1), disc->GetDiscType());
    EXPECT_EQ(hints.FindIntValue(TCFString("DiscSubtype"), -1), disc->GetDiscSubtype());
    // The write settings come first, the disc's description after them.
    EXPECT_EQ(hints.GetTuple(0).Key().UTF8(), "SpeedCD");
    EXPECT_EQ(hints.GetTuple(hints.GetCount() - 3).Key().UTF8(), "DiscName");

    const CDNSSDParser request(CZivaCommonDoc::NetworkBurnRequest(*disc));
    ASSERT_EQ(request.GetCount(), 3);
    EXPECT_EQ(request.GetTuple(0).Key().UTF8(), "DiscName");
    EXPECT_EQ(request.GetTuple(1).Key().UTF8(), "UserName");
    EXPECT_EQ(request.GetTuple(2).Key().UTF8(), "HostName");
    EXPECT_EQ(request.GetTuple(2).Value().UTF8(), ShellOutput("hostname | tr -d '\\n'"));
}
