/*
 * Follows one document window from start-up to its close box. WindowApp makes a WindowDocument
 * during Preload, and the document selects its window, which makes it the gopher. While
 * CancelEverything is in scope, closing or quitting with unsaved changes is refused; once the
 * document is unchanged, the same close destroys it. The close count is static because it is read
 * after the document has gone.
 */
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDocument.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include "core/ui/UMessenger.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

class WindowDocument : public CDocument {
public:
    WindowDocument() : CDocument(false)
    {
        // Rect runs top, left, bottom, right, so the content is 200 high and 300 wide.
        const Rect bounds{60, 60, 260, 360};
        SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, this));
        GetWindow()->SetTitle(TCFString(QStringLiteral("Letter")));
    }
    ~WindowDocument() override { ++sClosed; }
    void NewFile() override { gDesktop->SelectWind(GetWindow()); }
    void OpenFile(const TFSSpec&) override {}
    bool DoSave() override
    {
        ++sSaves;
        SetChanged(false);
        return true;
    }
    static inline int sClosed = 0;
    static inline int sSaves = 0;
};

class WindowApp : public CApplication {
public:
    void CreateDocument() override
    {
        auto* document = new WindowDocument;
        document->NewFile();
    }
};

class CancelEverything : public IAlertAnswerer {
public:
    // The earlier answerer is kept and put back by the destructor, so answerers must end in the
    // reverse order of their making.
    CancelEverything() { fPrevious = SetAlertAnswerer(this); }
    ~CancelEverything() override { SetAlertAnswerer(fPrevious); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        ++fAsked;
        // Holds the whole text of the alert, which is why the test looks for the title inside it.
        fName = request.message;
        return request.cancelButton;
    }
    int fAsked = 0;
    TCFString fName;
    IAlertAnswerer* fPrevious = nullptr;
};

}  // namespace

TEST(DocumentWindow, StartUpOpensAWindowAndItsCloseBoxAsksAboutChanges)
{
    // Statics outlast a test, so a repeated run in the same process would otherwise start from the
    // last count.
    WindowDocument::sClosed = 0;
    auto* app = new WindowApp;
    app->InitializeApp();
    app->Preload();
    ASSERT_EQ(app->CountDocuments(), 1);
    // The clipboard is a director as well; the unchecked cast relies on the document being number
    // 1.
    auto* document = static_cast<WindowDocument*>(app->NthDirector(1));
    CWindow* window = document->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gDesktop->GetNumWindows(), 1);
    EXPECT_EQ(gDesktop->GetTopWindow(), window);
    EXPECT_EQ(gGopher, document);  // the window's activation made its director the first target

    // Close is enabled by the director with its close box; a changed document asks first.
    gBartender->UpdateAllMenus();
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdClose));
    EXPECT_FALSE(gBartender->IsCmdEnabled(cmdSave));
    document->SetChanged(true);
    gBartender->UpdateAllMenus();
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdSave));
    {
        CancelEverything cancel;
        QTest::keyClick(window->GetMacWindow(), Qt::Key_W, Qt::ControlModifier);
        EXPECT_EQ(cancel.fAsked, 1);
        EXPECT_TRUE(cancel.fName.Ref().contains(QStringLiteral("Letter")));
        EXPECT_EQ(WindowDocument::sClosed, 0);
        // A quit that the document refuses ends; the application goes on.
        EXPECT_FALSE(app->Quit());
        EXPECT_TRUE(app->IsRunning());
    }
    // With no changes left there is nothing to ask, so the close goes through. It destroys the
    // document, and neither document nor window may be used after it.
    document->SetChanged(false);
    window->GetMacWindow()->close();
    EXPECT_EQ(WindowDocument::sClosed, 1);
    EXPECT_EQ(gDesktop->GetNumWindows(), 0);
    EXPECT_EQ(app->CountDirectors(), 1);  // the clipboard stays
    EXPECT_EQ(gGopher, app);
    delete app;
}
