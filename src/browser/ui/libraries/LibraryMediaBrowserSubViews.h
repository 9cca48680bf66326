#pragma once

#include "browser/ui/frame/TMediaBrowserSubViewDivider.h"

// The divided subviews of the music and photo libraries. They are complete, but the window does not
// offer their content types.
class ITunesMediaBrowserSubView : public TMediaBrowserSubViewDivider {
public:
    static constexpr const char* kClassID = "com.belka.vesko.ITunesMediaBrowserSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBit"))};
    using TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider;

    bool NeedListTable() override { return true; }
    CMediaBrowserSource* CreateMediaSource() override;
    void AddColumnsToTable(TMediaBrowserTable* table, tTableType type) override;
    TCFString GetSpotlightParameter() override { return TCFString("kind:music"); }
    // A double-click on a track plays it, also while the list of lists is chosen above.
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;
};

class IPhotoMediaBrowserSubView : public TMediaBrowserSubViewDivider {
public:
    static constexpr const char* kClassID = "com.belka.vesko.IPhotoMediaBrowserSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBip"))};
    using TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider;

    bool NeedListTable() override { return true; }
    CMediaBrowserSource* CreateMediaSource() override;
    void AddColumnsToTable(TMediaBrowserTable* table, tTableType type) override;
    TCFString GetSpotlightParameter() override { return TCFString("kind:image"); }
};
