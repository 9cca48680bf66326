// The copy program's preferences window, driven through its controls as a user would; another
// program reads back what was stored.
#include "dvdcopy/ui/CQuilvarPrefsDialog.h"

#include "support/ui/AlertLog.h"

#include "core/prefs/CPreferenceDomain.h"
#include "core/prefs/CPreferences.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/prefs/ui/VeskoPrefsDialog.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"
#include "support/Shell.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// The parameter is an array of five, so only a literal of exactly four characters, plus its
// terminating null, compiles.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// Counts the completion sounds the window asks for.
class Sounds : public VeskoPrefsDialog::Services {
public:
    int32_t PlayCompletionSound() override
    {
        ++played;
        return kNoErr;
    }
    int played = 0;
};

// An exporter feature that is installed: one choice, then its name.
class OneExporter : public CQuilvarPrefsDialog::Exporters {
public:
    // An empty name stands for no choice yet; the window has to turn it into its own wording.
    TCFString SelectedRecordingExporterName() override
    {
        return chosen ? TCFString("Living room") : TCFString();
    }
    // Keeps the window it was given so a test can check which one the sheet was attached to, and
    // reports a choice made on each call.
    int32_t ChooseRecordingExporter(QWidget* window, bool& made) override
    {
        sheetOn = window;
        chosen = made = true;
        return kNoErr;
    }
    bool chosen = false;
    QWidget* sheetOn = nullptr;
};

// Gives each test its own application and preferences. gPrefs only borrows the object fPrefs owns,
// so it is set after fPrefs is built and cleared in TearDown, before the fixture's members are
// destroyed.
class QuilvarPrefsDialog : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
        fPrefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = fPrefs.get();
    }
    void TearDown() override
    {
        // The window must go first, since Qt widgets may not outlive their application. A test
        // that closed its window leaves null here, and deleting null does nothing.
        delete ZivaCommonPrefsDialog::GetPrefsDialog();
        fApp.reset();
        gPrefs = nullptr;
    }
    static CQuilvarPrefsDialog* Open() { return CQuilvarPrefsDialog::ShowQuilvarPrefsDialog(); }
    // Looks a control up by its four-character signature. If it is missing or of another class,
    // the cast gives null, which is recorded as a failure but does not end the test.
    template <class Widget = QWidget>
    static Widget* Control(CQuilvarPrefsDialog* dialog, const char (&signature)[5])
    {
        auto* widget =
            qobject_cast<Widget*>(dialog->GetNibDialog()->FindHIView({Sig(signature), 0}, true).Get());
        EXPECT_NE(widget, nullptr) << signature;
        return widget;
    }
    static void Click(CQuilvarPrefsDialog* dialog, const char (&signature)[5])
    {
        auto* button = Control<QAbstractButton>(dialog, signature);
        // click() does nothing on a disabled button but does work on a hidden one, so both states
        // are checked first. The assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(button->isEnabled() && !button->isHidden()) << signature;
        button->click();
    }
    // Items count from 1 as in a menu, while the combo box counts from 0: item 5 is index 4.
    // Setting the index from code does not emit activated, the signal for a user's choice, so it
    // is emitted by hand.
    static void Choose(CQuilvarPrefsDialog* dialog, const char (&signature)[5], int item)
    {
        auto* box = Control<QComboBox>(dialog, signature);
        box->setCurrentIndex(item - 1);
        Q_EMIT box->activated(item - 1);
    }
    // The stored value of a key, as another program reads the domain from disk.
    static std::string Stored(const char* key)
    {
        // The reader is a separate process that sees only the file, so pending changes must be
        // flushed first. The result is Python's printed form with its newline, such as "True\n" or
        // "10\n".
        EXPECT_TRUE(CPreferences::Flush());
        return ShellOutput(
            "python3 -c " +
            Quoted("import plistlib, sys\nprint(plistlib.load(open(sys.argv[1], 'rb')).get(sys.argv[2]))") +
            " " + Quoted(CPreferenceDomain::Named(CPreferences::sApplicationID).GetPath()) + " " +
            Quoted(key));
    }

    std::unique_ptr<CApplication> fApp;
    std::unique_ptr<CVeskoPrefs> fPrefs;
};

}  // namespace

TEST_F(QuilvarPrefsDialog, OneWindowWhoseBoxesWriteTheirSettingsAtOnce)
{
    Sounds sounds;
    VeskoPrefsDialog::SetServices(&sounds);
    CQuilvarPrefsDialog* dialog = Open();
    EXPECT_EQ(Open(), dialog);
    EXPECT_EQ(dialog->GetNibDialog()->GetTitle().Ref(), QStringLiteral("Preferences"));

    struct Box {
        const char* signature;
        const char* key;
        bool (CVeskoPrefs::*get)();
    };
    const Box boxes[] = {
        {"AutC", kQuilvarAutoUpdateCheckKey, &CVeskoPrefs::GetQuilvarAutoUpdateCheck},
        {"iExt", kQuilvarPartialDiscCopiesIncludeExtrasKey,
         &CVeskoPrefs::GetQuilvarPartialDiscCopiesIncludeExtras},
        {"iAud", kQuilvarPartialDiscCopiesIncludeAllAudioKey,
         &CVeskoPrefs::GetQuilvarPartialDiscCopiesIncludeAllAudio},
        {"iSub", kQuilvarPartialDiscCopiesIncludeSubtitlesKey,
         &CVeskoPrefs::GetQuilvarPartialDiscCopiesIncludeSubtitles},
        {"T264", kUseTurboIfPresentKey, &CVeskoPrefs::GetUseTurboIfPresent},
        {"BngC", kPlayBingKey, &CVeskoPrefs::GetPlayBing},
    };
    for (const Box& box : boxes) {
        // Sig takes an array of five, not a pointer, so the four characters are copied into a
        // zeroed buffer that keeps its terminator.
        char signature[5] = {};
        std::copy_n(box.signature, 4, signature);
        auto* button = qobject_cast<QAbstractButton*>(
            dialog->GetNibDialog()->FindHIView({Sig(signature), 0}, true).Get());
        ASSERT_NE(button, nullptr) << box.signature;
        // The starting value is read, not assumed, so the check holds whatever the default is. Two
        // clicks pass through both states and leave the setting as it was, which also means each
        // box is turned on exactly once.
        const bool before = (gPrefs->*box.get)();
        EXPECT_EQ(button->isChecked(), before) << box.signature;
        button->click();
        EXPECT_EQ((gPrefs->*box.get)(), !before) << box.signature;
        EXPECT_EQ(Stored(box.key), before ? "False\n" : "True\n") << box.signature;
        button->click();
        EXPECT_EQ((gPrefs->*box.get)(), before) << box.signature;
    }
    // Turning the completion sound on plays it once as a sample; turning it off plays nothing.
    EXPECT_EQ(sounds.played, 1);

    Choose(dialog, "MARK", 5);
    EXPECT_EQ(gPrefs->GetChapterMarkersInterval(), 10);
    EXPECT_EQ(Stored(kChapterMarkersIntervalKey), "10\n");

    // Closing keeps what was set, and the next window shows it.
    dialog->GetNibDialog()->UserClose();
    // Closing destroys the window's object, so the old pointer must not be used until Open() has
    // replaced it.
    EXPECT_EQ(ZivaCommonPrefsDialog::GetPrefsDialog(), nullptr);
    dialog = Open();
    EXPECT_EQ(Control<QComboBox>(dialog, "MARK")->currentIndex() + 1, 5);
    // sounds is local to this test, so the shared pointer to it is cleared before it goes out of
    // scope.
    VeskoPrefsDialog::SetServices(nullptr);
}

TEST_F(QuilvarPrefsDialog, AnUpdateCheckIsOfferedOnlyWhenThereIsAnAddressToAsk)
{
    const TCFString key(kUpdateAddressKey);
    for (const char* address : {"", "  ", "https://updates.example/quilvar"}) {
        SCOPED_TRACE(address);
        CPreferences::SaveNamedString(TCFString(address), key);
        CQuilvarPrefsDialog* dialog = Open();
        auto* box = Control<QAbstractButton>(dialog, "AutC");
        // Only the address beginning with h should show the box; blanks count as no address.
        // isVisibleTo leaves aside whether the window itself is on screen.
        EXPECT_EQ(box->isVisibleTo(dialog->GetNibDialog()->GetMacWindow()), *address == 'h');
        // Open() returns a window that is already up, so each address needs the last one closed to
        // be seen by a new window.
        dialog->GetNibDialog()->UserClose();
    }
    CPreferences::SaveNamedString(TCFString(), key);
}

TEST_F(QuilvarPrefsDialog, ChapterIntervalsAndTheirItems)
{
    struct Case {
        int32_t minutes;
        int16_t item;
    };
    // Never set (-1) is no markers; an interval between two items takes the shorter one.
    for (const Case& c :
         {Case{-1, 1}, Case{-7, 1}, Case{0, 2}, Case{1, 3}, Case{7, 4}, Case{30, 7}, Case{90, 7}})
        EXPECT_EQ(CQuilvarPrefsDialog::ChapterMinutesToMenuItem(c.minutes), c.item) << c.minutes;
    // The round trip needs a distinct value for every item, including "no markers" (item 1) and 0
    // minutes (item 2).
    for (int16_t item = 1; item <= 7; ++item)
        EXPECT_EQ(CQuilvarPrefsDialog::ChapterMinutesToMenuItem(
                      CQuilvarPrefsDialog::MenuItemToChapterMinutes(item)),
                  item);
    // Items outside 1 to 7 give 0 minutes, the value that belongs to item 2, not the negative one
    // for no markers.
    EXPECT_EQ(CQuilvarPrefsDialog::MenuItemToChapterMinutes(0), 0);
    EXPECT_EQ(CQuilvarPrefsDialog::MenuItemToChapterMinutes(8), 0);
}

TEST_F(QuilvarPrefsDialog, TheScratchPlaceIsTheDefaultOrAWritableVolume)
{
    gPrefs->SetQuilvarScratchDisk(0);
    CQuilvarPrefsDialog* dialog = Open();
    auto* box = Control<QComboBox>(dialog, "Temp");
    const std::vector<tVolume>& volumes = dialog->GetVolumes();
    ASSERT_FALSE(volumes.empty()) << "the test machine has a writable file system";
    // The two extra entries are the default at index 0 and the separator at index 1, so the
    // volumes start at index 2. Three volumes make five entries.
    EXPECT_EQ(box->count(), int(volumes.size()) + 2);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_TRUE(box->itemData(0, Qt::FontRole).value<QFont>().italic());
    // Each volume says its name and how much room it has, with no placeholder left over.
    for (int item = 2; item < box->count(); ++item) {
        EXPECT_TRUE(box->itemText(item).contains(QStringLiteral("free")))
            << box->itemText(item).toStdString();
        EXPECT_FALSE(box->itemText(item).contains(u'^')) << box->itemText(item).toStdString();
    }
    for (const tVolume& volume : volumes)
        EXPECT_GT(volume.totalBytes, 0);

    // Item 3 is index 2, the first volume. The list is read for the last time here, before the
    // window it came from is closed.
    Choose(dialog, "Temp", 3);
    EXPECT_EQ(gPrefs->GetQuilvarScratchDisk(), volumes.front().vRefNum);
    dialog->GetNibDialog()->UserClose();
    dialog = Open();
    EXPECT_EQ(Control<QComboBox>(dialog, "Temp")->currentIndex(), 2);
    // The separator and the default both mean the default place.
    Choose(dialog, "Temp", 2);
    EXPECT_EQ(gPrefs->GetQuilvarScratchDisk(), 0);
    // A volume is chosen again so that picking the default has something to change; the setting
    // was already 0.
    Choose(dialog, "Temp", 3);
    Choose(dialog, "Temp", 1);
    EXPECT_EQ(gPrefs->GetQuilvarScratchDisk(), 0);
}

TEST_F(QuilvarPrefsDialog, RecordingsExporterIsChosenThroughTheExportFeature)
{
    AlertLog alerts;
    CQuilvarPrefsDialog* dialog = Open();
    // Neither the exporter nor the hardware encoder of this version is there to set.
    for (const char* control : {"lTiv", "TivT", "TivB", "T264"}) {
        QWidget* widget = dialog->GetNibDialog()->GetMacWindow()->findChild<QWidget*>(control);
        ASSERT_NE(widget, nullptr) << control;
        EXPECT_TRUE(widget->isHidden()) << control;
    }
    // The exporter is registered between two windows, so the second is built with it in place.
    dialog->GetNibDialog()->UserClose();

    OneExporter exporter;
    CQuilvarPrefsDialog::SetExporters(&exporter);
    dialog = Open();
    auto* name = Control<QLabel>(dialog, "TivT");
    EXPECT_EQ(name->text(), QStringLiteral("None chosen"));
    Click(dialog, "TivB");
    EXPECT_EQ(exporter.sheetOn, dialog->GetNibDialog()->GetMacWindow());
    // The label was fetched before the click, so this shows that the open window updates it in
    // place.
    EXPECT_EQ(name->text(), QStringLiteral("Living room"));
    EXPECT_TRUE(alerts.messages.empty());
    CQuilvarPrefsDialog::SetExporters(nullptr);
}
