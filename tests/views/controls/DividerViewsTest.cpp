// The split rule as a table, and the panes following code and size changes of the splitter.
#include "views/controls/TDividerViews.h"

#include <gmock/gmock.h>

namespace {

struct RestrictCase {
    const char* what;
    SplitLimits limits;
    float size1, size2;
    float expected1, expected2;
    bool changed;
};

constexpr RestrictCase kRestrictCases[] = {
    {"within the limits", {8, 99999, 8, 99999}, 100, 200, 100, 200, false},
    {"pane 1 below its minimum", {150, 99999, 50, 99999}, 100, 100, 150, 50, true},
    {"pane 2 below its minimum", {10, 99999, 150, 99999}, 100, 100, 50, 150, true},
    {"pane 1 above its maximum", {260, 400, 600, 29600}, 450, 600, 400, 650, true},
    {"pane 2 above its maximum", {8, 99999, 8, 120}, 100, 200, 180, 120, true},
    {"a deficit shared by the larger minimum",
     {150, 99999, 100, 99999},
     100,
     100,
     150 - 50.0f / 3,
     100 - 100.0f / 3,
     true},
    {"a deficit shared by the main window's minima",
     {260, 400, 600, 29600},
     300,
     556,
     260 - 260 * 4 / 600.0f,
     600 - (4 - 260 * 4 / 600.0f),
     true},
    {"a deficit shared in halves", {100, 99999, 100, 99999}, 60, 60, 60, 60, true},
    {"an excess shared by the maxima", {8, 100, 8, 300}, 300, 300, 100 + 200 / 3.0f, 300 + 400 / 3.0f, true},
};

TEST(Divider, RestrictKeepsBothPanesWithinTheirLimits)
{
    for (const RestrictCase& test : kRestrictCases) {
        float size1 = test.size1;
        float size2 = test.size2;
        EXPECT_EQ(RestrictSplit(test.limits, size1, size2), test.changed) << test.what;
        EXPECT_NEAR(size1, test.expected1, 0.01) << test.what;
        EXPECT_NEAR(size2, test.expected2, 0.01) << test.what;
    }
}

float Gap(TDividerView* splitter)
{
    return splitter->GetSubview2().Frame().MinX() - splitter->GetSubview1().Frame().MaxX();
}

TEST(Divider, PanesShareTheAreaAndFollowCodeAndResizing)
{
    QWidget window;
    window.resize(1100, 400);
    window.show();
    const TRect frame(0, 0, 1001, 300);
    auto* splitter = CreateTViewPlus<TVerticalDividerView>(&frame, &window);
    const CHIView left = splitter->GetSubview1();
    const CHIView right = splitter->GetSubview2();
    // Halves less the gap, each pane inset by 2.
    EXPECT_EQ(left.Frame(), TRect(2, 2, 493, 296));
    EXPECT_EQ(Gap(splitter), 11);
    EXPECT_EQ(right.Frame().MaxX(), 999);
    EXPECT_EQ(splitter->CalcDividerRect(), TRect(497, 2, 7, 296));
    EXPECT_EQ(splitter->HitTest({500, 100}), TDividerView::kDividerPart);
    EXPECT_EQ(splitter->HitTest({100, 100}), 0);
    splitter->minSize1 = 260;
    splitter->maxSize1 = 400;
    splitter->minSize2 = 600;
    splitter->maxSize2 = 29600;

    // Code sets pane 1; pane 2 keeps the gap and its far edge.
    splitter->SetSize1(300);
    EXPECT_EQ(left.Frame().Width(), 300);
    EXPECT_EQ(Gap(splitter), 11);
    EXPECT_EQ(right.Frame().MaxX(), 999);

    // Narrowing the splitter pushes pane 1 back once pane 2 reaches its minimum.
    splitter->GetView()->resize(900, 300);
    EXPECT_EQ(right.Frame().MaxX(), 898);
    EXPECT_NEAR(right.Frame().Width(), 600, 1);
    EXPECT_NEAR(left.Frame().Width(), 900 - 15 - 600, 2);
    EXPECT_EQ(Gap(splitter), 11);
    // Too narrow for both minima: the deficit of 75 points is shared, pane 1 giving up 260/600 of it.
    splitter->GetView()->resize(800, 300);
    const float deficit = 260 + 600 - (800 - 15);
    EXPECT_NEAR(left.Frame().Width(), 260 - 260 * deficit / 600, 2);
    EXPECT_NEAR(right.Frame().Width(), 600 - (deficit - 260 * deficit / 600), 2);
    EXPECT_EQ(Gap(splitter), 11);

    // Switched off, the divider is not hit and has no tracking region; code still moves it.
    splitter->SetResizingEnabled(false);
    QRegion region;
    splitter->GetMouseTrackingRgn(region);
    EXPECT_TRUE(region.isEmpty());
    EXPECT_EQ(splitter->HitTest(splitter->CalcDividerRect().Center()), 0);
    splitter->SetSize1(200);
    EXPECT_EQ(left.Frame().Width(), 200);
}

TEST(Divider, AThinDividerKeepsItsGrabAreaAboveThePanes)
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    const TRect frame(0, 0, 401, 200);
    auto* splitter = CreateTViewPlus<TThinVerticalDividerView>(&frame, &window);
    EXPECT_EQ(Gap(splitter), 1);
    const CHIView helper = splitter->GetCHIView().FindSubviewFlat(TSplitterHelperView::kViewID, true);
    // The grab area straddles the line; frames are whole pixels.
    const auto grabArea = [&] { return std::floor(splitter->CalcDividerRect().MinX()); };
    EXPECT_EQ(helper.Frame().MinX(), grabArea());
    EXPECT_EQ(splitter->GetCHIView().GetFirstSubview(), helper);
    splitter->SetSize1(150);
    EXPECT_EQ(Gap(splitter), 1);
    EXPECT_EQ(helper.Frame().MinX(), grabArea());
    EXPECT_EQ(grabArea(), 148);
    splitter->SetResizingEnabled(false);
    EXPECT_FALSE(helper.IsVisible());
}

}  // namespace
