// The data disc's settings dialog in a real window under Xvfb and openbox, answered with real keys and
// clicks: what lands in the builder, and an image built afterwards as isoinfo reads it. The
// ISOSettingsDisplay suite runs the OnISOSettingsDisplay tests in a child of this program; run on their
// own, without a display, they skip. Pictures go into the folder that SHEETS_SHOTS names, when it is set.
#include "DataDiscFixture.h"
#include "SheetDisplay.h"
#include "builders/CISOBuilder.h"
#include "builders/CISOLayout.h"
#include "builders/ISOConfiguration.h"
#include "builders/ISONames.h"
#include "core/prefs/CVeskoPrefs.h"
#include "mainwindow/CISOBuilderCard.h"
#include "mainwindow/CISODLOG.h"
#include "mainwindow/CISOText.h"
#include "mainwindow/CImportSessionDLOG.h"
#include "mainwindow/CPVDDialog.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/DriveRecorders.h"
#include "recording/URecorder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/OnScreenAlerts.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Takes the sectors the builder puts out and writes them to a plain file, so that isoinfo can read
// the result as a disc. The object owns the descriptor from construction to destruction.
class FileSink : public CSectorSink {
public:
    // O_TRUNC empties an image already at this path, so a shorter new one cannot keep the old
    // one's tail.
    explicit FileSink(const fs::path& file) : fFile(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644))
    {
    }
    ~FileSink() override { ::close(fFile); }
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        // A short or failed write fails the test here. ASSERT_EQ can be used because this override
        // returns void; it leaves only this call, not Build.
        ASSERT_EQ(::write(fFile, sectors.data(), sectors.size()), ssize_t(sectors.size()));
    }

private:
    int fFile;
};

void WriteImage(CISOBuilder& builder, const fs::path& image)
{
    // Preparing comes first and works from the settings and tree the builder has at that moment,
    // so the tests call this only after the dialog has been answered. The import test also reads
    // the session's start after this call.
    builder.PrepareToBuild(nullptr);
    // The sink is a local, so the file is closed when the function returns, before a child process
    // opens the image.
    FileSink sink(image);
    builder.Build(sink, nullptr);
}

// A Joliet builder with versions appended, over a tree of long names.
std::unique_ptr<CISOBuilder> MakeBuilder(const fs::path& tree)
{
    // The name is too long for 8.3 on both sides of its dot, which the level 1 check below depends
    // on. Three files in all is the number the dialog's file count has to show.
    WriteText(tree / "A rather long file name.text", "one\n");
    WriteText(tree / "second.txt", "two\n");
    WriteText(tree / "third.txt", "three\n");
    auto builder = std::make_unique<CISOBuilder>();
    // Joliet with versions on is the starting point that the tests compare with after Cancel, and
    // from which they count their key presses in the naming choice.
    builder->SetNaming(kISONamingJoliet);
    builder->SetAppendVersionNumbers(true);
    // The folder itself becomes the top of the disc: a later test extracts /third.txt, with no
    // "tree" in front. This is EXPECT_EQ because ASSERT_EQ does not compile in a function that
    // returns a value.
    EXPECT_EQ(
        builder->AddHFSNode(nullptr, TFSSpec::FromPOSIXPath(tree.string()), nullptr, true, nullptr, nullptr),
        0);
    return builder;
}

// Finds a control of the dialog by its id and casts it. The cast gives null when the control is of
// another class, and callers use the result directly, so Widget has to match the control behind
// the id.
template <class Widget>
Widget* View(CNibDialog& window, const THIViewID& id)
{
    return qobject_cast<Widget*>(window.FindHIView(id, true).Get());
}

// Sends the key through the display and then lets events run, so the dialog has handled it before
// the next step reads a control or sends another key.
void Press(const char* keys)
{
    xdisplay::PressKey(keys);
    RunEventsFor(150);
}

// The tests on the display: each hosts the dialog over a document window of its own application.
class OnISOSettingsDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body is not run, so a body never meets a null
        // host.
        if (!OnX())
            GTEST_SKIP() << "needs an X display";
        host = std::make_unique<sheetdisplay::SheetHost>("ISO_SETTINGS_DISPLAY", QStringLiteral("Data disc"));
        // A fatal failure here also keeps the body from running. The window has to be settled
        // before a dialog is put over it and real keys are sent.
        ASSERT_TRUE(host->Settled());
    }
    // Stays null in a skipped test. Its parent window is what each dialog is shown over.
    std::unique_ptr<sheetdisplay::SheetHost> host;
};

// Runs the dialog three times: accepted with changed settings, cancelled, and accepted after a
// move in the layout list. What counts each time is the state of the builder once the dialog has
// closed.
TEST_F(OnISOSettingsDisplay, TheTabsWriteIntoTheBuilderAndCancelKeepsIt)
{
    TempFolder work;
    std::unique_ptr<CISOBuilder> builder = MakeBuilder(work / "tree");

    // Each flag starts as the opposite of what is expected below, so the test fails if the
    // callback never runs.
    bool dimmedWithLongNames = false, checkedWithLongNames = true, enabledAfter = false, checkedAfter = true;
    QString fileCount;
    auto dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    // The answers are handed over before DoISODLOG is called, because that call returns only when
    // the dialog is closed. The callback runs in between, while the dialog is up, and its last key
    // has to close it.
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-contents",
                         [&](CNibDialog& window) {
                             fileCount = View<QLabel>(window, CISODLOG::kFileCountID)->text();
                             Press("alt+s");
                             sheetdisplay::Shot(window.GetMacWindow(), "iso-settings");
                             // Puts the keyboard on the naming choice, which the Up keys then
                             // walk: one step from Joliet to long names, two more to level 1, so
                             // one other choice lies between those two.
                             Press("alt+n");
                             Press("Up");  // Joliet -> long ISO names
                             auto* versions = View<QCheckBox>(window, CISODLOG::kVersionsID);
                             // Long names do not go with version numbers, so the box has to be
                             // both dimmed and unticked here, although the builder started with
                             // versions on.
                             dimmedWithLongNames = !versions->isEnabled();
                             checkedWithLongNames = versions->isChecked();
                             sheetdisplay::Shot(window.GetMacWindow(), "iso-settings-long-names");
                             Press("Up");
                             Press("Up");  // -> level 1
                             enabledAfter = versions->isEnabled();
                             // Level 1 allows versions again, but the box comes back unticked. The
                             // alt+v that follows ticks it, which is why the builder is expected
                             // to append versions in the end.
                             checkedAfter = versions->isChecked();
                             Press("alt+v");
                             // The builder starts without POSIX extensions, so one click turns
                             // them on. The Apple box is left alone and has to stay off.
                             sheetdisplay::Click(window, CISODLOG::kPosixID);
                             Press("alt+l");
                             sheetdisplay::Shot(window.GetMacWindow(), "iso-layout");
                             Press("alt+s");
                             Press("Return");
                         });
    // True means the dialog was accepted. The checks on the builder make sense only then, hence
    // the ASSERT.
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_THAT(fileCount.toStdString(), testing::HasSubstr("3"));
    EXPECT_TRUE(dimmedWithLongNames);
    EXPECT_FALSE(checkedWithLongNames);
    EXPECT_TRUE(enabledAfter);
    EXPECT_FALSE(checkedAfter) << "switching back leaves the box as the user left it";
    EXPECT_EQ(builder->GetNaming(), kISONamingLevel1);
    EXPECT_TRUE(builder->GetAppendVersionNumbers());
    EXPECT_TRUE(builder->GetUsePosixExtensions());
    EXPECT_FALSE(builder->GetUseAppleExtensions());

    // The image now has no Joliet tree, and 8.3 names with versions.
    const fs::path image = work / "level1.iso";
    WriteImage(*builder, image);
    const std::string descriptor = ShellOutput("isoinfo -d -i '" + image.string() + "'");
    EXPECT_THAT(descriptor, testing::HasSubstr("NO Joliet present"));
    const std::string listing = ShellOutput("isoinfo -l -i '" + image.string() + "'");
    // The version box shows up as ";1", and level 1 as capitals in 8.3 form.
    EXPECT_THAT(listing, testing::HasSubstr("SECOND.TXT;1"));
    // From "A rather long file name.text" the first eight characters stay, with the blank turned
    // into an underscore, and "text" is cut to three letters: A_RATHER.TEX.
    EXPECT_THAT(listing, testing::HasSubstr("A_RATHER.TEX;1"));

    // Cancel keeps what the builder had.
    dialog.reset();
    // The dialog was made with a plain pointer to the old builder, which this assignment destroys,
    // so the dialog had to go first. A new folder gives the second part a fresh tree with the
    // original settings.
    builder = MakeBuilder(work / "tree2");

    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-cancel",
                         [&](CNibDialog&) {
                             Press("alt+s");
                             // Ticks the Apple box, a change that would reach the builder if the
                             // dialog were accepted. Escape has to drop it.
                             Press("alt+a");
                             Press("Escape");
                         });
    EXPECT_FALSE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_FALSE(builder->GetUseAppleExtensions());
    EXPECT_EQ(builder->GetNaming(), kISONamingJoliet);

    // The last file moves to the start; leaving the tab stores the order into the builder.
    QString first, movedName;
    bool buttonsDimmedAtFirst = false;
    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-layout-move",
                         [&](CNibDialog& window) {
                             Press("alt+l");
                             // Read before a row is selected: with nothing to move, the button has
                             // to be dimmed.
                             buttonsDimmedAtFirst =
                                 !window.FindHIView(CISODLOG::kToStartID, true)->isEnabled();
                             auto* list = View<QListWidget>(window, CISODLOG::kLayoutID);
                             // Moves the keyboard into the list, so that End selects its last row.
                             // The selection also makes the move button usable.
                             Press("alt+o");
                             Press("End");
                             // Without a current row the name stays empty and the ASSERT after the
                             // dialog reports it, instead of a crash inside the callback.
                             movedName =
                                 list->currentItem() != nullptr ? list->currentItem()->text() : QString();
                             sheetdisplay::Click(window, CISODLOG::kToStartID);
                             first = list->item(0)->text();
                             // Changes to another tab before accepting, since leaving the layout
                             // tab is the step that stores the order.
                             Press("alt+c");
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_TRUE(buttonsDimmedAtFirst);
    ASSERT_FALSE(movedName.isEmpty());
    EXPECT_EQ(first, movedName);
    // Built anew from the builder, so it shows the order the builder holds and not what the closed
    // dialog displayed.
    CISOLayout stored(*builder);
    ASSERT_GT(stored.GetNumEntries(), 0);
    // Entries count from 1 while list rows count from 0, so entry 1 is the row read above as item
    // 0. An entry may have no node, so that is checked before its name is read.
    ASSERT_NE(stored.GetEntry(1).node, nullptr);
    EXPECT_EQ(stored.GetEntry(1).node->info.isoName.Ref(), movedName);
}

using onscreen::Alert;
using onscreen::WhenReady;

// Once the alert is up: its text, its picture, then `key` answers it.
void AnswerAlert(const QString& shot, const char* key, QString* text)
{
    // Only arranges the answer and returns at once. The text is written later, from the event
    // loop, so the QString passed in has to outlive the alert. Waiting for the alert to settle
    // keeps a half-drawn window out of the picture and the key from arriving too early.
    WhenReady([] { return Alert() != nullptr && xdisplay::WaitUntilSettled(Alert()); },
              [shot, key, text] {
                  QWidget* alert = Alert();
                  // If the alert has no label of this name the text stays as it was. The tests
                  // start with an empty string, so their check of the wording then fails.
                  if (auto* message = alert->findChild<QLabel*>(QStringLiteral("message")))
                      *text = message->text();
                  sheetdisplay::Shot(alert, shot);
                  // The text has been stored before this key closes the alert, so a caller can
                  // wait for the text, but then has to let events run on until the alert is gone.
                  Press(key);
              });
}

// While it lives, every alert that comes up is answered with `key`; it counts them and keeps the last text.
class AlertAnswerer {
public:
    // Starts watching at once and stops when the object goes out of scope. Create it before the
    // action that raises the alert, in a block that ends before any alert that should be left
    // alone.
    explicit AlertAnswerer(const char* key, const QString& shot = QString()) : fKey(key)
    {
        // The slot uses this object through its pointer. The timer is a member, so the connection
        // ends with the object, and as a QTimer cannot be copied, neither can this class.
        QObject::connect(&fTimer, &QTimer::timeout, [this, shot] {
            QWidget* alert = Alert();
            // An alert that is still closing after its key is the same widget as last time and is
            // passed over, so it counts once. One that has not settled is tried again on the next
            // tick.
            if (alert == nullptr || alert == fAnswered || !xdisplay::WaitUntilSettled(alert))
                return;
            // Remembered before the picture and the key, so that a tick arriving meanwhile does
            // not answer the same alert again.
            fAnswered = alert;
            ++count;
            if (auto* message = alert->findChild<QLabel*>(QStringLiteral("message")))
                text = message->text();
            if (!shot.isEmpty())
                sheetdisplay::Shot(alert, shot);
            // Only sends the key. The event loop that called this slot goes on to deliver it.
            xdisplay::PressKey(fKey);
        });
        // Looks for an alert every 50 milliseconds.
        fTimer.start(50);
    }
    // Both are read while the object is alive, so the tests copy them out before its block ends.
    int count = 0;
    QString text;

private:
    const char* fKey;
    QTimer fTimer;
    // Becomes null by itself when the alert is deleted, so a later alert that gets the same
    // address is still taken as a new one.
    QPointer<QWidget> fAnswered;
};

// A top-level window of files to drag from, as a file manager would be.
struct FileWindow {
    // The second argument lets two of these windows be up together without overlapping: the
    // default one covers 480 to 600 from the top, and the other one in use starts at 620.
    explicit FileWindow(std::vector<std::string> files, int top = 480)
    {
        window.setWindowTitle(QStringLiteral("Files"));
        window.setGeometry(780, top, 200, 120);
        // A child of the window, which deletes it. The source pointer is only for reaching it.
        source = new realdrag::FileSource(&window, std::move(files), QStringLiteral("Files to add"));
        source->setGeometry(10, 10, 180, 100);
        window.show();
        // A real drag starts from a point on the screen, so the window has to be in its final
        // place first.
        xdisplay::WaitUntilSettled(&window);
    }
    QWidget window;
    realdrag::FileSource* source = nullptr;
};

TEST(ISOText, EachKindVetsTheCharactersOfAText)
{
    const CISOText text;
    using Kind = CISOText::EKind;
    // A text is taken or refused as a whole; a refused one does not come back with the wrong
    // characters left out. D characters here refuse the blank and the dot, A characters take the
    // blank and the comma, and file names take the dot and the semicolon but no blank. All three
    // raise small letters to capitals. Mac characters keep their case and only turn the colon into
    // a dash.
    const struct {
        Kind kind;
        const char* typed;
        const char* result;  // null: refused
    } cases[] = {
        {Kind::kDChars, "disc_1", "DISC_1"},   {Kind::kDChars, "my disc", nullptr},
        {Kind::kDChars, "a.b", nullptr},       {Kind::kAChars, "Quilvar, Test!", "QUILVAR, TEST!"},
        {Kind::kAChars, "a@b", nullptr},       {Kind::kFileName, "read.me;1", "READ.ME;1"},
        {Kind::kFileName, "read me", nullptr}, {Kind::kMacChars, "a:b/c d", "a-b/c d"},
    };
    for (const auto& each : cases) {
        // An empty result means refused. The value_or below turns an unexpected refusal into
        // readable text in the failure message.
        const std::optional<QString> filtered = text.Filtered(each.kind, QString::fromUtf8(each.typed));
        if (each.result == nullptr)
            EXPECT_FALSE(filtered.has_value()) << each.typed;
        else
            EXPECT_EQ(filtered.value_or(QStringLiteral("(refused)")).toStdString(), each.result)
                << each.typed;
    }
}

TEST(PVDDialog, FieldsAreBlankPaddedAndReadBackWithoutPadding)
{
    // Starts as eight zero bytes, so the first check also shows that the rest of the field is
    // filled with blanks and not left at zero.
    std::array<char, 8> field{};
    CPVDDialog::SetFieldText(field, QStringLiteral("ABC"));
    // Compared by length, since the field has no terminator: three letters and five blanks make
    // eight.
    EXPECT_EQ(std::string(field.data(), field.size()), "ABC     ");
    EXPECT_EQ(CPVDDialog::FieldText(field).toStdString(), "ABC");
    // Ten letters into eight places: the last two are cut, and nothing of the earlier text or its
    // padding remains.
    CPVDDialog::SetFieldText(field, QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(std::string(field.data(), field.size()), "ABCDEFGH");
}

TEST_F(OnISOSettingsDisplay, ContentsAreEditedByDragsClicksAndKeys)
{
    TempFolder work;
    std::unique_ptr<CISOBuilder> builder = MakeBuilder(work / "tree");
    WriteText(work / "extra" / "alpha.txt", "alpha\n");
    WriteText(work / "extra" / "beta.txt", "beta\n");
    WriteText(work / "newer" / "third.txt", "the newer third\n");
    FileWindow files({(work / "extra" / "alpha.txt").string(), (work / "extra" / "beta.txt").string()});
    FileWindow newer({(work / "newer" / "third.txt").string()}, 620);
    // The import test below sets this as well, and import works there. Here the recorder is what
    // is missing.
    builder->SetIgnoreExistingSessions(false);

    // Each step copies the rows out, because the pane goes on changing. They are judged after the
    // dialog has closed.
    std::vector<std::string> afterDrop, afterFolder, afterRefusedRename, afterRemove;
    bool removeDimmedWithoutSelection = false, removeActiveWithSelection = false, importDimmed = false;
    int replaceAlerts = 0;
    bool stillEditing = false;
    QString replaceText;
    auto dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp(
        [] { return CISODLOG::GetCurrent(); }, "iso-contents-edit",
        [&](CNibDialog& window) {
            CISOBuilderPane& pane = *CISODLOG::GetCurrent()->GetContentsPane();
            QWidget* table = pane.GetView();
            removeDimmedWithoutSelection = !window.FindHIView(CISODLOG::kRemoveID, true)->isEnabled();
            // Onto the row of the folder "tree".
            realdrag::Xdo(realdrag::DragFrom(files.source, QPoint(60, 40), table,
                                             datadiscfixture::RowPoint(pane, ""), 8, 0.4),
                          800);
            // Six rows are the top folder, its three files and the two dropped ones. The drop
            // arrives through the display, so the rows cannot be read right after the drag.
            xdisplay::WaitUntil([&] { return datadiscfixture::Rows(pane).size() >= 6; });
            afterDrop = datadiscfixture::Rows(pane);
            // A new folder by its button; its name is typed at once.
            sheetdisplay::Click(window, CISODLOG::kNewFolderID);
            // The new folder's name opens for editing by itself. Typing has to wait for that, or
            // the keys would go to the table.
            xdisplay::WaitUntil([&] { return pane.IsInlineEditing(); });
            // Selects the proposed name, so that typing replaces it.
            xdisplay::PressKey("ctrl+a");
            xdisplay::TypeText("Docs");
            // While a name is being edited, Return takes the name and leaves the dialog up.
            Press("Return");
            xdisplay::WaitUntil([&] { return !pane.IsInlineEditing(); });
            afterFolder = datadiscfixture::Rows(pane);
            // A file of a name the folder holds replaces it once the user agrees.
            {
                // Has to exist before the drag, since the alert comes up during the drop. Its
                // block ends straight after, so it does not answer anything raised by later steps.
                AlertAnswerer replace("Return", QStringLiteral("iso-replace-alert"));
                realdrag::Xdo(realdrag::DragFrom(newer.source, QPoint(60, 40), table,
                                                 datadiscfixture::RowPoint(pane, ""), 8, 0.4),
                              800);
                xdisplay::WaitUntil([&] { return replace.count > 0; });
                // Runs on past the first alert, so that a second one would be counted too. The
                // check below wants exactly one.
                RunEventsFor(500);
                replaceAlerts = replace.count;
                replaceText = replace.text;
            }
            // While a name that cannot be taken is being typed, a button's command is
            // dropped: the name "beta.txt" is taken already.
            {

                // Looked up now, because the drop and the new folder may have moved the rows.
                const QPoint alpha = datadiscfixture::RowPoint(pane, "alpha.txt");
                xdisplay::ClickAt(table, alpha.x(), alpha.y());
                RunEventsFor(300);
                // Opens the selected row's name for editing. A plain Return would accept the
                // dialog here.
                Press("ctrl+Return");
                xdisplay::WaitUntil([&] { return pane.IsInlineEditing(); });
                Press("ctrl+a");
                xdisplay::TypeText("beta.txt");
                // The row of alpha.txt is selected, so if the command were carried out that file
                // would be gone from the rows read next.
                sheetdisplay::Click(window, CISODLOG::kRemoveID);
                RunEventsFor(500);
                stillEditing = pane.IsInlineEditing();
                afterRefusedRename = datadiscfixture::Rows(pane);
                // Ends the edit by a direct call, so that the steps below find a table with no
                // open name field. The file keeps its name, as the later checks on alpha.txt show.
                if (pane.IsInlineEditing())
                    pane.StopInlineEdit(true);
                RunEventsFor(300);
            }
            // Without a recorder that reads, there is nothing to import from.
            CISODLOG::GetCurrent()->UpdateMenus();
            importDimmed = !CISODLOG::GetCurrent()->IsCommandEnabled(CISODLOG::cmdImportSession);
            // A file is selected by a click and removed by the button.
            const QPoint second = datadiscfixture::RowPoint(pane, "second.txt");
            xdisplay::ClickAt(table, second.x(), second.y());
            RunEventsFor(300);
            // The counterpart of the reading taken before the first selection: the same button has
            // to be usable now.
            removeActiveWithSelection = window.FindHIView(CISODLOG::kRemoveID, true)->isEnabled();
            sheetdisplay::Shot(window.GetMacWindow(), "iso-contents-selected");
            sheetdisplay::Click(window, CISODLOG::kRemoveID);
            afterRemove = datadiscfixture::Rows(pane);
            Press("Return");
        });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_TRUE(removeDimmedWithoutSelection);
    EXPECT_TRUE(removeActiveWithSelection);
    EXPECT_THAT(afterDrop, testing::IsSupersetOf({"alpha.txt", "beta.txt", "second.txt"}));
    EXPECT_THAT(afterFolder, testing::Contains("Docs"));
    EXPECT_EQ(replaceAlerts, 1);
    EXPECT_THAT(replaceText.toStdString(), testing::HasSubstr("third.txt"));
    EXPECT_TRUE(stillEditing);
    // alpha.txt would be missing after a rename as well as after a removal, so finding both names
    // rules out either.
    EXPECT_THAT(afterRefusedRename, testing::IsSupersetOf({"alpha.txt", "beta.txt"}))
        << "neither renamed nor removed";
    EXPECT_TRUE(importDimmed);
    EXPECT_THAT(afterRemove, testing::Not(testing::Contains("second.txt")));
    EXPECT_THAT(afterRemove, testing::IsSupersetOf({"alpha.txt", "Docs", "third.txt"}));

    // The image holds what the dialog left, as isoinfo reads it.
    const fs::path image = work / "contents.iso";
    WriteImage(*builder, image);
    // -J reads the Joliet names and -f lists them as full paths, so what is checked here are the
    // long names as typed.
    const std::string listing = ShellOutput("isoinfo -J -f -i '" + image.string() + "'");
    EXPECT_THAT(listing, testing::HasSubstr("/alpha.txt"));
    EXPECT_THAT(listing, testing::HasSubstr("/beta.txt"));
    EXPECT_THAT(listing, testing::HasSubstr("/Docs"));
    EXPECT_THAT(listing, testing::Not(testing::HasSubstr("second.txt")));
    // The name is the same before and after the replacement, so only the content can show that the
    // newer file won.
    EXPECT_EQ(ShellOutput("isoinfo -J -x /third.txt -i '" + image.string() + "'"), "the newer third\n");
}

TEST_F(OnISOSettingsDisplay, SaveAsDefaultsKeepsTheBuildersPosixSetting)
{
    // The settings file goes into a folder of the test's own.
    TempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    auto prefs = std::make_unique<CVeskoPrefs>(true);
    // The dialog reaches the settings through this global, which does not own the object. It has
    // to be set before the dialog is made.
    gPrefs = prefs.get();
    TempFolder work;
    std::unique_ptr<CISOBuilder> builder = MakeBuilder(work / "tree");
    // Makes the click on the POSIX box below a real difference between box and builder, without
    // which the test would prove nothing.
    ASSERT_FALSE(builder->GetUsePosixExtensions());

    QString question;
    auto dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-defaults",
                         [&](CNibDialog& window) {
                             Press("alt+s");
                             // Three boxes now differ from the builder: POSIX on, Apple on,
                             // versions off. The saved defaults are expected to follow the boxes
                             // for the last two and the builder for POSIX.
                             sheetdisplay::Click(window, CISODLOG::kPosixID);
                             sheetdisplay::Click(window, CISODLOG::kAppleID);
                             Press("alt+v");  // versions off
                             // Arranged before the click, because the button raises the alert and
                             // the click would otherwise find nobody to answer it.
                             AnswerAlert("iso-defaults-alert", "Return", &question);
                             sheetdisplay::Click(window, CISODLOG::kDefaultsButtonID);
                             // Leaves the dialog by Cancel: the defaults were saved when the alert
                             // was answered and do not depend on accepting.
                             Press("Escape");
                         });
    EXPECT_FALSE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_THAT(question.toStdString(), testing::HasSubstr("defaults"));
    // Cleared before the object is destroyed, so the global never points at a dead one. The object
    // is gone before the next one reads the file.
    gPrefs = nullptr;
    prefs.reset();

    // What was saved, read back from disk by a new settings object.
    CVeskoPrefs reread(true);
    tISOBuilderConfiguration saved;
    reread.GetISODefaults(saved);
    CISOBuilder fresh;
    // A builder with no history takes the saved settings, so the values checked next can only come
    // from the file or from a new builder's own start values.
    ASSERT_EQ(fresh.SetConfiguration(saved), 0);
    EXPECT_FALSE(fresh.GetUsePosixExtensions()) << "the box was not taken, the builder's setting was";
    EXPECT_TRUE(fresh.GetUseAppleExtensions());
    EXPECT_FALSE(fresh.GetAppendVersionNumbers());
    EXPECT_EQ(fresh.GetNaming(), kISONamingJoliet);
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(OnISOSettingsDisplay, TheVolumeDescriptorTextsLandInTheImage)
{
    TempFolder work;
    std::unique_ptr<CISOBuilder> builder = MakeBuilder(work / "tree");
    builder->SetNaming(kISONamingLong);

    const auto typeFields = [] {
        // Typed in small letters: the fields take capitals, and refuse what their set does not hold.
        xdisplay::TypeText("my disc 1");
        Press("Tab");
        xdisplay::TypeText("set one");
        Press("Tab");
        xdisplay::TypeText("quilvar test publisher");
        Press("Tab");
        xdisplay::TypeText("the preparer");
        Press("Tab");
        // Selects what the application field already holds, so that typing replaces it and does
        // not add to it.
        Press("ctrl+a");
        xdisplay::TypeText("my app");
        Press("Tab");
        xdisplay::TypeText("copy.txt");
        Press("Tab");
        xdisplay::TypeText("abs.txt");
        Press("Tab");
        xdisplay::TypeText("bib.txt");
    };
    // Cancel first: nothing changes.
    const PrimaryVolumeDescriptorBE before = builder->GetPVD();
    auto dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-pvd-cancel",
                         [&](CNibDialog& window) {
                             Press("alt+s");
                             // Arranged before the button is clicked, since the descriptor dialog
                             // opens on top of this one. Its Escape closes only the inner dialog;
                             // the Return further down is for the outer one.
                             sheetdisplay::WhenUp([] { return CPVDDialog::GetCurrent(); },
                                                  "iso-pvd-cancelled",
                                                  [&](CNibDialog&) {
                                                      typeFields();
                                                      Press("Escape");
                                                  });
                             sheetdisplay::Click(window, CISODLOG::kPVDButtonID);
                             // The outer dialog is accepted on purpose: anything the cancelled
                             // inner one had let through would then show up in the builder.
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    // Compares the whole descriptor byte by byte, so a change in a field that was not typed into
    // would be noticed too.
    EXPECT_EQ(std::memcmp(&before, &builder->GetPVD(), sizeof before), 0);

    QString volumeShown;
    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-pvd-open",
                         [&](CNibDialog& window) {
                             Press("alt+s");
                             sheetdisplay::WhenUp([] { return CPVDDialog::GetCurrent(); }, "iso-pvd",
                                                  [&](CNibDialog& pvd) {
                                                      typeFields();
                                                      // Read while the dialog is still up, to see what the
                                                      // field itself made of the keys.
                                                      volumeShown =
                                                          View<QLineEdit>(pvd, CPVDDialog::kVolumeID)->text();
                                                      sheetdisplay::Shot(pvd.GetMacWindow(), "iso-pvd-typed");
                                                      Press("Return");
                                                  });
                             sheetdisplay::Click(window, CISODLOG::kPVDButtonID);
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    // Typed key by key, each one is vetted as it comes: "my disc 1" loses its two blanks and keeps
    // the rest in capitals. The volume set field does take a blank, so SET ONE stays whole below.
    EXPECT_EQ(volumeShown.toStdString(), "MYDISC1");

    const fs::path image = work / "pvd.iso";
    WriteImage(*builder, image);
    const std::string descriptor = ShellOutput("isoinfo -d -i '" + image.string() + "'");
    // The three file ids name files that the tree does not hold. What matters here is that the
    // texts arrive in the descriptor.
    for (const char* line :
         {"Volume id: MYDISC1", "Volume set id: SET ONE", "Publisher id: QUILVAR TEST PUBLISHER",
          "Data preparer id: THE PREPARER", "Application id: MY APP", "Copyright File id: COPY.TXT",
          "Abstract File id: ABS.TXT", "Bibliographic File id: BIB.TXT"})
        EXPECT_THAT(descriptor, testing::HasSubstr(line));
}

// A DVD+R in a simulated drive with two closed sessions, as genisoimage makes them: the second one
// continues the first, so it lists the first one's files too.
struct MultisessionDrive {
    // Builds the medium and the drive's state file first, and only then points the recorder code
    // at them. The folder has to outlive this object.
    explicit MultisessionDrive(const fs::path& folder) : state(folder / "drive.state")
    {
        WriteText(folder / "one" / "alpha.txt", "alpha of the first session\n");
        WriteText(folder / "two" / "beta.txt", "beta of the second session\n");
        const fs::path first = folder / "s1.iso", second = folder / "s2.iso";
        Shell("genisoimage -quiet -R -J -V FIRST -o '" + first.string() + "' '" + (folder / "one").string() +
              "'");
        // Sizes are counted in sectors of 2048 bytes, as in the state file and the dd calls below.
        firstSectors = int64_t(fs::file_size(first) / 2048);
        // Rounds up to the next multiple of 16: 181 sectors give 196 / 16 = 12, so the next
        // session starts at 192. A multiple of 16 stays as it is.
        secondStart = (firstSectors + 15) / 16 * 16;
        // -C gives the start of the last session and of the new one, and -M the image to continue.
        // The second image's addresses count from the start of the disc, so it can be read only
        // when placed at secondStart.
        Shell("genisoimage -quiet -R -J -V SECOND -C 0," + std::to_string(secondStart) + " -M '" +
              first.string() + "' -o '" + second.string() + "' '" + (folder / "two").string() + "'");
        secondSectors = int64_t(fs::file_size(second) / 2048);
        // A third session holds no volume at all.
        junkStart = (secondStart + secondSectors + 15) / 16 * 16;
        const int64_t next = junkStart + kJunkSectors;
        std::ofstream out(state);
        // Each track line holds number, start, length, end and state. The fourth track is open and
        // empty, which leaves room for a further session on the disc.
        out << "medium=dvd+r\nloaded=1\ncapacity=2295104\nstatus=appendable\n"
            << "track=1:0:" << firstSectors << ":" << firstSectors << ":closed\n"
            << "track=2:" << secondStart << ":" << secondSectors << ":" << secondStart + secondSectors
            << ":closed\n"
            << "track=3:" << junkStart << ":" << kJunkSectors << ":" << next << ":closed\n"
            << "track=4:" << next << ":0:" << next << ":open\n";
        // Closed here so that the whole text is on disk before the recorder code looks for drives.
        out.close();
        medium = state.string() + platform::scsi::kMediumSuffix;
        fs::copy_file(first, medium);
        // notrunc keeps what the file already has, and seek counts in sectors, so the session
        // lands at its start with a gap of zeros before it where the rounding left one.
        Shell("dd status=none conv=notrunc bs=2048 seek=" + std::to_string(secondStart) + " if='" +
              second.string() + "' of='" + medium + "'");
        // The 32 sectors reach past sector 16 of the session, where an ISO 9660 volume descriptor
        // would stand, so a reader finds sectors there but no volume.
        WriteBytes(folder / "junk.bin", RandomBytes(size_t(kJunkSectors) * 2048, 7));
        Shell("dd status=none conv=notrunc bs=2048 seek=" + std::to_string(junkStart) + " if='" +
              (folder / "junk.bin").string() + "' of='" + medium + "'");
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
        // The order matters: the variable names the simulated drive, the recorders are switched to
        // real drive access, and only then are they set up and a default chosen. The former set is
        // kept to be put back.
        previous = URecorder::SetDriveRecorders(&MMCDriveRecorders());
        URecorder::Init();
        URecorder::FindDefaultRecorder();
    }
    ~MultisessionDrive()
    {
        // Undone in the opposite order: no recorder is current any more when the set it came from
        // is replaced.
        URecorder::SetCurrentRecorder(nullptr);
        URecorder::SetDriveRecorders(previous);
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }
    fs::path state;
    std::string medium;
    // A multiple of 16, so the open track after it starts on such a boundary without further
    // rounding.
    static constexpr int64_t kJunkSectors = 32;
    int64_t firstSectors = 0, secondStart = 0, secondSectors = 0, junkStart = 0;
    IDriveRecorders* previous = nullptr;
};

TEST_F(OnISOSettingsDisplay, ASessionOfTheDiscInTheRecorderIsImportedIntoAFolder)
{
    TempFolder work;
    // Declared after the folder, so it is destroyed first, while its files still exist.
    MultisessionDrive drive(work.Path());
    ASSERT_NE(gRecorder, nullptr);
    ASSERT_TRUE(gRecorder->CanRead());
    const std::vector<tDiscSession> sessions = CImportSessionDLOG::ListSessions(*gRecorder);
    // One for each closed track. The open fourth track is not listed.
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].volumeName.UTF8(), "FIRST");
    EXPECT_EQ(sessions[1].volumeName.UTF8(), "SECOND");
    EXPECT_EQ(sessions[1].start, drive.secondStart);
    // Without a volume name the session gets its number, counted from 1, so index 2 is Session 3.
    EXPECT_EQ(sessions[2].volumeName.UTF8(), "Session 3");

    // The last session has no volume: the import fails, says so, and leaves the disc empty.
    auto builder = std::make_unique<CISOBuilder>();
    builder->SetNaming(kISONamingJoliet);
    builder->SetIgnoreExistingSessions(false);
    QString failure;
    bool dialogStillUp = false;
    auto dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-import-fails",
                         [&](CNibDialog& window) {
                             // Three answers are ready before the one click that needs them. They
                             // come about in this order: the menu, the import dialog, then the
                             // alert.
                             sheetdisplay::WhenUp([] { return CImportSessionDLOG::GetCurrent(); },
                                                  "iso-import-last",
                                                  [&](CNibDialog&) {
                                                      // No session is picked, so the one selected at the
                                                      // start is taken, which is the last. Only the choice
                                                      // of a folder is made.
                                                      Press("alt+f");
                                                      Press("Return");
                                                  });
                             WhenReady([] { return QApplication::activePopupWidget() != nullptr; },
                                       [] {
                                           // Opens with nothing highlighted: the first Down goes
                                           // to the first item and Return picks it.
                                           Press("Down");
                                           Press("Return");
                                       });
                             {
                                 AlertAnswerer failed("Return", QStringLiteral("iso-import-failed-alert"));
                                 sheetdisplay::Click(window, CISODLOG::kSessionsID);
                                 xdisplay::WaitUntil([&] { return failed.count > 0; });
                                 RunEventsFor(300);
                                 failure = failed.text;
                             }
                             // The failure may close the import dialog and its alert but not the
                             // disc's dialog, which still takes the Return below.
                             dialogStillUp = window.GetMacWindow()->isVisible();
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(dialogStillUp);
    EXPECT_EQ(builder->GetRoot(), nullptr) << "the root made for the session went again";
    EXPECT_FALSE(builder->ReferencesExistingSession());

    std::vector<std::string> rows;
    QString importShown;
    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp(
        [] { return CISODLOG::GetCurrent(); }, "iso-sessions",
        [&](CNibDialog& window) {
            sheetdisplay::WhenUp(
                [] { return CImportSessionDLOG::GetCurrent(); }, "iso-import",
                [&](CNibDialog& import) {
                    Press("alt+s");
                    // The list starts on the last session, so one step up is the second.
                    Press("Up");  // the second session
                    importShown =
                        View<QListWidget>(import, CImportSessionDLOG::kSessionsID)->currentItem()->text();
                    Press("alt+f");  // into a folder named after the session
                    Press("Return");
                });
            // The sessions button's menu: its first item imports.
            WhenReady([] { return QApplication::activePopupWidget() != nullptr; },
                      [] {
                          sheetdisplay::Shot(QApplication::activePopupWidget(), "iso-sessions-menu");
                          Press("Down");
                          Press("Return");
                      });
            sheetdisplay::Click(window, CISODLOG::kSessionsID);
            // Polled while the dialog is still open: an import goes into the builder at once and
            // does not wait for the dialog to be accepted.
            xdisplay::WaitUntil([&] { return builder->ReferencesExistingSession(); });
            RunEventsFor(300);
            rows = datadiscfixture::Rows(*CISODLOG::GetCurrent()->GetContentsPane());
            sheetdisplay::Shot(window.GetMacWindow(), "iso-imported");
            Press("Return");
        });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_THAT(importShown.toStdString(), testing::HasSubstr("SECOND"));
    ASSERT_TRUE(builder->ReferencesExistingSession());
    EXPECT_EQ(builder->GetReferencedSessionName().UTF8(), "SECOND");
    EXPECT_THAT(rows, testing::Contains("SECOND"));
    // alpha.txt was written with the first session. It is found here because the second session
    // lists the first one's files too.
    for (const char* path : {"SECOND/alpha.txt", "SECOND/beta.txt"}) {
        CISODir* folder = nullptr;
        int32_t index = 0;
        EXPECT_EQ(builder->ResolvePath(nullptr, TCFString(path), &folder, &index), 0) << path;
    }

    // A second import asks first to remove the session, by its name; Cancel leaves everything.
    const uint32_t writes = builder->GetWriteCount();
    QString question;
    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-sessions-again",
                         [&](CNibDialog& window) {
                             WhenReady([] { return QApplication::activePopupWidget() != nullptr; },
                                       [] {
                                           Press("Down");
                                           Press("Return");
                                       });
                             // Escape answers the question with Cancel. Arranged before the click,
                             // like the answer to the menu.
                             AnswerAlert("iso-remove-session-alert", "Escape", &question);
                             sheetdisplay::Click(window, CISODLOG::kSessionsID);
                             xdisplay::WaitUntil([&] { return !question.isEmpty(); });
                             // The text is stored before the alert gets its key, so events run on
                             // here until the alert is gone and the next Return reaches the
                             // dialog.
                             RunEventsFor(300);
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_THAT(question.toStdString(), testing::HasSubstr("SECOND"));
    EXPECT_TRUE(builder->ReferencesExistingSession());
    EXPECT_EQ(builder->GetWriteCount(), writes);

    // The new session, laid where the builder says it goes, refers to the files of the earlier ones:
    // isoinfo reads it from the medium as a later session would be read.
    const fs::path image = work / "s3.iso";
    WriteImage(*builder, image);
    // Read after the image was built, and used for placing it. It has to lie beyond the second
    // session, or the new one would overwrite files it refers to.
    const int64_t start = builder->GetSessionStart();
    ASSERT_GE(start, drive.secondStart + drive.secondSectors);
    const fs::path disc = work / "disc.img";
    // Works on a copy, so the medium of the simulated drive stays as it was for the last part of
    // the test.
    fs::copy_file(drive.medium, disc);
    Shell("dd status=none conv=notrunc bs=2048 seek=" + std::to_string(start) + " if='" + image.string() +
          "' of='" + disc.string() + "'");
    // -T tells isoinfo at which sector the session to read starts.
    const std::string session = " -T " + std::to_string(start) + " -i '" + disc.string() + "'";
    const std::string listing = ShellOutput("isoinfo -J -f" + session);
    EXPECT_THAT(listing, testing::HasSubstr("/SECOND/alpha.txt"));
    EXPECT_THAT(listing, testing::HasSubstr("/SECOND/beta.txt"));
    // These bytes lie in the first session's sectors and not in the new image, so the right text
    // proves that the new directory points at the old place on the disc.
    EXPECT_EQ(ShellOutput("isoinfo -J -x /SECOND/alpha.txt" + session), "alpha of the first session\n");
    EXPECT_EQ(ShellOutput("isoinfo -J -x /SECOND/beta.txt" + session), "beta of the second session\n");

    // Remove Session in the menu takes the session's items out of the disc.
    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-remove-session",
                         [&](CNibDialog& window) {
                             WhenReady([] { return QApplication::activePopupWidget() != nullptr; },
                                       [] {
                                           // Two steps down for the second item, where the imports
                                           // above took the first.
                                           Press("Down");
                                           Press("Down");
                                           Press("Return");
                                       });
                             sheetdisplay::Click(window, CISODLOG::kSessionsID);
                             // As with the import, the removal takes effect in the builder while
                             // the dialog is still up.
                             xdisplay::WaitUntil([&] { return !builder->ReferencesExistingSession(); });
                             rows = datadiscfixture::Rows(*CISODLOG::GetCurrent()->GetContentsPane());
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host->parent.get()));
    EXPECT_FALSE(builder->ReferencesExistingSession());
    EXPECT_THAT(rows, testing::Not(testing::Contains("SECOND/alpha.txt")));
}

TEST_F(OnISOSettingsDisplay, TheWaitingWindowSaysWhatIsGoingOn)
{
    // The window is up once this is constructed and the test carries on beside it, with no answer
    // to give. It belongs to the object and goes at the end of the test.
    CISODLOG::StWaitingDialog waiting(host->parent.get());
    ASSERT_NE(waiting.GetWindow(), nullptr);
    QWidget* window = waiting.GetWindow()->GetMacWindow();
    // Painting needs events, so the picture waits until the window has settled.
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window));
    sheetdisplay::Shot(window, "iso-waiting");
    xdisplay::Screenshot("iso-waiting-screen.png");
    EXPECT_TRUE(window->isVisible());
}

// Each test on the display in a child of its own, since one application object is made per process.
TEST(ISOSettingsDisplay, UnderXvfbWithAWindowManager)
{
    // The filter picks a single test, so the child makes one application object. The name in
    // capitals is the one the fixture gives its host window.
    RunChildOnXvfb("OnISOSettingsDisplay.TheTabsWriteIntoTheBuilderAndCancelKeepsIt", "ISO_SETTINGS_DISPLAY",
                   800, {"Xvfb", "openbox", "xdotool"});
}

// The parameter is the part of a test's name after the dot, without the suite.
class ISOSettingsDisplayOf : public testing::TestWithParam<const char*> {};

TEST_P(ISOSettingsDisplayOf, UnderXvfbWithAWindowManager)
{
    // Kept in a variable because the call below gets a pointer into it.
    const std::string filter = std::string("OnISOSettingsDisplay.") + GetParam();
    RunChildOnXvfb(filter.c_str(), "ISO_SETTINGS_DISPLAY", 800,
                   {"Xvfb", "openbox", "xdotool", "isoinfo", "genisoimage"});
}

// These names have to match the tests above letter by letter. A new test on the display has to be
// added here to be run with one, since started directly without a display it only skips.
INSTANTIATE_TEST_SUITE_P(Each, ISOSettingsDisplayOf,
                         testing::Values("ContentsAreEditedByDragsClicksAndKeys",
                                         "SaveAsDefaultsKeepsTheBuildersPosixSetting",
                                         "TheVolumeDescriptorTextsLandInTheImage",
                                         "ASessionOfTheDiscInTheRecorderIsImportedIntoAFolder",
                                         "TheWaitingWindowSaysWhatIsGoingOn"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Puts the test's own name at the end of the case's name in place of
                             // a number. GoogleTest takes letters, digits and underscores there,
                             // which all these names keep to.
                             return std::string(info.param);
                         });

}  // namespace
