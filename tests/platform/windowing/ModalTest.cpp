/*
 * Runs sheets, file choosers, alerts and menus for real with nobody at the screen. A test
 * registers an Answerer and makes the blocking call; the Answerer is then handed the window and
 * clicks, types or closes it, which lets the call return. Results travel back through variables
 * that the callbacks capture by reference and are checked afterwards. Answerer and SheetHost
 * register themselves on construction and put their predecessor back on destruction, so they must
 * go in the reverse order of their making, as block scopes ensure.
 */
#include "platform/windowing/Answering.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/EventHandlers.h"
#include "platform/windowing/MenuUtils.h"
#include "platform/windowing/Sheets.h"

#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/ItemNames.h"
#include "platform/MainLoop.h"
#include "support/MainLoopTurns.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

#include <map>

namespace {

// Answers every modal window with a function of the test.
class Answerer : public IModalAnswerer {
public:
    explicit Answerer(std::function<void(QWidget&, const ModalRequest&)> answer) : fAnswer(std::move(answer))
    {
        fPrevious = SetModalAnswerer(this);
    }
    ~Answerer() override { SetModalAnswerer(fPrevious); }
    // Runs inside the modal call under test. It can be entered again before it returns, when
    // answering a chooser raises an alert. The kind is noted first, so it is counted even if the
    // callback leaves early at a failed ASSERT.
    void Answer(QWidget& window, const ModalRequest& request) override
    {
        kinds.push_back(request.kind);
        fAnswer(window, request);
    }
    std::vector<ModalKind> kinds;

private:
    std::function<void(QWidget&, const ModalRequest&)> fAnswer;
    IModalAnswerer* fPrevious = nullptr;
};

// A sheet with the three standard buttons.
struct ThreeButtonSheet {
    // Declared before the buttons because they are created as its children, and members are
    // initialised in order of declaration. The dialog also deletes them.
    QDialog sheet;
    QPushButton* ok = new QPushButton("Save", &sheet);
    QPushButton* cancel = new QPushButton("Cancel", &sheet);
    QPushButton* other = new QPushButton("Don't Save", &sheet);
    ThreeButtonSheet()
    {
        SetControlCommand(ok, kHICommandOK);
        SetControlCommand(cancel, kHICommandCancel);
        SetControlCommand(other, kHICommandOther);
    }
};

// Notes what a sheet asks of its host, in order, so that a test can compare the whole sequence.
class SheetHost : public ISheetHost {
public:
    SheetHost() { fPrevious = SetSheetHost(this); }
    ~SheetHost() override { SetSheetHost(fPrevious); }
    void DeactivateWindow(WindowRef) override { calls.push_back("deactivate"); }
    void ActivateWindow(WindowRef) override { calls.push_back("activate"); }
    void DisableMenuBar() override { calls.push_back("disable"); }
    void RestoreMenuBar() override { calls.push_back("restore"); }
    std::vector<std::string> calls;

private:
    ISheetHost* fPrevious = nullptr;
};

}  // namespace

TEST(Modal, SheetAnswersByButtonLetterAndClose)
{
    // Qt's application classes keep a reference to argc for as long as they live, hence static.
    static int argc = 0;
    platform::InitializeMainLoop(argc, nullptr);
    QWidget parent;
    platform::MakeTopLevel(&parent, platform::WindowKind::kDocument);
    parent.show();
    SheetHost host;
    ThreeButtonSheet buttons;
    std::vector<tAlertItemInfo> items{{4, 1, {}, TCFString("Save"), 0},
                                      {4, 2, {}, TCFString("Cancel"), 0},
                                      {4, 3, {}, TCFString("don't save"), 0}};
    // Items 1 and 2, named in the call, get no letter. Item 3, "don't save", puts its first letter
    // as a capital at index 3, which gives {0, 0, 0, 'D', 0, ...}.
    const tKeyMapping keys = CreateKeyMapping(items, 1, 2);
    EXPECT_EQ((tKeyMapping{0, 0, 0, 'D', 0, 0, 0, 0}), keys);

    bool attached = false;
    bool parentStayed = false;
    {
        Answerer answer([&](QWidget& sheet, const ModalRequest&) {
            // This has to be asked from within the callback, as the sheet is attached only while
            // the modal call runs.
            attached = USheets::DoesWindowHaveSheetAttached(&parent);
            parent.close();  // refused while the sheet is up
            parentStayed = parent.isVisible();
            // D is the letter at index 3 of the mapping, so the answer is the third button's,
            // kSheetOther.
            QTest::keyClick(&sheet, Qt::Key_D);
        });
        EXPECT_EQ(kSheetOther, USheets::RunModalSheetWindow(&buttons.sheet, &keys, &parent));
    }
    EXPECT_TRUE(attached);
    EXPECT_TRUE(parentStayed);
    EXPECT_FALSE(USheets::DoesWindowHaveSheetAttached(&parent));
    // The calls nest: the menu bar is disabled after the window is deactivated and restored before
    // it is activated again.
    EXPECT_THAT(host.calls, testing::ElementsAre("deactivate", "disable", "restore", "activate"));
    parent.close();
    EXPECT_FALSE(parent.isVisible());  // the close box works again
    // Shown again because the cases below attach further sheets to it.
    parent.show();
    {
        Answerer answer([&](QWidget&, const ModalRequest&) { buttons.ok->click(); });
        // The same dialog is run again, so a finished sheet must be left intact and reusable.
        EXPECT_EQ(kSheetDefault, USheets::RunModalSheetWindow(&buttons.sheet, &keys, &parent));
    }
    {
        // Closing the sheet without any button counts as cancelling.
        Answerer answer([&](QWidget& sheet, const ModalRequest&) { sheet.close(); });
        EXPECT_EQ(kSheetCancel, USheets::RunModalSheetWindow(&buttons.sheet, &keys, &parent));
    }
    {
        // A letter of no button does nothing; the message sheet is answered by its OK button.
        Answerer answer([&](QWidget& sheet, const ModalRequest&) {
            QTest::keyClick(&sheet, Qt::Key_Q);
            auto* box = dynamic_cast<QMessageBox*>(&sheet);
            // A failed ASSERT leaves only this callback, not the test, and is allowed here because
            // the lambda returns nothing.
            ASSERT_NE(nullptr, box);
            EXPECT_EQ(QString("The disc is full."), box->text());
            EXPECT_EQ(QString("Choose a larger disc."), box->informativeText());
            box->button(QMessageBox::Ok)->click();
        });
        const TCFString explanation("Choose a larger disc.");
        USheets::PostMessage(TCFString("The disc is full."), &parent, kAlertCautionAlert, &explanation);
        // One entry means that the message put up a single window and the stray Q led to no second
        // one.
        EXPECT_EQ(1u, answer.kinds.size());
    }
    EXPECT_THROW(USheets::RunModalSheetWindow(nullptr, nullptr, &parent), LException);
}

namespace {

void ChooseInDialog(QWidget& window, const QString& path)
{
    auto* chooser = dynamic_cast<QFileDialog*>(&window);
    ASSERT_NE(nullptr, chooser);
    chooser->selectFile(path);
    // QFileDialog makes accept protected while QDialog has it public, so the call goes through the
    // base class.
    static_cast<QDialog*>(chooser)->accept();
}

class OnlyImages : public CNavigationFilter {
public:
    bool ShouldShow(const std::string& path) override { return path.ends_with(".iso"); }
};

// Counts how often it is asked about each file; shows the disc images.
class CountingFilter : public CNavigationFilter {
public:
    bool ShouldShow(const std::string& path) override
    {
        // Every question is counted before it is answered, so files that end up hidden are in the
        // map too.
        ++asked[path];
        return path.ends_with(".iso");
    }
    std::map<std::string, int> asked;
};

// Puts a check box into the chooser for the test to find, agrees to whatever is chosen, and keeps
// the paths it was offered last.
class CheckedArea : public CNavEventHandler {
public:
    QWidget* MakeCustomArea(QWidget* parent) override { return new QCheckBox("Make a copy first", parent); }
    bool AcceptChoice(const std::vector<std::string>& paths) override
    {
        offered = paths;
        return true;
    }
    std::vector<std::string> offered;
};

}  // namespace

TEST(Modal, ChoosersAreAnsweredAndCancelled)
{
    TempFolder folder;
    WriteText(folder / "disc.iso", "image");
    WriteText(folder / "notes.txt", "text");
    std::filesystem::create_directory(folder / "Videos");
    const QString root = QString::fromStdString(folder.Path().string());

    TFSSpec spec;
    {
        Answerer answer([&](QWidget& window, const ModalRequest&) {
            // Drops are suppressed for as long as the chooser is up; the check after this block
            // expects them to be allowed again.
            EXPECT_TRUE(DropsSuppressed());
            ChooseInDialog(window, root + "/disc.iso");
        });
        const LFileTypeList types{{0x49534F20, "Disc images", {"iso"}, {}}};
        ASSERT_TRUE(UNavigation::AskOpenOneFile(spec, &types, kNavAllowMultipleFiles));
        EXPECT_EQ((folder / "disc.iso").string(), spec.GetPOSIXPath());
        EXPECT_THAT(answer.kinds, testing::ElementsAre(ModalKind::kOpenChooser));
    }
    EXPECT_FALSE(DropsSuppressed());
    {
        Answerer answer(
            [&](QWidget& window, const ModalRequest&) { dynamic_cast<QDialog&>(window).reject(); });
        // Works on a copy, so that a cancelled chooser can be shown to leave the caller's value
        // alone.
        TFSSpec untouched = spec;
        EXPECT_FALSE(UNavigation::AskOpenOneFile(untouched, nullptr, 0));
        EXPECT_EQ(spec.GetPOSIXPath(), untouched.GetPOSIXPath());
    }
    {
        // Files and folders together, sorted.
        Answerer answer([&](QWidget& window, const ModalRequest&) {
            auto& chooser = dynamic_cast<QFileDialog&>(window);
            chooser.setDirectory(root);
            // Several names, each in double quotes, are how Qt's file dialog takes a multiple
            // choice in its name field.
            chooser.findChild<QLineEdit*>()->setText("\"Videos\" \"notes.txt\"");
            static_cast<QDialog&>(chooser).accept();
        });
        std::vector<TFSSpec> chosen;
        ASSERT_TRUE(UNavigation::AskChooseObjects(chosen, 0xA5, nullptr, nullptr, 0));
        ASSERT_EQ(2u, chosen.size());
        // By byte value a capital V comes before a small n, so the folder is first.
        EXPECT_EQ((folder / "Videos").string(), chosen[0].GetPOSIXPath());
        EXPECT_EQ((folder / "notes.txt").string(), chosen[1].GetPOSIXPath());
    }
    {
        Answerer answer(
            [&](QWidget& window, const ModalRequest&) { ChooseInDialog(window, root + "/Videos"); });
        TFSSpec chosenFolder = TFSSpec::FromPOSIXPath(folder.Path().string());
        int32_t folderID = 0;
        ASSERT_TRUE(UNavigation::AskChooseFolder(chosenFolder, folderID, 0, nullptr));
        EXPECT_EQ((folder / "Videos").string(), chosenFolder.GetPOSIXPath());
        // The node id is cut to 32 bits for the comparison because folderID has only that width.
        EXPECT_EQ(int32_t(chosenFolder.GetNodeID()), folderID);
    }
}

// The filter may read each file it is asked about, and the chooser's list sorts its folder again and
// again while reading it: a file is judged once however often the list is sorted.
TEST(Modal, AChoosersFilterJudgesAFileOnce)
{
    TempFolder folder;
    constexpr int kFiles = 40;
    // Odd numbers get the extension, so 20 of the 40 files pass the filter and 20 are hidden.
    for (int n = 0; n < kFiles; ++n)
        WriteText(folder / ("take " + std::to_string(n) + (n % 2 ? ".iso" : "")), "data");
    const QString root = QString::fromStdString(folder.Path().string());
    CountingFilter filter;
    int listed = 0;
    Answerer answer([&](QWidget& window, const ModalRequest&) {
        auto& chooser = dynamic_cast<QFileDialog&>(window);
        chooser.setDirectory(root);
        // The list on show is a proxy over the file system model, so rows have to be counted in
        // the proxy while sorting is asked of the model beneath.
        QAbstractProxyModel* shown = chooser.proxyModel();
        auto* files = chooser.findChild<QFileSystemModel*>();
        ASSERT_NE(nullptr, shown);
        ASSERT_NE(nullptr, files);
        // The folder's index belongs to the file system model and must be mapped to the proxy
        // before its rows can be counted.
        const auto rows = [&] { return shown->rowCount(shown->mapFromSource(files->index(root))); };
        QElapsedTimer timer;
        timer.start();
        // QFileSystemModel reads folders in the background and delivers the rows through the event
        // loop, so the test turns the loop until 20 are there and gives up after 30 seconds.
        while (rows() < kFiles / 2 && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Kept for a check after the call, as the chooser and its models may be gone by then.
        listed = rows();
        for (int order = 0; order < 6; ++order) {
            // Six sorts go through the columns 0, 1, 2, 3, 0, 1 in alternating direction, each of
            // them giving the filter another chance to be asked.
            files->sort(order % 4, order % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
            QCoreApplication::processEvents();
        }
        chooser.reject();
    });
    TFSSpec spec;
    EXPECT_FALSE(UNavigation::AskChooseAnyFile(spec, nullptr, 0, nullptr, &filter, nullptr, false));
    EXPECT_EQ(listed, kFiles / 2);
    int judged = 0;
    for (const auto& [path, times] : filter.asked) {
        // The chooser may have looked at another folder before setDirectory, and what was asked
        // there does not count.
        if (!path.starts_with(root.toStdString() + "/"))
            continue;
        ++judged;
        EXPECT_EQ(times, 1) << path;
    }
    // All 40 must have been asked about, the hidden ones included; otherwise a filter that was
    // hardly called would pass the check for one question per file.
    EXPECT_EQ(judged, kFiles);
}

TEST(Modal, SaveChooserAsksBeforeReplacingAndShowsTheCustomArea)
{
    TempFolder folder;
    WriteText(folder / "Project.qvp", "old");
    const QString root = QString::fromStdString(folder.Path().string());
    CheckedArea area;
    int replaceAsked = 0;
    Answerer answer([&](QWidget& window, const ModalRequest& request) {
        // This branch runs nested: accept() on the chooser below raises the question, which comes
        // back into this same callback before accept() returns.
        if (request.kind == ModalKind::kAlert) {
            auto& box = dynamic_cast<QMessageBox&>(window);
            // The count tells the first question from the second. Button texts can carry an
            // ampersand for the keyboard shortcut, which is removed before the comparison.
            ++replaceAsked;
            // Cancel first, which keeps the chooser up; then replace.
            QAbstractButton* choice = box.button(QMessageBox::Cancel);
            if (replaceAsked > 1)
                for (QAbstractButton* button : box.buttons())
                    if (button->text().remove(u'&') == "Replace")
                        choice = button;
            // A question without its button is answered all the same, so that the test ends.
            EXPECT_TRUE(replaceAsked == 1 || choice != box.button(QMessageBox::Cancel))
                << "no Replace button";
            choice->click();
            return;
        }
        auto& chooser = dynamic_cast<QFileDialog&>(window);
        // Finding the check box proves that the widget from CheckedArea was built into the
        // chooser.
        ASSERT_NE(nullptr, chooser.findChild<QCheckBox*>());
        EXPECT_EQ(QString("Project.qvp"), chooser.findChild<QLineEdit*>()->text());
        chooser.setDirectory(root);
        // The first accept meets Cancel and leaves the chooser up, as the next line checks; the
        // second meets Replace and ends it.
        static_cast<QDialog&>(chooser).accept();
        EXPECT_TRUE(chooser.isVisible());
        static_cast<QDialog&>(chooser).accept();
    });
    // The reference goes in as the folder to start from and comes back as the chosen file.
    TFSSpec spec = TFSSpec::FromPOSIXPath(folder.Path().string());
    bool replacing = false;
    ASSERT_TRUE(UNavigation::NavCustomAskSaveFile(TCFString("Save the project"), TCFString("Project.qvp"), 0,
                                                  spec, area, &replacing, 0));
    EXPECT_TRUE(replacing);
    EXPECT_EQ(2, replaceAsked);
    EXPECT_EQ((folder / "Project.qvp").string(), spec.GetPOSIXPath());
    EXPECT_THAT(area.offered, testing::ElementsAre((folder / "Project.qvp").string()));
    EXPECT_EQ("old", ReadText(folder / "Project.qvp"));  // choosing writes nothing
}

TEST(Modal, MenusAreValidatedThroughTheCommandChainAndAnswered)
{
    QMenu menu("Edit");
    QAction* undo = menu.addAction("Undo");
    QAction* cut = menu.addAction("Cut");
    menu.addSeparator();
    QMenu* more = menu.addMenu("More");
    QAction* wrap = more->addAction("Wrap");
    SetActionCommand(undo, 101);
    SetActionCommand(cut, 103);
    SetActionCommand(wrap, 300);
    // The callback disables 103, ticks 300 and renames 101. Whatever it leaves alone in the status
    // keeps its preset value.
    const int32_t enabled = UMenuUtils::ValidateMenuItems(
        &menu,
        [](int32_t command, MenuItemStatus& status) {
            status.enabled = command != 103;
            status.checked = command == 300;
            if (command == 101)
                status.title = "Undo Typing";
        },
        true);
    EXPECT_EQ(2, enabled);  // undo and the submenu with its one item; separators do not count
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_EQ(QString("Undo Typing"), undo->text());
    // Wrap sits in the submenu, so its tick shows that validation goes down into submenus.
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(0, UMenuUtils::ValidateMenuItems(
                     more, [](int32_t, MenuItemStatus& status) { status.enabled = false; }, false));

    Answerer answer([&](QWidget& window, const ModalRequest&) {
        auto& popup = dynamic_cast<QMenu&>(window);
        // The menu opens with no item highlighted.
        EXPECT_EQ(nullptr, popup.activeAction());
        // Triggering the action makes the menu emit its triggered signal, which is where the
        // chosen action is picked up.
        undo->trigger();
        popup.close();
    });
    QAction* chosen = nullptr;
    // Connected before the menu pops up, since the choice is made while that call is still
    // running.
    QObject::connect(&menu, &QMenu::triggered, [&](QAction* action) { chosen = action; });
    UMenuUtils::PopUpContextualMenuAtMouse(&menu);
    EXPECT_EQ(undo, chosen);
    EXPECT_EQ(101, GetActionCommand(chosen));
}

namespace {

// Offers no widget of its own and throws when a choice is to be accepted.
class FailingArea : public CNavEventHandler {
public:
    QWidget* MakeCustomArea(QWidget*) override { return nullptr; }
    bool AcceptChoice(const std::vector<std::string>&) override { throw LException(-36); }
};

}  // namespace

TEST(Modal, AFailingCustomAreaKeepsTheChooserOpenAndIsReported)
{
    static int argc = 0;
    platform::InitializeMainLoop(argc, nullptr);
    std::vector<std::exception_ptr> reported;
    // Collects errors that reach the main loop's handler; the previous handler is put back at the
    // end of the test.
    const platform::LoopErrorHandler previous =
        platform::SetLoopErrorHandler([&](std::exception_ptr error) { reported.push_back(error); });
    TempFolder folder;
    FailingArea area;
    bool stayedOpen = false;
    Answerer answer([&](QWidget& window, const ModalRequest&) {
        auto& chooser = dynamic_cast<QFileDialog&>(window);
        chooser.setDirectory(QString::fromStdString(folder.Path().string()));
        chooser.selectFile("new.qvp");
        // AcceptChoice throws during this call, but the exception does not come out here: the
        // chooser stays up and the error goes to the loop's handler.
        static_cast<QDialog&>(chooser).accept();
        stayedOpen = chooser.isVisible();
        // The chooser has to be ended by hand, or the modal call would not return; the save then
        // counts as cancelled.
        chooser.reject();
    });
    TFSSpec spec = TFSSpec::FromPOSIXPath(folder.Path().string());
    EXPECT_FALSE(UNavigation::NavCustomAskSaveFile(TCFString("Save"), TCFString("new.qvp"), 0, spec, area,
                                                   nullptr, 0));
    EXPECT_TRUE(stayedOpen);
    // The report may arrive in a later turn of the loop, so it is waited for.
    ASSERT_TRUE(TurnsUntil([&] { return !reported.empty(); }));
    // Turns the loop a little longer, so that a second report of the same failure would be
    // noticed.
    platform::ProcessPendingEvents(50);
    EXPECT_EQ(1u, reported.size());
    platform::SetLoopErrorHandler(previous);
}

namespace {

// Puts `typed` into the save chooser's name field in `folder` and presses Save, as a user does; an
// alert on the way is answered with OK and its text kept. A chooser still up after that is cancelled.
struct TypedSave {
    bool saved = false;
    // Stays empty unless the save succeeded.
    std::string path;
    // The text of the last alert, which can be a refusal or the question about replacing; empty if
    // there was none.
    QString refusal;
    bool stayedOpen = false;
};

// With a kind the chooser for files of that type is used, without one the plain save chooser. The
// two differ in title and suggested name, which the typed text replaces.
TypedSave SaveByTyping(const QString& folder, const QString& typed, const FileTypeFilter* kind = nullptr)
{
    TypedSave outcome;
    Answerer answer([&](QWidget& window, const ModalRequest& request) {
        if (request.kind == ModalKind::kAlert) {
            auto& box = dynamic_cast<QMessageBox&>(window);
            outcome.refusal = box.text();
            // A refusal has OK; a question about replacing is declined.
            QAbstractButton* answer = box.button(QMessageBox::Ok);
            (answer != nullptr ? answer : box.button(QMessageBox::Cancel))->click();
            return;
        }
        auto& chooser = dynamic_cast<QFileDialog&>(window);
        chooser.setDirectory(folder);
        // This is the object name Qt gives the name field in its own dialog. It picks that field
        // out even if the chooser holds other line edits.
        auto* field = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nullptr, field);
        field->setText(typed);
        static_cast<QDialog&>(chooser).accept();
        // Any alert has been raised and answered by now, nested within accept(), so visibility
        // tells whether the name was taken.
        outcome.stayedOpen = chooser.isVisible();
        if (outcome.stayedOpen)
            chooser.reject();
    });
    TFSSpec spec = TFSSpec::FromPOSIXPath(folder.toStdString());
    bool replacing = false;
    outcome.saved = kind != nullptr
                        ? UNavigation::AskSaveFileOfType(TCFString("Save Project"), TCFString("Disc.disc"),
                                                         *kind, spec, &replacing)
                        : UNavigation::AskSaveFile(TCFString("Save as Disc Image"), TCFString("Disc.iso"), 0,
                                                   spec, &replacing, 0);
    if (outcome.saved)
        outcome.path = spec.GetPOSIXPath();
    return outcome;
}

}  // namespace

TEST(Modal, ASaveNameIsTakenExactlyAsTypedOrRefusedWithAReason)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "Videos");
    const QString root = QString::fromStdString(folder.Path().string());
    const std::string longest = std::string(251, 'n') + ".iso";  // 255 bytes
    std::string longestUTF8;  // 255 bytes of two-byte letters and one ASCII letter
    // Stops at 254 bytes, which is 127 letters, and the x makes 255. The limit therefore has to be
    // counted in bytes, as this name has only 128 letters.
    while (longestUTF8.size() + 2 <= 254)
        longestUTF8 += "\xC3\xA9";
    longestUTF8 += "x";
    ASSERT_EQ(255u, longestUTF8.size());

    struct Case {
        std::string typed;
        std::string saved;  // relative to the folder; empty: refused
    };
    // Quotes matter because Qt's dialog would read them as marking separate names, while here they
    // belong to one name. Of the refused rows, 252 + 4 bytes and 254 + 2 bytes both make 256, one
    // too many; the others name a folder that is missing and a folder with no file name after it.
    const std::vector<Case> cases{
        {"My \"Copy\" [1] (it's).iso", "My \"Copy\" [1] (it's).iso"},
        {"\"quoted\".iso", "\"quoted\".iso"},
        {"a \"b\" \"c\"", "a \"b\" \"c\""},
        {"  spaces  around .iso", "  spaces  around .iso"},
        {"-leading dash.iso", "-leading dash.iso"},
        {"$HOME `date` *?;&|<>\\.iso", "$HOME `date` *?;&|<>\\.iso"},
        {"Ünïcødé ☃ 名前.iso", "Ünïcødé ☃ 名前.iso"},
        {longest, longest},
        {longestUTF8, longestUTF8},
        {"Videos/inside \"it\".iso", "Videos/inside \"it\".iso"},
        {std::string(252, 'n') + ".iso", ""},  // 256 bytes
        {longestUTF8.substr(0, 254) + "\xC3\xA9", ""},
        {"no such folder/name.iso", ""},
        {"Videos/", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        const TypedSave outcome = SaveByTyping(root, QString::fromStdString(test.typed));
        // A refusal has to do three things: save nothing, leave the chooser up and give a reason.
        if (test.saved.empty()) {
            EXPECT_FALSE(outcome.saved);
            EXPECT_TRUE(outcome.stayedOpen) << "the chooser stays up for another name";
            EXPECT_FALSE(outcome.refusal.isEmpty()) << "the refusal says why";
            continue;
        }
        ASSERT_TRUE(outcome.saved);
        EXPECT_TRUE(outcome.refusal.isEmpty()) << outcome.refusal.toStdString();
        EXPECT_EQ((folder / test.saved).string(), outcome.path);
        // The chosen reference makes the file under exactly that name, and nothing else.
        UFSSpec::CreateFile(TFSSpec::FromPOSIXPath(outcome.path), 0, 0);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / test.saved));
        // Removed again so that the listing at the end holds only what was there before, which
        // also exposes any stray file made under a wrong name.
        std::filesystem::remove(folder / test.saved);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, testing::ElementsAre("Videos"));
}

// A save of one kind names the file of that kind, and asks about replacing the file it will write.
TEST(Modal, ASaveOfOneKindAddsItsExtensionBeforeAskingToReplace)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "Holiday");
    WriteText(folder / "Trip.disc", "old");
    const QString root = QString::fromStdString(folder.Path().string());
    const FileTypeFilter projects{0, QStringLiteral("Projects"), {QStringLiteral("disc")}, {}};
    struct Case {
        std::string typed;
        std::string saved;  // relative to the folder; empty: the chooser stays
        bool asked = false;
    };
    // The extension is added unless the name already ends in it in either case: Summer.DISC stays
    // as typed, while Summer.iso keeps its foreign ending and becomes Summer.iso.disc. Trip turns
    // into Trip.disc before the check for an existing file, so the question names that file.
    const std::vector<Case> cases{
        {"Summer", "Summer.disc"}, {"Summer.DISC", "Summer.DISC"}, {"Summer.iso", "Summer.iso.disc"},
        {"Trip", "", true},  // Trip.disc exists: the question is declined
        {"Holiday", ""},     // a folder is gone into
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        const TypedSave outcome = SaveByTyping(root, QString::fromStdString(test.typed), &projects);
        // Only the Trip row may bring up the question; for the others the text must not contain
        // it.
        EXPECT_EQ(test.asked, outcome.refusal.contains(QStringLiteral("\"Trip.disc\" already exists")))
            << outcome.refusal.toStdString();
        EXPECT_EQ(!test.saved.empty(), outcome.saved);
        if (outcome.saved) {
            EXPECT_EQ((folder / test.saved).string(), outcome.path);
        }
    }
    // The declined question must leave the old contents as they were.
    EXPECT_EQ("old", ReadText(folder / "Trip.disc"));
}

// In a chooser of objects that opens typed folders, Return on a typed folder goes into it and the
// chooser stays; Return with nothing typed takes the folder on show, and a folder picked in the list is
// taken as it is. Other choosers of objects take a typed folder.
TEST(Modal, ATypedFolderIsOpenedWhereTheChooserSaysSo)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "Holiday" / "Beach");
    WriteText(folder / "Holiday" / "walk.mp4", "x");
    const QString root = QString::fromStdString(folder.Path().string());
    struct Case {
        uint32_t flags;
        std::vector<std::string> steps;  // typed text, "" for Return on an empty field, "=name" for a pick
        std::string chosen;              // relative to the folder
        int returns;                     // Returns it took
    };
    // In the first row one Return enters Holiday and the second, on the empty field, takes it. In
    // the second row the folder is typed as a full path and the file is then named relative to it.
    // A picked folder, or a typed one without the flag, is taken by the first Return.
    const std::vector<Case> cases{
        {kNavTypedFolderOpens, {"Holiday", ""}, "Holiday", 2},
        {kNavTypedFolderOpens, {(folder / "Holiday").string(), "walk.mp4"}, "Holiday/walk.mp4", 2},
        {kNavTypedFolderOpens, {"=Holiday"}, "Holiday", 1},
        {0, {"Holiday"}, "Holiday", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.steps.front());
        int returns = 0;
        Answerer answer([&](QWidget& window, const ModalRequest&) {
            auto& chooser = dynamic_cast<QFileDialog&>(window);
            chooser.setDirectory(root);
            auto* field = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nullptr, field);
            for (const std::string& step : test.steps) {
                // Stops once the chooser has closed, so that only the Returns it really needed are
                // counted.
                if (!chooser.isVisible())
                    break;
                if (step.starts_with('=')) {
                    // Selecting through the dialog stands for a pick in the list, with no key
                    // typed.
                    chooser.selectFile(QString::fromStdString(step.substr(1)));
                } else {
                    field->clear();
                    // Key events make QLineEdit emit textEdited, which setText does not, so the
                    // chooser sees this as typing by a user.
                    QTest::keyClicks(field, QString::fromStdString(step));
                }
                ++returns;
                static_cast<QDialog&>(chooser).accept();
            }
            // If the steps did not settle the choice, the chooser is cancelled, so that the test
            // fails instead of hanging.
            if (chooser.isVisible())
                chooser.reject();
        });
        std::vector<TFSSpec> chosen;
        const TCFString title("Add");
        ASSERT_TRUE(UNavigation::AskChooseObjects(chosen, test.flags, &title, nullptr, 0));
        std::vector<std::string> paths;
        for (const TFSSpec& each : chosen)
            paths.push_back(each.GetPOSIXPath());
        EXPECT_THAT(paths, testing::ElementsAre((folder / test.chosen).string()));
        EXPECT_EQ(returns, test.returns);
    }
}

TEST(Modal, ItemNamesTheFileSystemTakes)
{
    EXPECT_EQ(kNoErr, platform::CheckItemName("a \"b\" 'c' [d] (e).iso"));
    // 255 bytes is the longest name accepted; one more is refused.
    EXPECT_EQ(kNoErr, platform::CheckItemName(std::string(255, 'x')));
    EXPECT_EQ(kErrBadName, platform::CheckItemName(std::string(256, 'x')));
    EXPECT_EQ(kErrBadName, platform::CheckItemName("a/b"));
    // The length is given because a plain literal would end at the zero byte and test only "a".
    EXPECT_EQ(kErrBadName, platform::CheckItemName(std::string("a\0b", 3)));
    EXPECT_EQ(kErrBadName, platform::CheckItemName(""));
    EXPECT_EQ(kErrBadName, platform::CheckItemName("."));
    EXPECT_EQ(kErrBadName, platform::CheckItemName(".."));
    // Only one dot and two dots are reserved; three make an ordinary name.
    EXPECT_EQ(kNoErr, platform::CheckItemName("..."));
}

TEST(Modal, ATypedHomeIsTheHomeFolderOnlyAtTheStart)
{
    const QString home = QDir::homePath();
    // The tilde is replaced when it is the whole text or is followed by a slash at the very start.
    // Before a user name, in the middle of a path or inside a name it stays as typed, and empty
    // text stays empty.
    const std::pair<QString, QString> cases[] = {
        {"~", home},        {"~/Movies", home + "/Movies"}, {"~user/Movies", "~user/Movies"},
        {"a/~/b", "a/~/b"}, {"Trip~1.disc", "Trip~1.disc"}, {"", ""},
    };
    for (const auto& [typed, meant] : cases)
        EXPECT_EQ(WithHomeExpanded(typed), meant) << typed.toStdString();
}
