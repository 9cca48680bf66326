/*
 * Shows the order of the files on the disc and lets the user move selected files to its start or
 * end. Show builds a layout from the builder and lists it, MoveSelection changes that layout, and
 * Hide stores it. The write count of the builder tells whether a layout made earlier can be used
 * again.
 */
#include "mainwindow/CISOLayoutCard.h"

#include "builders/CISOBuilder.h"
#include "builders/CISOLayout.h"

#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The folder that holds `node`, searched from `dir` down; null when it is not in that tree.
CISODir* ParentOf(CISODir* dir, const CISONode* node)
{
    // Items count from 1. The search goes into each subfolder before the next item, and the null
    // test ends it for items that are not folders.
    for (int32_t index = 1; dir != nullptr && index <= dir->GetNumItems(); ++index) {
        if (dir->NodeAt(index) == node)
            return dir;
        if (CISODir* found = ParentOf(dir->GetSubDir(index), node))
            return found;
    }
    return nullptr;
}

// An entry without a node is a run of padding; 12 sectors give "(12 empty sectors)".
QString EntryText(const CISOLayout::tEntry& entry)
{
    return entry.node != nullptr ? entry.node->info.isoName.Ref()
                                 : QStringLiteral("(%1 empty sectors)").arg(entry.paddingSectors);
}

}  // namespace

CISOLayoutCard::CISOLayoutCard(QWidget* tabPane, CISOBuilder* builder, CBureaucrat* supervisor)
    : CCard(tabPane, builder)
{
    fList = tabPane->findChild<QListWidget*>(QStringLiteral("Lay "));
    auto* row = tabPane->findChild<QWidget*>(QStringLiteral("LBtn"));
    fToStart = AddOneButton(kToStartButton, row, supervisor, kSizingKeepLeft, kSizingKeepBottom);
    fToEnd = AddOneButton(kToEndButton, row, supervisor, kSizingKeepLeft, kSizingKeepBottom);
    for (QPushButton* button : {fToStart, fToEnd}) {
        UseSmallSystemFont(button);
        // Nothing is selected yet; the dialog's AdjustButtons enables the buttons later.
        button->setEnabled(false);
    }
    static_cast<QBoxLayout*>(row->layout())->addStretch(1);
}

CISOLayoutCard::~CISOLayoutCard() = default;

void CISOLayoutCard::Show()
{
    fList->setFocus();
    if (fLayout && fLayoutWriteCount == GetBuilder()->GetWriteCount())
        return;
    StBusyCursor busy;
    // The names are made before the layout, because the list shows them. The count is read last,
    // so changes made by these calls do not make the new layout look outdated.
    GetBuilder()->CreateISONames(nullptr, true);
    fLayout = GetBuilder()->CreateLayout();
    fLayoutWriteCount = GetBuilder()->GetWriteCount();
    FillList();
}

void CISOLayoutCard::Hide()
{
    if (!fLayout)
        return;
    StBusyCursor busy;
    fLayout->StoreLayout();
    // Storing the order is no change of the tree the layout was made from.
    fLayoutWriteCount = GetBuilder()->GetWriteCount();
}

int32_t CISOLayoutCard::CountSelectedCells() const
{
    return int32_t(fList->selectedItems().size());
}

void CISOLayoutCard::FillList()
{
    // Without the blocker, clearing the list could run the dialog's selection handler while the
    // list is half filled.
    const QSignalBlocker quiet(fList);
    fList->clear();
    for (int32_t position = 1; position <= fLayout->GetNumEntries(); ++position)
        fList->addItem(EntryText(fLayout->GetEntry(position)));
}

void CISOLayoutCard::MoveSelection(bool toEnd)
{
    if (!fLayout)
        return;
    std::vector<int> rows;
    for (const QListWidgetItem* item : fList->selectedItems())
        rows.push_back(fList->row(item));
    // Qt does not promise the selection in row order, and the moves below depend on it.
    std::sort(rows.begin(), rows.end());
    // Files keep their order among themselves: moved to the start from the last one back, to the end
    // from the first one on. Padding runs stay where they are.
    std::vector<CISOLayout::tEntry> moved;
    // The entries are copied before the first move, as each move shifts the positions of others.
    // Rows count from 0 and layout entries from 1.
    for (int row : rows)
        moved.push_back(fLayout->GetEntry(row + 1));
    if (!toEnd)
        std::reverse(moved.begin(), moved.end());
    // With A B C D and B and D selected, moving to the start takes D, then B, and gives B D A C;
    // moving to the end takes B, then D, and gives A C B D.
    for (const CISOLayout::tEntry& entry : moved) {
        if (entry.node == nullptr)
            continue;
        fLayout->SetFilePosition(ParentOf(GetBuilder()->GetRoot(), entry.node), entry.node->info.name,
                                 toEnd ? fLayout->GetNumEntries() : 1);
    }
    // Filling the list again drops the selection, so it is restored below by node, since the row
    // numbers have changed.
    FillList();
    const QSignalBlocker quiet(fList);
    for (int row = 0; row < fList->count(); ++row) {
        const CISONode* node = fLayout->GetEntry(row + 1).node;
        fList->item(row)->setSelected(
            node != nullptr && std::any_of(moved.begin(), moved.end(),
                                           [&](const CISOLayout::tEntry& m) { return m.node == node; }));
    }
    if (!moved.empty())
        fList->scrollToItem(fList->item(toEnd ? fList->count() - 1 : 0));
}
