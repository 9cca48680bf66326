#pragma once

#include "browser/ui/frame/TMediaBrowserSubViewDivider.h"

// The TV recorder's archive in the media browser: its playlists above, the chosen playlist's
// recordings below.
class KavriMediaBrowserSubView : public TMediaBrowserSubViewDivider {
public:
    static constexpr const char* kClassID = "com.belka.vesko.KavriMediaBrowserSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("MBkv"))};
    using TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider;

    bool NeedListTable() override { return true; }
    CMediaBrowserSource* CreateMediaSource() override;
    void AddColumnsToTable(TMediaBrowserTable* table, tTableType type) override;
};
