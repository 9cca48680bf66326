#include "videodisc/ui/TMediaAssetTableStorage.h"

#include "core/types/CVoidPtrArray.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"

TMediaAssetTableStorage::TMediaAssetTableStorage(TTableView* table, CVoidPtrArray* list)
    : TTableStorage(table), fList(list)
{
}

VeskoMediaAsset* TMediaAssetTableStorage::GetAsset(STableIndex row) const
{
    if (!fList)
        return nullptr;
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
    fList->DeleteItem(row);
    delete asset;
}
