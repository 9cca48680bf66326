#pragma once

#include "core/types/CCollaborator.h"
#include "views/tables/TTableStorage.h"

class CVoidPtrArray;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// The rows of an asset table over an asset list: a project's assets, a slideshow's slides or a music
// folder's songs. Neither the list nor its assets belong to the storage. The storage hears the list's
// changes and keeps the rows in step: whoever changes the list never tells the table.
class TMediaAssetTableStorage : public TTableStorage, public CCollaborator {
public:
    TMediaAssetTableStorage(TTableView* table, CVoidPtrArray* list);
    ~TMediaAssetTableStorage() override;

    // The asset of a 1-based row, null outside 1 ... count.
    VeskoMediaAsset* GetItemAt(STableIndex row) const;
    VeskoMediaAsset* GetAsset(STableIndex row) const { return GetItemAt(row); }
    // The list as an asset list, null when it is another kind of array.
    VeskoMediaAssetList* GetAssetList() const;
    CVoidPtrArray* GetList() const { return fList; }
    void SetList(CVoidPtrArray* list);

    int32_t GetNumItems() override;
    void MoveItemToIndex(STableIndex from, STableIndex to) override;
    // Takes the row's asset out of the list and disposes of it.
    void RemoveItem(STableIndex row) override;

    // The list's insertions, removals, moves and changes become the table's.
    void ProviderChanged(CCollaborator* provider, int32_t message, void* parameter) override;
    void RemoveProvider(CCollaborator* provider) override;

private:
    CVoidPtrArray* fList = nullptr;
};
