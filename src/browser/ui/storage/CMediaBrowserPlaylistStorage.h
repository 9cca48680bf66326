#pragma once

#include "browser/ui/storage/CMediaBrowserStorage.h"

// The model of a divided subview's upper table: one row per list of the source, in the source's order,
// never sorted or filtered, with indentation and eject buttons for lists that can be ejected.
class CMediaBrowserPlaylistStorage : public CMediaBrowserStorage {
public:
    CMediaBrowserPlaylistStorage(TTableView* view, CMediaBrowserSource* source, OwnerCallback callback,
                                 void* data);

    void UpdateTable() override;
    TCFString GetItemTitle(STableIndex row) override;
    TCFString GetItemTitle2(STableIndex) override { return {}; }
    TCFString GetItemArtist(STableIndex) override { return {}; }
    TCFString GetItemDuration(STableIndex) override { return {}; }
    TCFString GetCountSubitems(STableIndex) override { return {}; }
    TIconRef GetItemIcon(STableIndex row) override;
    TCGImage GetItemImage(STableIndex row) override;
    int32_t IndentLevel(STableIndex row) override;
    bool ShowEjectButton(STableIndex row) override;
    void DoEjectItem(STableIndex row) override;
    bool NeedEjectButtons() override { return true; }
    void InitializeIDList(Int64 list, bool force) override;
};
