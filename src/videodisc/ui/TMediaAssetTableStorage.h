#pragma once

#include "views/tables/TTableStorage.h"

class CVoidPtrArray;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// The rows of an asset table over an asset list: a project's assets, a slideshow's slides or a music
// folder's songs. Neither the list nor its assets belong to the storage.
class TMediaAssetTableStorage : public TTableStorage {
public:
    TMediaAssetTableStorage(TTableView* table, CVoidPtrArray* list);

    // The asset of a 1-based row, null outside 1 ... count.
    VeskoMediaAsset* GetAsset(STableIndex row) const;
    // The list as an asset list, null when it is another kind of array.
    VeskoMediaAssetList* GetAssetList() const;
    CVoidPtrArray* GetList() const { return fList; }
    void SetList(CVoidPtrArray* list) { fList = list; }

    int32_t GetNumItems() override;
    void MoveItemToIndex(STableIndex from, STableIndex to) override;
    // Takes the row's asset out of the list and disposes of it.
    void RemoveItem(STableIndex row) override;

private:
    CVoidPtrArray* fList = nullptr;
};
