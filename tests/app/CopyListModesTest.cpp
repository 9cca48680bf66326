// The copy modes that take several sources: the batch (a job per row, each saved as an image of its
// own) and the compilation (one job of titles of several sources). lsdvd judges the images.
#include "CopyDocument.h"

#include "app/CCompletionNotices.h"
#include "core/LException.h"
#include "dvdcopy/ui/CVUIControllerQuilvarBatch.h"
#include "dvdcopy/ui/CVUIControllerQuilvarCompilation.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "images/UImageMounter.h"
#include "platform/windowing/WindowNotice.h"
#include "support/Shell.h"
#include "support/dvd/TestDisc.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

fs::path ShortTitles(int titles)
{
    return GeneratedDisc(titles, 6);
}

fs::path OneLongTitle()
{
    return GeneratedDisc(2, 4, 14);
}

std::string Lsdvd(const fs::path& image)
{
    return ShellOutput("lsdvd " + Quoted(image.string()) + " 2>/dev/null");
}

int TitleCount(const std::string& listing)
{
    int count = 0;
    for (size_t at = listing.find("\nTitle: "); at != std::string::npos;
         at = listing.find("\nTitle: ", at + 1))
        ++count;
    return count;
}

// The names the rows of a batch show, in order.
std::vector<QString> RowNames(CVUIControllerQuilvarBatch& batch)
{
    std::vector<QString> names;
    CQuilvarSourceTable* table = batch.GetTable();
    for (int32_t row = 0; table != nullptr && row < table->GetNumItems(); ++row)
        if (auto* cell = table->TGetSourceCell<CQuilvarBatchCell>(row))
            names.push_back(SourceNameText(cell->GetIconAndName().name));
    return names;
}

class CopyListModes : public testing::Test {
protected:
    template <class Controller>
    Controller* Mode(int16_t type)
    {
        fCopy.fDocument->SetDiscType(type);
        return fCopy.Current<Controller>();
    }
    void Open(const fs::path& source) { fCopy.fDocument->OpenFile(Spec(source)); }

    CopyDocument fCopy;
};

}  // namespace

TEST_F(CopyListModes, ABatchSavesEachSourceAsAnImageOfItsOwnOneAfterAnother)
{
    auto* batch = Mode<CVUIControllerQuilvarBatch>(kDiscTypeCopyTitles);
    ASSERT_NE(batch, nullptr);
    Open(ShortTitles(2));
    Open(OneLongTitle());
    ASSERT_EQ(batch->GetQuilvarItemList().size(), 2u);
    ASSERT_EQ(batch->GetTable()->GetNumItems(), 2);
    for (const auto& item : batch->GetQuilvarItemList()) {
        EXPECT_EQ(item->GetSourceCount(), 1) << "a job per source";
        EXPECT_TRUE(item->GetSummaryController().GetShownText().contains(QStringLiteral("Video: ")));
    }
    EXPECT_NE(batch->GetQuilvarItemList()[0]->GetSummaryController().GetShownText(),
              batch->GetQuilvarItemList()[1]->GetSummaryController().GetShownText())
        << "each row sums up its own job";

    const fs::path out = fCopy.fWork / "images";
    fs::create_directories(out);
    // A file of the first image's name is there already: it is kept, the image takes a free name.
    const std::string firstName = batch->GetQuilvarItemList()[0]->GetDisplayName().Ref().toStdString();
    std::ofstream(out / (firstName + ".iso")) << "keep me";
    const std::vector<TFSSpec> made = fCopy.fDocument->SaveBatchAsImages(Spec(out), false);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(ShellOutput("cat " + Quoted((out / (firstName + ".iso")).string())), "keep me");
    EXPECT_EQ(fs::path(made[0].GetPOSIXPath()).filename().string(), firstName + " 2.iso");

    const std::string first = Lsdvd(made[0].GetPOSIXPath());
    const std::string second = Lsdvd(made[1].GetPOSIXPath());
    EXPECT_EQ(TitleCount(first), 2) << first;
    EXPECT_EQ(first.find("Length: 00:00:14"), std::string::npos) << "nothing of the other source";
    EXPECT_NE(second.find("Length: 00:00:14"), std::string::npos) << second;
}

// The notice at the end of a batch names one image as a single save does, and counts several. It shows
// in the window when the window is in front, else on the desktop; either way as "summary: body".
TEST_F(CopyListModes, TheEndOfABatchIsToldInWordsThatFitHowManyImagesItMade)
{
    auto* batch = Mode<CVUIControllerQuilvarBatch>(kDiscTypeCopyTitles);
    ASSERT_NE(batch, nullptr);
    QStringList desktop;
    const CCompletionNotices::Sender before =
        CCompletionNotices::ReplaceSender([&](const QString& summary, const QString& body) {
            desktop << summary + QStringLiteral(": ") + body;
            return 1u;
        });
    QWidget* const window = fCopy.fDocument->GetWindow()->GetMacWindow();
    const auto saveBatch = [&](const fs::path& out) {
        fs::create_directories(out);
        desktop.clear();
        const std::vector<TFSSpec> made = fCopy.fDocument->SaveBatchAsImages(Spec(out), false);
        const QString told = desktop.isEmpty() ? WindowNoticeText(window) : desktop.join(u'|');
        return std::pair{made, told};
    };
    Open(ShortTitles(2));
    const auto [one, toldOne] = saveBatch(fCopy.fWork / "one");
    Open(OneLongTitle());
    const auto [two, toldTwo] = saveBatch(fCopy.fWork / "two");
    CCompletionNotices::ReplaceSender(before);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(toldOne,
              QStringLiteral("Disc image saved: \u201C%1\u201D is ready.").arg(one[0].GetName().Ref()));
    EXPECT_EQ(toldTwo, QStringLiteral("Disc images saved: All 2 are ready."));
}

TEST_F(CopyListModes, ACompilationPutsTitlesOfBothSourcesOnOneImage)
{
    auto* compilation = Mode<CVUIControllerQuilvarCompilation>(kDiscTypeCompilation);
    ASSERT_NE(compilation, nullptr);
    EXPECT_TRUE(compilation->GetFirstItem()->GetSummaryController().GetShownText().size() > 0)
        << "the compilation explains itself while empty";
    Open(ShortTitles(2));
    Open(OneLongTitle());
    ASSERT_EQ(compilation->GetQuilvarItemList().size(), 1u) << "one job";
    EXPECT_EQ(compilation->GetFirstItem()->GetSourceCount(), 2);
    TFSSpec first = Spec(ShortTitles(2));
    ASSERT_TRUE(CQuilvarCache::NormalizeVideoTSSpec(&first));
    const QString firstName = CQuilvarCache::GetDisplayNameForVideoTSSpec(first).Ref();
    EXPECT_EQ(compilation->GetCompilationDiscName(0).Ref(), firstName);
    EXPECT_FALSE(compilation->GetCompilationDiscName(1).Ref().isEmpty());
    EXPECT_TRUE(compilation->GetCompilationDiscName(2).Ref().isEmpty());
    EXPECT_TRUE(compilation->GetCompilationDiscName(-1).Ref().isEmpty());
    auto* row = compilation->GetTable()->TGetSourceCell<CQuilvarCompilationCell>(1);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->GetInfoText().isEmpty()) << "each row says what it gives";

    const fs::path image = fCopy.fWork / "Compilation.iso";
    fCopy.fDocument->DoSaveAsImage(Spec(image), false, false);
    const std::string listing = Lsdvd(image);
    EXPECT_NE(listing.find("Length: 00:00:06"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Length: 00:00:14"), std::string::npos) << listing;
    EXPECT_GE(TitleCount(listing), 3) << listing;
}

TEST_F(CopyListModes, ClearingRowsTakesTheirJobsAwayAndTheDiscKeepsNoneOfThem)
{
    auto* batch = Mode<CVUIControllerQuilvarBatch>(kDiscTypeCopyTitles);
    ASSERT_NE(batch, nullptr);
    Open(ShortTitles(2));
    Open(ShortTitles(3));
    Open(OneLongTitle());
    const std::vector<QString> names = RowNames(*batch);
    ASSERT_EQ(names.size(), 3u);

    // A folder that holds no DVD leaves no row and no job.
    fs::create_directories(fCopy.fWork / "Broken" / "VIDEO_TS");
    std::ofstream(fCopy.fWork / "Broken" / "VIDEO_TS" / "VIDEO_TS.IFO") << "not an IFO";
    {
        AlertsSeen alerts;
        EXPECT_THROW(Open(fCopy.fWork / "Broken"), LException);
    }
    EXPECT_EQ(RowNames(*batch), names);
    EXPECT_EQ(batch->GetQuilvarItemList().size(), 3u);

    CQuilvarSourceTable* table = batch->GetTable();
    table->SelectCell(2, false, true);
    batch->DoClear();
    EXPECT_EQ(RowNames(*batch), (std::vector<QString>{names[0], names[2]})) << "rows and jobs stay in step";
    ASSERT_EQ(batch->GetQuilvarItemList().size(), 2u);
    EXPECT_EQ(batch->GetQuilvarItemList()[1]->GetDisplayName().Ref(), names[2]);
    EXPECT_EQ(fCopy.Disc()->GetQuilvarDetails().SourceCount(), 1);
    EXPECT_TRUE(fCopy.Disc()->GetQuilvarDetails().sources[0].source ==
                batch->GetQuilvarItemList()[1]->GetCache().GetVideoTSSpec(0))
        << "the disc holds a job that is still there";

    table->SelectAll(false);
    batch->DoClear();
    EXPECT_TRUE(batch->GetQuilvarItemList().empty());
    EXPECT_EQ(table->GetNumItems(), 0);
    EXPECT_FALSE(batch->HasValidSource());
    EXPECT_EQ(fCopy.Disc()->GetQuilvarDetails().SourceCount(), 0) << "no job of the cleared batch is left";
    // The disc is asked about its size after the clear: nothing of the freed jobs is read.
    EXPECT_GE(fCopy.Disc()->GetQuilvarDetails().GetTotalCachedOrigSize(), 0);
    AlertsSeen alerts;
    fCopy.fDocument->SaveAsImageCommand(false);
    EXPECT_EQ(alerts.fTexts.size(), 1u) << "nothing to save, and said so";
}

namespace {

// The Edit menu's Undo item as it reads now.
QString UndoItemText(CApplication& app)
{
    app.UpdateUndo();
    return gBartender->GetCmdText(cmdUndo).Ref();
}

bool IsMounted(const fs::path& image)
{
    std::string mountPoint;
    int16_t refNum = 0;
    return UImageMounter::FindMountedImage(image.string(), mountPoint, refNum) == 0;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

}  // namespace

// Edit › Clear in the modes that list several sources is undone as in the mode of one: Edit › Undo,
// which names the clear, brings the cleared rows back, an image mounted again, with the titles chosen
// for them where they go back with their job; a second Undo clears them again. A row that stays is left
// as it was. Cases: a batch and a compilation, each of a folder and an image (genisoimage makes it) and
// a second folder, clearing the middle row and then all of them.
TEST_F(CopyListModes, EditClearOfChosenRowsIsUndoneByEditUndoInEveryListMode)
{
    const fs::path image = fCopy.fWork / "Holiday Disc.iso";
    ShellOutput("genisoimage -quiet -dvd-video -V HOLIDAY -o " + Quoted(image.string()) + " " +
                Quoted(ShortTitles(3).string()));
    const std::vector<fs::path> sources = {ShortTitles(2), image, OneLongTitle()};
    for (const int16_t type : {int16_t(kDiscTypeCopyTitles), int16_t(kDiscTypeCompilation)}) {
        SCOPED_TRACE(type == kDiscTypeCopyTitles ? "batch" : "compilation");
        fCopy.fDocument->SetDiscType(type);
        auto* const mode = fCopy.Current<CVUIControllerQuilvarList>();
        ASSERT_NE(mode, nullptr);
        for (const fs::path& source : sources)
            Open(source);
        CQuilvarSourceTable* const table = mode->GetTable();
        ASSERT_EQ(table->GetNumItems(), 3);
        const auto rowSources = [&] {
            std::vector<std::string> shown;
            for (const auto& item : mode->GetQuilvarItemList())
                for (int32_t at = 0; at < item->GetSourceCount(); ++at)
                    shown.push_back(item->GetCache().GetVideoTSSpec(at).GetPOSIXPath());
            return shown;
        };
        const std::vector<std::string> all = rowSources();
        ASSERT_EQ(all.size(), 3u);
        // A batch keeps the choices of each job; a compilation those of its one job.
        CQuilvarItem& chosenItem = *mode->GetQuilvarItemList().back();
        chosenItem.GetCache().settings.copyMode = QuilvarSettings::kCopyMainTitles;

        // The image's row alone.
        table->DeselectAll(false);
        table->SelectCell(2, false, true);
        fCopy.fDocument->DoCommand(cmdClear);
        Settle();
        EXPECT_EQ(rowSources(), (std::vector<std::string>{all[0], all[2]}));
        EXPECT_FALSE(IsMounted(image)) << "the cleared image is let go of";
        ASSERT_NE(fCopy.fApp->GetLastTask(), nullptr) << "the clear can be undone";
        EXPECT_EQ(UndoItemText(*fCopy.fApp.Get()), QStringLiteral("Undo Clear"));
        fCopy.fApp->DoCommand(cmdUndo);
        Settle();
        EXPECT_EQ(table->GetNumItems(), 3);
        EXPECT_TRUE(IsMounted(image)) << "the image is mounted again";
        ASSERT_EQ(rowSources().size(), 3u);
        EXPECT_EQ(rowSources()[0], all[0]);
        EXPECT_EQ(rowSources()[1], all[2]) << "a row that stayed is left where it was";
        EXPECT_EQ(fs::path(rowSources()[2]).filename(), "VIDEO_TS") << "the image's row is at the end";
        EXPECT_EQ(UndoItemText(*fCopy.fApp.Get()), QStringLiteral("Redo Clear"));
        fCopy.fApp->DoCommand(cmdUndo);
        Settle();
        EXPECT_EQ(rowSources(), (std::vector<std::string>{all[0], all[2]})) << "redone, the same row goes";
        EXPECT_FALSE(IsMounted(image));

        // Every row: all come back, with the choices that were made for them.
        table->SelectAll(false);
        fCopy.fDocument->DoCommand(cmdClear);
        Settle();
        EXPECT_EQ(table->GetNumItems(), 0);
        EXPECT_FALSE(mode->HasValidSource());
        fCopy.fApp->DoCommand(cmdUndo);
        Settle();
        EXPECT_EQ(rowSources(), (std::vector<std::string>{all[0], all[2]}));
        EXPECT_EQ(mode->GetQuilvarItemList().back()->GetCache().settings.copyMode,
                  QuilvarSettings::kCopyMainTitles)
            << "the titles chosen go back with the sources";
        EXPECT_EQ(fCopy.Disc()->GetQuilvarDetails().SourceCount(), type == kDiscTypeCopyTitles ? 1 : 2);

        table->SelectAll(false);
        mode->DoClear();
    }
}

TEST(OnCopyListModesDisplay, BatchAndCompilationWithTwoSourcesEach)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("COPY_LIST_DISPLAY");
    CopyDocument copy;
    QWidget* const window = copy.fDocument->GetWindow()->GetMacWindow();
    window->resize(980, 720);
    window->show();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window));
    for (const int16_t type : {kDiscTypeCopyTitles, kDiscTypeCompilation}) {
        copy.fDocument->SetDiscType(type);
        RunEventsFor(300);
        xdisplay::Screenshot(QStringLiteral("copy-list-%1-empty.png").arg(type));
        copy.fDocument->OpenFile(Spec(ShortTitles(2)));
        copy.fDocument->OpenFile(Spec(OneLongTitle()));
        RunEventsFor(500);
        xdisplay::Screenshot(QStringLiteral("copy-list-%1-two-sources.png").arg(type));
        auto* mode = copy.Current<CVUIControllerQuilvar>();
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->GetTable()->GetNumItems(), 2);
        EXPECT_TRUE(mode->GetTable()->GetView()->isVisible());
    }
}

TEST(CopyListModesDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnCopyListModesDisplay.*", "COPY_LIST_DISPLAY", 790, {"Xvfb", "openbox", "xdotool"});
}
