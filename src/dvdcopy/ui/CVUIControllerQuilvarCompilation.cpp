/*
 * Runs the compilation mode, where a single item holds all the sources and row r of the table
 * stands for source r of that item. Adding and clearing change the table and the item together,
 * and UpdateSummary then has each row read its source again by row number. The item outlasts the
 * page, so a rebuilt page binds it to new views and makes a row for each source it already holds.
 * Clearing can leave the item with no sources, but it does not remove the item.
 */
#include "dvdcopy/ui/CVUIControllerQuilvarCompilation.h"

#include "dvdcopy/CQuilvarStrings.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/scroll/TScrollingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace quilvarlabels;

namespace {
constexpr int kIconSize = 32;
constexpr uint32_t kCompilationTableSignature = uint32_t(platform::FourCharCode("PCot"));

class CompilationTable : public CQuilvarSourceTable {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.CompilationTable";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("CpTb"))};
    static constexpr bool kDragFlag = true;
    CompilationTable(QWidget* view, bool dragAndDrop) : CQuilvarSourceTable(view, dragAndDrop) {}
};
}  // namespace

void CQuilvarCompilationCell::Init()
{
    QWidget* const view = GetView();
    auto* const row = new QHBoxLayout(view);
    row->setContentsMargins(8, 4, 8, 4);
    fIconAndName.icon = new QLabel(view);
    fIconAndName.icon->setObjectName(QStringLiteral("Cicn"));
    fIconAndName.icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(fIconAndName.icon);
    auto* const column = new QVBoxLayout;
    // Long source names are cut in the middle; the whole name is in the tip.
    fIconAndName.name = NewSourceNameCaption(view, true);
    column->addWidget(fIconAndName.name);
    fInfo = new QLabel(view);
    fInfo->setObjectName(QStringLiteral("CDn1"));
    fInfo->setWordWrap(true);
    column->addWidget(fInfo);
    row->addLayout(column, 1);
}

// The name is kept in fName even when the label has not been built yet. The label and its tip get
// the same full text, so a name cut short on screen can still be read.
void CQuilvarCompilationCell::SetName(const TCFString& name)
{
    fName = name;
    if (fIconAndName.name != nullptr) {
        CHIView(fIconAndName.name).SetTitle(name);
        fIconAndName.name->setToolTip(name.Ref());
    }
}

void CQuilvarCompilationCell::SetIcon(const QIcon& icon)
{
    if (fIconAndName.icon != nullptr)
        fIconAndName.icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
}

// Finds its source by the row's present number, so it stays right after rows above it have gone.
void CQuilvarCompilationCell::UpdateCell()
{
    CVUIControllerQuilvar* const controller = GetController();
    CQuilvarItem* const item = controller != nullptr ? controller->GetFirstItem() : nullptr;
    if (fInfo == nullptr || item == nullptr)
        return;
    const int32_t row = GetRow();
    // A row can briefly have no source, because AssignVideoTSSpec adds the row first: with two
    // sources the new row is 2 while the count is still 2, and it is left alone until AddSource
    // raises the count to 3.
    if (row < 0 || row >= item->GetSourceCount())
        return;
    // The row names its source as the job holds it, however the rows were rebuilt.
    if (auto* const compilation = dynamic_cast<CVUIControllerQuilvarCompilation*>(controller))
        compilation->IdentifyRow(*this, item->GetCache().GetVideoTSSpec(row));
    else
        SetName(CQuilvarCache::GetDisplayNameForVideoTSSpec(item->GetCache().GetVideoTSSpec(row)));
    fInfo->setText(CQuilvarStrings(item->GetCache().GetAdjustedSettings()).GetCompilationDiscInfo(row).Ref());
}

// Gives an empty string before Init has made the label.
QString CQuilvarCompilationCell::GetInfoText() const
{
    return fInfo != nullptr ? fInfo->text() : QString();
}

CVUIControllerQuilvarCompilation::CVUIControllerQuilvarCompilation(CV5Document& document, int32_t discType)
    : CVUIControllerQuilvarList(document, discType)
{
    SetBackgroundAndTitleText(TCFString(kQuilvarLabelsList, kCompilationTitle),
                              TCFString(kQuilvarLabelsList, kCompilationEmpty),
                              TCFString(kQuilvarLabelsList, kCompilationExplanation));
}

// The item gets an empty icon-and-name pair because pictures and names are shown per source, in
// the rows. Its summary goes straight into the drop view.
void CVUIControllerQuilvarCompilation::AddControllerSpecificGUI(QWidget*, QWidget* drop)
{
    QWidget* const area = CQuilvarSourceTable::NewListArea(drop, "CompilationList");
    auto* const table = TScrollingView::CreateScrollingView<CompilationTable>(
        CHIView(area), THIViewID{kCompilationTableSignature, 0}, false);
    SetTable(table);
    // The one job, with its summary under the list; it outlives the page.
    if (GetFirstItem() == nullptr)
        AddQuilvarItem(drop, CQuilvarIconAndName());
    else
        GetFirstItem()->Init(drop, CQuilvarIconAndName());
    // Cannot be null here, as the branch above has just made the item if there was none.
    CQuilvarItem* const item = GetFirstItem();
    // Follows the item's source order, which is what ties row numbers to source indexes. Only
    // picture and name are set here; the info line is filled by UpdateCell, which UpdateSummary
    // calls for each row.
    for (int32_t source = 0; source < item->GetSourceCount(); ++source) {
        const int32_t row = table->AddSourceCell();
        if (auto* const cell = table->TGetSourceCell<CQuilvarCompilationCell>(row))
            IdentifyRow(*cell, item->GetCache().GetVideoTSSpec(source));
    }
}

CHIView CVUIControllerQuilvarCompilation::MakeSourceCell(int32_t)
{
    const TRect frame(0, 0, 400, kRowHeight);
    return CreateTView<CQuilvarCompilationCell>(&frame, nullptr);
}

bool CVUIControllerQuilvarCompilation::AssignVideoTSSpec(const TFSSpec& folder, bool quiet)
{
    CQuilvarSourceTable* const table = GetTable();
    CQuilvarItem* const item = GetFirstItem();
    if (!folder.IsValid() || item == nullptr || table == nullptr)
        return false;
    // The row is added before the source and taken back if the source is refused. Should the cell
    // be missing, the test below stops before AddSource, so the job never gains a source that has
    // no row.
    const int32_t row = table->AddSourceCell();
    auto* const cell = table->TGetSourceCell<CQuilvarCompilationCell>(row);
    if (cell != nullptr && item->AddSource(folder, quiet)) {
        IdentifyRow(*cell, folder);
        UpdateControllerWatermark();
        return true;
    }
    table->RemoveSourceCell(row, true);
    return false;
}

// Sets picture and name together for new rows, rebuilt rows and refreshed rows alike, so a source
// looks the same whichever way its row came about.
void CVUIControllerQuilvarCompilation::IdentifyRow(CQuilvarCompilationCell& cell, const TFSSpec& folder) const
{
    // A source from an image goes by the image's name and picture, not by its volume's mount folder.
    if (const TFSSpec image = fImages.ImageOf(folder); image.IsValid()) {
        cell.SetIcon(ImageIcon(image));
        cell.SetName(QuilvarListImages::DisplayNameOf(image));
    } else {
        cell.SetIcon(GenericFolderIcon());
        cell.SetName(CQuilvarCache::GetDisplayNameForVideoTSSpec(folder));
    }
}

void CVUIControllerQuilvarCompilation::DoClear()
{
    CQuilvarSourceTable* const table = GetTable();
    CQuilvarItem* const item = GetFirstItem();
    if (table != nullptr && item != nullptr) {
        // Goes backwards so that removals do not renumber rows still to be checked. If the middle
        // one of three sources goes, the third becomes both row 1 and source 1, because both lists
        // lose the same index.
        for (int32_t row = table->GetNumItems() - 1; row >= 0; --row) {
            if (row >= item->GetSourceCount() || !table->CellIsSelected(row + 1))
                continue;
            item->RemoveSource(row);
            table->RemoveSourceCell(row, false);
        }
    }
    // Has to follow the removals: it refreshes each remaining row by its new number, which is
    // right only once the table and the item agree again.
    UpdateSummary();
    AdjustButtons();
    UpdateControllerWatermark();
    // The images whose jobs went are let go of with them.
    fImages.ReleaseUnused(GetQuilvarItemList());
}

// Gives one entry per selected row, in list order. Settings belong to the whole compilation, so at
// most one entry, the last, carries them: with three sources and two selected neither entry has
// settings, while with all three selected the third has them.
std::vector<CVUIControllerQuilvar::ClearedSource> CVUIControllerQuilvarCompilation::SourcesToReopen() const
{
    std::vector<ClearedSource> sources;
    CQuilvarSourceTable* const table = GetTable();
    const CQuilvarItem* const item = GetFirstItem();
    if (table == nullptr || item == nullptr)
        return sources;
    const int32_t count = std::min(table->GetNumItems(), item->GetSourceCount());
    for (int32_t row = 0; row < count; ++row)
        if (table->CellIsSelected(row + 1))
            sources.push_back({AsGiven(item->GetCache().GetVideoTSSpec(row)), std::nullopt});
    // The titles chosen across the compilation go back only with all of its sources.
    if (!sources.empty() && int32_t(sources.size()) == count)
        sources.back().settings = item->GetCache().settings;
    return sources;
}

int32_t CVUIControllerQuilvarCompilation::Reopen(const std::vector<ClearedSource>& sources)
{
    CQuilvarItem* const item = GetFirstItem();
    if (item == nullptr)
        return 0;
    // Success is counted in sources, not items, since each one joins the same job. Starting from
    // one source and ending with three gives an answer of 2.
    const int32_t before = item->GetSourceCount();
    for (const ClearedSource& source : sources)
        AddFiles({source.spec});
    const int32_t reopened = item->GetSourceCount() - before;
    // The conditional makes a temporary optional, and binding it to a const reference keeps it
    // alive to the end of the method.
    const std::optional<QuilvarSettings>& settings = sources.empty() ? std::nullopt : sources.back().settings;
    // The stored settings describe a complete compilation, so they go back only into a job that
    // was empty before and now has the same number of discs. In other cases the sources are still
    // opened again, but with the settings the job has now.
    if (before == 0 && settings && item->GetCache().settings.discs.Count() == settings->discs.Count()) {
        item->GetCache().settings = *settings;
        UpdateSummary();
    }
    return reopened;
}

// Each row is refreshed, not just the one that changed, because the info lines are worked out from
// the settings of the whole job.
void CVUIControllerQuilvarCompilation::UpdateSummary()
{
    CVUIControllerQuilvar::UpdateSummary();
    // What each source gives changes with every source added or taken away.
    if (CQuilvarSourceTable* const table = GetTable())
        for (int32_t row = 0; row < table->GetNumItems(); ++row)
            if (CQuilvarSourceCell* const cell = table->GetSourceCell(row))
                cell->UpdateCell();
}

void CVUIControllerQuilvarCompilation::UpdateControllerWatermark()
{
    CQuilvarSourceTable* const table = GetTable();
    // Goes by rows rather than items, because the one item exists even when it holds no source.
    UpdateWatermark(table != nullptr && table->GetNumItems() > 0);
}

// The index counts from 0 and serves as both source and row number. An index out of range, a page
// without a table or a missing cell gives an empty name.
TCFString CVUIControllerQuilvarCompilation::GetCompilationDiscName(int32_t index)
{
    CQuilvarItem* const item = GetFirstItem();
    CQuilvarSourceTable* const table = GetTable();
    if (index < 0 || item == nullptr || table == nullptr || index >= item->GetSourceCount())
        return TCFString();
    auto* const cell = table->TGetSourceCell<CQuilvarCompilationCell>(index);
    return cell != nullptr ? cell->GetName() : TCFString();
}
