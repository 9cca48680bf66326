// The info sheet of the data-disc contents pane in a real window under Xvfb, opened and answered with
// real clicks and keys: what it shows of a file, a folder and the disc, and what it writes into the
// volume builder. The InfoSheetDisplay suite starts Xvfb and openbox and runs the OnInfoSheetDisplay
// tests in a child of this program; run on their own, without a display, those skip. Pictures of each
// sheet go into the folder that SHEETS_SHOTS names, when it is set.
#include "DataDiscFixture.h"
#include "SheetDisplay.h"
#include "builders/CHFSBuilder.h"
#include "framework/app/CApplication.h"
#include "mainwindow/CInfoSheet.h"
#include "support/TestFiles.h"
#include "support/ui/XDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>

namespace {

using datadiscfixture::Document;
using datadiscfixture::Rows;
using sheetdisplay::Click;
using sheetdisplay::Shot;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// WhenSheetUp fills one of these while the sheet is open, and the test reads it once the sheet has
// closed. `up` still false afterwards means that no sheet was ever seen.
struct Shown {
    bool up = false;
    QString title;
    std::map<std::string, QString> texts;  // the labels and the name field, by view id
    bool invisibleShown = false;
};

// Takes the bytes from the highest down, so 0x4E616D65 becomes "Name". The tests look up `texts`
// by these four characters.
std::string Code(uint32_t signature)
{
    return {char(signature >> 24), char(signature >> 16), char(signature >> 8), char(signature)};
}

// Tries the widget classes in turn. The view is looked up as not required, and qobject_cast passes
// null through, so a view that this sheet lacks gives the same empty string as one of another
// class.
QString TextOf(CNibDialog& window, const THIViewID& id)
{
    QWidget* view = window.FindHIView(id, false).Get();
    if (auto* label = qobject_cast<QLabel*>(view))
        return label->text();
    if (auto* field = qobject_cast<QLineEdit*>(view))
        return field->text();
    if (auto* popup = qobject_cast<QComboBox*>(view))
        return popup->currentText();
    return {};
}

// Once the info sheet is up: notes what it shows, then `answer`.
void WhenSheetUp(Shown& shown, const QString& shot, std::function<void(CInfoSheet&, CNibDialog&)> answer)
{
    // Has to be set up before the action that opens the sheet: DoInfo and DoDblClick are expected
    // to come back only after the sheet was answered. `shown` is held by reference and must
    // outlive the sheet, while `answer` is copied because the parameter is gone by then.
    sheetdisplay::WhenUp(
        [] { return CInfoSheet::GetCurrent(); }, shot,
        [&shown, answer](CNibDialog& window) {
            shown.up = true;
            shown.title = window.GetMacWindow()->windowTitle();
            for (const THIViewID& id : {CInfoSheet::kNameID, CInfoSheet::kKindID, CInfoSheet::kSizeID,
                                        CInfoSheet::kWhereID, CInfoSheet::kCreatedID, CInfoSheet::kAutorunID})
                shown.texts[Code(id.signature)] = TextOf(window, id);
            // A sheet without this box leaves invisibleShown false, the same as a box that is
            // there but not visible.
            if (auto* box =
                    qobject_cast<QCheckBox*>(window.FindHIView(CInfoSheet::kInvisibleID, false).Get()))
                shown.invisibleShown = box->isVisible();
            // Comes last, since the answer may retype the name or close the window whose texts
            // were just read.
            answer(*CInfoSheet::GetCurrent(), window);
        });
}

// The click brings the focus to the name field and ctrl+a selects the old name, so that typing
// replaces it. An empty `name` types nothing and leaves the old text selected; the caller must
// then delete it with a key of its own.
void Retype(CNibDialog& window, const QString& name)
{
    Click(window, CInfoSheet::kNameID);
    xdisplay::PressKey("ctrl+a");
    xdisplay::TypeText(name);
    RunEventsFor(150);
}

// Relies on Rows listing the paths in the pane's row order, so that the position found can be
// turned into a node ID. The disc itself is the row with the empty path.
int32_t NodeOf(CISOBuilderPane& pane, const std::string& path)
{
    const std::vector<std::string> rows = Rows(pane);
    const auto found = std::find(rows.begin(), rows.end(), path);
    // A path that is not listed gives -1, which DoInfo takes as "no row" and answers with a sheet
    // for a new folder, so a misspelt path shows up only in later expectations.
    return found == rows.end() ? -1 : pane.GetNodeIDAt(int32_t(found - rows.begin()));
}

// The document takes over the builder; `pane` and `window` are plain pointers into the document
// and are good only as long as this object lives.
struct Disc {
    explicit Disc(std::unique_ptr<CISOBuilder> builder) : document(std::move(builder))
    {
        pane = document.pane->GetISOBuilderPane();
        // The contents are swapped in before the window is shown and activated, so the real keys
        // that follow find a complete, active window.
        document.controller->SwapIn();
        window = document.window->GetMacWindow();
        window->show();
        window->activateWindow();
    }
    // The -1 names no node to add to, and the items then appear at the top: the first test finds
    // "notes.txt" without a folder before it.
    void Add(const std::vector<std::filesystem::path>& items)
    {
        std::vector<TFSSpec> specs;
        for (const auto& item : items)
            specs.emplace_back(item.string().c_str());
        pane->DoAddFSSpecList(specs, -1);
    }
    Document document;
    CISOBuilderPane* pane = nullptr;
    QWidget* window = nullptr;
};

// The application and a folder of files for each display test; without a display the tests skip.
class OnInfoSheetDisplay : public testing::Test {
protected:
    // The skip comes before the application is initialized, so a run without a display never gets
    // that far. The name given to UseChildDisplay has to be the one the InfoSheetDisplay tests
    // hand to RunChildOnXvfb.
    void SetUp() override
    {
        if (!OnX())
            GTEST_SKIP() << "needs an X display";
        UseChildDisplay("INFO_SHEET_DISPLAY");
        app.InitializeApp();
    }
    CApplication app;
    TempFolder temp;
};

TEST_F(OnInfoSheetDisplay, AFileIsShownRenamedAndHiddenAndAFolderLeftAsItWasOnCancel)
{
    // The length is what the size text is checked against: 3000 characters give "3000 bytes".
    WriteText(temp / "notes.txt", std::string(3000, 'n'));
    WriteText(temp / "Photos" / "one.txt", "one\n");
    WriteText(temp / "Photos" / "two.txt", "two\n");
    Disc disc(std::make_unique<CISOBuilder>());
    disc.Add({temp / "notes.txt", temp / "Photos"});
    ASSERT_TRUE(xdisplay::WaitUntilSettled(disc.window));
    QWidget* table = disc.pane->GetView();
    ASSERT_THAT(Rows(*disc.pane), Contains("notes.txt"));

    // Ctrl+I on the selected file opens its sheet; a new name and the hidden box are confirmed by Return.
    disc.pane->SelectNodes({NodeOf(*disc.pane, "notes.txt")});
    table->setFocus();
    Shown file;
    WhenSheetUp(file, "info-sheet-file", [](CInfoSheet&, CNibDialog& window) {
        Retype(window, "trip notes.txt");
        xdisplay::PressKey("alt+h");
        RunEventsFor(150);
        xdisplay::PressKey("Return");
    });
    xdisplay::PressKey("ctrl+i");
    // The key press returns before the sheet opens, so both conditions are needed: "no current
    // sheet" alone already holds before it opens, and `up` alone holds before it is answered.
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return file.up && CInfoSheet::GetCurrent() == nullptr; }, 15000));
    EXPECT_EQ(file.texts["Name"], "notes.txt");
    EXPECT_EQ(file.texts["Kind"], "Document");
    EXPECT_EQ(file.texts["Size"].toStdString(), "3000 bytes");
    EXPECT_EQ(file.texts["Wher"], QString::fromStdString((temp / "notes.txt").string()));
    EXPECT_FALSE(file.texts["Crea"].isEmpty());
    EXPECT_TRUE(file.invisibleShown);
    CISOBuilder& builder = *disc.document.builder;
    tISO9660Node node;
    // Finding the node by its new name proves the renaming, and its index is then used to ask for
    // the hidden flag that alt+h set.
    ASSERT_EQ(builder.GetNodeInfo(nullptr, TCFString("trip notes.txt"), node), 0) << "renamed in the builder";
    EXPECT_TRUE(builder.IsInvisible(nullptr, node.index));
    EXPECT_GT(disc.document.changes, 0);

    // A double click on the folder opens its sheet; Escape leaves everything as it was.
    const std::vector<std::string> before = Rows(*disc.pane);
    Shown folder;
    WhenSheetUp(folder, "info-sheet-folder", [](CInfoSheet&, CNibDialog& window) {
        Retype(window, "Pictures");
        xdisplay::PressKey("Escape");
    });
    // Takes a row number, not a node ID as SelectNodes does. No waiting is needed here, because
    // the call returns after Escape has closed the sheet.
    disc.pane->DoDblClick(int32_t(std::find(before.begin(), before.end(), "Photos") - before.begin()));
    EXPECT_TRUE(folder.up);
    EXPECT_EQ(folder.texts["Kind"], "Directory");
    // Only the end is compared, which leaves the amount of data in front of it open. The two files
    // written into Photos give the counts.
    EXPECT_THAT(folder.texts["Size"].toStdString(), testing::EndsWith(", 2 files and 0 directories"));
    EXPECT_EQ(Rows(*disc.pane), before);
}

TEST_F(OnInfoSheetDisplay, WithoutARowTheSheetNamesANewFolderWhichCancelTakesOutAgain)
{
    WriteText(temp / "a.txt", "a\n");
    Disc disc(std::make_unique<CISOBuilder>());
    disc.Add({temp / "a.txt"});
    ASSERT_TRUE(xdisplay::WaitUntilSettled(disc.window));
    const std::vector<std::string> before = Rows(*disc.pane);

    Shown cancelled;
    WhenSheetUp(cancelled, "info-sheet-new-folder",
                [](CInfoSheet&, CNibDialog&) { xdisplay::PressKey("Escape"); });
    disc.pane->DoInfo(-1);
    EXPECT_TRUE(cancelled.up);
    EXPECT_EQ(cancelled.texts["Name"], "untitled folder");
    EXPECT_EQ(Rows(*disc.pane), before) << "the folder made for the sheet went again";

    // An empty name is refused and the sheet stays for another try; a good one names the folder.
    Shown named;
    int tries = 0;
    WhenSheetUp(named, "info-sheet-refused", [&tries](CInfoSheet&, CNibDialog& window) {
        // Retype with an empty name only selects the old one; BackSpace then really empties the
        // field before Return.
        Retype(window, "");
        xdisplay::PressKey("BackSpace");
        xdisplay::PressKey("Return");
        // Gives Return time to be handled. Without it the sheet could still be open merely because
        // the key had not arrived yet.
        RunEventsFor(300);
        tries += CInfoSheet::GetCurrent() != nullptr ? 1 : 0;
        Retype(window, "Extras");
        xdisplay::PressKey("Return");
    });
    disc.pane->DoInfo(-1);
    EXPECT_EQ(tries, 1) << "the empty name left the sheet open";
    EXPECT_THAT(Rows(*disc.pane), Contains("Extras"));
    // The folder made for the sheet was itself renamed, not left beside a second one.
    EXPECT_THAT(Rows(*disc.pane), Not(Contains("untitled folder")));
}

TEST_F(OnInfoSheetDisplay, TheDiscOfAHybridKeepsItsWindowViewBackgroundAndAutorunProgram)
{
    WriteText(temp / "Disc" / "SETUP.EXE", "MZ\n");
    WriteText(temp / "Disc" / "readme.txt", "read me\n");
    // This program lies one folder down and readme.txt is no program, so SETUP.EXE is the only one
    // to offer and a single Down from "No program" reaches it.
    WriteText(temp / "Disc" / "Tools" / "tool.exe", "MZ\n");
    auto made = std::make_unique<CHFSBuilder>(CHFSBuilder::kHFSPlusHybrid);
    // Kept because the unique_ptr is moved into the disc; it stays usable while `disc` lives.
    CHFSBuilder* hfs = made.get();
    Disc disc(std::move(made));
    disc.Add({temp / "Disc"});
    ASSERT_TRUE(xdisplay::WaitUntilSettled(disc.window));

    Shown shown;
    WhenSheetUp(shown, "info-sheet-disc", [](CInfoSheet&, CNibDialog& window) {
        // Puts the focus into the sheet first, so that the alt keys reach its popups. Each popup
        // then gets one Down, which is expected to leave the view and the background at 2.
        Click(window, CInfoSheet::kNameID);
        xdisplay::PressKey("alt+v");
        xdisplay::PressKey("Down");
        xdisplay::PressKey("alt+b");
        xdisplay::PressKey("Down");
        xdisplay::PressKey("alt+a");
        xdisplay::PressKey("Down");
        RunEventsFor(200);
        Shot(window.GetMacWindow(), "info-sheet-disc-chosen");
        xdisplay::PressKey("Return");
    });
    disc.pane->DoInfo(NodeOf(*disc.pane, ""));
    EXPECT_TRUE(shown.up);
    EXPECT_EQ(shown.title, "Disc info");
    EXPECT_EQ(shown.texts["Name"], "Disc");
    EXPECT_EQ(shown.texts["Kind"], "Disc");
    // The texts were noted before the keys were pressed, so this is the choice the sheet opened
    // with.
    EXPECT_EQ(shown.texts["WAuR"], "No program") << "only the top folder's programs are offered, none chosen";
    EXPECT_EQ(hfs->GetRootView(), 2);
    EXPECT_EQ(hfs->GetBackgroundOption(), 2);
    EXPECT_THAT(hfs->GetWindowsAutorunAppPath().UTF8(), testing::HasSubstr("SETUP.EXE"));
}

// Each child runs one of the display tests above.
TEST(InfoSheetDisplay, FileAndFolderUnderXvfb)
{
    // The pattern selects its test by the start of the name, so renaming a display test means
    // changing it here as well.
    RunChildOnXvfb("OnInfoSheetDisplay.AFile*", "INFO_SHEET_DISPLAY", 780, {"Xvfb", "openbox", "xdotool"});
}

TEST(InfoSheetDisplay, NewFolderUnderXvfb)
{
    RunChildOnXvfb("OnInfoSheetDisplay.WithoutARow*", "INFO_SHEET_DISPLAY", 780,
                   {"Xvfb", "openbox", "xdotool"});
}

TEST(InfoSheetDisplay, HybridDiscUnderXvfb)
{
    RunChildOnXvfb("OnInfoSheetDisplay.TheDisc*", "INFO_SHEET_DISPLAY", 780, {"Xvfb", "openbox", "xdotool"});
}

TEST(InfoSheetTexts, CountsSizesAndProgramNames)
{
    tISOTreeInfo info;
    info.numFiles = 1;
    info.numFolders = 2;
    info.sectors = 10;
    // One takes the singular and other counts the plural; the second argument switches from
    // "directories" to "folders".
    EXPECT_EQ(CInfoSheet::FormatFileCount(info, false).UTF8(), "1 file and 2 directories");
    info.numFiles = 3;
    info.numFolders = 1;
    EXPECT_EQ(CInfoSheet::FormatFileCount(info, true).UTF8(), "3 files and 1 folder");
    info.otherSectors = 5;
    EXPECT_THAT(CInfoSheet::FormatDirectorySize(info).UTF8(), testing::HasSubstr("of other data"));
    for (const char* program : {"SETUP.EXE", "run.com", "x.Bat", "a.pif", "saver.scr"})
        EXPECT_TRUE(CInfoSheet::IsWindowsProgramName(TCFString(program))) << program;
    // A program needs a name before the dot, and only the last extension counts, so ".exe" and
    // "setup.exe.txt" are both refused. Case does not matter, as "x.Bat" above shows.
    for (const char* other : {"exe", ".exe", "setup.exe.txt", "readme.txt"})
        EXPECT_FALSE(CInfoSheet::IsWindowsProgramName(TCFString(other))) << other;
}

}  // namespace
