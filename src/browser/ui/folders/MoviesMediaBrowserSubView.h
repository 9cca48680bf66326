#pragma once

#include "browser/ui/frame/TMediaBrowserSubViewDivider.h"

// The movie folders in the media browser: the folder tree above, the chosen folder's movies below.
class MoviesMediaBrowserSubView : public TMediaBrowserSubViewDivider {
public:
    static constexpr const char* kClassID = "com.belka.vesko.MoviesMediaBrowserSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("MBmf"))};
    using TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider;

    bool NeedListTable() override { return true; }
    CMediaBrowserSource* CreateMediaSource() override;
    void AddColumnsToTable(TMediaBrowserTable* table, tTableType type) override;
    TCFString GetSpotlightParameter() override { return TCFString("kind:movie"); }
};
