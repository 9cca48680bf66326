// Rows of asset tables: walking from editor to editor, which tables open an editor on a double-click,
// the row number and placeholder picture, and rows that follow their list's changes without being
// told. The rows show grainy photographs made by ImageMagick.
#include "videodisc/ui/TMediaAssetCell.h"

#include "EditorFixtures.h"
#include "support/TestFiles.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "videodisc/ui/TMediaAssetTableStorage.h"
#include "views/images/UCGImagePool.h"
#include "views/nib/UIBCarbonRuntime.h"
#include "views/skins/V6Picture.h"
#include "views/toolkit/UViews.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace {

// The editor the rows open: it notes what it was told and answers as scripted (0 when out of answers).
struct ScriptedEditor {
    struct Call {
        VeskoMediaAsset* asset = nullptr;
        bool hasPrevious = false;
        bool hasNext = false;
    };
    static inline std::vector<Call> calls;
    static inline std::deque<int32_t> answers;
    static int32_t Edit(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
    {
        calls.push_back({&asset, hasPrevious, hasNext});
        if (answers.empty())
            return 0;
        const int32_t answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class AssetRows : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(UViews::Initialize(), noErr);
        window->resize(640, 480);
        auto* const area = new QWidget(window.get());
        area->setGeometry(0, 0, 640, 480);
        table = UTableView::CreateTableView<TMediaAssetTable>(CHIView(area), THIViewID{'VTbL', 0}, false);
        table->SetTableStorage(new TMediaAssetTableStorage(table, &list), true);
        editors::MakePicture(temp / "beach.jpg", 7);
        VeskoMediaAsset::SetAssetEditor(kMediaAssetPicture, &ScriptedEditor::Edit);
        ScriptedEditor::calls.clear();
        ScriptedEditor::answers.clear();
    }
    void TearDown() override
    {
        VeskoMediaAsset::SetAssetEditor(kMediaAssetPicture, nullptr);
        window.reset();
        list.DisposeAllAssets();
    }
    // Rows of pictures, each titled by its number; the table hears the list and makes the rows.
    void Fill(int rows)
    {
        for (int row = 1; row <= rows; ++row) {
            auto asset = editors::AssetOf(temp / "beach.jpg");
            ASSERT_TRUE(asset);
            asset->SetAssetDescription(1, TCFString(QStringLiteral("Picture %1").arg(row)));
            list.InsertAsset(asset.release(), row);
        }
    }
    TMediaAssetCell* Cell(int32_t row) const { return dynamic_cast<TMediaAssetCell*>(table->GetCell(row)); }
    QString Title(int32_t row) const
    {
        return qobject_cast<QLabel*>(
                   Cell(row)->GetCHIView().FindSubview(THIViewID{assetcell::kTitle, 0}, true).Get())
            ->text();
    }
    int RowOf(const VeskoMediaAsset* asset) const { return list.FindIndexOf(asset); }

    TempFolder temp;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TMediaAssetTable* table = nullptr;
    VeskoMediaAssetList list;
};

TEST_F(AssetRows, EditorsAreToldOfTheirNeighboursAndWalkFromRowToRow)
{
    struct Case {
        int rows;
        int start;
        std::vector<int32_t> answers;
        std::vector<int> opened;  // the rows whose editor ran, in order
        int32_t result;
    };
    const Case cases[] = {
        {5, 3, {2, 1, 0}, {3, 4, 3}, 0},  // next from 3 opens 4, previous there opens 3 again
        {5, 1, {1}, {1}, 1},              // no row before the first: the walk ends
        {5, 5, {2}, {5}, 2},              // nor after the last
        {1, 1, {0}, {1}, 0},
        {4, 2, {2, 2, 2}, {2, 3, 4}, 2},  // next, next, next: the last row ends it
    };
    for (const Case& c : cases) {
        list.DisposeAllAssets();
        Fill(c.rows);
        ASSERT_EQ(table->GetNumRows(), c.rows);
        ScriptedEditor::calls.clear();
        ScriptedEditor::answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(Cell(c.start)->DoEditAsset(), c.result) << c.rows << " rows from " << c.start;
        std::vector<int> opened;
        for (const auto& call : ScriptedEditor::calls) {
            const int row = RowOf(call.asset);
            opened.push_back(row);
            EXPECT_EQ(call.hasPrevious, row > 1) << "row " << row;
            EXPECT_EQ(call.hasNext, row < c.rows) << "row " << row;
        }
        EXPECT_EQ(opened, c.opened) << c.rows << " rows from " << c.start;
    }
}

TEST_F(AssetRows, TheEditButtonAndADoubleClickOpenTheEditorOutsideTheEditorsOwnTables)
{
    Fill(2);
    TCarbonEvent click(ev::kClassControl, 0);
    EXPECT_EQ(Cell(1)->CellDoubleClicked(click), noErr);
    EXPECT_EQ(ScriptedEditor::calls.size(), 1u);
    // The rest of the double-click that opened the editor comes right after it: no second editor.
    EXPECT_EQ(Cell(1)->CellDoubleClicked(click), noErr);
    EXPECT_EQ(ScriptedEditor::calls.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    EXPECT_EQ(Cell(1)->CellDoubleClicked(click), noErr);
    EXPECT_EQ(ScriptedEditor::calls.size(), 2u);
    ScriptedEditor::calls.erase(ScriptedEditor::calls.begin());
    HICommandExtended edit{};
    edit.commandID = TMediaAssetCell::kCmdEditAsset;
    EXPECT_EQ(Cell(2)->ProcessCommand(edit), noErr);
    ASSERT_EQ(ScriptedEditor::calls.size(), 2u);
    EXPECT_EQ(RowOf(ScriptedEditor::calls[1].asset), 2);
    HICommandExtended other{};
    other.commandID = uint32_t(platform::FourCharCode("zzzz"));
    EXPECT_EQ(Cell(2)->ProcessCommand(other), eventNotHandledErr);

    const std::pair<const char*, void (TMediaAssetTable::*)(bool)> quiet[] = {
        {"slideshow editor", &TMediaAssetTable::SetIsSlideshowTable},
        {"music folder editor", &TMediaAssetTable::SetIsMusicFolderTable},
        {"device files", &TMediaAssetTable::SetIsQuilvar2DevicesTable}};
    for (const auto& [name, mark] : quiet) {
        (table->*mark)(true);
        ScriptedEditor::calls.clear();
        EXPECT_EQ(Cell(1)->CellDoubleClicked(click), noErr) << name;
        EXPECT_TRUE(ScriptedEditor::calls.empty()) << name;
        (table->*mark)(false);
    }
}

TEST_F(AssetRows, EditorListRowsShowTheirNumberAndRowsStartWithThePlaceholderPicture)
{
    table->SetIsSlideshowTable(true);
    table->SetTableMode(assettable::kListMode);
    Fill(12);
    const auto number = [this](int32_t row) {
        return qobject_cast<QLabel*>(
                   Cell(row)->GetCHIView().FindSubview(THIViewID{assetcell::kRowNumber, 0}, true).Get())
            ->text();
    };
    EXPECT_EQ(number(1), "1");
    EXPECT_EQ(number(12), "12");
    // A row taken out renumbers those after it.
    list.DisposeAsset(3);
    EXPECT_EQ(number(11), "11");

    // Before its item fills it, a row shows the placeholder.
    const CHIView view = UIBCarbonRuntime::CreateHIViewFromNib<TMediaAssetCell>(
        TCFString("VeskoMain"), TCFString("VideoCell"), nullptr, 0);
    auto* const cell = GetTViewFromControl<TMediaAssetCell>(view, true);
    cell->BindSubviews();
    V6Picture* const picture =
        GetTViewFromControl<V6Picture>(view.FindSubview(THIViewID{assetcell::kPicture, 0}, true), true);
    const TCGImage shown = picture->GetImage();
    const TCGImage placeholder = UCGImagePool::GetImage(TCFString(assetcell::kPlaceholderImage));
    ASSERT_TRUE(shown && placeholder);
    EXPECT_EQ(shown.Get()->size(), placeholder.Get()->size());
    EXPECT_EQ(shown.Get()->pixel(80, 60), placeholder.Get()->pixel(80, 60));
    delete view.Get();
}

TEST_F(AssetRows, RowsFollowTheListsInsertionsMovesRemovalsAndChanges)
{
    Fill(5);
    EXPECT_EQ(table->GetNumRows(), 5);
    list.MoveItemToIndex(2, 5);
    EXPECT_EQ(Title(5), "Picture 2");
    EXPECT_EQ(Title(2), "Picture 3");
    list.DisposeAsset(3);  // "Picture 4"
    ASSERT_EQ(table->GetNumRows(), 4);
    EXPECT_EQ(Title(3), "Picture 5");
    EXPECT_EQ(Title(4), "Picture 2");
    list.GetNthAsset(1)->SetAssetDescription(1, TCFString("Renamed"));
    list.GetNthAsset(1)->AssetChanged();
    EXPECT_EQ(Title(1), "Renamed");

    // The storage's own removal disposes of the item, and the row goes with it.
    table->GetAssetStorage().RemoveItem(1);
    EXPECT_EQ(table->GetNumRows(), 3);
    EXPECT_EQ(list.GetNumItems(), 3);

    // Another list's changes are not the table's.
    VeskoMediaAssetList other;
    auto stray = editors::AssetOf(temp / "beach.jpg");
    other.InsertAsset(stray.get(), 1);
    table->GetAssetStorage().ProviderChanged(&other, kArrayItemInserted, &std::array<int32_t, 1>{1}[0]);
    EXPECT_EQ(table->GetNumRows(), 3);
    other.RemoveAsset(1);
}

}  // namespace
