// The browser's drags and drops: what a table's drag carries, that its items resolve only in this
// process and only while their source lives, and what the drop targets' operations make of them.
#include "browser/ui/drags/UMediaBrowser.h"
#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "support/browser/FakeMediaSource.h"
#include "views/images/UMediaBrowserItems.h"
#include "views/tables/CDragTask.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Follows media browser rows from a drag or a simulated drop to the files they export. The
// fixture's source holds a list Outer with item a, the list Inner (c and d) and item b, which has
// no file. Drags and drops hand out tokens, tokens give items, and items lead back to the source
// for their files. The tests check sizes, order and progress, and what is left once the source,
// the drop or the import window has gone or the user has stopped.
class Drags : public testing::Test {
protected:
    void SetUp() override
    {
        UMediaBrowserDragData::InstallItemsProvider();
        source = std::make_unique<FakeMediaSource>();
        FakeMediaSource::List& inner = source->AddList("Inner");
        // The sizes, 300 and 400 bytes, add up to the 700 that the table's drag reports for Inner.
        inner.members = {source->AddItem({"c", "", "", 0, 0, 300, "/tmp/c.mpg", false}),
                         source->AddItem({"d", "", "", 0, 0, 400, "/tmp/d.mpg", false})};
        innerID = inner.id;
        FakeMediaSource::List& outer = source->AddList("Outer");
        // Members are ids of items and lists alike. Inner stands between a and b, so the order of
        // the flattened files shows whether a list is opened in its place.
        outer.members = {source->AddItem({"a", "", "", 0, 0, 100, "/tmp/a.mpg", false}), innerID,
                         source->AddItem({"b", "", "", 0, 0, 200, "", false})};
        outerID = outer.id;
        a = outer.members[0];
        b = outer.members[2];
    }

    SMediaBrowserEntry Entry(Int64 id) { return UMediaBrowserDragData::EntryFor(source.get(), id); }

    // Held by pointer so that a test can destroy the source while tokens and items still refer to
    // it.
    std::unique_ptr<FakeMediaSource> source;
    Int64 innerID = 0;
    Int64 outerID = 0;
    Int64 a = 0;
    Int64 b = 0;
};

TEST_F(Drags, ATableDragCarriesATokenWhoseItemsResolveOnlyWhileTheirSourceLives)
{
    QWidget window;
    CMediaBrowserTestTable* table = CMediaBrowserTestTable::Create(CHIView(&window), {'Test', 1});
    table->SetTableStorage(new CMediaBrowserStorage(table, source.get(), nullptr, nullptr, true, outerID),
                           true);
    table->UpdateTable();
    // Rows count from 1, and the second call adds to the selection instead of replacing it. So a
    // and Inner are dragged and b is not.
    table->SelectCell(1, false, false);
    table->SelectCell(2, true, false);
    CDragTask task(table->GetView());
    table->AddDragFlavors(task);
    const std::unique_ptr<QMimeData> mime = task.MakeMimeData();
    EXPECT_EQ(mime->text(), QStringLiteral("a\nInner")) << "other programs get the titles";
    // Gives the text's UTF-16 units in the machine's byte order, two bytes each, with no mark in
    // front and no terminator.
    auto utf16 = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    EXPECT_EQ(mime->data(CDragTask::FlavorMime(platform::FourCharCode("utxt"))), utf16("a\nInner"));
    EXPECT_EQ(mime->data(CDragTask::FlavorMime(platform::FourCharCode("ucln"))), utf16("a"))
        << "a clipping is named after the first row";
    const std::optional<platform::DragToken> token = platform::ReadDragToken(mime.get());
    ASSERT_TRUE(token.has_value());
    // The drag holds no address: only the token, which names the rows here.
    EXPECT_FALSE(
        mime->data(platform::kDragTokenType).contains(QByteArray::number(quintptr(source.get()), 16)));
    std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOfToken(*token);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].itemID, uint64_t(int64_t(a)));
    EXPECT_EQ(items[0].bytes, 100);
    EXPECT_TRUE(items[1].container);
    // A dragged list carries the sum of its members: 300 + 400.
    EXPECT_EQ(items[1].bytes, 700);
    std::vector<TFSSpec> files;
    EXPECT_EQ(UMediaBrowserItems::GetSingleFileFromItem(items[0], files), 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].GetPOSIXPath(), "/tmp/a.mpg");

    // A forged token, one of another process, and one of a source that has gone find nothing.
    QMimeData forged;
    // The token's number is the real one and just the process id is off by one, so it is the
    // process check that must refuse it.
    forged.setData(platform::kDragTokenType,
                   QByteArray::number(qint64(getpid()) + 1) + " 1 " + QByteArray::number(*token));
    EXPECT_FALSE(platform::ReadDragToken(&forged).has_value());
    // The storage was built on a plain pointer to the source, so it is taken off the table before
    // the source is destroyed.
    table->SetTableStorage(nullptr, true);
    source.reset();
    EXPECT_TRUE(UMediaBrowserItems::ItemsOfToken(*token).empty());
    files.clear();
    // This item was resolved while the source still lived. Using it now must report an error and
    // add no file.
    EXPECT_NE(UMediaBrowserItems::GetSingleFileFromItem(items[0], files), 0);
    EXPECT_TRUE(files.empty());
}

TEST_F(Drags, TotalsCountOneLevelWhileFlatteningExportsEveryItem)
{
    // Outer contributes a, Inner and b, and the item a follows twice, since duplicates are kept.
    const CMediaBrowserDropData drop({Entry(outerID), Entry(a), Entry(a)});
    long count = 0;
    // Only the direct members of a dropped list are added up. Inner's own size is 0, so the 700
    // bytes of c and d are missing from the 500.
    EXPECT_EQ(UMediaBrowser::GetTotalDataInDrag(&drop, &count), 100 + 0 + 200 + 100 + 100)
        << "the inner list counts by its own size";
    EXPECT_EQ(count, 5);
    std::vector<TFSSpec> files;
    // The result matches the three dropped entries, not the five files they produce.
    EXPECT_EQ(UMediaBrowser::GetFlatFilesFromDrag(&drop, files, nullptr), 3);
    std::vector<std::string> paths;
    for (const TFSSpec& file : files)
        paths.push_back(file.GetPOSIXPath());
    // "b" has no file: left out. The same item twice gives its file twice.
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a.mpg", "/tmp/c.mpg", "/tmp/d.mpg", "/tmp/a.mpg",
                                               "/tmp/a.mpg"}));
    // Another flavour counts nothing.
    CDropData files2;
    // The tokens are the same as the drop's; just the kind differs, and that alone must make the
    // total 0.
    files2.kind = flavors::kFiles;
    files2.tokens = drop.tokens;
    EXPECT_EQ(UMediaBrowser::GetTotalDataInDrag(&files2, nullptr), 0);
}

TEST_F(Drags, TheSimulatedDropsTokenGoesWithIt)
{
    // Declared outside the block so that it can still be looked up after the drop is destroyed.
    platform::DragToken token = 0;
    {
        const CMediaBrowserDropData drop({Entry(a)});
        token = drop.GetToken();
        EXPECT_EQ(UMediaBrowserItems::ItemsOfToken(token).size(), 1u);
    }
    EXPECT_TRUE(UMediaBrowserItems::ItemsOfToken(token).empty());
}

TEST_F(Drags, TheProgressCountsKibibytesAndStopStopsTheExport)
{
    {
        // With nothing to copy no dialog is made, so callers have to expect a null one.
        const CImportFromMediaBrowserProgress none(0);
        EXPECT_EQ(none.GetDialog(), nullptr);
    }
    CImportFromMediaBrowserProgress large(Int64(3) << 30);
    ASSERT_NE(large.GetDialog(), nullptr);
    // 3 GiB is 3221225472 bytes, too many for the dialog's int, but 3145728 in kibibytes.
    EXPECT_EQ(large.GetMaximum(), 3145728);
    large.AddIncrement(Int64(1) << 30);
    EXPECT_EQ(large.MediaBrowserSourceExportProgressChanged(Int64(2048), Int64(4096)), 0);
    // The finished 1 GiB counts as 1048576, and the 2048 bytes reported for the running item add 2
    // on top. The callback's 0 means go on.
    EXPECT_EQ(large.GetValue(), 1048576 + 2);

    CImportFromMediaBrowserProgress progress(700);
    // Even 700 bytes, less than one kibibyte, get a dialog that can be stopped.
    progress.GetDialog()->cancel();
    std::vector<TFSSpec> files;
    UMediaBrowser::GetSingleFileFromItem(a, source.get(), files, &progress);
    EXPECT_TRUE(files.empty()) << "the source was told to stop and made no file";
    // The source notes the request although it was stopped, so the stop took effect inside the
    // export and not before it.
    EXPECT_EQ(source->exported, std::vector<Int64>{a});
}

// The exports of one drop share one progress window sized for the whole drop; once the user stops it,
// no further item of the drop is exported, and the window goes with the drop.
TEST_F(Drags, OneImportWindowServesAWholeDropAndItsStopEndsIt)
{
    const Int64 big = source->AddItem({"big", "", "", 0, 0, 2 << 20, "/tmp/big.mpg", false});
    const Int64 small = source->AddItem({"small", "", "", 0, 0, 1 << 20, "/tmp/small.mpg", false});
    const CMediaBrowserDropData drop({Entry(big), Entry(small), Entry(a)});
    // Searches the application's top-level windows afresh at each call, so a second progress
    // window would be noticed wherever it was made.
    const auto dialogs = [] {
        std::vector<QProgressDialog*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget))
                found.push_back(dialog);
        return found;
    };
    const std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOf(drop);
    ASSERT_EQ(items.size(), 3u);
    std::vector<TFSSpec> files;
    {
        // The import owns the window for the length of this block; the pointer taken below must
        // not be used after it.
        const StMediaBrowserImport import(drop);
        ASSERT_EQ(dialogs().size(), 1u);
        QProgressDialog* const window = dialogs().front();
        // The 100 bytes of a do not fill a kibibyte and add nothing: 3145828 bytes in all give
        // 3072.
        EXPECT_EQ(window->maximum(), 2048 + 1024 + 0) << "kibibytes of the whole drop";
        EXPECT_EQ(UMediaBrowserItems::GetSingleFileFromItem(items[0], files), 0);
        EXPECT_EQ(dialogs(), std::vector<QProgressDialog*>{window}) << "no window of the item's own";
        // Stopped between two exports: the finished file stays, and both items after it are
        // refused.
        window->cancel();
        EXPECT_EQ(UMediaBrowserItems::GetSingleFileFromItem(items[1], files), kErrUserCanceled);
        EXPECT_EQ(UMediaBrowserItems::GetSingleFileFromItem(items[2], files), kErrUserCanceled);
    }
    EXPECT_TRUE(dialogs().empty());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].GetPOSIXPath(), "/tmp/big.mpg");
    // Small and a never reached the source, unlike the single export above, where the source was
    // asked and then stopped.
    EXPECT_EQ(source->exported, std::vector<Int64>{big});
}

}  // namespace
