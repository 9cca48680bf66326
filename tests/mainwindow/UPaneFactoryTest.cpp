/*
 * Checks that panes can be made from a class name, both directly and through dialog item text, and
 * that a triangle pane leaves its state to its listener. NewByName answers an unknown name with
 * null, while AddItems turns the same case into an LException. The tests that build a window first
 * start a CApplication and install the factory, then add parsed items and find the resulting panes
 * by ID.
 */
#include "mainwindow/UPaneFactory.h"
#include "core/LException.h"
#include "core/types/CCollaborator.h"
#include "framework/app/CApplication.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/dialogs/DialogResource.h"
#include "framework/dialogs/UAddDITLItems.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CCaption.h"
#include "mainwindow/CProgressBar.h"
#include "mainwindow/CTrianglePane.h"

#include <QAbstractButton>
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <typeinfo>

TEST(PaneFactory, MakesEachClassByItsExactName)
{
    ASSERT_EQ(UPaneFactory::ClassNames().size(), 19u);
    for (const char* name : UPaneFactory::ClassNames()) {
        std::unique_ptr<CPane> pane(UPaneFactory::NewByName(name));
        // This has to stop the test, because the next step dereferences the pane.
        ASSERT_NE(pane, nullptr) << name;
        // The class made is the one named, not a base of it.
        const auto& made = *pane;
        // Applied to a reference to a polymorphic object, typeid gives the dynamic type. The text
        // of name() is up to the implementation and may carry extra characters around the class
        // name, hence the substring match.
        EXPECT_THAT(typeid(made).name(), testing::HasSubstr(name)) << name;
    }
    // Matching is exact: a different case, an added digit, a trailing space and an empty name are
    // all refused.
    for (const char* refused : {"ccaption", "CCaption2", "CCaption ", "", "CListCaption", "CDropPane"})
        EXPECT_EQ(UPaneFactory::NewByName(refused), nullptr) << refused;
    EXPECT_EQ(UPaneFactory::NewByName(nullptr), nullptr);
}

TEST(PaneFactory, ItemListsNameTheirPanesAndAnUnknownNameFailsTheDialog)
{
    CApplication app;
    app.InitializeApp();
    UPaneFactory::Install();
    // Installing again must still report success, so callers need not track whether it was done
    // before.
    EXPECT_TRUE(UPaneFactory::Install());
    const Rect bounds{40, 40, 200, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    // The numbers are top, left, bottom and right. The first item therefore spans 200 - 10 = 190
    // across and 24 - 10 = 14 down, the lengths expected below. With 0 as the second argument, the
    // panes get the IDs 1, 2 and 3 in list order.
    UAddDITLItems::AddItems(ParseDialogItems("class 10 10 24 200 CProgressBar\n"
                                             "class 30 10 46 200 CCaption\n"
                                             "class 50 10 66 30 CTrianglePane\n"),
                            0, &window);
    auto* bar = dynamic_cast<CProgressBar*>(window.FindViewByID(1));
    ASSERT_NE(bar, nullptr);
    int16_t width = 0, height = 0;
    bar->GetLengths(&width, &height);
    EXPECT_EQ(width, 190);
    EXPECT_EQ(height, 14);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_TRUE(bar->GetWantsClicks());
    EXPECT_NE(dynamic_cast<CCaption*>(window.FindViewByID(2)), nullptr);
    EXPECT_NE(dynamic_cast<CTrianglePane*>(window.FindViewByID(3)), nullptr);
    try {
        UAddDITLItems::AddItems(ParseDialogItems("class 10 10 24 200 CNoSuchPane\n"), 10, &window);
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case. The try block is used because both the code and the text of the exception are
        // checked.
        ADD_FAILURE() << "an unknown class was made";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), -50);
        EXPECT_THAT(failure.GetErrorString().Ref().toStdString(), testing::HasSubstr("\"CNoSuchPane\""));
    }
}

namespace {

// Records the state asked for by each triangle click, in order. The info pointer is read as a bool
// only after the reason has matched, since its type depends on the reason.
class Listener : public CCollaborator {
public:
    void ProviderChanged(CCollaborator*, int32_t reason, void* info) override
    {
        if (reason == CTrianglePane::kTriangleClicked)
            asked.push_back(*static_cast<bool*>(info));
    }
    std::vector<bool> asked;
};

}  // namespace

TEST(PaneFactory, ATriangleAsksForTheOtherStateAndKeepsItsOwnUntilTold)
{
    CApplication app;
    app.InitializeApp();
    UPaneFactory::Install();
    const Rect bounds{40, 40, 200, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    UAddDITLItems::AddItems(ParseDialogItems("class 10 10 26 26 CTrianglePane\n"), 0, &window);
    auto* triangle = dynamic_cast<CTrianglePane*>(window.FindViewByID(1));
    ASSERT_NE(triangle, nullptr);
    Listener listener;
    listener.DependUpon(triangle);
    auto* button = dynamic_cast<QAbstractButton*>(triangle->GetWidget());
    ASSERT_NE(button, nullptr);
    // The triangle starts closed, so the first click asks for true, yet IsOpen stays false because
    // nobody has called SetOpen. Once SetOpen(true) is called, the next click asks for false. The
    // list holds exactly these two entries, so SetOpen itself must not send a click notice.
    button->click();
    EXPECT_FALSE(triangle->IsOpen());
    triangle->SetOpen(true);
    button->click();
    EXPECT_EQ(listener.asked, (std::vector<bool>{true, false}));
}
