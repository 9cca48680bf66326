#pragma once

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/frame/TMediaBrowserSubViewDivider.h"
#include "support/browser/FakeMediaSource.h"

#include <functional>

// A divided subview over a fake source that the test makes: the title column in every table.
class FakeDivider : public TMediaBrowserSubViewDivider {
public:
    static constexpr const char* kClassID = "com.quilvar.test.FakeDivider";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Test")),
                                              uint32_t(platform::FourCharCode("FDiv"))};
    using TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider;

    // Makes the source of the next divider; the divider owns it.
    static inline std::function<FakeMediaSource*()> sMakeSource;
    static inline FakeMediaSource* sLastSource = nullptr;

    bool NeedListTable() override { return true; }
    CMediaBrowserSource* CreateMediaSource() override
    {
        sLastSource = sMakeSource ? sMakeSource() : new FakeMediaSource;
        return sLastSource;
    }
    void AddColumnsToTable(TMediaBrowserTable* table, tTableType) override
    {
        table->AddColumn(CColumnDescriptor(CMediaBrowserStorage::kColumnTitle,
                                           CColumnDescriptor::kKindIconAndText, 200, true, false,
                                           TCFString("Title"), 60));
        table->CreateHeader();
    }
};
