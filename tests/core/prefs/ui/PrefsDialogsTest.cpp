// The preferences window, the password sheet and the dialog of the older settings, driven through
// their controls as a user would.
#include "core/prefs/ui/CSetPasswordDialog.h"
#include "core/prefs/ui/CVeskoPrefsDLOG.h"
#include "core/prefs/ui/VeskoPrefsDialog.h"

#include "core/prefs/CPreferenceDomain.h"
#include "core/prefs/CPreferences.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UDigitalHub.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/views/CPane.h"
#include "platform/Errors.h"
#include "platform/Keyring.h"
#include "support/PrivateBus.h"
#include "support/Shell.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <filesystem>

namespace {

constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// Answers every alert with its default button and keeps what it said.
class Alerts : public IAlertAnswerer {
public:
    // The answerer set before is remembered and put back by the destructor, so the object covers
    // just the scope it lives in.
    Alerts() { fPrevious = SetAlertAnswerer(this); }
    ~Alerts() override { SetAlertAnswerer(fPrevious); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        said.push_back(request.message.Ref() + u' ' + request.explanation.Ref());
        return int16_t(1);
    }
    std::vector<QString> said;

private:
    IAlertAnswerer* fPrevious = nullptr;
};

// Gives each test an application and preferences with sharing switched off. Open, Control, Click
// and Choose then act on the one preferences window, whose controls are found by four-letter
// signatures.
class PrefsDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
        fPrefs = std::make_unique<CVeskoPrefs>(true);
        // gPrefs does not own the object; fPrefs does, and TearDown clears the pointer before the
        // fixture destroys fPrefs.
        gPrefs = fPrefs.get();
        // Sharing starts off, also when the tests share one process.
        gPrefs->SetTindrelwaveEnabled(false);
        gPrefs->SetTindrelwaveRequiresPassword(false);
    }
    void TearDown() override
    {
        // The window goes first, while the application and gPrefs are still there. A test that
        // closed it leaves null here, and deleting null does nothing.
        delete ZivaCommonPrefsDialog::GetPrefsDialog();
        fApp.reset();
        gPrefs = nullptr;
    }
    VeskoPrefsDialog* Open() { return ZivaCommonPrefsDialog::ShowPrefsDialog<VeskoPrefsDialog>(); }
    // Looks the control up by signature with id 0. A missing control or one of another class gives
    // null from the cast, which is recorded as a failure but still returned, as EXPECT_NE does not
    // end the test.
    template <class Widget = QWidget>
    Widget* Control(VeskoPrefsDialog* dialog, const char (&signature)[5])
    {
        auto* widget =
            qobject_cast<Widget*>(dialog->GetNibDialog()->FindHIView({Sig(signature), 0}, true).Get());
        EXPECT_NE(widget, nullptr) << signature;
        return widget;
    }
    // isHidden tells of a control hidden itself, not of one whose tab is in the background, so
    // controls on other tabs can be clicked too. A failed ASSERT_TRUE leaves this helper, not the
    // test.
    void Click(VeskoPrefsDialog* dialog, const char (&signature)[5])
    {
        auto* button = Control<QAbstractButton>(dialog, signature);
        // Clicked as a user would: a hidden or dimmed control takes no click.
        ASSERT_TRUE(button->isEnabled() && !button->isHidden()) << signature;
        button->click();
    }
    // Items count from 1, Qt's indexes from 0: item 3 is index 2. setCurrentIndex does not emit
    // activated, which Qt keeps for a choice by the user, so it is emitted by hand.
    void Choose(VeskoPrefsDialog* dialog, const char (&signature)[5], int item)
    {
        auto* box = Control<QComboBox>(dialog, signature);
        box->setCurrentIndex(item - 1);
        Q_EMIT box->activated(item - 1);
    }
    // Shown when its tab is: the window hides what the state does not offer.
    static bool Visible(QWidget* widget) { return !widget->isHidden(); }

    std::unique_ptr<CApplication> fApp;
    std::unique_ptr<CVeskoPrefs> fPrefs;
};

}  // namespace

TEST_F(PrefsDialogs, OneWindowWhoseControlsWriteTheirSettingsAtOnce)
{
    VeskoPrefsDialog* dialog = Open();
    EXPECT_EQ(Open(), dialog);
    EXPECT_EQ(dialog->GetNibDialog()->GetTitle().Ref(), QCoreApplication::applicationName() + " Preferences");
    EXPECT_FALSE(Control(dialog, "CDin")->property("text").toString().contains(u'^'));

    const bool saveAtQuit = gPrefs->GetAlwaysSaveAtQuit();
    EXPECT_EQ(Control<QAbstractButton>(dialog, "iSQu")->isChecked(), saveAtQuit);
    Click(dialog, "iSQu");
    EXPECT_EQ(gPrefs->GetAlwaysSaveAtQuit(), !saveAtQuit);
    ASSERT_TRUE(CPreferences::Flush());
    // As another program reads the domain from disk.
    const std::string stored = ShellOutput(
        "python3 -c " +
        Quoted("import plistlib, sys\nprint(plistlib.load(open(sys.argv[1], 'rb'))[sys.argv[2]])") + " " +
        Quoted(CPreferenceDomain::Named(CPreferences::sApplicationID).GetPath()) + " " +
        Quoted(kSaveNewDocumentAtQuitKey));
    // The click turned the setting round: if it was true before, the file now holds false, which
    // Python prints as False.
    EXPECT_EQ(stored, saveAtQuit ? "False\n" : "True\n");

    Choose(dialog, "faIn", 3);
    EXPECT_EQ(gPrefs->GetPreviewStartSeconds(), 3);
    // Item numbers and seconds part ways further down the list: item 3 is 3 seconds, item 10 is
    // 20.
    Choose(dialog, "faOu", 10);
    EXPECT_EQ(gPrefs->GetPreviewEndSeconds(), 20);
    auto* pause = Control<QSpinBox>(dialog, "DPau");
    pause->setValue(3);
    // setValue does not emit editingFinished, so the end of the typing is signalled by hand.
    Q_EMIT pause->editingFinished();
    // The pause is kept in frames, 75 to the second: 3 * 75 = 225.
    EXPECT_EQ(gPrefs->GetDefaultPause(), 225);
    Choose(dialog, "TV__", 2);
    EXPECT_EQ(gPrefs->GetTVFormat(), 2);

    // Closing keeps what was set, and the next window shows it.
    dialog->GetNibDialog()->UserClose();
    EXPECT_EQ(ZivaCommonPrefsDialog::GetPrefsDialog(), nullptr);
    dialog = Open();
    EXPECT_EQ(Control<QComboBox>(dialog, "faIn")->currentIndex() + 1, 3);
    EXPECT_EQ(Control<QSpinBox>(dialog, "DPau")->value(), 3);
}

TEST_F(PrefsDialogs, TheFileManagerEntryIsInstalledAndRemovedOnlyWhenAsked)
{
    VeskoPrefsDialog* dialog = Open();
    auto* entry = Control<QAbstractButton>(dialog, "iCMM");
    // The clicks toggle, so the test needs a start with nothing installed; otherwise the first
    // click would remove the entry.
    ASSERT_FALSE(entry->isChecked());
    EXPECT_TRUE(Control(dialog, "CMCR")->isHidden());
    Click(dialog, "iCMM");
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(std::filesystem::exists(UVeskoThisCMP::InstalledPath()));
    Click(dialog, "iCMM");
    // Removed: the box shows the real state, and the note says when the file manager sees it.
    EXPECT_FALSE(entry->isChecked());
    EXPECT_FALSE(std::filesystem::exists(UVeskoThisCMP::InstalledPath()));
    EXPECT_FALSE(Control(dialog, "CMCR")->isHidden());
}

TEST_F(PrefsDialogs, StoredValuesPickTheirItems)
{
    struct Case {
        int32_t stored;
        int16_t item;
    };
    // 25 is past the 20 seconds of item 10 and still picks it; 0 picks the first item, as 1 does.
    for (const Case& each : {Case{7, 6}, Case{25, 10}, Case{1, 1}, Case{0, 1}, Case{2, 2}})
        EXPECT_EQ(VeskoPrefsDialog::PreviewItemForSeconds(each.stored), each.item) << each.stored;
    EXPECT_EQ(VeskoPrefsDialog::PauseSeconds(150), 2);
    EXPECT_EQ(VeskoPrefsDialog::PauseFrames(3), 225);
    // At 75 frames to the second, 0.99 seconds are 74.25 frames, and the fraction is dropped.
    EXPECT_EQ(VeskoPrefsDialog::PauseFrames(0.99), 74);
    // A value between two items goes to the lower one: 3 picks item 5, while 4 picks item 6 in the
    // test of the older settings, and 255 is still item 11. 256 and the larger 4000 both give item
    // 12, and -7 falls back to item 1, like 0.
    for (const Case& each : {Case{-2, 2}, Case{-1, 1}, Case{-7, 1}, Case{0, 1}, Case{1, 4}, Case{3, 5},
                             Case{255, 11}, Case{256, 12}, Case{4000, 12}})
        EXPECT_EQ(CVeskoPrefsDLOG::RamCacheItem(each.stored), each.item) << each.stored;
    // The way back from an item to the stored value: item 2 gives -2 again, and item 12 gives 256,
    // whatever larger value had picked it.
    EXPECT_EQ(CVeskoPrefsDLOG::RamCacheValue(2), -2);
    EXPECT_EQ(CVeskoPrefsDLOG::RamCacheValue(12), 256);
}

TEST_F(PrefsDialogs, HidingLegacyFormatsMovesTheFileSystemOffThem)
{
    gPrefs->SetShowLegacyFormats(true);
    gPrefs->SetDefaultFileSystemType(2);
    VeskoPrefsDialog* dialog = Open();
    Click(dialog, "Legc");
    EXPECT_FALSE(gPrefs->GetShowLegacyFormats());
    // Type 2 belongs to the legacy formats, so hiding them replaces it with 4.
    EXPECT_EQ(gPrefs->GetDefaultFileSystemType(), 4);
    gPrefs->SetDefaultFileSystemType(5);
    // The first click shows the formats and the second hides them again; 5 is not one of them and
    // must stay.
    Click(dialog, "Legc");
    Click(dialog, "Legc");
    EXPECT_EQ(gPrefs->GetDefaultFileSystemType(), 5);
}

TEST_F(PrefsDialogs, ADisplaySettingChangedElsewhereShowsInTheWindow)
{
    VeskoPrefsDialog* dialog = Open();
    auto* emptying = Control<QAbstractButton>(dialog, "PERC");
    const bool before = emptying->isChecked();
    // The setter tells every window through the notifications.
    CPrefsUIServices services;
    // The object is local and registered by address, so it is taken out again before the test
    // ends.
    CVeskoPrefs::SetServices(&services);
    gPrefs->SetPromptEmptyingBelkaConvertedItems(!before);
    CVeskoPrefs::SetServices(nullptr);
    EXPECT_EQ(emptying->isChecked(), !before);
}

namespace {

// Two sound devices, one of which can be unplugged.
class Devices : public VeskoPrefsDialog::Services {
public:
    std::vector<VeskoPrefsDialog::SoundDevice> SoundOutputDevices() override
    {
        std::vector<VeskoPrefsDialog::SoundDevice> devices{
            {TCFString("Speakers"), TCFString("uid-speakers")}};
        if (plugged)
            devices.push_back({TCFString("Headset"), TCFString("uid-headset")});
        return devices;
    }
    // Device 0 is the default output, and the listed devices follow from 1: the headset, second in
    // the list, arrives as 2.
    int32_t SetSoundOutputDevice(size_t device) override
    {
        chosen.push_back(device);
        return kNoErr;
    }
    bool plugged = true;
    std::vector<size_t> chosen;
};

// A main document that is writing a disc.
class Writing : public UVeskoGUI::MainDocument {
public:
    void UpdateFormatsDrawer() override {}
    void RefreshContentsPane(bool, bool) override {}
    void SetFillIndicatorPending() override {}
    void UpdateRecorderPane() override {}
    void DeactivateCancelZivaButton() override {}
    void DeactivatePauseEncodeButton() override {}
    bool IsWriting() const override { return true; }
};

}  // namespace

TEST_F(PrefsDialogs, TheSoundOutputFollowsTheDevicesThatArePlugged)
{
    Devices devices;
    VeskoPrefsDialog::SetServices(&devices);
    VeskoPrefsDialog* dialog = Open();
    // Item 1 is the default output and item 2 the speakers, so item 3 is the headset.
    Choose(dialog, "SNDo", 3);
    EXPECT_EQ(gPrefs->GetSoundOutDeviceGUID().Ref(), QStringLiteral("uid-headset"));
    EXPECT_EQ(devices.chosen.back(), 2u);
    // Unplugged: the list is made anew, the default is chosen and the program goes back to it.
    devices.plugged = false;
    gApplication->BroadcastMessage(VeskoPrefsDialog::kDeviceListChanged);
    auto* box = Control<QComboBox>(dialog, "SNDo");
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(devices.chosen.back(), 0u);
    // The window goes while its services still exist, and the pointer is cleared before devices
    // leaves scope.
    delete dialog;
    VeskoPrefsDialog::SetServices(nullptr);
}

TEST_F(PrefsDialogs, AWriteHidesTheWindow)
{
    VeskoPrefsDialog* dialog = Open();
    ASSERT_TRUE(dialog->GetNibDialog()->IsVisible());
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIPreferences);
    EXPECT_TRUE(dialog->GetNibDialog()->IsVisible());
    // Static, so that the lambda can return its address without a capture.
    static Writing writing;
    UVeskoGUI::SetMainDocumentLookup([]() -> UVeskoGUI::MainDocument* { return &writing; });
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIWriting);
    UVeskoGUI::SetMainDocumentLookup(nullptr);
    EXPECT_FALSE(dialog->GetNibDialog()->IsVisible());
    // The same window comes back with the next preferences command.
    EXPECT_EQ(Open(), dialog);
    EXPECT_TRUE(dialog->GetNibDialog()->IsVisible());
}

// Walks through the states of the sharing controls: off, on without a password, the sheet with two
// entries that differ and then match, a cancel, and a close with the sheet open.
TEST_F(PrefsDialogs, SharingAsksForAPasswordTwiceAndACancelLeavesNone)
{
    VeskoPrefsDialog* dialog = Open();
    EXPECT_TRUE(Visible(Control(dialog, "Tit0")));
    EXPECT_FALSE(Visible(Control(dialog, "ShR0")));
    EXPECT_FALSE(Control(dialog, "ReqP")->isEnabled());
    Click(dialog, "ShR1");
    EXPECT_TRUE(gPrefs->GetTindrelwaveEnabled());
    EXPECT_TRUE(Visible(Control(dialog, "Tit1")));
    EXPECT_FALSE(Visible(Control(dialog, "Tit0")));
    EXPECT_TRUE(Control(dialog, "ReqP")->isEnabled());
    EXPECT_FALSE(Control<QAbstractButton>(dialog, "ReqP")->isChecked());
    EXPECT_FALSE(Control(dialog, "SPas")->isEnabled());

    Click(dialog, "ReqP");
    CSetPasswordDialog* sheet = dialog->GetPasswordSheet();
    ASSERT_NE(sheet, nullptr);
    CNibDialog* window = sheet->GetNibDialog();
    EXPECT_EQ(window->GetKind(), CNibDialog::Kind::kSheet);
    EXPECT_EQ(window->GetSheetWindowParent(), dialog->GetNibDialog());
    auto field = [window](uint32_t signature) {
        return qobject_cast<QLineEdit*>(window->FindHIView({signature, 0}, true).Get());
    };
    QLineEdit* password = field(CSetPasswordDialog::kPasswordField);
    QLineEdit* verify = field(CSetPasswordDialog::kVerifyField);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QWidget* ok = window->GetDefaultHIButton().Get();
    // Typed as an input method would, since the characters are not on the test's keyboard.
    password->insert(QString::fromUtf8("s\u00e9same"));
    verify->insert(QString::fromUtf8("s\u00e9sam"));
    EXPECT_FALSE(ok->isEnabled());
    // Forced through, a mismatch stores nothing and the sheet stays.
    sheet->DoCommand(cmdOK);
    EXPECT_EQ(dialog->GetPasswordSheet(), sheet);
    // The missing letter makes the two entries equal, and OK comes on while typing, without
    // leaving the field.
    QTest::keyClicks(verify, QStringLiteral("e"));
    EXPECT_TRUE(ok->isEnabled());

    // Cancelled with matching entries: OK could have been pressed, and still neither the password
    // nor the requirement may be kept.
    qobject_cast<QAbstractButton*>(window->GetCancelHIButton().Get())->click();
    EXPECT_EQ(dialog->GetPasswordSheet(), nullptr);
    EXPECT_FALSE(gPrefs->GetTindrelwaveRequiresPassword());
    EXPECT_FALSE(Control<QAbstractButton>(dialog, "ReqP")->isChecked());
    EXPECT_TRUE(gPrefs->GetTindrelwavePassword().Ref().isEmpty());

    // Closing the window with the sheet open is a cancel too.
    Click(dialog, "ReqP");
    ASSERT_NE(dialog->GetPasswordSheet(), nullptr);
    dialog->GetNibDialog()->UserClose();
    EXPECT_EQ(ZivaCommonPrefsDialog::GetPrefsDialog(), nullptr);
    EXPECT_FALSE(gPrefs->GetTindrelwaveRequiresPassword());
}

// Types a matching password where there is no keyring to hold it. One alert has to appear, the
// requirement stays off, and the text must not turn up in a file instead.
TEST_F(PrefsDialogs, WithoutAKeyringThePasswordIsRefusedAloudAndWrittenNowhere)
{
    const Alerts alerts;
    VeskoPrefsDialog* dialog = Open();
    Click(dialog, "ShR1");
    Click(dialog, "ReqP");
    CNibDialog* window = dialog->GetPasswordSheet()->GetNibDialog();
    for (const uint32_t signature : {CSetPasswordDialog::kPasswordField, CSetPasswordDialog::kVerifyField})
        QTest::keyClicks(window->FindHIView({signature, 0}, true).Get(), QStringLiteral("open-s3same"));
    qobject_cast<QAbstractButton*>(window->GetDefaultHIButton().Get())->click();
    ASSERT_EQ(alerts.said.size(), 1u);
    EXPECT_FALSE(gPrefs->GetTindrelwaveRequiresPassword());
    // Both stores are written out first, so the search sees what the program would leave on disk.
    ASSERT_TRUE(CPreferences::Flush());
    gPrefs->SaveToDisk(true);
    // grep returns 1 when it ran and found nothing; 0 would be a match and 2 an error.
    EXPECT_EQ(Shell("grep -r open-s3same " + Quoted(getenv("HOME"))).status, 1);
}

// Outside a private bus the test starts itself again in one, with a keyring of its own, and judges
// that run by its exit status and output; inside, it does the work. It does not use the fixture,
// so application and preferences are set up here.
TEST(PrefsDialogsKeyring, ThePasswordGoesToTheKeyring)
{
    if (!InPrivateBus()) {
        const ShellResult run = RunWithPrivateKeyring("PrefsDialogsKeyring.ThePasswordGoesToTheKeyring");
        EXPECT_EQ(run.status, 0) << run.output;
        // The status alone is not enough: a run whose filter matches no test can also end with 0.
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    CApplication app;
    app.InitializeApp();
    CVeskoPrefs prefs(true);
    gPrefs = &prefs;
    VeskoPrefsDialog* dialog = ZivaCommonPrefsDialog::ShowPrefsDialog<VeskoPrefsDialog>();
    qobject_cast<QAbstractButton*>(dialog->GetNibDialog()->FindHIView({Sig("ShR1"), 0}, true).Get())->click();
    qobject_cast<QAbstractButton*>(dialog->GetNibDialog()->FindHIView({Sig("ReqP"), 0}, true).Get())->click();
    CNibDialog* window = dialog->GetPasswordSheet()->GetNibDialog();
    for (const uint32_t signature : {CSetPasswordDialog::kPasswordField, CSetPasswordDialog::kVerifyField})
        QTest::keyClicks(window->FindHIView({signature, 0}, true).Get(), QStringLiteral("open-s3same"));
    qobject_cast<QAbstractButton*>(window->GetDefaultHIButton().Get())->click();
    EXPECT_TRUE(prefs.GetTindrelwaveRequiresPassword());
    EXPECT_TRUE(dialog->GetNibDialog()->FindHIView({Sig("SPas"), 0}, true)->isEnabled());
    std::string kept;
    EXPECT_EQ(platform::FindPassword(CVeskoPrefs::kPasswordService, CVeskoPrefs::kPasswordAccount, kept),
              kNoErr);
    EXPECT_EQ(kept, "open-s3same");
    ASSERT_TRUE(CPreferences::Flush());
    prefs.SaveToDisk(true);
    // The keyring has the password, and still no file under the home directory may hold it as
    // plain text.
    EXPECT_EQ(Shell("grep -r open-s3same " + Quoted(getenv("HOME"))).status, 1);
    // Deleted before app and prefs leave scope; gPrefs points to the local prefs and is cleared
    // with it.
    delete dialog;
    gPrefs = nullptr;
}

// Makes the same changes twice, ending the dialog with Cancel and then with OK.
TEST_F(PrefsDialogs, TheOlderSettingsChangeOnlyOnOK)
{
    tVeskoPrefsRecord record = gPrefs->GetRecord();
    record.preferDAO = 1;
    record.ramCacheSetting = 4;
    record.writeCDText = 0;
    gPrefs->SetRecord(record);
    // Run does not return until the dialog has ended, so the action is queued beforehand and
    // carried out by the timer from within the dialog's event loop. The result is the command that
    // ended it.
    auto run = [](std::function<void(CVeskoPrefsDLOG*)> act) {
        // The dialog is the front window once it runs.
        QTimer::singleShot(50, [act = std::move(act)] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == QLatin1String("Cache and Recording"))
                    if (auto* director = dynamic_cast<CVeskoPrefsDLOG*>(gApplication->NthDirector(1)))
                        act(director);
        });
        return CVeskoPrefsDLOG::Run(*gPrefs);
    };
    auto change = [](CVeskoPrefsDLOG* director) {
        CDLOGDialog* dialog = director->GetDLOGDialog();
        dynamic_cast<CCheckBox*>(dialog->FindViewByID(CVeskoPrefsDLOG::kPreferDAOItem))->SetValue(0);
        dynamic_cast<CCheckBox*>(dialog->FindViewByID(CVeskoPrefsDLOG::kCDTextItem))->SetValue(1);
        auto* ram = dynamic_cast<CStdPopupControl*>(dialog->FindViewByID(CVeskoPrefsDLOG::kRamCacheItem));
        // The stored 4 shows as item 6. The second run checks it again, so a cancel that had kept
        // the change would show here too.
        EXPECT_EQ(ram->GetValue(), 6);
        ram->SetValue(2);
        // Without a drive there is nothing to pick and nothing to test.
        EXPECT_FALSE(dynamic_cast<CPane*>(dialog->FindViewByID(CVeskoPrefsDLOG::kDriveItem))->GetEnabled());
        EXPECT_FALSE(dynamic_cast<CPane*>(dialog->FindViewByID(CVeskoPrefsDLOG::kTestButton))->GetEnabled());
    };
    EXPECT_EQ(run([&](CVeskoPrefsDLOG* director) {
                  change(director);
                  director->DoCommand(cmdCancel);
              }),
              cmdCancel);
    EXPECT_EQ(gPrefs->GetRecord(), record);
    EXPECT_EQ(run([&](CVeskoPrefsDLOG* director) {
                  change(director);
                  director->DoCommand(cmdOK);
              }),
              cmdOK);
    EXPECT_EQ(gPrefs->GetRecord().preferDAO, 0);
    EXPECT_EQ(gPrefs->GetRecord().writeCDText, 1);
    EXPECT_EQ(gPrefs->GetRecord().ramCacheSetting, -2);
    // Written at once: a fresh read of the file has it.
    CVeskoPrefs reread(true);
    EXPECT_EQ(reread.GetRecord().ramCacheSetting, -2);
}
