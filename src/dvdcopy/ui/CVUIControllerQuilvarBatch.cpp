/*
 * Runs the batch mode, where each source that opens gets an item and a table row of its own, and
 * the row number doubles as the item index. AssignVideoTSSpec adds both at the end and takes both
 * back when the source fails, while DoClear removes them in pairs. Any change to one list must be
 * matched in the other, since removal and the collecting of cleared sources look items up by row.
 * The items outlast the page, so a rebuilt page makes new rows and binds the existing items to
 * them.
 */
#include "dvdcopy/ui/CVUIControllerQuilvarBatch.h"

#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/scroll/TScrollingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace quilvarlabels;

namespace {
constexpr int kIconSize = 48;
constexpr uint32_t kBatchTableSignature = uint32_t(platform::FourCharCode("PBat"));

class BatchTable : public CQuilvarSourceTable {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.BatchTable";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("BtTb"))};
    static constexpr bool kDragFlag = true;
    BatchTable(QWidget* view, bool dragAndDrop) : CQuilvarSourceTable(view, dragAndDrop) {}
};
}  // namespace

// Builds the views that GetIconAndName and GetSummaryContainer hand out. Both give null pointers
// until this has run, so it must come before an item is bound to the row.
void CQuilvarBatchCell::Init()
{
    QWidget* const view = GetView();
    auto* const row = new QHBoxLayout(view);
    row->setContentsMargins(8, 6, 8, 6);
    fIcon = new QLabel(view);
    fIcon->setObjectName(QStringLiteral("Cicn"));
    fIcon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(fIcon, 0, Qt::AlignTop);
    auto* const column = new QVBoxLayout;
    // Long source names are cut in the middle; the whole name is in the tip.
    fName = NewSourceNameCaption(view, true);
    column->addWidget(fName);
    fSummary = new QWidget(view);
    fSummary->setObjectName(QStringLiteral("Summ"));
    auto* const summary = new QVBoxLayout(fSummary);
    summary->setContentsMargins(0, 0, 0, 0);
    column->addWidget(fSummary, 1);
    row->addLayout(column, 1);
}

CVUIControllerQuilvarBatch::CVUIControllerQuilvarBatch(CV5Document& document, int32_t discType)
    : CVUIControllerQuilvarList(document, discType)
{
    SetBackgroundAndTitleText(TCFString(kQuilvarLabelsList, kBatchTitle),
                              TCFString(kQuilvarLabelsList, kBatchEmpty),
                              TCFString(kQuilvarLabelsList, kBatchExplanation));
}

void CVUIControllerQuilvarBatch::AddControllerSpecificGUI(QWidget*, QWidget* drop)
{
    QWidget* const area = CQuilvarSourceTable::NewListArea(drop, "BatchList");
    auto* const table = TScrollingView::CreateScrollingView<BatchTable>(
        CHIView(area), THIViewID{kBatchTableSignature, 0}, false);
    SetTable(table);
    // Jobs outlive the page: a page built again shows a row for each of them.
    for (const std::unique_ptr<CQuilvarItem>& item : GetQuilvarItemList()) {
        // Rows are added in item order, which keeps row r with item r. A row whose cell is missing
        // is skipped but stays in the table, so the rows after it still match their items.
        const int32_t row = table->AddSourceCell();
        auto* const cell = table->TGetSourceCell<CQuilvarBatchCell>(row);
        if (cell == nullptr)
            continue;
        // Init points the item at the new row's views. Its own name and picture are then set again
        // so that they appear there.
        item->Init(cell->GetSummaryContainer(), cell->GetIconAndName());
        item->SetDisplayName(item->GetDisplayName());
        item->SetIconRef(item->GetIconRef());
    }
}

CHIView CVUIControllerQuilvarBatch::MakeSourceCell(int32_t)
{
    const TRect frame(0, 0, 400, kRowHeight);
    return CreateTView<CQuilvarBatchCell>(&frame, nullptr);
}

// Adds a job instead of replacing the first item's source. The row has to come first because the
// item is built on the cell's views. With three jobs present, the new row and the new item both
// get index 3, which is why the failure path can pass the row number to RemoveQuilvarItem.
bool CVUIControllerQuilvarBatch::AssignVideoTSSpec(const TFSSpec& folder, bool quiet)
{
    CQuilvarSourceTable* const table = GetTable();
    if (!folder.IsValid() || table == nullptr)
        return false;
    const int32_t row = table->AddSourceCell();
    auto* const cell = table->TGetSourceCell<CQuilvarBatchCell>(row);
    if (cell == nullptr) {
        // A row left behind without an item would put each later row one step away from its item.
        table->RemoveSourceCell(row, true);
        return false;
    }
    CQuilvarItem& item = AddQuilvarItem(cell->GetSummaryContainer(), cell->GetIconAndName());
    if (item.AddSource(folder, quiet)) {
        item.SetIconRef(GenericFolderIcon());
        item.SetDisplayName(CQuilvarCache::GetDisplayNameForVideoTSSpec(folder));
        item.UpdateSummary();
        UpdateControllerWatermark();
        return true;
    }
    // Its job goes, and with it what it knew of the alert it showed: the window adds none of its own.
    if (item.GetCache().FailureShown())
        NoteSourceFailureShown();
    // The item first: its summary lives in the row's views.
    RemoveQuilvarItem(row);
    table->RemoveSourceCell(row, true);
    return false;
}

void CVUIControllerQuilvarBatch::TakenFromImage(const TFSSpec& image)
{
    // The new job is the last one; it goes by its image's name and picture.
    CQuilvarItem& item = *GetQuilvarItemList().back();
    // This replaces the folder name and folder picture that AssignVideoTSSpec gave the job.
    item.SetDisplayName(QuilvarListImages::DisplayNameOf(image));
    item.SetIconRef(ImageIcon(image));
}

void CVUIControllerQuilvarBatch::DoClear()
{
    if (CQuilvarSourceTable* const table = GetTable()) {
        // Goes from the last row to the first, so a removal never shifts a row still to be
        // visited: with rows 1 and 3 selected, 3 goes first and 1 keeps its number. Selection
        // counts from 1, hence row + 1.
        for (int32_t row = table->GetNumItems() - 1; row >= 0; --row) {
            if (!table->CellIsSelected(row + 1))
                continue;
            RemoveQuilvarItem(row);
            table->RemoveSourceCell(row, false);
        }
    }
    AdjustButtons();
    UpdateSummary();
    UpdateControllerWatermark();
    // The images whose jobs went are let go of with them.
    fImages.ReleaseUnused(GetQuilvarItemList());
}

std::vector<CVUIControllerQuilvar::ClearedSource> CVUIControllerQuilvarBatch::SourcesToReopen() const
{
    std::vector<ClearedSource> sources;
    CQuilvarSourceTable* const table = GetTable();
    const auto& items = GetQuilvarItemList();
    // Stops at the shorter of the two lists, so a row without an item is never looked up. Settings
    // are held by value in each entry and so survive the removal of the item.
    for (int32_t row = 0; table != nullptr && row < table->GetNumItems() && row < int32_t(items.size());
         ++row)
        if (table->CellIsSelected(row + 1) && items[size_t(row)]->GetSourceCount() == 1)
            sources.push_back({AsGiven(items[size_t(row)]->GetCache().GetVideoTSSpec(0)),
                               items[size_t(row)]->GetCache().settings});
    return sources;
}

// Opens the sources one at a time, so that a new job can be told by the growth of the list: from
// two items to three means the last one belongs to this source. If the list has not grown, the
// source is skipped, as its settings would otherwise land on the job before it.
int32_t CVUIControllerQuilvarBatch::Reopen(const std::vector<ClearedSource>& sources)
{
    int32_t reopened = 0;
    for (const ClearedSource& source : sources) {
        const size_t before = GetQuilvarItemList().size();
        AddFiles({source.spec});
        if (GetQuilvarItemList().size() == before)
            continue;
        ++reopened;
        // Each job takes back the choices made for it, where its source is as it was analysed then.
        CQuilvarItem& item = *GetQuilvarItemList().back();
        // Stored choices are put back only when the fresh settings have the same number of discs.
        // Otherwise the job keeps the settings it was opened with.
        if (source.settings && item.GetCache().settings.discs.Count() == source.settings->discs.Count()) {
            item.GetCache().settings = *source.settings;
            item.UpdateSummary();
        }
    }
    UpdateSummary();
    return reopened;
}

void CVUIControllerQuilvarBatch::UpdateControllerWatermark()
{
    UpdateWatermark(!GetQuilvarItemList().empty());
}
