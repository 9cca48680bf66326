#pragma once

#include "browser/ui/frame/TMediaBrowserSubViewDivider.h"

// The media browser's pane of DVD-Video discs: the discs and their titles above, a title's chapters (or
// the discs' titles) below.
class DVDMediaBrowserSubView : public TMediaBrowserSubViewDivider {
public:
    static constexpr const char* kClassID = "com.belka.vesko.DVDMediaBrowserSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBdv"))};
    // The texts of the columns' titles.
    static constexpr int16_t kColumnTitlesList = 8133;
    static constexpr int16_t kNameColumnTitle = 13;
    static constexpr int16_t kCountColumnTitle = 14;
    static constexpr int16_t kListsColumnTitle = 16;

    using TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider;

    bool NeedListTable() override { return true; }
    CMediaBrowserSource* CreateMediaSource() override;
    // Titles and chapters are added to projects, never played here.
    bool CanPlaySelection() override { return false; }
    void AddColumnsToTable(TMediaBrowserTable* table, tTableType type) override;
};
