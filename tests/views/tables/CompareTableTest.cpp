// The compare table: its text listing, its colours, the mutex it reads the growing list under, and
// its drag flavours.
#include "ColumnFixture.h"
#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "views/tables/CDragTask.h"
#include "views/tables/TCompareTableView.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <future>

namespace {

using namespace std::chrono_literals;
using tablefixture::Sig;

// The table is given pointers to the mutex and the list held here and does not get copies, so
// tests can change the list or hold the lock after the table has been set up.
class CompareTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window.resize(460, 200);
        host = new QWidget(&window);
        host->setGeometry(0, 0, 460, 200);
        table = TScrollingView::CreateScrollingView<TCompareTableView>(CHIView(host),
                                                                       THIViewID{Sig("CmpT"), 1}, false);
        table->AddColumn(CColumnDescriptor(TCompareTableView::kSideColumn, CColumnDescriptor::kKindText, 20,
                                           false, false, TCFString(), 20));
        table->AddColumn(CColumnDescriptor(TCompareTableView::kNameColumn, CColumnDescriptor::kKindText, 200,
                                           true, false, TCFString("Name"), 40));
        table->AddColumn(CColumnDescriptor(TCompareTableView::kKindColumn, CColumnDescriptor::kKindText, 200,
                                           true, false, TCFString("Difference"), 40));
        table->SetListOwner(&mutex);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Writes a real one-byte file into this test's own temporary folder, so the returned spec
    // names an existing path. The listing tests rely on that folder when they look for the path at
    // the end of a line.
    TFSSpec File(const QString& name)
    {
        const QString path = QDir(folder.path()).filePath(name);
        std::ofstream(path.toStdString()) << "x";
        return TFSSpec(path.toUtf8().constData());
    }
    // Moves the rows into the fixture's vector before handing over its address, so later changes
    // to that vector are seen through the same pointer. The storage gets just the row count as it
    // is now; rows appended to the list afterwards do not raise it.
    void Show(std::vector<tMismatch> mismatches)
    {
        list = std::move(mismatches);
        table->SetMismatchListing(&list);
        table->SetTableStorage(new columnfixture::CountStorage(table, int32_t(list.size())), true);
    }
    // Each listed row ends in a carriage return, so the last one is cut off before splitting, or
    // the result would have an extra empty line. An empty listing still comes back as one empty
    // string, not as no lines.
    QStringList Lines()
    {
        QString text = table->GetText().Ref();
        EXPECT_TRUE(text.isEmpty() || text.endsWith(u'\r'));
        text.chop(1);
        return text.split(u'\r');
    }
    QTemporaryDir folder;
    QWidget window;
    QWidget* host = nullptr;
    TCompareTableView* table = nullptr;
    std::mutex mutex;
    std::vector<tMismatch> list;
};

TEST_F(CompareTableTest, TheListingPadsItsColumnsToTheLongestOfTheRowsTaken)
{
    // Forty characters exceed the minimum of 32, so this row alone sets the name column to 43 for
    // the whole listing.
    const QString longName(40, u'n');
    Show({{7, -43, File("short"), 0},
          {11, 0, File("movie.vob"), 1},
          {12, 3, File(longName), 2},
          {8, 0, File("line\rbreak"), 0},
          {3, 0, File("dated"), 1}});
    const QString path = folder.path();

    QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 5);
    // Name column max(32, 40 + 3); kind column max(32, longest kind text + 3).
    const QString kind7 = TCFString(227, 7).Ref() + " (-43)";
    const int32_t side = TCompareTableView::SideTextWidth();
    EXPECT_EQ(lines[0], QString(side, u' ') + QString("short").leftJustified(43) + kind7.leftJustified(32) +
                            path + "/short");
    EXPECT_TRUE(lines[1].startsWith(TCFString(227, 14).Ref().leftJustified(side) + "movie.vob"));
    EXPECT_TRUE(lines[2].startsWith(TCFString(227, 13).Ref().leftJustified(side) + longName + "   " +
                                    TCFString(227, 12).Ref() + " (3)"));
    // The carriage return inside the file name has to become a space, because the same character
    // separates the rows.
    EXPECT_FALSE(lines[3].contains(u'\r'));
    EXPECT_TRUE(lines[3].startsWith(QString(side, u' ') + "line break")) << "one mismatch, one line";

    // Only the selected rows, measured by themselves.
    table->SelectCell(2, false, false);
    // Passing true adds row 5 to the selection instead of replacing row 2.
    table->SelectCell(5, true, false);
    lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    // The 40-character name is not among the selected rows. The longest taken is "movie.vob", 9 +
    // 3 = 12, so the name column drops to its minimum of 32 and the kind text starts there.
    EXPECT_EQ(lines[0].indexOf(TCFString(227, 11).Ref()), side + 32);
    EXPECT_TRUE(lines[1].contains("/dated"));
}

TEST_F(CompareTableTest, KindsShowTheirCountAndTheirColour)
{
    EXPECT_EQ(TCompareTableView::KindText({12, 3, TFSSpec(), 1}).Ref(), TCFString(227, 12).Ref() + " (3)");
    EXPECT_EQ(TCompareTableView::KindText({12, 0, TFSSpec(), 1}).Ref(), TCFString(227, 12).Ref());
    EXPECT_EQ(TCompareTableView::KindText({99, 3, TFSSpec(), 1}).Ref(), " (3)")
        << "an unnamed kind keeps its count";
    struct Case {
        int16_t kind;
        TRGBColor colour;
    };
    // Kinds 1, 4 and 12 have colours of their own, blue, green and red. Kinds 0, 5 and 13 check
    // that the rest of the samples fall back to black.
    for (const Case& c :
         {Case{1, {0.f, 0.f, 1.f, 1.f}}, Case{4, {0.f, 1.f, 0.f, 1.f}}, Case{12, {1.f, 0.f, 0.f, 1.f}},
          Case{5, {0.f, 0.f, 0.f, 1.f}}, Case{13, {0.f, 0.f, 0.f, 1.f}}, Case{0, {0.f, 0.f, 0.f, 1.f}}})
        EXPECT_EQ(TCompareTableView::KindColor(c.kind), c.colour) << c.kind;
}

TEST_F(CompareTableTest, AnItemWithoutANameOrFolderDrawsAndListsSafely)
{
    Show({{7, 0, TFSSpec(), 1}, {8, 0, File("trailing "), 2}});
    QImage image(host->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    host->render(&image);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    // A missing name is still padded to the 32-character minimum, so the columns after it stay
    // aligned.
    EXPECT_TRUE(lines[0].startsWith(
        TCFString(227, 14).Ref().leftJustified(TCompareTableView::SideTextWidth()) + QString(32, u' ')));
}

TEST_F(CompareTableTest, TheListIsReadOnlyUnderItsOwnersMutex)
{
    Show({{7, 0, File("a"), 1}, {8, 0, File("b"), 2}});
    // Taken before the second thread starts, so that thread is certain to find the mutex held.
    std::unique_lock held(mutex);
    // The comparison is appending: the text waits for it.
    auto text = std::async(std::launch::async, [&] { return table->GetText().Ref(); });
    EXPECT_EQ(text.wait_for(150ms), std::future_status::timeout);
    // Appending may move the vector's storage, which is why it happens while the reader is still
    // shut out.
    list.push_back({11, 0, File("c"), 1});
    held.unlock();
    ASSERT_EQ(text.wait_for(10s), std::future_status::ready);
    // Three lines, though the storage was created for two rows: without a selection the text is
    // built from the list itself, as it stands once the lock is obtained.
    EXPECT_EQ(text.get().count(u'\r'), 3);
}

TEST_F(CompareTableTest, CopyAndDragOfferTheTextButNothingWhenThereIsNothing)
{
    CClipboard clipboard;
    gClipboard = &clipboard;
    clipboard.PutString(TCFString("before"));
    Show({});
    table->CopySelectionToScrap();
    // An empty listing must not replace what the clipboard already holds.
    EXPECT_EQ(clipboard.GetString().Ref(), "before");

    Show({{7, 0, File("a"), 1}, {8, 0, File("b"), 2}});
    table->CopySelectionToScrap();
    EXPECT_EQ(clipboard.GetString().Ref(), table->GetText().Ref());

    CDragTask empty(table->GetView());
    table->AddDragFlavors(empty);
    // Copying without a selection takes the whole listing, but dragging without one offers
    // nothing.
    EXPECT_EQ(empty.CountItems(), 0);
    table->SelectCell(2, false, false);
    CDragTask drag(table->GetView());
    table->AddDragFlavors(drag);
    EXPECT_GE(drag.CountItems(), 2) << "the row and the text";

    // Never sorted: a title click changes nothing.
    table->SetSortColumnID(TCompareTableView::kNameColumn);
    EXPECT_EQ(table->SortColumnNumber(), 0);
}

}  // namespace
