// The compare window over folder trees made here: every kind of difference is listed, the exact name
// pairs first where names differ only in case, a stop keeps what was found and says it stopped, and a
// closing window stops its worker first.
#include "core/ScopeExit.h"
#include "framework/app/CApplication.h"
#include "mainwindow/CCompareDialog.h"
#include "mainwindow/CCompareDirector.h"
#include "mainwindow/CCompareDropTarget.h"
#include "mainwindow/ICompareDiscs.h"
#include "platform/Errors.h"
#include "support/ui/ChooserAnswerer.h"
#include "support/ui/EventLoopTools.h"

#include "support/FailingReads.h"
#include "support/ui/AlertLog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

namespace {

namespace fs = std::filesystem;
using testing::UnorderedElementsAre;

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xFF);
    return bytes;
}

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

class CompareTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = fs::path(folder.path().toStdString());
        app.InitializeApp();
        director = CCompareWindowDirector::RunCompareDialog();
        window = director->GetCompareDialog();
    }
    void TearDown() override
    {
        if (director != nullptr)
            director->Close(false);
    }
    // Puts the two items in and presses Start; waits for the end to be handed to the window.
    void Compare(const fs::path& original, const fs::path& copy)
    {
        window->SetComparedItems(CCompareWindowDirector::kWhichOriginal, Spec(original));
        window->SetComparedItems(CCompareWindowDirector::kWhichCopy, Spec(copy));
        ASSERT_TRUE(window->GetStartButton()->isEnabled());
        window->GetStartButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return director->GetCompareStatus() == CCompareWindowDirector::kStatusHanded; }, 30000));
    }
    // "kind fork relative-path" for every record.
    std::vector<std::string> Found()
    {
        std::vector<std::string> found;
        const std::lock_guard lock(director->GetListMutex());
        for (const tMismatch& m : *director->GetMismatchList())
            found.push_back(std::to_string(m.kind) + ' ' + std::to_string(m.side) + ' ' +
                            fs::relative(m.item.GetPOSIXPath(), root).string());
        return found;
    }

    QTemporaryDir folder;
    fs::path root;
    CApplication app;
    AlertLog alerts;
    CCompareWindowDirector* director = nullptr;
    CCompareDialog* window = nullptr;
};

TEST_F(CompareTest, EveryDifferenceOfTwoTreesIsListedAndTheExactNamePairsFirst)
{
    const std::string big = Pattern(3'000'000);
    std::string changed = big;
    changed[2'876'543] ^= 0x01;  // one bit, far past the first block
    Write(root / "a/deep/er/movie.vob", big);
    Write(root / "b/deep/er/movie.vob", changed);
    Write(root / "a/same.txt", "alike");
    Write(root / "b/same.txt", "alike");
    Write(root / "a/gone.txt", "only here");
    Write(root / "b/extra.txt", "only there");
    // A file in the original, a folder of that name in the copy.
    Write(root / "a/thing", "file");
    Write(root / "b/thing/inside", "x");
    // On a case-sensitive folder both spellings can exist: each pairs with its exact twin.
    Write(root / "a/Readme", "upper and lower");
    Write(root / "b/README", "SHOUTING");
    Write(root / "b/Readme", "upper and lower");

    Compare(root / "a", root / "b");

    EXPECT_THAT(Found(), UnorderedElementsAre("12 1 a/deep/er/movie.vob", "7 0 a/gone.txt", "8 0 b/extra.txt",
                                              "7 0 a/thing", "10 0 b/thing", "8 0 b/README"));
    EXPECT_FALSE(director->WasStopped());
    EXPECT_EQ(director->GetLastError(), 0);
    EXPECT_EQ(window->GetTable()->GetNumRows(), 6);
    EXPECT_THAT(window->GetStatusText().toStdString(), testing::StartsWith("6 differences found."));
    EXPECT_TRUE(alerts.messages.empty());
    // Back at rest: Start again, the items can be changed.
    EXPECT_EQ(window->GetStartButton()->text(), "&Start");
}

TEST_F(CompareTest, IdenticalTreesAndFilesSaySoAndTwoFilesCompareByteForByte)
{
    Write(root / "a/x/y", "same");
    Write(root / "b/x/y", "same");
    Compare(root / "a", root / "b");
    EXPECT_TRUE(Found().empty());
    EXPECT_TRUE(director->NoDifferences());
    EXPECT_EQ(window->GetStatusText(), TCFString(CCompareDialog::kStrings, 12).Ref());

    Write(root / "one.bin", Pattern(400'000));
    Write(root / "two.bin", Pattern(400'001));
    window->SetCompareWhat(CCompareWindowDirector::kCompareFiles);
    director->ProcessHICommand(CCompareWindowDirector::kCmdCompareWhat);
    Compare(root / "one.bin", root / "two.bin");
    EXPECT_THAT(Found(), UnorderedElementsAre("11 1 one.bin"));
    EXPECT_THAT(window->GetStatusText().toStdString(), testing::StartsWith("1 difference found."));
}

// A file that cannot be read over 64 KB, at its start, middle or end, on either side: the compare never
// calls the two the same or different, it says "read error", the file and the place, in its status line
// and in its alert. Folders and files alike; files of the same bytes, so that only the damage can end it.
TEST_F(CompareTest, AReadErrorOnEitherSideIsToldWithItsFileAndPlaceNeverAsSameOrDifferent)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    constexpr int64_t kSize = 1'000'000;
    constexpr int64_t kDamage = 65536;
    Write(root / "a/inner/movie.vob", Pattern(size_t(kSize)));
    Write(root / "b/inner/movie.vob", Pattern(size_t(kSize)));
    for (const bool files : {false, true}) {
        for (const bool damagedCopy : {false, true}) {
            for (const int64_t at : {int64_t(0), kSize / 2, kSize - kDamage}) {
                SCOPED_TRACE(std::string(files ? "files" : "folders") +
                             (damagedCopy ? ", the copy" : ", the original") + " damaged at byte " +
                             std::to_string(at));
                const fs::path damagedSide = root / (damagedCopy ? "b" : "a");
                const FailingReads damaged(damagedSide, {{"inner/movie.vob", at, kDamage}});
                const fs::path original = damagedCopy ? root / "a" : damaged.Path();
                const fs::path copy = damagedCopy ? damaged.Path() : root / "b";
                // A mount of its own for each row may reuse the last one's numbers: the items are new.
                window->SetComparedItems(CCompareWindowDirector::kWhichOriginal, TFSSpec());
                window->SetComparedItems(CCompareWindowDirector::kWhichCopy, TFSSpec());
                window->SetCompareWhat(files ? CCompareWindowDirector::kCompareFiles
                                             : CCompareWindowDirector::kCompareFolders);
                director->ProcessHICommand(CCompareWindowDirector::kCmdCompareWhat);
                alerts.messages.clear();
                Compare(files ? original / "inner/movie.vob" : original,
                        files ? copy / "inner/movie.vob" : copy);
                EXPECT_GT(damaged.FailedReads(), 0);
                EXPECT_FALSE(director->NoDifferences());
                EXPECT_TRUE(Found().empty()) << "a read error is no difference";
                const std::string status = window->GetStatusText().toStdString();
                EXPECT_THAT(status, testing::HasSubstr("read error")) << status;
                EXPECT_THAT(status, testing::HasSubstr((damaged.Path() / "inner/movie.vob").string()));
                std::smatch place;
                ASSERT_TRUE(
                    std::regex_search(status, place, std::regex("at byte ([0-9]+) \\(sector [0-9]+")));
                // A read request that touches the damage fails whole: the place is where it began.
                EXPECT_LT(std::stoll(place[1]), at + kDamage);
                EXPECT_GT(std::stoll(place[1]), at - CFileComparer::kBlockSize);
                ASSERT_EQ(alerts.messages.size(), 1u);
                const std::string told = (alerts.messages[0] + alerts.explanations[0]).toStdString();
                EXPECT_THAT(told, testing::HasSubstr("read error")) << told;
                EXPECT_THAT(told, testing::HasSubstr("movie.vob")) << told;
            }
        }
    }
}

TEST_F(CompareTest, TheStartButtonWaitsForTwoItemsOfOneKindThatAreNotTheSame)
{
    Write(root / "f", "x");
    fs::create_directories(root / "d");
    const auto ready = [&](const fs::path& a, const fs::path& b) {
        window->SetComparedItems(CCompareWindowDirector::kWhichOriginal, Spec(a));
        window->SetComparedItems(CCompareWindowDirector::kWhichCopy, Spec(b));
        director->CheckIfReadyToCompare(false);
        return window->GetStartButton()->isEnabled();
    };
    EXPECT_FALSE(window->GetStartButton()->isEnabled()) << "a new window has no items";
    EXPECT_FALSE(ready(root / "d", root / "d"));
    EXPECT_FALSE(ready(root / "d", root / "missing"));
    // A file dropped beside a folder switches to files and empties the folder.
    EXPECT_FALSE(ready(root / "d", root / "f"));
    EXPECT_EQ(window->GetCompareWhat(), CCompareWindowDirector::kCompareFiles);
    EXPECT_FALSE(window->GetOriginalSpec().IsValid());
    EXPECT_TRUE(CCompareWindowDirector::RunCompareDialogModally(Spec(root / "f"), Spec(root / "f")))
        << "the same item needs no window";
}

TEST_F(CompareTest, AStopKeepsWhatWasFoundAndEndsAsStoppedNotFinished)
{
    // Many differing files: the stop lands in the middle.
    for (int i = 0; i < 400; ++i) {
        Write(root / "a" / ("f" + std::to_string(i)), Pattern(200'000));
        Write(root / "b" / ("f" + std::to_string(i)), Pattern(200'000).replace(199'000, 1, "!"));
    }
    window->SetComparedItems(CCompareWindowDirector::kWhichOriginal, Spec(root / "a"));
    window->SetComparedItems(CCompareWindowDirector::kWhichCopy, Spec(root / "b"));
    window->GetStartButton()->click();
    ASSERT_EQ(window->GetStartButton()->text(), "S&top");
    ASSERT_TRUE(QTest::qWaitFor([&] { return director->GetMismatchCount() >= 3; }, 30000));
    window->GetStartButton()->click();

    EXPECT_EQ(director->GetCompareStatus(), CCompareWindowDirector::kStatusHanded);
    EXPECT_TRUE(director->WasStopped());
    EXPECT_FALSE(director->NoDifferences());
    const size_t found = Found().size();
    EXPECT_GE(found, 3u);
    EXPECT_LT(found, 400u);
    EXPECT_EQ(window->GetTable()->GetNumRows(), int32_t(found));
    EXPECT_THAT(window->GetStatusText().toStdString(),
                testing::EndsWith(TCFString(CCompareDialog::kStrings, 5).Ref().toStdString()));
    EXPECT_TRUE(alerts.messages.empty()) << "a stop is no error";

    // Closing the window during a compare stops the worker before the window goes.
    window->GetStartButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return director->GetMismatchCount() >= 1; }, 30000));
    QPointer<QWidget> widget = window->GetMacWindow();
    window->UserClose();
    director = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.isNull(); }, 5000));
}

TEST_F(CompareTest, TenThousandDifferencesStopTheCompareKeepAllOfThemAndSaySo)
{
    fs::create_directories(root / "a");
    for (int i = 0; i < 10'050; ++i)
        Write(root / "b" / ("extra" + std::to_string(i)), "");
    Compare(root / "a", root / "b");
    EXPECT_EQ(director->GetMismatchCount(), 10'000);
    EXPECT_EQ(window->GetTable()->GetNumRows(), 10'000);
    EXPECT_FALSE(director->WasStopped()) << "the limit ends the compare, it does not fail it";
    EXPECT_TRUE(alerts.messages.empty());
    QWidget* sheet = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == "Too Many Differences")
            sheet = top;
    ASSERT_NE(sheet, nullptr);
    bool limitNamed = false;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        limitNamed = limitNamed || label->text().contains("10000");
    EXPECT_TRUE(limitNamed);
    if (const QString shots = qEnvironmentVariable("QUILVAR_GALLERY_DIR"); !shots.isEmpty())
        sheet->grab().save(shots + "/gallery-compare-too-many-light-1x.png");
}

TEST_F(CompareTest, AModalRunShowsItsResultsUntilTheUserConfirmsThem)
{
    Write(root / "a/x", "one");
    Write(root / "b/x", "two");
    director->Close(false);
    director = nullptr;
    bool clicked = false;
    // Plays the user: once the end is shown, the one button reads OK and is pressed.
    std::function<void()> watch = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QPushButton* button : top->findChildren<QPushButton*>())
                if (top->isVisible() && button->text() == TCFString(CCompareDialog::kStrings, 21).Ref()) {
                    clicked = true;
                    button->click();
                    return;
                }
        QTimer::singleShot(20, watch);
    };
    QTimer::singleShot(20, watch);
    EXPECT_TRUE(CCompareWindowDirector::RunCompareDialogModally(Spec(root / "a"), Spec(root / "b")));
    EXPECT_TRUE(clicked);
}

TEST_F(CompareTest, ADroppedFolderOrFileSetsTheItemAndWhatIsCompared)
{
    Write(root / "a/x", "x");
    Write(root / "f", "x");
    std::vector<CCompareDropTarget*> targets;
    for (QFrame* frame : window->GetMacWindow()->findChildren<QFrame*>())
        if (auto* target = dynamic_cast<CCompareDropTarget*>(frame))
            targets.push_back(target);
    ASSERT_EQ(targets.size(), 2u);
    const auto drop = [](QWidget* target, const fs::path& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return true;
    };
    window->SetCompareWhat(CCompareWindowDirector::kCompareFiles);
    ASSERT_TRUE(drop(targets[0], root / "a"));
    EXPECT_EQ(window->GetCompareWhat(), CCompareWindowDirector::kCompareFolders)
        << "a folder switches to folders";
    EXPECT_EQ(window->GetOriginalSpec().GetPOSIXPath(), (root / "a").string());
    ASSERT_TRUE(drop(targets[1], root / "f"));
    EXPECT_EQ(window->GetCompareWhat(), CCompareWindowDirector::kCompareFiles);
    EXPECT_FALSE(window->GetOriginalSpec().IsValid()) << "the folder went with the switch";
    EXPECT_FALSE(window->GetStartButton()->isEnabled());
}

using Chooser = ChooserAnswerer;

TEST_F(CompareTest, TheChooseButtonsTakeAnItemAndTheSameChoiceAgainKeepsTheResults)
{
    Write(root / "a/x", "one");
    Write(root / "b/x", "two");
    Chooser chooser;
    chooser.path = QString::fromStdString((root / "a").string());
    director->ProcessHICommand(CCompareWindowDirector::kCmdChooseOriginal);
    chooser.path = QString::fromStdString((root / "b").string());
    director->ProcessHICommand(CCompareWindowDirector::kCmdChooseCopy);
    EXPECT_EQ(window->GetOriginalSpec().GetPOSIXPath(), (root / "a").string());
    EXPECT_EQ(window->GetCopySpec().GetPOSIXPath(), (root / "b").string());
    ASSERT_TRUE(window->GetStartButton()->isEnabled());
    window->GetStartButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return director->GetCompareStatus() == CCompareWindowDirector::kStatusHanded; }, 30000));
    ASSERT_EQ(director->GetMismatchCount(), 1);
    // The same copy again, then a cancelled chooser: nothing changed, so the results stay.
    director->ProcessHICommand(CCompareWindowDirector::kCmdChooseCopy);
    chooser.path.clear();
    director->ProcessHICommand(CCompareWindowDirector::kCmdChooseOriginal);
    EXPECT_EQ(director->GetMismatchCount(), 1);
    EXPECT_EQ(window->GetOriginalSpec().GetPOSIXPath(), (root / "a").string());
    ASSERT_EQ(chooser.titles.size(), 4);
    EXPECT_TRUE(chooser.titles[0].contains(TCFString(CCompareDialog::kStrings, 14).Ref()));
}

// A window is numbered from the ones open, not from those ever opened: the first open one has no
// number, a second says 2, and a number that a closed window gave back is taken again.
TEST_F(CompareTest, AWindowIsNumberedFromTheOnesOpen)
{
    EXPECT_EQ(window->GetTitle().Ref(), QStringLiteral("Compare"));
    CCompareWindowDirector* second = CCompareWindowDirector::RunCompareDialog();
    CCompareWindowDirector* third = CCompareWindowDirector::RunCompareDialog();
    EXPECT_EQ(second->GetCompareDialog()->GetTitle().Ref(), QStringLiteral("Compare 2"));
    EXPECT_EQ(third->GetCompareDialog()->GetTitle().Ref(), QStringLiteral("Compare 3"));
    second->Close(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CCompareWindowDirector::NextWindowNumber() == 2; }, 5000));
    CCompareWindowDirector* again = CCompareWindowDirector::RunCompareDialog();
    EXPECT_EQ(again->GetCompareDialog()->GetTitle().Ref(), QStringLiteral("Compare 2"));
    again->Close(false);
    third->Close(false);
    director->Close(false);
    director = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CCompareWindowDirector::NextWindowNumber() == 1; }, 5000));
    CCompareWindowDirector* alone = CCompareWindowDirector::RunCompareDialog();
    EXPECT_EQ(alone->GetCompareDialog()->GetTitle().Ref(), QStringLiteral("Compare"));
    alone->Close(false);
}

// A side whose folder has gone since it was chosen (a disc taken out and its mount gone with it, a folder
// removed) leaves its field as it is when the field is done with: no failure crosses the event loop.
TEST_F(CompareTest, ASideWhoseFolderWentIsNoFailureWhenItsFieldIsLeft)
{
    Write(root / "gone/inside/file", "x");
    window->SetComparedItems(CCompareWindowDirector::kWhichOriginal, Spec(root / "gone/inside"));
    fs::remove_all(root / "gone");
    for (QLineEdit* field : window->GetMacWindow()->findChildren<QLineEdit*>())
        EXPECT_NO_THROW(Q_EMIT field->editingFinished());
}

// The discs in the recorders, as a drive list would find them: one that reads (its root a folder made
// here) and one whose mount fails.
class FakeDiscs : public ICompareDiscs {
public:
    std::vector<Disc> Discs() override
    {
        return {{TCFString("\u201CSAMPLE_DISC\u201D in Recorder One"), TCFString("SAMPLE_DISC"), 0},
                {TCFString("\u201CSCRATCHED\u201D in Recorder Two"), TCFString("SCRATCHED"), 1}};
    }
    int32_t OpenDisc(const Disc& disc, TFSSpec& found, TCFString& why) override
    {
        if (disc.recorder != 0) {
            why = TCFString("\u201CSCRATCHED\u201D in Recorder Two cannot be read.");
            return kErrNoSuchVolume;
        }
        found = TFSSpec::FromPOSIXPath(root.string());
        return kNoErr;
    }
    void ReleaseDiscs() override { ++releases; }
    fs::path root;
    int releases = 0;
};

// A disc button's menu lists the recorders' discs as it opens; one chosen is that side by its name,
// compared as a folder; one that cannot be read is told and leaves the side as it was; the mounts go
// once the last compare window has closed.
TEST_F(CompareTest, ADiscInARecorderIsEitherSideByItsName)
{
    FakeDiscs discs;
    discs.root = root / "disc";
    Write(discs.root / "VIDEO_TS/VIDEO_TS.IFO", Pattern(4096));
    Write(root / "copy/VIDEO_TS/VIDEO_TS.IFO", Pattern(4096));
    ICompareDiscs* const before = ICompareDiscs::Installed();
    ICompareDiscs::Install(&discs);
    const ScopeExit restore([before] { ICompareDiscs::Install(before); });
    window->SetCompareWhat(CCompareWindowDirector::kCompareFiles);
    const auto choose = [&](const char* button, int item) {
        QMenu* menu = window->GetMacWindow()->findChild<QPushButton*>(button)->menu();
        EXPECT_NE(menu, nullptr);
        if (menu == nullptr)
            return QStringList();
        Q_EMIT menu->aboutToShow();
        QStringList names;
        for (QAction* action : menu->actions())
            names << action->text();
        menu->actions().at(item)->trigger();
        return names;
    };
    EXPECT_EQ(choose("Comp_16", 0), QStringList({QStringLiteral("\u201CSAMPLE_DISC\u201D in Recorder One"),
                                                 QStringLiteral("\u201CSCRATCHED\u201D in Recorder Two")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->GetOriginalSpec().IsValid(); }, 5000));
    EXPECT_EQ(window->GetOriginalSpec().GetPOSIXPath(), discs.root.string());
    EXPECT_EQ(window->GetCompareWhat(), CCompareWindowDirector::kCompareFolders);
    const QList<QLineEdit*> fields = window->GetMacWindow()->findChildren<QLineEdit*>();
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(),
                            [](QLineEdit* field) { return field->text() == QStringLiteral("SAMPLE_DISC"); }));

    choose("Comp_17", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.messages.empty(); }, 5000));
    EXPECT_TRUE(alerts.messages.back().contains(QStringLiteral("SCRATCHED")))
        << alerts.messages.back().toStdString();
    EXPECT_FALSE(window->GetCopySpec().IsValid());

    window->SetComparedItems(CCompareWindowDirector::kWhichCopy, Spec(root / "copy"));
    window->GetStartButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return director->GetCompareStatus() == CCompareWindowDirector::kStatusHanded; }, 30000));
    EXPECT_TRUE(director->NoDifferences());

    director->Close(false);
    director = nullptr;
    EXPECT_EQ(discs.releases, 1);
}

}  // namespace
