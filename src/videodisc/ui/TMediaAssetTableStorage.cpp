/*
 * Shows an array of assets as table rows by listening to the array. Edits made through the storage
 * go to the list alone; the list's messages come back through ProviderChanged and become cell
 * changes.
 */
#include "videodisc/ui/TMediaAssetTableStorage.h"

#include "core/types/CArray.h"
#include "core/types/CVoidPtrArray.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"

// SetList rather than an initialiser stores the list, because the dependency must be registered
// with it.
TMediaAssetTableStorage::TMediaAssetTableStorage(TTableView* table, CVoidPtrArray* list)
    : TTableStorage(table)
{
    SetList(list);
}

TMediaAssetTableStorage::~TMediaAssetTableStorage()
{
    SetList(nullptr);
}

void TMediaAssetTableStorage::SetList(CVoidPtrArray* list)
{
    // Setting the same list again must not register a second dependency.
    if (list == fList)
        return;
    if (fList)
        CancelDependency(fList);
    fList = list;
    if (fList)
        DependUpon(fList);
}

VeskoMediaAsset* TMediaAssetTableStorage::GetItemAt(STableIndex row) const
{
    if (!fList)
        return nullptr;
    // The cast checks nothing: the array must hold VeskoMediaAsset pointers.
    return static_cast<VeskoMediaAsset*>(fList->NthItem(row));
}

VeskoMediaAssetList* TMediaAssetTableStorage::GetAssetList() const
{
    return dynamic_cast<VeskoMediaAssetList*>(fList);
}

int32_t TMediaAssetTableStorage::GetNumItems()
{
    return fList ? fList->GetNumItems() : 0;
}

void TMediaAssetTableStorage::MoveItemToIndex(STableIndex from, STableIndex to)
{
    if (fList)
        fList->MoveItemToIndex(from, to);
}

void TMediaAssetTableStorage::RemoveItem(STableIndex row)
{
    if (VeskoMediaAssetList* const list = GetAssetList()) {
        list->DisposeAsset(row);
        return;
    }
    if (!fList)
        return;
    // A plain array of assets: the rows are still the assets, and removing one ends it.
    auto* const asset = static_cast<VeskoMediaAsset*>(fList->NthItem(row));
    // The pointer leaves the list before the asset is destroyed, so the list never holds a
    // dangling entry.
    fList->DeleteItem(row);
    delete asset;
}

void TMediaAssetTableStorage::ProviderChanged(CCollaborator* provider, int32_t message, void* parameter)
{
    if (!fList || provider != static_cast<CCollaborator*>(fList) || !parameter || !GetTable())
        return;
    // A move carries two indexes, the other messages one: {2, 5} moves cell 2 to 5.
    const auto* const indexes = static_cast<const int32_t*>(parameter);
    switch (message) {
    case kArrayItemInserted: InsertCell(indexes[0]); break;
    case kArrayItemDeleted: RemoveCell(indexes[0]); break;
    case kArrayItemMoved: MoveCell(indexes[0], indexes[1]); break;
    case kArrayItemChanged: UpdateCell(indexes[0]); break;
    default: break;
    }
}

// With fList null the storage counts 0 rows, and the destructor's SetList(nullptr) returns early
// instead of cancelling a dependency on a dead list.
void TMediaAssetTableStorage::RemoveProvider(CCollaborator* provider)
{
    // The list went first: the rows it showed have nothing left to show.
    if (provider == static_cast<CCollaborator*>(fList))
        fList = nullptr;
    CCollaborator::RemoveProvider(provider);
}
